#pragma once

#include "app/own_settings.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;

// "Tervane-反馈": a subject and a text mailed to the maker through the feedback account, and the
// download of the mail component's archive. Modeless; "取消", the close box or Escape close and
// discard it, so the next opening shows the initial texts again.
class FeedbackForm : public QDialog
{
    Q_OBJECT
public:
    // Sends one mail; `done` runs with whether the server took it (a failure has been reported to
    // the user by then).
    using SendFn = std::function<void(const FeedbackAccount &account, const QString &subject,
                                      const QString &body, std::function<void(bool sent)> done)>;

    FeedbackForm(const OwnSettings &settings, const QString &programFolder, QNetworkAccessManager *network,
                 SendFn send, QWidget *parent = nullptr);

    static QString InitialBody(); // FeedbackInitialBody(): "详细内容：" CR LF "你的联系方式：" CR LF
    static QString JmailFile(const QString &programFolder); // folder + "/Jmail.rar"

    QLineEdit *subjectBox() const { return m_subject; }
    QPlainTextEdit *bodyBox() const { return m_body; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *downloadButton() const { return m_download; }

    void Send();
    void DownloadJmail();

private:
    OwnSettings m_settings;
    QString m_folder;
    QNetworkAccessManager *m_network;
    SendFn m_sendMail;
    QLineEdit *m_subject;
    QPlainTextEdit *m_body;
    QPushButton *m_send;
    QPushButton *m_cancel;
    QPushButton *m_download;
};
