#pragma once

#include "engine/fetch_failure.h"

#include <QObject>
#include <QString>

// One page read by a browser: its text as the browser renders it. Emits finished() once unless
// aborted, then deletes itself.
class RenderedRead : public QObject
{
    Q_OBJECT
public:
    // Drops the read: finished() is not emitted. Safe at any time.
    virtual void abort() = 0;

signals:
    // `text` is the page's text when `failure` is none. `httpStatus` is the status of the page's
    // answer, 0 when none came.
    void finished(const QString &text, const FetchFailure &failure, int httpStatus);

protected:
    using QObject::QObject;
};

// What reads pages whose text their scripts make: the page fetcher knows a browser only by this.
class PageRenderer : public QObject
{
    Q_OBJECT
public:
    // How long a page has to hand over its text once asked, beyond the wait: else it hangs.
    static constexpr int AnswerGraceMs = 3000;

    // Reads `address` (the whole request address, cache-buster included), giving up waiting for
    // the page after `waitMs`. With a `selector` (CSS), the text is that of the elements it
    // matches alone: each element's text once (an element inside an earlier match is passed
    // over), in document order, one after another on lines of their own. No match fails the read
    // as RegionNotFound, a selector the browser cannot parse as BadSelector.
    virtual RenderedRead *read(const QString &address, int waitMs, const QString &selector = {}) = 0;
    // Ends what reads the pages; reads under way fail. A later read starts afresh.
    virtual void stop() = 0;

protected:
    using QObject::QObject;
};
