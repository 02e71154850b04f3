/*
 * Makes every widget of the main window, stores a pointer to each in a MainWindowUi and places
 * them in one column on a central widget. From top to bottom the column holds the sound-file row,
 * the mail group, the refresh and timeout row with the logo, the command row with the indicator,
 * the watch list, the hidden stop-sound button, the log and its clear button. Accessible names and
 * tab order are set once everything is placed. Then the menu bar gets the commands and the
 * language menu, and the status bar gets two labels. No signal is connected here; MainWindow does
 * that with the returned struct.
 */
#include "gui/main_window_layout.h"

#include "app/language.h"
#include "app/user_texts.h"
#include "gui/indicator_widget.h"
#include "gui/log_view.h"
#include "gui/watch_list_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The label is its field's buddy, so screen readers name the field after it; both end up
// children of the same widget once they are laid out.
QLabel *fieldLabel(const QString &text, QWidget *field, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(field);
    return label;
}

QPushButton *button(const QString &caption, QWidget *parent)
{
    return new QPushButton(caption, parent);
}

// Each settings field is one line of set.ini: a line break typed or pasted into it is dropped.
class OneLineValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override
    {
        // Example: "ab\ncd" with the caret at 3, just after the break, gives the prefix "ab\n".
        // That becomes "ab", so the input becomes "abcd" and the caret moves to 2, still after the
        // same character.
        const QString before = input.left(position);
        input = WithoutLineBreaks(input);
        position = int(WithoutLineBreaks(before).size());
        // Input is never rejected, only altered, so a pasted multi-line text still lands in the
        // field as one line.
        return Acceptable;
    }
};

// Controls without a label of their own.
void nameUnlabelledControls(const MainWindowUi &ui)
{
    ui.revealPassword->setAccessibleName(RevealPasswordName());
    ui.watchList->setAccessibleName(WatchListName());
    ui.log->setAccessibleName(LogName());
}

// Tab visits the controls as they stand on the window: top to bottom, left to right.
void orderTabStops(const MainWindowUi &ui)
{
    const QList<QWidget *> order{
        ui.fields[LineSoundFile], ui.browse,
        ui.fields[LineRecipient], ui.fields[LineSender],
        ui.fields[LinePassword], ui.revealPassword, ui.fields[LineSmtpHost],
        ui.sendOnce, ui.test,
        ui.fields[LineRefreshPeriod], ui.fields[LineTimeout],
        ui.start, ui.stop, ui.add, ui.modify, ui.remove,
        ui.watchList, ui.stopSound, ui.log, ui.clearLog,
    };
    // Each pass links a widget to the one after it, so a list of n widgets gives n−1 links that
    // chain the whole order.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

} // namespace

