#include "gui/notify_dialog.h"

#include "app/program_session.h"
#include "app/user_texts.h"
#include "gui/message_box.h"
#include "notify/push_outbox.h"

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

struct FieldShape
{
    PushChannel channel;
    const char16_t *key;
    const char16_t *label;
    QString PushSettings::*member;
    bool secret;
    const char16_t *hint; // placeholder
};

const QList<FieldShape> &fieldShapes()
{
    using P = PushSettings;
    static const QList<FieldShape> shapes{
        {PushChannel::Ntfy, u"server", u"服务器：", &P::ntfyServer, false, u"https://ntfy.sh"},
        {PushChannel::Ntfy, u"topic", u"主题：", &P::ntfyTopic, true, u""},
        {PushChannel::Ntfy, u"token", u"访问令牌：", &P::ntfyToken, true, u"可不填"},
        {PushChannel::Bark, u"server", u"服务器：", &P::barkServer, false, u"https://api.day.app"},
        {PushChannel::Bark, u"key", u"设备密钥：", &P::barkKey, true, u""},
        {PushChannel::ServerChan, u"sendkey", u"SendKey：", &P::serverChanKey, true, u""},
        {PushChannel::DingTalk, u"webhook", u"Webhook 地址：", &P::dingTalkWebhook, true, u""},
        {PushChannel::DingTalk, u"secret", u"加签密钥：", &P::dingTalkSecret, true, u"可不填"},
        {PushChannel::Feishu, u"webhook", u"Webhook 地址：", &P::feishuWebhook, true, u""},
        {PushChannel::Feishu, u"secret", u"签名密钥：", &P::feishuSecret, true, u"可不填"},
        {PushChannel::WeCom, u"webhook", u"Webhook 地址：", &P::weComWebhook, true, u""},
        {PushChannel::Telegram, u"token", u"机器人令牌：", &P::telegramToken, true, u""},
        {PushChannel::Telegram, u"chat", u"聊天 ID：", &P::telegramChat, false, u""},
        {PushChannel::Webhook, u"url", u"地址：", &P::webhookUrl, true, u""},
        {PushChannel::Webhook, u"body", u"消息模板：", &P::webhookBody, false,
         u"JSON，可用 {title} {body} {keywords} {url} {context} {time}；不填则全部发送"},
    };
    return shapes;
}

QString withoutColon(const QString &label)
{
    return label.endsWith(u'：') ? label.chopped(1) : label;
}

} // namespace

NotifyDialog::NotifyDialog(ProgramSession *session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_session(session)
    , m_shown(session->notifySettings())
{
    setWindowTitle(NotifyDialogTitle());
    setObjectName(u"Notify"_s);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    // The desktop switch.
    auto *desktopLabel = new QLabel(u"桌面通知："_s, this);
    m_desktop = new QCheckBox(u"发现关键词时在桌面显示通知"_s, this);
    m_desktop->setChecked(m_shown.desktop);
    m_desktop->setAccessibleName(withoutColon(desktopLabel->text())); // a check box speaks its own caption
    desktopLabel->setBuddy(m_desktop);
    auto *desktopRow = new QHBoxLayout;
    desktopRow->addWidget(desktopLabel);
    desktopRow->addWidget(m_desktop, 1);

    // One group per channel, two side by side.
    auto *groups = new QWidget;
    auto *grid = new QGridLayout(groups);
    QList<QWidget *> tabOrder{m_desktop};
    int index = 0;
    for (PushChannel channel : AllPushChannels) {
        const QString name = PushChannelName(channel);
        auto *group = new QGroupBox(name, groups);
        auto *form = new QGridLayout(group);
        int row = 0;
        for (const FieldShape &shape : fieldShapes()) {
            if (shape.channel != channel)
                continue;
            Field field{channel, QString::fromUtf16(shape.key), shape.member, shape.secret};
            auto *label = new QLabel(QString::fromUtf16(shape.label), group);
            QWidget *editor = nullptr;
            const QString value = m_shown.push.*shape.member;
            if (channel == PushChannel::Webhook && field.key == u"body"_s) {
                field.text = new QPlainTextEdit(value, group);
                field.text->setTabChangesFocus(true);
                field.text->setPlaceholderText(QString::fromUtf16(shape.hint));
                field.text->setFixedHeight(field.text->fontMetrics().lineSpacing() * 4 + 12);
                editor = field.text;
            } else {
                field.line = new QLineEdit(value, group);
                field.line->setPlaceholderText(QString::fromUtf16(shape.hint));
                if (shape.secret)
                    field.line->setEchoMode(QLineEdit::Password);
                editor = field.line;
            }
            editor->setObjectName(ChannelSection(channel) + u'/' + field.key);
            editor->setAccessibleName(name + u' ' + withoutColon(label->text()));
            label->setBuddy(editor);
            form->addWidget(label, row, 0, editor == field.text ? Qt::AlignTop : Qt::Alignment());
            form->addWidget(editor, row, 1);
            tabOrder.append(editor);
            m_fields.append(field);
            ++row;
        }
        auto *testButton = new QPushButton(u"测试"_s, group);
        testButton->setObjectName(ChannelSection(channel) + u"/test"_s);
        testButton->setAccessibleName(name + u" 测试"_s);
        testButton->setAutoDefault(false);
        auto *answer = new QLabel(group);
        answer->setObjectName(ChannelSection(channel) + u"/answer"_s);
        answer->setAccessibleName(name + u" 测试结果"_s);
        answer->setWordWrap(true);
        answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        form->addWidget(testButton, row, 0);
        form->addWidget(answer, row, 1);
        form->setColumnStretch(1, 1);
        tabOrder.append(testButton);
        connect(testButton, &QPushButton::clicked, this, [this, channel] { test(channel); });
        grid->addWidget(group, index / 2, index % 2);
        ++index;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(groups);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the fields inside take the focus; it scrolls to them

    m_reveal = new QCheckBox(u"显示密钥"_s, this);
    connect(m_reveal, &QCheckBox::toggled, this, [this](bool reveal) {
        for (const Field &field : std::as_const(m_fields)) {
            if (field.secret && field.line)
                field.line->setEchoMode(reveal ? QLineEdit::Normal : QLineEdit::Password);
        }
    });
    m_ok = new QPushButton(u"确定"_s, this);
    m_cancel = new QPushButton(u"取消"_s, this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &NotifyDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_reveal);
    bottom->addStretch(1);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    tabOrder << m_reveal << m_ok << m_cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(desktopRow);
    layout->addWidget(scroll, 1);
    layout->addLayout(bottom);
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
    m_desktop->setFocus();
    resize(760, 700);
}

NotifySettings NotifyDialog::settings() const
{
    NotifySettings settings = m_shown;
    settings.desktop = m_desktop->isChecked();
    for (const Field &field : m_fields)
        settings.push.*field.member = field.line ? field.line->text() : field.text->toPlainText();
    return settings;
}

void NotifyDialog::test(PushChannel channel)
{
    auto *answer = findChild<QLabel *>(ChannelSection(channel) + u"/answer"_s);
    const PushSettings push = settings().push;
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
    connect(pending, &PendingPush::finished, answer,
            [answer](const PushOutcome &outcome) { answer->setText(PushOutcomeText(outcome)); });
}

void NotifyDialog::save()
{
    if (const QString problem = m_session->setNotifySettings(settings()); !problem.isEmpty()) {
        ShowMessage(this, problem);
        return;
    }
    close();
}
