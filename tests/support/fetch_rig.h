#pragma once

#include "app/log_store.h"
#include "engine/page_fetcher.h"
#include "support/http_server.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

// The local server answers at once; the wait only bounds a hang, well inside a test's own limit.
constexpr int AnswerWaitMs = 60000;

// Fetches a page and waits for its result: the found keywords, "" or "超时"; "<no answer>" when
// the fetch never ended. The default timeout lies far beyond the wait, so that only the tests of
// the timeout meet the clock.
inline QString fetch(PageFetcher &fetcher, const QString &url, const QStringList &keywords, qint16 timeout = 600)
{
    PendingFetch *pending = fetcher.FetchPage(url, keywords, timeout);
    QSignalSpy spy(pending, &PendingFetch::finished);
    if (!spy.wait(AnswerWaitMs))
        return QStringLiteral("<no answer>");
    return spy.at(0).at(0).toString();
}

// A page server on 127.0.0.1 and a fetcher whose failure entries go to a log with a fixed clock
// (2011-10-20 14:03:05), as the engine's tests need them.
struct FetchRig
{
    FetchRig()
    {
        log.setClock([] { return QDateTime(QDate(2011, 10, 20), QTime(14, 3, 5)); });
    }

    // Members are destroyed in reverse: the fetcher goes before the log it writes to.
    TestHttpServer server;
    bool listening = server.listen();
    QNetworkAccessManager network;
    LogStore log;
    LogFn addLogEntry = [this](const QString &head) { log.AddLogEntry(head); };
    PageFetcher fetcher{&network, addLogEntry};
};
