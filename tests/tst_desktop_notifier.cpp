// Desktop notifications over a real private D-Bus session bus, with a small notification service
// of the test's own that records every Notify call and invokes actions as the user would.
#include "notify/desktop_notifier.h"
#include "support/notification_service.h"

#include <QDBusArgument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int BusWaitMs = 30000;

DesktopNotice notice(const QString &summary, const QString &body, const QString &address)
{
    return {summary, body, address, u"打开网页"_s};
}

} // namespace

class TestDesktopNotifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheHitWithItsActionAndIcon();
    void aNewerNotificationReplacesTheLastOne();
    void theDefaultActionOpensThePage();
    void onlyWebAddressesGetAnAction_data();
    void onlyWebAddressesGetAnAction();
    void bodyMarkupIsEscaped();
    void noServiceOnTheBus();

private:
    // Shows a notice and waits until the service has answered it.
    bool showAndWait(const DesktopNotice &shown);

    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<TestNotificationService> m_service;
    std::unique_ptr<DesktopNotifier> m_notifier;
    int m_round = 0;
};

void TestDesktopNotifier::initTestCase()
{
    m_bus = std::make_unique<PrivateSessionBus>();
    QVERIFY2(m_bus->started(), "dbus-daemon did not start");
}

void TestDesktopNotifier::init()
{
    // A fresh service and client for each test, each on connections of its own.
    ++m_round;
    m_service = std::make_unique<TestNotificationService>();
    QVERIFY(m_service->registerOn(m_bus->connect(u"service%1"_s.arg(m_round))));
    m_notifier = std::make_unique<DesktopNotifier>(m_bus->connect(u"client%1"_s.arg(m_round)));
}

void TestDesktopNotifier::cleanup()
{
    m_notifier.reset();
    if (m_service)
        m_service->unregister();
    m_service.reset();
}

bool TestDesktopNotifier::showAndWait(const DesktopNotice &shown)
{
    QSignalSpy answered(m_notifier.get(), &DesktopNotifier::shown);
    m_notifier->show(shown);
    return answered.wait(BusWaitMs);
}

void TestDesktopNotifier::showsTheHitWithItsActionAndIcon()
{
    NoticeImage image{2, 1, 8, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)};
    m_notifier->setIcon(u"org.kestrio.Tervane"_s, image);
    m_notifier->setDesktopEntry(u"org.kestrio.Tervane"_s);
    QVERIFY(showAndWait(notice(u"发现关键词：价格 "_s, u"https://shop.example/a\n今日价格上调"_s, u"https://shop.example/a"_s)));
    QCOMPARE(m_service->calls().size(), 1);
    const NotifyCall call = m_service->calls().constFirst();
    QCOMPARE(call.appName, u"Tervane"_s);
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.appIcon, u"org.kestrio.Tervane"_s);
    QCOMPARE(call.summary, u"发现关键词：价格 "_s);
    QCOMPARE(call.body, u"https://shop.example/a\n今日价格上调"_s);
    QCOMPARE(call.actions, (QStringList{u"default"_s, u"打开网页"_s}));
    QCOMPARE(call.hints.value(u"desktop-entry"_s).toString(), u"org.kestrio.Tervane"_s);
    QCOMPARE(call.timeout, -1);
    // The picture: width, height, row stride, alpha, bits per sample, channels, bytes.
    const QDBusArgument argument = call.hints.value(u"image-data"_s).value<QDBusArgument>();
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
    argument.endStructure();
    QCOMPARE((QList<int>{width, height, stride, bits, channels}), (QList<int>{2, 1, 8, 8, 4}));
    QVERIFY(alpha);
    QCOMPARE(bytes, image.rgba);
}

