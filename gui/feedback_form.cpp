/*
 * Builds a modeless form that mails a subject and a body through the feedback account, plus a
 * button that downloads an archive into the program folder. The constructor lays out the fields,
 * the send and cancel buttons, and a notes group with the maker's address and the download button.
 * Send refuses empty fields, turns line breaks back into CR LF and hands everything to the
 * injected send function. DownloadJmail starts a FileDownload and, once the file is saved, offers
 * to show the folder. Both answers may arrive after the form is gone, so each callback holds the
 * form only through a QPointer.
 */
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
    return FeedbackInitialBody();
}

// Plain concatenation with a forward slash: "/opt/t" gives "/opt/t/Jmail.rar".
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
    setWindowTitle(FeedbackFormTitle());
    setObjectName(u"FanKui"_s);
    setModal(false);
    // Closing destroys the form, so a pointer kept to it dangles afterwards; this is why the
    // asynchronous callbacks below guard it with QPointer.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *subjectLabel = new QLabel(FeedbackSubjectLabel(), this);
    m_subject = new QLineEdit(FeedbackSubjectText(), this);
    subjectLabel->setBuddy(m_subject);
    m_subject->setAccessibleName(FeedbackSubjectName());
    auto *bodyLabel = new QLabel(FeedbackBodyLabel(), this);
    m_body = new QPlainTextEdit(this);
    // The box shows line breaks as the platform does; the mail gets CR LF again.
    m_body->setPlainText(QString(InitialBody()).replace(u"\r\n"_s, u"\n"_s));
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_body->setTabChangesFocus(true);
    m_body->setAccessibleName(FeedbackBodyName());
    bodyLabel->setBuddy(m_body);

    m_send = new QPushButton(SendButtonText(), this);
    m_cancel = new QPushButton(CancelButtonText(), this);
    // With neither button auto-default, Enter in the subject line presses no button.
    m_send->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    // The address label and the download button become an extra row under the notes that NotesBox
    // has already laid out.
    QGroupBox *notes = NotesBox(FeedbackNotes(), 2, this);
    auto *notesLayout = qobject_cast<QVBoxLayout *>(notes->layout());
    auto *mail = new QLabel(settings.makerMail, notes);
    mail->setObjectName(u"makerMail"_s);
    mail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_download = new QPushButton(DownloadJmailButtonText(), notes);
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

    // Because the body box passes Tab on as focus, the order runs subject, body, send, cancel,
    // download without getting stuck in the text.
    setTabOrder(m_subject, m_body);
    setTabOrder(m_body, m_send);
    setTabOrder(m_send, m_cancel);
    setTabOrder(m_cancel, m_download);
    m_subject->setFocus();

    connect(m_send, &QPushButton::clicked, this, &FeedbackForm::Send);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_download, &QPushButton::clicked, this, &FeedbackForm::DownloadJmail);

    // The form is centred on the primary screen's free area; with no primary screen, placement is
    // left to the window system.
    setFixedSize(317, 358);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FeedbackForm::Send()
{
    const QString subject = m_subject->text();
    // Converting before the check means a body of "a\nb" is sent as "a\r\nb"; a cleared box stays
    // empty and is refused.
    const QString body = m_body->toPlainText().replace(u"\n"_s, u"\r\n"_s);
    if (subject.isEmpty() || body.isEmpty()) {
        ShowMessage(this, FeedbackEmptyText());
        return;
    }
    // The answer may come after the form has been closed; the thanks then stand alone.
    QPointer<FeedbackForm> self(this);
    // Nothing is shown here on failure, because the send function has already reported it to the
    // user.
    m_sendMail(m_settings.feedback, subject, body, [self](bool sent) {
        if (sent)
            ShowMessage(self, FeedbackSentText());
    });
}

void FeedbackForm::DownloadJmail()
{
    // Only the update server is copied into an otherwise default settings object, so
    // UpdateServerAddress sees nothing else of this form's settings.
    OwnSettings server;
    server.updateServer = m_settings.updateServer;
    const QString address = UpdateServerAddress(server, u"/kestrio/soft/jmail.rar"_s);
    FileDownload *download = FileDownload::Start(m_network, address, JmailFile(m_folder), m_network);
    QPointer<FeedbackForm> self(this);
    // The folder is copied by value because the form may be deleted before the download finishes.
    const QString folder = m_folder;
    // The download itself is the context, so this handler runs even after the form has closed; the
    // download deletes itself here in either outcome.
    connect(download, &FileDownload::finished, download, [self, download, folder](bool saved) {
        download->deleteLater();
        if (!saved) {
            ShowMessage(self, DownloadFailedText());
            return;
        }
        // A yes shows the program folder, not the saved file itself.
        AskYesNo(self, JmailSavedQuestion(), JmailSavedTitle(), true, [folder](bool yes) {
            if (yes)
                ShowFolder(folder);
        });
    });
}
