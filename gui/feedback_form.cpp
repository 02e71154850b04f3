#include "gui/feedback_form.h"

#include "app/user_texts.h"
#include "extras/file_download.h"
#include "gui/desktop_open.h"
#include "gui/message_box.h"
#include "gui/notes_box.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString FeedbackForm::InitialBody()
{
    return u"详细内容：\r\n你的联系方式：\r\n"_s;
}

QString FeedbackForm::JmailFile(const QString &programFolder)
{
    return programFolder + u"/Jmail.rar"_s;
}

FeedbackForm::FeedbackForm(const OwnSettings &settings, const QString &programFolder, QNetworkAccessManager *network,
                           SendFn send, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_settings(settings)
    , m_folder(programFolder)
    , m_network(network)
    , m_sendMail(std::move(send))
{
    setWindowTitle(u"Tervane-反馈"_s);
    setObjectName(u"FanKui"_s);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *subjectLabel = new QLabel(u"主题："_s, this);
    m_subject = new QLineEdit(u"主题"_s, this);
    subjectLabel->setBuddy(m_subject);
    m_subject->setAccessibleName(u"主题"_s);
    auto *bodyLabel = new QLabel(u"正文："_s, this);
    m_body = new QPlainTextEdit(this);
    // The box shows line breaks as the platform does; the mail gets CR LF again.
    m_body->setPlainText(QString(InitialBody()).replace(u"\r\n"_s, u"\n"_s));
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_body->setTabChangesFocus(true);
    m_body->setAccessibleName(u"正文"_s);
    bodyLabel->setBuddy(m_body);

    m_send = new QPushButton(u"发送"_s, this);
    m_cancel = new QPushButton(u"取消"_s, this);
    m_send->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    QGroupBox *notes = NotesBox({u"1.欢迎各位用户向我反馈你们在使用中发现的问题或建议，我会尽最大努力改善软件。"_s,
                                 u"2.你的反馈将以邮件的形式发送到我的邮箱，收到你的反馈我会在第一时间给你答复。"_s,
                                 u"3.发送前请确认你的电脑里已安装Jmail."_s,
                                 u"4.你也可以用你自己的邮箱发邮件至："_s},
                                2, this);
    auto *notesLayout = qobject_cast<QVBoxLayout *>(notes->layout());
    auto *mail = new QLabel(settings.makerMail, notes);
    mail->setObjectName(u"makerMail"_s);
    mail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_download = new QPushButton(u"下载Jmail"_s, notes);
    m_download->setAutoDefault(false);
    auto *mailRow = new QHBoxLayout;
    mailRow->addWidget(mail, 1);
    mailRow->addWidget(m_download);
    notesLayout->addLayout(mailRow);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto *fields = new QGridLayout;
    fields->addWidget(subjectLabel, 0, 0);
    fields->addWidget(m_subject, 0, 1);
    fields->addWidget(bodyLabel, 1, 0, Qt::AlignTop);
    fields->addWidget(m_body, 1, 1);
    auto *top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top, 1);
    layout->addWidget(notes);

    setTabOrder(m_subject, m_body);
    setTabOrder(m_body, m_send);
    setTabOrder(m_send, m_cancel);
    setTabOrder(m_cancel, m_download);
    m_subject->setFocus();

    connect(m_send, &QPushButton::clicked, this, &FeedbackForm::Send);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_download, &QPushButton::clicked, this, &FeedbackForm::DownloadJmail);

    setFixedSize(317, 358);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FeedbackForm::Send()
{
    const QString subject = m_subject->text();
    const QString body = m_body->toPlainText().replace(u"\n"_s, u"\r\n"_s);
    if (subject.isEmpty() || body.isEmpty()) {
        ShowMessage(this, u"主题和正文不能为空！"_s);
        return;
    }
    // The answer may come after the form has been closed; the thanks then stand alone.
    QPointer<FeedbackForm> self(this);
    m_sendMail(m_settings.feedback, subject, body, [self](bool sent) {
        if (sent)
            ShowMessage(self, u"邮件发送成功，谢谢你的反馈！"_s);
    });
}

void FeedbackForm::DownloadJmail()
{
    OwnSettings server;
    server.updateServer = m_settings.updateServer;
    const QString address = UpdateServerAddress(server, u"/kestrio/soft/jmail.rar"_s);
    FileDownload *download = FileDownload::Start(m_network, address, JmailFile(m_folder), m_network);
    QPointer<FeedbackForm> self(this);
    const QString folder = m_folder;
    connect(download, &FileDownload::finished, download, [self, download, folder](bool saved) {
        download->deleteLater();
        if (!saved) {
            ShowMessage(self, DownloadFailedText());
            return;
        }
        AskYesNo(self, u"Jmail已下载至原程序的安装文件夹。是否打开文件夹？"_s, u"Jmail已下载"_s, true,
                 [folder](bool yes) {
                     if (yes)
                         ShowFolder(folder);
                 });
    });
}
