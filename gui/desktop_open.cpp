/*
 * Sends every desktop open through one hook: when a DesktopOpener is set, it receives the URL
 * instead of QDesktopServices. The help file's name follows the current language, and a missing
 * file gets a message instead of being opened. Web addresses are parsed leniently, checked for
 * scheme and host, and then parsed strictly from their encoded form.
 */
#include "gui/desktop_open.h"

#include "gui/message_box.h"
#include "app/language.h"
#include "app/user_texts.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

DesktopOpener &opener()
{
    // Created on first use and empty until SetDesktopOpener runs; while it is empty, openUrl falls
    // back to QDesktopServices.
    static DesktopOpener hook;
    return hook;
}

bool openUrl(const QUrl &url)
{
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

} // namespace

void SetDesktopOpener(DesktopOpener hook)
{
    opener() = std::move(hook);
}

QString HelpFilePath(const QString &programFolder)
{
    return programFolder + (CurrentLanguage() == Language::English ? u"/help.txt"_s : u"/帮助.txt"_s);
}

void OpenHelpFile(QWidget *parent, const QString &programFolder)
{
    const QString path = HelpFilePath(programFolder);
    if (!QFileInfo(path).isFile()) {
        ShowMessage(parent, HelpMissingText());
        return;
    }
    openUrl(QUrl::fromLocalFile(path));
}

bool OpenWebAddress(const QString &address)
{
    // Read as a browser's address bar reads it: characters such as "|", "{", "^" or a "%" that
    // starts no escape are taken as they stand and handed over percent-encoded.
    const QUrl typed(address.trimmed(), QUrl::TolerantMode);
    if (!typed.isValid() || typed.host().isEmpty() || (typed.scheme() != u"https"_s && typed.scheme() != u"http"_s))
        return false;
    // The lenient parse repairs stray characters, and the strict parse of its encoded form rejects
    // whatever still does not make a valid URL.
    const QUrl url = QUrl::fromEncoded(typed.toEncoded(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    return openUrl(url);
}

bool ShowFolder(const QString &folder)
{
    return openUrl(QUrl::fromLocalFile(folder));
}
