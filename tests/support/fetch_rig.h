#pragma once

#include "app/log_store.h"
#include "engine/page_fetcher.h"
#include "support/http_server.h"

#include <QNetworkAccessManager>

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
