#include "app/log_store.h"
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "engine/watch_list.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/program_services.h"
#include "gui/tray_icon.h"
#include "gui/watch_list_view.h"
#include "support/file_bytes.h"
#include "support/http_server.h"

#include <QFont>
#include <QIcon>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Each row shows what came of its last read, in its tooltip, to a screen reader and in the tray's
// tip, without touching what is stored.
class TestRowReports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reportsAfterAPass();

private:
    QList<ShownMessage> m_messages;
};

void TestRowReports::initTestCase()
{
    SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); });
}

void TestRowReports::reportsAfterAPass()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route("/dead", TestResponse::html("<div id=app></div><script src=app.js></script>"));
    server.route("/x", TestResponse::html("<p>x marks</p>"));
    server.route("/quiet", TestResponse::html("<p>nothing</p>"));
    QTemporaryDir dir;
    const QString entries = u"1 是 停止 "_s + server.url(u"/dead"_s) + u" x 否 否 否\r\n2 是 停止 "_s + server.url(u"/x"_s)
                            + u" x 否 否 否\r\n3 是 停止 "_s + server.url(u"/quiet"_s) + u" x 否 否 否\r\n"_s;
    writeBytes(dir.filePath(u"set.ini"_s), EncodeGb18030(QString(u"s\r\nr\r\nf\r\n\r\nh\r\n10\r\n6\r\n"_s + entries)));
    ProgramSession session(dir.path());
    session.log()->setClock([] { return QDateTime(QDate(2011, 10, 20), QTime(14, 3, 5)); });
    constexpr int Day = 24 * 3600 * 1000;
    session.monitor()->setIntervals({Day, Day, Day});
    MainWindow window(&session);
    QCOMPARE(session.setUp(), QStringList());
    window.show();
    const QStringList storedBefore = session.watchList()->WatchEntryLines();

    QAbstractItemModel *model = window.ui().watchList->model();
    // Not read yet: the list's own tooltip, nothing more.
    QVERIFY(!model->data(model->index(0, 3), Qt::ToolTipRole).isValid());

    QSignalSpy finished(session.monitor(), &MonitorControl::passFinished);
    window.ui().start->click();
    QVERIFY(finished.wait(30000));

    const QString read = u"双击打开对应网页！\n上次读取：2011-10-20 14:03:05\n结果："_s;
    QCOMPARE(model->data(model->index(0, 3), Qt::ToolTipRole).toString(),
             read + u"无法读取（网页中没有可见的文字，其文字可能由脚本生成）"_s);
    QCOMPARE(model->data(model->index(1, 3), Qt::ToolTipRole).toString(), read + u"发现关键词：x"_s);
    QCOMPARE(model->data(model->index(2, 3), Qt::ToolTipRole).toString(), read + u"未发现关键词"_s);

    QCOMPARE(model->data(model->index(0, 4), Qt::AccessibleDescriptionRole).toString(),
             u"上次读取：2011-10-20 14:03:05；结果：无法读取（网页中没有可见的文字，其文字可能由脚本生成）"_s);
    QCOMPARE(model->data(model->index(1, 4), Qt::AccessibleDescriptionRole).toString(),
             u"发现关键词；上次读取：2011-10-20 14:03:05；结果：发现关键词：x"_s);

    // The failing row alone is marked: italics and a sign by its status; the hit stays red.
    QVERIFY(model->data(model->index(0, 1), Qt::FontRole).value<QFont>().italic());
    QVERIFY(!model->data(model->index(1, 1), Qt::FontRole).value<QFont>().italic());
    QVERIFY(!model->data(model->index(0, CellStatus), Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(model->data(model->index(2, CellStatus), Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(session.watchList()->colour(2), RowRed);
    QCOMPARE(session.watchList()->colour(1), RowBlack);

    // The tray's tip sums it up while monitoring runs, and drops the summary once stopped.
    TrayIcon *tray = window.services()->tray();
    QCOMPARE(tray->icon()->toolTip(), u"Tervane1.6\n监控中：3 个网页，1 个无法读取"_s);
    window.ui().stop->click();
    QCOMPARE(tray->icon()->toolTip(), u"Tervane1.6"_s);

    // Nothing of it is stored: the entry lines are what they were, but for the status Stop sets.
    QCOMPARE(session.watchList()->WatchEntryLines(), storedBefore);
    QVERIFY(m_messages.isEmpty());
}

QTEST_MAIN(TestRowReports)
#include "tst_row_reports.moc"
