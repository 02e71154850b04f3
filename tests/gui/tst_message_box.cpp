/*
 * Tests AskYesNo and ShowMessage in two modes. With the interceptor cleared, they put real
 * non-modal QMessageBox windows on screen, which the helpers find among the visible top-level
 * widgets. With an interceptor set, they hand each message to it as a ShownMessage and show
 * nothing. ShowMessage keeps one box per distinct text until that box is closed or destroyed, and
 * an OK on that box runs the closed callback of every call that shared it. cleanup closes leftover
 * boxes and delivers deferred deletions so that no box reaches the next test.
 */
#include "gui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Returns the only visible box, or nullptr when there is none or more than one, so QVERIFY(box)
// fails in both cases.
QMessageBox *shownBox()
{
    QMessageBox *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
            if (found)
                return nullptr; // more than one: the test is wrong
            found = box;
        }
    }
    return found;
}

QList<QMessageBox *> boxesOnScreen()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// Sorted so that checks do not depend on the order in which boxes were opened.
QStringList textsOnScreen()
{
    QStringList texts;
    for (QMessageBox *box : boxesOnScreen())
        texts.append(box->text());
    texts.sort();
    return texts;
}

void pressOk(QMessageBox *box)
{
    // Assumes the box has an OK button; button() would give nullptr otherwise.
    box->button(QMessageBox::Ok)->click();
}

// The ways a question can be answered; CloseControl closes the box window itself.
enum class Answer { ClickYes, ClickNo, Enter, Escape, CloseControl };

} // namespace

class TestGuiMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void questionBoxOnScreen_data();
    void questionBoxOnScreen();
    void questionReachesInterceptor_data();
    void questionReachesInterceptor();
    void parentKeepsWorkingWhileAsked();

    void sameTextOpensOnce_data();
    void sameTextOpensOnce();
    void closedRunsForEveryCall();
    void textShowsAgainAfterOk();
    void titleAndButton();
    void cleanup();
};

void TestGuiMessageBox::questionBoxOnScreen_data()
{
    QTest::addColumn<bool>("defaultYes");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("expectYes");

    QTest::newRow("click Yes") << true << Answer::ClickYes << true;
    QTest::newRow("click No") << true << Answer::ClickNo << false;
    QTest::newRow("Enter, Yes default") << true << Answer::Enter << true;
    QTest::newRow("Enter, No default") << false << Answer::Enter << false;
    QTest::newRow("Escape, Yes default") << true << Answer::Escape << false;
    QTest::newRow("close control, Yes default") << true << Answer::CloseControl << false;
}

void TestGuiMessageBox::questionBoxOnScreen()
{
    QFETCH(bool, defaultYes);
    QFETCH(Answer, answer);
    QFETCH(bool, expectYes);

    // An empty interceptor means real boxes go on screen.
    SetMessageInterceptor({});
    QWidget parent;
    parent.show();
    // A list rather than a flag, so an answer delivered twice is caught by the final comparison.
    QList<bool> answers;
    AskYesNo(&parent, u"是否确定删除这个项目？"_s, u"请确认"_s, defaultYes, [&](bool yes) { answers.append(yes); });

    QMessageBox *box = shownBox();
    QVERIFY(box);
    QCOMPARE(box->text(), u"是否确定删除这个项目？"_s);
    QCOMPARE(box->windowTitle(), u"请确认"_s);
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->buttons().size(), 2);
    QVERIFY(box->button(QMessageBox::Yes));
    QVERIFY(box->button(QMessageBox::No));
    QCOMPARE(box->button(QMessageBox::Yes)->text(), u"是(&Y)"_s);
    QCOMPARE(box->button(QMessageBox::No)->text(), u"否(&N)"_s);
    // The default button, and thus Enter, follows defaultYes.
    QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()), box->button(defaultYes ? QMessageBox::Yes : QMessageBox::No));
    QCOMPARE(box->windowModality(), Qt::NonModal);
    // Nothing is answered before the user acts.
    QVERIFY(answers.isEmpty());

    switch (answer) {
    case Answer::ClickYes:
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        break;
    case Answer::ClickNo:
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        break;
    case Answer::Enter:
        QTest::keyClick(box, Qt::Key_Return);
        break;
    case Answer::Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    case Answer::CloseControl:
        // close() must be accepted; like Escape, it answers No.
        QVERIFY(box->close());
        break;
    }
    // Each way of answering yields exactly one answer.
    QCOMPARE(answers, QList<bool>{expectYes});
    QVERIFY(!box->isVisible());
}

void TestGuiMessageBox::questionReachesInterceptor_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<bool>("defaultYes");

    QTest::newRow("own title") << u"请确认"_s << u"请确认"_s << true;
    // A null title reaches the interceptor as the default window title.
    QTest::newRow("no title, No default") << QString() << u"Tervane1.4"_s << false;
}

