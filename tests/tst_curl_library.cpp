// libcurl is loaded by the mail sender when it first needs it, not linked.
#include "notify/curl_library.h"
#include "support/loaded_library.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCurlLibrary : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs slots in declaration order. This one is first, so no earlier test has loaded
    // libcurl yet.
    void loadedOnlyWhenAsked();
    void loadProblems_data();
    void loadProblems();
    void systemLibrary();
};

// Runs first: nothing of this program has mapped libcurl before the mail sender asks for it.
void TestCurlLibrary::loadedOnlyWhenAsked()
{
    // An empty result means no libcurl is mapped in this process yet.
    QCOMPARE(loadedLibrary(u"libcurl"_s), QString());
    QString why;
    // The first call loads the library. On failure it returns null and fills why.
    const CurlFunctions *curl = Curl(&why);
    QVERIFY2(curl, qPrintable(why));
    QVERIFY(!loadedLibrary(u"libcurl"_s).isEmpty());
    // A later call, even with a null reason pointer, returns the same table without loading again.
    QCOMPARE(Curl(nullptr), curl); // once per process
}

void TestCurlLibrary::loadProblems_data()
{
    QTest::addColumn<QString>("library"); // "zlib": the zlib this program has loaded
    QTest::addColumn<QString>("why");     // the reason's beginning
    QTest::addColumn<QString>("detail");  // a part of the loader's own words in it

    // The name matches no file, so the loader's own message is passed on after the reason.
    QTest::newRow("not installed") << u"libtervane-no-curl.so.4"_s
                                   << u"the mail library libtervane-no-curl.so.4 cannot be loaded: "_s
                                   << u"cannot open shared object file"_s;
    // zlib loads, but the lookup of curl_global_init fails and the reason names that symbol.
    QTest::newRow("another library") << u"zlib"_s << u"the mail library lacks curl_global_init: "_s
                                     << u"undefined symbol: curl_global_init"_s;
}

void TestCurlLibrary::loadProblems()
{
    QFETCH(QString, library);
    QFETCH(QString, why);
    QFETCH(QString, detail);
    // Replaces "zlib" with the path of the zlib this process has already mapped.
    if (library == u"zlib"_s) {
        library = loadedLibrary(u"libz.so"_s);
        QVERIFY2(!library.isEmpty(), "this test program has not loaded zlib");
    }
    CurlFunctions functions{};
    QString reason;
    // encodeName turns the path into the platform's 8-bit file name encoding for the loader.
    QVERIFY(!LoadCurlLibrary(QFile::encodeName(library).constData(), &functions, &reason));
    QVERIFY2(reason.startsWith(why), qPrintable(reason));
    QVERIFY2(reason.contains(detail), qPrintable(reason));
    // On failure the table is left zeroed, so no function from a failed load can be called.
    QVERIFY(!functions.easyInit); // nothing half-filled
}

void TestCurlLibrary::systemLibrary()
{
    CurlFunctions functions{};
    QString reason;
    // CurlLibraryName is the name the program itself loads.
    QVERIFY2(LoadCurlLibrary(CurlLibraryName, &functions, &reason), qPrintable(reason));
    QCOMPARE(reason, QString());
    // Every function was found, and they are libcurl's.
    const void *const all[] = {
        reinterpret_cast<const void *>(functions.globalInit), reinterpret_cast<const void *>(functions.easyInit),
        reinterpret_cast<const void *>(functions.easySetopt), reinterpret_cast<const void *>(functions.easyCleanup),
        reinterpret_cast<const void *>(functions.easyStrerror), reinterpret_cast<const void *>(functions.multiInit),
        reinterpret_cast<const void *>(functions.multiAddHandle),
        reinterpret_cast<const void *>(functions.multiRemoveHandle),
        reinterpret_cast<const void *>(functions.multiPerform), reinterpret_cast<const void *>(functions.multiPoll),
        reinterpret_cast<const void *>(functions.multiWakeup), reinterpret_cast<const void *>(functions.multiInfoRead),
        reinterpret_cast<const void *>(functions.multiCleanup), reinterpret_cast<const void *>(functions.slistAppend),
        reinterpret_cast<const void *>(functions.slistFreeAll)};
    for (const void *function : all)
        QVERIFY(function);
    // libcurl's own message for CURLE_LOGIN_DENIED shows that the functions found belong to
    // libcurl.
    QCOMPARE(QByteArray(functions.easyStrerror(CURLE_LOGIN_DENIED)), QByteArray("Login denied"));
    // A round trip through the list functions: append stores the text in a new list, and
    // slistFreeAll releases the list.
    curl_slist *list = functions.slistAppend(nullptr, "a@example.invalid");
    QVERIFY(list);
    QCOMPARE(QByteArray(list->data), QByteArray("a@example.invalid"));
    functions.slistFreeAll(list);
}

QTEST_GUILESS_MAIN(TestCurlLibrary)
#include "tst_curl_library.moc"
