#include "app/own_settings.h"

#include "app/user_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct Key
{
    QString name;
    QString OwnSettings::*text = nullptr;
    QString FeedbackAccount::*account = nullptr;
};

const QList<Key> &keys()
{
    static const QList<Key> list{
        {u"update/server"_s, &OwnSettings::updateServer, nullptr},
        {u"maker/homePage"_s, &OwnSettings::homePage, nullptr},
        {u"maker/mail"_s, &OwnSettings::makerMail, nullptr},
        {u"feedback/smtpHost"_s, nullptr, &FeedbackAccount::smtpHost},
        {u"feedback/sender"_s, nullptr, &FeedbackAccount::sender},
        {u"feedback/password"_s, nullptr, &FeedbackAccount::password},
        {u"feedback/recipient"_s, nullptr, &FeedbackAccount::recipient},
    };
    return list;
}

QString &member(OwnSettings &settings, const Key &key)
{
    return key.text ? settings.*key.text : settings.feedback.*key.account;
}

} // namespace

QString OwnSettingsPath(const QString &programFolder)
{
    return programFolder + u"/tervane.ini"_s;
}

OwnSettings DefaultOwnSettings()
{
    OwnSettings settings;
    settings.homePage = u"https://www.kestrio.example/"_s;
    settings.makerMail = u"tervane@kestrio.example"_s;
    settings.feedback.smtpHost = u"smtp.kestrio.example"_s;
    settings.feedback.sender = u"feedback@kestrio.example"_s;
    settings.feedback.password = u"582947"_s;
    settings.feedback.recipient = u"tervane@kestrio.example"_s;
    return settings;
}

OwnSettings LoadOwnSettings(const QString &programFolder, QStringList *problems)
{
    const QString path = OwnSettingsPath(programFolder);
    OwnSettings settings = DefaultOwnSettings();
    QStringList found;
    // Made empty and owner-only first, so the password never stands in a file others can read.
    // A folder where it cannot be made (set.ini cannot be made there either, and the user hears
    // of that) leaves the defaults in force.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
            return settings;
    }
    QSettings file(path, QSettings::IniFormat);
    bool added = false;
    for (const Key &key : keys()) {
        if (file.contains(key.name)) {
            member(settings, key) = file.value(key.name).toString();
        } else {
            file.setValue(key.name, member(settings, key));
            added = true;
        }
    }
    if (added)
        file.sync();
    if (file.status() != QSettings::NoError)
        found.append(OwnSettingsUnusableText(path));
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, OwnerOnly);
    if (problems)
        *problems += found;
    return settings;
}

QString UpdateServerAddress(const OwnSettings &settings, const QString &path)
{
    QString base = settings.updateServer.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base, QUrl::StrictMode);
    if (base.isEmpty() || !url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        return {};
    return base + path;
}