void TestGuiMessageBox::questionReachesInterceptor()
{
    QFETCH(QString, title);
    QFETCH(QString, shownTitle);
    QFETCH(bool, defaultYes);

    QList<ShownMessage> shown;
    SetMessageInterceptor([&](const ShownMessage &message) { shown.append(message); });
    QList<bool> answers;
    AskYesNo(nullptr, u"问题"_s, title, defaultYes, [&](bool yes) { answers.append(yes); });
    ShowMessage(nullptr, u"通知"_s);
    // Cleared before the checks, so the later real-box tests start without it.
    SetMessageInterceptor({});

    // With an interceptor set, no real box was shown.
    QVERIFY(!shownBox());
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].isQuestion());
    QCOMPARE(shown[0].text, u"问题"_s);
    QCOMPARE(shown[0].title, shownTitle);
    QCOMPARE(shown[0].defaultYes, defaultYes);
    QVERIFY(!shown[1].isQuestion());
    QVERIFY(answers.isEmpty());
    // answered may be called more than once, and each call reaches the callback in turn.
    shown[0].answered(false);
    shown[0].answered(true);
    QCOMPARE(answers, (QList<bool>{false, true}));
}

void TestGuiMessageBox::parentKeepsWorkingWhileAsked()
{
    SetMessageInterceptor({});
    QWidget parent;
    parent.show();
    std::optional<bool> answer;
    AskYesNo(&parent, u"是否确定删除这个项目？"_s, u"请确认"_s, true, [&](bool yes) { answer = yes; });
    // The call returned before any answer; the parent still takes input.
    QVERIFY(!answer);
    // No modal widget exists while the question is open, so the parent keeps receiving input.
    QVERIFY(!QApplication::activeModalWidget());
    QMessageBox *box = shownBox();
    QVERIFY(box);
    QTest::keyClick(box, Qt::Key_Escape);
    QCOMPARE(answer, std::optional<bool>(false));
}

void TestGuiMessageBox::cleanup()
{
    for (QMessageBox *box : boxesOnScreen())
        box->close();
    // Closed boxes are deleted later; delivering the posted deferred deletions removes them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(boxesOnScreen().size(), 0);
}

void TestGuiMessageBox::sameTextOpensOnce_data()
{
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("onScreen");
    // Five calls with one text leave a single box.
    QTest::newRow("one text five times") << QStringList(5, u"频率不能为0"_s) << QStringList{u"频率不能为0"_s};
    QTest::newRow("two texts in turn")
        << QStringList{u"频率不能为0"_s, u"程序正在监控中，请先停止监控再退出！"_s, u"频率不能为0"_s}
        << QStringList{u"程序正在监控中，请先停止监控再退出！"_s, u"频率不能为0"_s};
    // Texts are compared exactly, so a trailing space makes a second box.
    QTest::newRow("texts differing in one character") << QStringList{u"a"_s, u"a "_s} << QStringList{u"a"_s, u"a "_s};
}

void TestGuiMessageBox::sameTextOpensOnce()
{
    QFETCH(QStringList, shown);
    QFETCH(QStringList, onScreen);
    SetMessageInterceptor({});
    QWidget window;
    window.show();
    for (const QString &text : shown)
        ShowMessage(&window, text);
    QCOMPARE(textsOnScreen(), onScreen);
}

void TestGuiMessageBox::closedRunsForEveryCall()
{
    SetMessageInterceptor({});
    int first = 0;
    int second = 0;
    ShowMessage(nullptr, u"x"_s, {}, [&first] { ++first; });
    ShowMessage(nullptr, u"x"_s, {}, [&second] { ++second; });
    // Both calls share one box, and neither callback runs before OK is pressed.
    QCOMPARE(boxesOnScreen().size(), 1);
    QCOMPARE(first + second, 0);
    pressOk(boxesOnScreen().constFirst());
    // One OK runs the callback of each call once.
    QCOMPARE(first, 1);
    QCOMPARE(second, 1);
}

void TestGuiMessageBox::textShowsAgainAfterOk()
{
    SetMessageInterceptor({});
    ShowMessage(nullptr, u"x"_s);
    pressOk(boxesOnScreen().constFirst());
    QCOMPARE(boxesOnScreen().size(), 0);
    // The closed box still waits for its deletion: a new one opens all the same.
    ShowMessage(nullptr, u"x"_s);
    QCOMPARE(textsOnScreen(), QStringList{u"x"_s});
    // Even once the old box is really deleted, the box opened after it still holds the text, so
    // this call adds nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ShowMessage(nullptr, u"x"_s);
    QCOMPARE(textsOnScreen(), QStringList{u"x"_s});

    // A box that died with its window does not hold its text back.
    auto *window = new QWidget;
    window->show();
    ShowMessage(window, u"y"_s);
    QCOMPARE(textsOnScreen(), (QStringList{u"x"_s, u"y"_s}));
    // Deleting the window also deletes the box parented to it, so the next "y" opens a new box.
    delete window;
    ShowMessage(nullptr, u"y"_s);
    QCOMPARE(textsOnScreen(), (QStringList{u"x"_s, u"y"_s}));
}

void TestGuiMessageBox::titleAndButton()
{
    SetMessageInterceptor({});
    ShowMessage(nullptr, u"x"_s);
    ShowMessage(nullptr, u"z"_s, u"Tervane-关于"_s);
    QList<QMessageBox *> boxes = boxesOnScreen();
    QCOMPARE(boxes.size(), 2);
    for (QMessageBox *box : boxes) {
        // Without a title, a box gets the default title; the second call's own title is used as
        // given.
        QCOMPARE(box->windowTitle(), box->text() == u"x"_s ? u"Tervane1.4"_s : u"Tervane-关于"_s);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(box->button(QMessageBox::Ok)->text(), u"确定"_s);
        // Message boxes are not modal, just like the question boxes.
        QVERIFY(!box->isModal());
    }
}

QTEST_MAIN(TestGuiMessageBox)
#include "tst_message_box.moc"