void TestDesktopNotifier::aNewerNotificationReplacesTheLastOne()
{
    QVERIFY(showAndWait(notice(u"发现关键词：a "_s, u"first"_s, u"https://a.example/"_s)));
    // Three more back to back: the second goes at once, replacing the first; the third and the
    // fourth wait for its answer, and only the newest of them is shown.
    QSignalSpy answered(m_notifier.get(), &DesktopNotifier::shown);
    m_notifier->show(notice(u"发现关键词：b "_s, u"second"_s, u"https://b.example/"_s));
    m_notifier->show(notice(u"发现关键词：c "_s, u"third"_s, u"https://c.example/"_s));
    m_notifier->show(notice(u"发现关键词：d "_s, u"fourth"_s, u"https://d.example/"_s));
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, BusWaitMs);
    // One more after that, so that a third left waiting would have come before it.
    QVERIFY(showAndWait(notice(u"发现关键词：e "_s, u"fifth"_s, u"https://e.example/"_s)));
    QStringList bodies;
    for (const NotifyCall &call : m_service->calls())
        bodies.append(call.body);
    QCOMPARE(bodies, (QStringList{u"first"_s, u"second"_s, u"fourth"_s, u"fifth"_s}));
    const uint first = m_service->calls().constFirst().id;
    QVERIFY(first != 0);
    for (qsizetype i = 1; i < m_service->calls().size(); ++i)
        QCOMPARE(m_service->calls().at(i).replacesId, first);
    // Once closed by the user, the next one is new.
    QCOMPARE(m_notifier->shownId(), first);
    m_service->close(first);
    QTRY_COMPARE_WITH_TIMEOUT(m_notifier->shownId(), 0u, BusWaitMs);
    QVERIFY(showAndWait(notice(u"发现关键词：f "_s, u"sixth"_s, u"https://f.example/"_s)));
    QCOMPARE(m_service->calls().constLast().replacesId, 0u);
}

void TestDesktopNotifier::theDefaultActionOpensThePage()
{
    QVERIFY(showAndWait(notice(u"发现关键词：价格 "_s, u"x"_s, u"https://shop.example/a?b=1"_s)));
    const uint id = m_service->calls().constLast().id;
    QSignalSpy opened(m_notifier.get(), &DesktopNotifier::openRequested);
    // Another program's notification and another action are not ours to answer.
    m_service->invoke(id + 100, u"default"_s);
    m_service->invoke(id, u"other"_s);
    m_service->invoke(id, u"default"_s);
    QVERIFY(opened.wait(BusWaitMs));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), u"https://shop.example/a?b=1"_s);
}

void TestDesktopNotifier::onlyWebAddressesGetAnAction_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << u"file:///etc/passwd"_s;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s;
    QTest::newRow("none") << QString();
}

void TestDesktopNotifier::onlyWebAddressesGetAnAction()
{
    QFETCH(QString, address);
    QVERIFY(showAndWait(notice(u"发现关键词：x "_s, u"body"_s, address)));
    QCOMPARE(m_service->calls().constLast().actions, QStringList());
    QSignalSpy opened(m_notifier.get(), &DesktopNotifier::openRequested);
    m_service->invoke(m_service->calls().constLast().id, u"default"_s);
    // A round trip over the bus after the action: had it been answered, it would be by now.
    QVERIFY(showAndWait(notice(u"发现关键词：y "_s, u"body"_s, QString())));
    QCOMPARE(opened.size(), 0);
}

void TestDesktopNotifier::bodyMarkupIsEscaped()
{
    cleanup();
    m_service = std::make_unique<TestNotificationService>(QStringList{u"actions"_s, u"body"_s, u"body-markup"_s});
    QVERIFY(m_service->registerOn(m_bus->connect(u"markup-service"_s)));
    m_notifier = std::make_unique<DesktopNotifier>(m_bus->connect(u"markup-client"_s));
    QVERIFY(showAndWait(notice(u"s"_s, u"<b>价格</b> & <a href=\"x\">"_s, u"https://a.example/"_s)));
    QCOMPARE(m_service->calls().constLast().body, u"&lt;b&gt;价格&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;"_s);
}

void TestDesktopNotifier::noServiceOnTheBus()
{
    m_service->unregister();
    // Nothing is shown, nothing fails; a service that comes later gets the next notice.
    QSignalSpy missed(m_notifier.get(), &DesktopNotifier::notShown);
    m_notifier->show(notice(u"s"_s, u"lost"_s, u"https://a.example/"_s));
    QVERIFY(missed.wait(BusWaitMs));
    QVERIFY(m_service->registerOn(m_bus->connect(u"later-service"_s)));
    QVERIFY(showAndWait(notice(u"s"_s, u"shown"_s, u"https://a.example/"_s)));
    QCOMPARE(m_service->calls().size(), 1);
    QCOMPARE(m_service->calls().constFirst().body, u"shown"_s);
}

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktop_notifier.moc"
