/*
 * Builds the notification settings dialog from a static table of field shapes: for each push
 * channel, one group with a labelled editor per table row, a test button and an answer label, each
 * editor tied to a PushSettings member through a member pointer kept in m_fields. settings()
 * starts from the copy taken at construction and overwrites only what the switches and fields
 * hold, so test() can send with unsaved edits and save() hands the same result to the session. The
 * dialog is modeless and deletes itself on close; test() finds its answer label again by object
 * name.
 */
#include "gui/notify_dialog.h"

#include "app/program_session.h"
#include "app/user_texts.h"
#include "gui/message_box.h"
#include "notify/push_outbox.h"
#include "notify/push_sender.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// key becomes the second half of the editor's object name; member is read at construction and
// written back in settings(); secret masks the line edit and lets the reveal switch unmask it.
struct FieldShape
{
    PushChannel channel;
    const char16_t *key;
    QString label;
    QString PushSettings::*member;
    bool secret;
    QString hint; // placeholder
};

// Built once, on first call, so the label and hint texts are the ones in force then; the order of
// rows within a channel is the order of fields in its group.
const QList<FieldShape> &fieldShapes()
{
    using P = PushSettings;
    static const QList<FieldShape> shapes{
        {PushChannel::Ntfy, u"server", PushServerLabel(), &P::ntfyServer, false, NtfyServerHint()},
        {PushChannel::Ntfy, u"topic", PushTopicLabel(), &P::ntfyTopic, true, {}},
        {PushChannel::Ntfy, u"token", PushAccessTokenLabel(), &P::ntfyToken, true, PushOptionalHint()},
        {PushChannel::Bark, u"server", PushServerLabel(), &P::barkServer, false, BarkServerHint()},
        {PushChannel::Bark, u"key", PushDeviceKeyLabel(), &P::barkKey, true, {}},
        {PushChannel::ServerChan, u"sendkey", PushSendKeyLabel(), &P::serverChanKey, true, {}},
        {PushChannel::DingTalk, u"webhook", PushWebhookLabel(), &P::dingTalkWebhook, true, {}},
        {PushChannel::DingTalk, u"secret", PushSigningSecretLabel(), &P::dingTalkSecret, true, PushOptionalHint()},
        {PushChannel::Feishu, u"webhook", PushWebhookLabel(), &P::feishuWebhook, true, {}},
        {PushChannel::Feishu, u"secret", PushSignatureSecretLabel(), &P::feishuSecret, true, PushOptionalHint()},
        {PushChannel::WeCom, u"webhook", PushWebhookLabel(), &P::weComWebhook, true, {}},
        {PushChannel::Telegram, u"token", PushBotTokenLabel(), &P::telegramToken, true, {}},
        {PushChannel::Telegram, u"chat", PushChatIdLabel(), &P::telegramChat, false, {}},
        {PushChannel::Webhook, u"url", PushAddressLabel(), &P::webhookUrl, true, {}},
        {PushChannel::Webhook, u"body", PushTemplateLabel(), &P::webhookBody, false, PushTemplateHint()},
        {PushChannel::Apprise, u"urls", PushAppriseUrlsLabel(), &P::appriseUrls, true, AppriseUrlsHint()},
    };
    return shapes;
}

QString withoutColon(const QString &label)
{
    // Strips one trailing full-width or ASCII colon, so an accessible name reads as the bare
    // caption; a label ending in ':' loses only that last character.
    return label.endsWith(u'：') || label.endsWith(u':') ? label.chopped(1) : label;
}

} // namespace

