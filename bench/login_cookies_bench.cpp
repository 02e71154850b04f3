// Figures for the cookie store of the logins, with a few logins (30 cookies) and at its fullest
// (3000 cookies, 180 per site); prints them, never fails.
//
//   login_cookies_bench [FOLDER]   µs per cookiesForUrl (one request's cookies), ms per renewal
//                                  (one answer's Set-Cookie, the file written and synced), ms per load
//
// Figures on the shared 2-core build machine (Release build, 2026-12-13), two runs:
//     30 cookies: cookiesForUrl 6.5-10.5 us, renewal 4-8 ms (the file's fsync), load 0.09 ms
//   3000 cookies: cookiesForUrl 0.56-0.83 ms, renewal 37-39 ms, load 9-13 ms
#include "engine/login_cookies.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    for (const int held : {30, 3000}) {
        LoginCookies store(LoginPaths::in(folder).cookies);
        QList<QNetworkCookie> cookies;
        const int perSite = held < 180 ? 10 : 180;
        for (int site = 0; cookies.size() < held; ++site) {
            for (int i = 0; i < perSite && cookies.size() < held; ++i) {
                QNetworkCookie cookie("name" + QByteArray::number(i), QByteArray(64, 'v'));
                cookie.setDomain(u".site%1.example.com"_s.arg(site));
                cookie.setPath(i % 2 ? u"/"_s : u"/members"_s);
                cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
                cookies.append(cookie);
            }
        }
        if (const QString why = store.replaceAll(cookies); !why.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        const QUrl url(u"https://www.site1.example.com/members/list"_s);
        QElapsedTimer timer;
        constexpr int Lookups = 2000;
        qsizetype sent = 0;
        timer.start();
        for (int i = 0; i < Lookups; ++i)
            sent += store.cookiesForUrl(url).size();
        std::printf("%4d cookies held: cookiesForUrl %8.1f us per request (%lld cookies sent each)\n", held,
                    double(timer.nsecsElapsed()) / 1e3 / Lookups, qlonglong(sent / Lookups));

        constexpr int Renewals = 50;
        timer.start();
        for (int i = 0; i < Renewals; ++i) {
            QNetworkCookie renewed("name1", QByteArray::number(i));
            renewed.setPath(u"/"_s);
            renewed.setDomain(u"site1.example.com"_s);
            store.setCookiesFromUrl({renewed}, url);
        }
        std::printf("%4d cookies held: renewal (Set-Cookie kept, file written) %8.2f ms each\n", held,
                    double(timer.nsecsElapsed()) / 1e6 / Renewals);

        constexpr int Loads = 20;
        timer.start();
        for (int i = 0; i < Loads; ++i)
            store.load();
        std::printf("%4d cookies held: load %8.2f ms each, %lld cookies read\n", held,
                    double(timer.nsecsElapsed()) / 1e6 / Loads, qlonglong(store.all().size()));
    }
    return 0;
}