MainWindowUi BuildMainWindowUi(QMainWindow *window)
{
    MainWindowUi ui;
    auto *central = new QWidget(window);
    auto *column = new QVBoxLayout(central);

    // The loop variable is a reference, so each new field is stored in the array itself.
    for (QLineEdit *&field : ui.fields) {
        field = new QLineEdit(central);
        field->setValidator(new OneLineValidator(field));
    }
    // Password echo is the starting mode; the reveal button switches it in MainWindow.
    ui.fields[LinePassword]->setEchoMode(QLineEdit::Password);

    // Sound file, outside the group.
    auto *soundRow = new QHBoxLayout;
    ui.browse = button(BrowseButtonText(), central);
    soundRow->addWidget(fieldLabel(SoundFileLabel(), ui.fields[LineSoundFile], central));
    soundRow->addWidget(ui.fields[LineSoundFile], 1);
    soundRow->addWidget(ui.browse);
    column->addLayout(soundRow);

    // The four mail settings, the send-once switch and the test button.
    ui.smsGroup = new QGroupBox(MailGroupTitle(), central);
    // Each grid row holds two label and field pairs in columns 0 to 3; stretching columns 1 and 3
    // gives any spare width to the fields, not the labels.
    auto *grid = new QGridLayout(ui.smsGroup);
    grid->addWidget(fieldLabel(RecipientLabel(), ui.fields[LineRecipient], ui.smsGroup), 0, 0);
    grid->addWidget(ui.fields[LineRecipient], 0, 1);
    grid->addWidget(fieldLabel(SenderLabel(), ui.fields[LineSender], ui.smsGroup), 0, 2);
    grid->addWidget(ui.fields[LineSender], 0, 3);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(2);
    ui.revealPassword = new QToolButton(ui.smsGroup);
    ui.revealPassword->setText(RevealPasswordText());
    ui.revealPassword->setCheckable(true);
    passwordRow->addWidget(ui.fields[LinePassword], 1);
    passwordRow->addWidget(ui.revealPassword);
    grid->addWidget(fieldLabel(PasswordLabel(), ui.fields[LinePassword], ui.smsGroup), 1, 0);
    grid->addLayout(passwordRow, 1, 1);
    grid->addWidget(fieldLabel(SmtpHostLabel(), ui.fields[LineSmtpHost], ui.smsGroup), 1, 2);
    grid->addWidget(ui.fields[LineSmtpHost], 1, 3);
    ui.sendOnce = new QCheckBox(SendOnceText(), ui.smsGroup);
    ui.sendOnce->setChecked(true);
    ui.test = button(TestButtonText(), ui.smsGroup);
    QLabel *sendOnceLabel = fieldLabel(SendOnceLabel(), ui.sendOnce, ui.smsGroup);
    ui.sendOnce->setAccessibleName(sendOnceLabel->text()); // a check box speaks its own caption
    grid->addWidget(sendOnceLabel, 2, 0);
    grid->addWidget(ui.sendOnce, 2, 1);
    // The test button sits in column 3 of the third row, aligned right, so column 2 of that row
    // stays empty.
    grid->addWidget(ui.test, 2, 3, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    column->addWidget(ui.smsGroup);

    // Refresh period and timeout, with the logo at the right.
    auto *numbersRow = new QHBoxLayout;
    numbersRow->addWidget(fieldLabel(RefreshPeriodLabel(), ui.fields[LineRefreshPeriod], central));
    numbersRow->addWidget(ui.fields[LineRefreshPeriod]);
    numbersRow->addWidget(fieldLabel(TimeoutLabel(), ui.fields[LineTimeout], central));
    numbersRow->addWidget(ui.fields[LineTimeout]);
    numbersRow->addStretch(1);
    ui.logo = new QLabel(LogoText(), central);
    QFont logoFont;
    // Qt tries these families in order and uses the first one installed.
    logoFont.setFamilies({u"楷体_GB2312"_s, u"KaiTi"_s, u"AR PL UKai CN"_s, u"WenQuanYi Micro Hei"_s});
    logoFont.setPointSize(18);
    logoFont.setBold(true);
    ui.logo->setFont(logoFont);
    numbersRow->addWidget(ui.logo);
    column->addLayout(numbersRow);

    // The five commands and the activity indicator.
    auto *commandRow = new QHBoxLayout;
    ui.start = button(StartButtonText(), central);
    ui.stop = button(StopButtonText(), central);
    ui.add = button(AddButtonText(), central);
    ui.modify = button(ModifyButtonText(), central);
    ui.remove = button(DeleteButtonText(), central);
    for (QPushButton *command : {ui.start, ui.stop, ui.add, ui.modify, ui.remove})
        commandRow->addWidget(command);
    ui.indicator = new IndicatorWidget(central);
    // The indicator's stretch of 1 gives it whatever width the five buttons leave.
    commandRow->addWidget(ui.indicator, 1);
    column->addLayout(commandRow);

    ui.watchList = new WatchListView(central);
    // Stretches 2 for the list and 3 for the log share the window's spare height in that ratio.
    column->addWidget(ui.watchList, 2);

    ui.stopSound = button(StopSoundButtonText(), central);
    ui.stopSound->setStyleSheet(u"background-color: rgb(255, 0, 0);"_s);
    // While hidden the button takes no space; once shown it appears between the list and the log.
    ui.stopSound->hide();
    column->addWidget(ui.stopSound);

    ui.log = new LogView(central);
    column->addWidget(ui.log, 3);
    auto *logRow = new QHBoxLayout;
    ui.clearLog = button(ClearLogButtonText(), central);
    logRow->addStretch(1);
    logRow->addWidget(ui.clearLog);
    column->addLayout(logRow);

    window->setCentralWidget(central);
    nameUnlabelledControls(ui);
    // By this point every control is a child of the central widget, which already belongs to the
    // window.
    orderTabStops(ui);

    // Six commands on the bar itself, and the language menu, named and offering each language in
    // both languages so that either reader finds it.
    QMenuBar *bar = window->menuBar();
    ui.help = bar->addAction(HelpMenuText());
    ui.about = bar->addAction(AboutMenuText());
    ui.homePage = bar->addAction(HomePageMenuText());
    ui.feedback = bar->addAction(FeedbackMenuText());
    ui.notify = bar->addAction(NotifyMenuText());
    ui.logins = bar->addAction(LoginMenuText());
    QMenu *language = bar->addMenu(LanguageMenuText());
    // An action group is exclusive by default, so checking one language unchecks the other.
    auto *languages = new QActionGroup(language);
    ui.chinese = language->addAction(ChineseLanguageText());
    ui.english = language->addAction(EnglishLanguageText());
    for (QAction *choice : {ui.chinese, ui.english}) {
        choice->setCheckable(true);
        languages->addAction(choice);
    }
    (CurrentLanguage() == Language::English ? ui.english : ui.chinese)->setChecked(true);

    QStatusBar *status = window->statusBar();
    status->setSizeGripEnabled(false);
    ui.runningTime = new QLabel(status);
    ui.runningTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui.contact = new QLabel(status);
    ui.contact->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(ui.runningTime);
    // The running-time label keeps its own width on the left, and the contact label's stretch of 1
    // lets it fill the rest, right-aligned.
    status->addWidget(ui.contact, 1);
    return ui;
}