// The window flags give a title bar and a close button and nothing else.
NotifyDialog::NotifyDialog(ProgramSession *session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_session(session)
    , m_shown(session->notifySettings())
{
    setWindowTitle(NotifyDialogTitle());
    setObjectName(u"Notify"_s);
    setModal(false);
    // Deleted on close, so each opening builds a new dialog from the session's current settings.
    setAttribute(Qt::WA_DeleteOnClose);

    // The desktop switch.
    auto *desktopLabel = new QLabel(DesktopNoticeLabel(), this);
    m_desktop = new QCheckBox(DesktopNoticeSwitchText(), this);
    m_desktop->setChecked(m_shown.desktop);
    m_desktop->setAccessibleName(withoutColon(desktopLabel->text())); // a check box speaks its own caption
    desktopLabel->setBuddy(m_desktop);
    auto *desktopRow = new QHBoxLayout;
    desktopRow->addWidget(desktopLabel);
    desktopRow->addWidget(m_desktop, 1);
    // The switch for rows that keep failing: it speaks its own caption.
    m_failingRows = new QCheckBox(FailingRowsSwitchText(), this);
    m_failingRows->setChecked(m_shown.failingRows);
    m_failingRows->setAccessibleName(FailingRowsSwitchText());

    // One group per channel, two side by side.
    auto *groups = new QWidget;
    auto *grid = new QGridLayout(groups);
    // Tab order follows the visual order: the two switches, then each group's editors and its test
    // button, then the bottom row.
    QList<QWidget *> tabOrder{m_desktop, m_failingRows};
    int index = 0;
    for (PushChannel channel : AllPushChannels) {
        const QString name = PushChannelName(channel);
        auto *group = new QGroupBox(name, groups);
        auto *form = new QGridLayout(group);
        int row = 0;
        for (const FieldShape &shape : fieldShapes()) {
            if (shape.channel != channel)
                continue;
            // key is copied from the table's UTF-16 literal; line and text stay null until the
            // editor is chosen below.
            Field field{channel, QString::fromUtf16(shape.key), shape.member, shape.secret};
            auto *label = new QLabel(shape.label, group);
            QWidget *editor = nullptr;
            // The editor starts with this member's value in the starting copy.
            const QString value = m_shown.push.*shape.member;
            // Only the Webhook body gets a multi-line editor; every other field is a single line,
            // which the reveal switch and settings() rely on.
            if (channel == PushChannel::Webhook && field.key == u"body"_s) {
                field.text = new QPlainTextEdit(value, group);
                // Tab moves on to the next field instead of typing a tab character.
                field.text->setTabChangesFocus(true);
                field.text->setPlaceholderText(shape.hint);
                // Four text lines plus 12 pixels: with a line spacing of 16 px the editor is 76 px
                // high.
                field.text->setFixedHeight(field.text->fontMetrics().lineSpacing() * 4 + 12);
                editor = field.text;
            } else {
                field.line = new QLineEdit(value, group);
                field.line->setPlaceholderText(shape.hint);
                if (shape.secret)
                    field.line->setEchoMode(QLineEdit::Password);
                editor = field.line;
            }
            // The same section prefix also names the test button and the answer label below;
            // test() finds the answer by it.
            editor->setObjectName(ChannelSection(channel) + u'/' + field.key);
            // The channel name comes first, so fields with the same caption in different groups
            // stay apart for screen readers.
            editor->setAccessibleName(name + u' ' + withoutColon(label->text()));
            label->setBuddy(editor);
            // The multi-line editor's label sits at its top rather than its vertical middle.
            form->addWidget(label, row, 0, editor == field.text ? Qt::AlignTop : Qt::Alignment());
            form->addWidget(editor, row, 1);
            tabOrder.append(editor);
            m_fields.append(field);
            ++row;
        }
        auto *testButton = new QPushButton(TestButtonText(), group);
        testButton->setObjectName(ChannelSection(channel) + u"/test"_s);
        testButton->setAccessibleName(ChannelTestButtonName(name));
        // Not auto-default, so Enter in a single-line field presses OK, the default button, rather
        // than a test.
        testButton->setAutoDefault(false);
        auto *answer = new QLabel(group);
        answer->setObjectName(ChannelSection(channel) + u"/answer"_s);
        answer->setAccessibleName(ChannelTestAnswerName(name));
        answer->setTextFormat(Qt::PlainText); // the service's own words, shown as it wrote them
        answer->setWordWrap(true);
        // Selectable, so the service's answer can be copied.
        answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        form->addWidget(testButton, row, 0);
        form->addWidget(answer, row, 1);
        form->setColumnStretch(1, 1);
        tabOrder.append(testButton);
        // channel is captured by value: each button tests its own channel.
        connect(testButton, &QPushButton::clicked, this, [this, channel] { test(channel); });
        // Without the apprise program its channel cannot send: its field and test wait for it,
        // and say how to get it.
        if (channel == PushChannel::Apprise && FindAppriseProgram().isEmpty()) {
            // findChildren is recursive: labels, editors and the test button are all disabled and
            // get the tooltip; only the answer label stays enabled and shows the text.
            for (QWidget *child : group->findChildren<QWidget *>()) {
                if (child != answer)
                    child->setEnabled(false);
                child->setToolTip(AppriseMissingText());
            }
            answer->setText(AppriseMissingText());
        }
        // A last group alone on its row takes the whole row.
        const bool alone = index % 2 == 0 && index + 1 == int(AllPushChannels.size());
        grid->addWidget(group, index / 2, index % 2, 1, alone ? 2 : 1);
        ++index;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(groups);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the fields inside take the focus; it scrolls to them

    m_reveal = new QCheckBox(RevealSecretsText(), this);
    // Only secret single-line fields change echo mode; unchecking masks them again.
    connect(m_reveal, &QCheckBox::toggled, this, [this](bool reveal) {
        for (const Field &field : std::as_const(m_fields)) {
            if (field.secret && field.line)
                field.line->setEchoMode(reveal ? QLineEdit::Normal : QLineEdit::Password);
        }
    });
    m_ok = new QPushButton(OkButtonText(), this);
    m_cancel = new QPushButton(CancelButtonText(), this);
    // As the default button, OK is what Enter in a single-line field presses.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &NotifyDialog::save);
    // Cancel only closes: settings() is never called, so the edits go with the deleted dialog.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_reveal);
    bottom->addStretch(1);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    tabOrder << m_reveal << m_ok << m_cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(desktopRow);
    layout->addWidget(m_failingRows);
    layout->addWidget(scroll, 1);
    layout->addLayout(bottom);
    // Chains consecutive pairs, so each widget's Tab leads to the next one in the list.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
    m_desktop->setFocus();
    resize(760, 700);
}

NotifySettings NotifyDialog::settings() const
{
    // Starting from m_shown keeps every setting without a switch or field as it was.
    NotifySettings settings = m_shown;
    settings.desktop = m_desktop->isChecked();
    settings.failingRows = m_failingRows->isChecked();
    for (const Field &field : m_fields)
        settings.push.*field.member = field.line ? field.line->text() : field.text->toPlainText();
    return settings;
}

void NotifyDialog::test(PushChannel channel)
{
    // Found by the object name given in the constructor.
    auto *answer = findChild<QLabel *>(ChannelSection(channel) + u"/answer"_s);
    // The fields as they stand, saved or not.
    const PushSettings push = settings().push;
    // A channel that IsChannelOn rejects for these values gets a note, and nothing is sent.
    if (!IsChannelOn(push, channel)) {
        answer->setText(PushChannelNotSetText());
        return;
    }
    answer->setText(PushTestSendingText());
    PushMessage message;
    message.title = PushTestTitle();
    message.body = PushTestBody();
    message.time = QDateTime::currentDateTime();
    // Held by the outbox: closing the dialog does not drop the test on its way.
    PendingPush *pending = m_session->pushOutbox()->sendNow(channel, push, message);
    // answer is the connection's context: if the dialog is deleted first, the connection goes with
    // it and the outcome is not shown.
    connect(pending, &PendingPush::finished, answer,
            [answer](const PushOutcome &outcome) { answer->setText(PushOutcomeText(outcome)); });
}

void NotifyDialog::save()
{
    // A non-empty problem text keeps the dialog open with its edits and shows the text over it.
    if (const QString problem = m_session->setNotifySettings(settings()); !problem.isEmpty()) {
        ShowMessage(this, problem);
        return;
    }
    // Closing deletes the dialog, as set in the constructor.
    close();
}
