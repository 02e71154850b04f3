/*
 * Reads and writes the program's own settings file in the program folder: maker and feedback
 * values, the notification switches, push channel keys, per-address render flags and row
 * conditions. Each setting is a Key whose accessor returns a reference into OwnSettings, so the
 * same tables drive reading, filling in absent keys and saving. Every save goes through
 * ChangeOwnSettings, which reads the whole file, edits only the keys concerned and writes it back.
 * LoadOwnSettings also completes a file that lacks keys and keeps it readable by its owner alone.
 */
#include "app/own_settings.h"

#include "app/ini_text.h"
#include "app/user_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Used when the file is created and again at the end of every load.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// One setting in the file. `text` yields a reference to its field, so reading assigns through it
// and writing reads from it; optional keys are never reported absent.
struct Key
{
    QString section;
    QString name;
    std::function<QString &(OwnSettings &)> text;
    bool optional = false; // read when the file has it; written only when it differs from the default
};

// Built once; readKeys hands out pointers into this list and LoadOwnSettings tells maker keys from
// channel keys by those addresses, so it must stay the same object.
const QList<Key> &makerKeys()
{
    static const QList<Key> list{
        {u"update"_s, u"server"_s, [](OwnSettings &s) -> QString & { return s.updateServer; }},
        {u"maker"_s, u"homePage"_s, [](OwnSettings &s) -> QString & { return s.homePage; }},
        {u"maker"_s, u"mail"_s, [](OwnSettings &s) -> QString & { return s.makerMail; }},
        {u"feedback"_s, u"smtpHost"_s, [](OwnSettings &s) -> QString & { return s.feedback.smtpHost; }},
        {u"feedback"_s, u"sender"_s, [](OwnSettings &s) -> QString & { return s.feedback.sender; }},
        {u"feedback"_s, u"password"_s, [](OwnSettings &s) -> QString & { return s.feedback.password; }},
        {u"feedback"_s, u"recipient"_s, [](OwnSettings &s) -> QString & { return s.feedback.recipient; }},
    };
    return list;
}

// The channels' keys, each section in the order the user meets them.
const QList<Key> &pushKeys()
{
    using P = PushSettings;
    // Turns a pointer to a PushSettings member into an accessor for that member inside
    // OwnSettings::notify.push.
    const auto member = [](QString P::*field) {
        return [field](OwnSettings &s) -> QString & { return s.notify.push.*field; };
    };
    const auto section = [](PushChannel channel) { return ChannelSection(channel); };
    static const QList<Key> list{
        {section(PushChannel::Ntfy), u"server"_s, member(&P::ntfyServer)},
        {section(PushChannel::Ntfy), u"topic"_s, member(&P::ntfyTopic)},
        {section(PushChannel::Ntfy), u"token"_s, member(&P::ntfyToken)},
        {section(PushChannel::Bark), u"server"_s, member(&P::barkServer)},
        {section(PushChannel::Bark), u"key"_s, member(&P::barkKey)},
        {section(PushChannel::ServerChan), u"sendkey"_s, member(&P::serverChanKey)},
        {section(PushChannel::ServerChan), u"server"_s, member(&P::serverChanServer), true},
        {section(PushChannel::DingTalk), u"webhook"_s, member(&P::dingTalkWebhook)},
        {section(PushChannel::DingTalk), u"secret"_s, member(&P::dingTalkSecret)},
        {section(PushChannel::Feishu), u"webhook"_s, member(&P::feishuWebhook)},
        {section(PushChannel::Feishu), u"secret"_s, member(&P::feishuSecret)},
        {section(PushChannel::WeCom), u"webhook"_s, member(&P::weComWebhook)},
        {section(PushChannel::Telegram), u"token"_s, member(&P::telegramToken)},
        {section(PushChannel::Telegram), u"chat"_s, member(&P::telegramChat)},
        {section(PushChannel::Telegram), u"server"_s, member(&P::telegramServer), true},
        {section(PushChannel::Webhook), u"url"_s, member(&P::webhookUrl)},
        {section(PushChannel::Webhook), u"body"_s, member(&P::webhookBody)},
        {section(PushChannel::Apprise), u"urls"_s, member(&P::appriseUrls)},
    };
    return list;
}

const QString DesktopSection = u"notify"_s;
const QString DesktopKey = u"desktop"_s;
const QString FailingRowsKey = u"failingRows"_s;

// Case and surrounding blanks are ignored: " Yes" is true, "OFF" false; any other word, or an
// empty value, yields `fallback`.
bool switchValue(const QString &text, bool fallback)
{
    const QString word = text.trimmed().toLower();
    if (word == u"true"_s || word == u"1"_s || word == u"yes"_s || word == u"on"_s)
        return true;
    if (word == u"false"_s || word == u"0"_s || word == u"no"_s || word == u"off"_s)
        return false;
    return fallback;
}

// Reads every key the file has; `missing` receives the keys it lacks.
void readKeys(const IniText &ini, OwnSettings &settings, bool withMakerKeys, QList<const Key *> *missing)
{
    // A key in the file overwrites the field even with an empty value; a required key not in the
    // file leaves the field as it was and is listed in `missing`.
    const auto read = [&](const Key &key) {
        if (ini.contains(key.section, key.name))
            key.text(settings) = ini.value(key.section, key.name);
        else if (!key.optional && missing)
            missing->append(&key);
    };
    if (withMakerKeys) {
        for (const Key &key : makerKeys())
            read(key);
    }
    // The two switches are not Keys: an unreadable desktop value counts as on, an unreadable
    // failingRows value as off.
    if (ini.contains(DesktopSection, DesktopKey))
        settings.notify.desktop = switchValue(ini.value(DesktopSection, DesktopKey), true);
    if (ini.contains(DesktopSection, FailingRowsKey))
        settings.notify.failingRows = switchValue(ini.value(DesktopSection, FailingRowsKey), false);
    for (const Key &key : pushKeys())
        read(key);
}

} // namespace

// Reads the file, lets `change` edit it and writes it back, keeping what it does not touch; the
// message for the user when the file could not be read or written (it then stays as it was).
QString ChangeOwnSettings(const QString &programFolder, const std::function<void(IniText &)> &change)
{
    const QString path = OwnSettingsPath(programFolder);
    bool missing = false;
    QString problem;
    // A missing file is no problem here: the change is applied to empty text and the write creates
    // the file.
    IniText ini = ReadIniFile(path, &missing, &problem);
    if (!problem.isEmpty())
        return OwnSettingsUnusableText(path);
    change(ini);
    // A read or write failure gives the same message, and the file on disk then stays as it was.
    if (!WriteIniFile(path, ini).isEmpty())
        return OwnSettingsUnusableText(path);
    return {};
}


QString ChannelSection(PushChannel channel)
{
    switch (channel) {
    case PushChannel::Ntfy:
        return u"ntfy"_s;
    case PushChannel::Bark:
        return u"bark"_s;
    case PushChannel::ServerChan:
        return u"serverchan"_s;
    case PushChannel::DingTalk:
        return u"dingtalk"_s;
    case PushChannel::Feishu:
        return u"feishu"_s;
    case PushChannel::WeCom:
        return u"wecom"_s;
    case PushChannel::Telegram:
        return u"telegram"_s;
    case PushChannel::Webhook:
        return u"webhook"_s;
    case PushChannel::Apprise:
        return u"apprise"_s;
    }
    // Reached only for a value outside the listed channels.
    return {};
}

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
    // Made empty and owner-only first, so the password never stands in a file others can read.
    // A folder where it cannot be made (set.ini cannot be made there either, and the user hears
    // of that) leaves the defaults in force.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
            return settings;
    }
    bool missing = false;
    QString problem;
    IniText ini = ReadIniFile(path, &missing, &problem);
    if (problem.isEmpty()) {
        QList<const Key *> absent;
        readKeys(ini, settings, true, &absent);
        // Every setting stands in the file, so the user can see what there is to change: the
        // maker's, the desktop switch, then the channels.
        bool desktopAbsent = !ini.contains(DesktopSection, DesktopKey);
        // Taken before anything is added, so a file that already had every key is not rewritten.
        const bool complete = absent.isEmpty() && !desktopAbsent;
        const OwnSettings defaults = DefaultOwnSettings();
        for (const Key *key : std::as_const(absent)) {
            // A channel key is one not found among makerKeys by address. The desktop switch is
            // added before the first absent channel key, so [notify] precedes the channel sections
            // this loop creates.
            const bool channel = !makerKeys().isEmpty() && std::none_of(makerKeys().begin(), makerKeys().end(),
                                                                        [key](const Key &k) { return &k == key; });
            if (channel && desktopAbsent) {
                ini.setValue(DesktopSection, DesktopKey, u"true"_s);
                desktopAbsent = false;
            }
            // key.text needs a non-const object, hence a copy of the defaults per key. Example: a
            // file holding only [update] server gains the other maker and feedback keys with their
            // defaults, then [notify] desktop=true, then each required channel key; optional keys
            // stay out.
            OwnSettings source = defaults;
            ini.setValue(key->section, key->name, key->text(source));
        }
        if (desktopAbsent)
            ini.setValue(DesktopSection, DesktopKey, u"true"_s);
        if (!complete)
            problem = WriteIniFile(path, ini);
    }
    if (!problem.isEmpty() && problems)
        problems->append(OwnSettingsUnusableText(path));
    // Applied whenever the file exists, also to one that had wider rights, whether or not the read
    // or write succeeded.
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, OwnerOnly);
    return settings;
}

namespace {
const QString RenderSection = u"render"_s;
} // namespace

QString RenderAddressKey(const QString &address)
{
    // Everything that could end a key or make it another line's kind is escaped; the usual
    // characters of an address stay readable.
    return QString::fromLatin1(address.toUtf8().toPercentEncoding(":/?&.-_~+@!$'()*,"));
}

QSet<QString> ReadRenderAddresses(const QString &programFolder, QString *problem)
{
    bool missing = false;
    QString unreadable;
    const IniText ini = ReadIniFile(OwnSettingsPath(programFolder), &missing, &unreadable);
    // A missing file sets no problem and yields an empty set.
    if (problem)
        *problem = unreadable;
    QSet<QString> addresses;
    for (const QString &key : ini.keys(RenderSection)) {
        // Only the exact value "1" marks an address; other values stay in the file but are
        // ignored.
        if (ini.value(RenderSection, key) == u"1"_s)
            addresses.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key.toLatin1())));
    }
    return addresses;
}

QString SaveRenderAddresses(const QString &programFolder, const QSet<QString> &addresses)
{
    return ChangeOwnSettings(programFolder, [&addresses](IniText &ini) {
        QSet<QString> keys;
        for (const QString &address : addresses)
            keys.insert(RenderAddressKey(address));
        // Keys of addresses no longer in the set are dropped. setValue then keeps existing lines
        // in place and appends new ones at the section's end in sorted order, so the file does not
        // follow hash order.
        for (const QString &key : ini.keys(RenderSection)) {
            if (!keys.contains(key))
                ini.remove(RenderSection, key);
        }
        QStringList sorted(keys.cbegin(), keys.cend());
        sorted.sort();
        for (const QString &key : std::as_const(sorted))
            ini.setValue(RenderSection, key, u"1"_s);
    });
}

namespace {
const QString ConditionsSection = u"conditions"_s;
} // namespace

QHash<QString, RowConditions> ReadRowConditions(const QString &programFolder, QString *problem)
{
    bool missing = false;
    QString unreadable;
    const IniText ini = ReadIniFile(OwnSettingsPath(programFolder), &missing, &unreadable);
    if (problem)
        *problem = unreadable;
    QHash<QString, RowConditions> conditions;
    for (const QString &key : ini.keys(ConditionsSection)) {
        const RowConditions c = ConditionsFromText(ini.value(ConditionsSection, key));
        // Default conditions are not returned, so such a line acts like none.
        if (!c.isDefault())
            conditions.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key.toLatin1())), c);
    }
    return conditions;
}

QString SaveRowConditions(const QString &programFolder, const QHash<QString, RowConditions> &conditions)
{
    return ChangeOwnSettings(programFolder, [&conditions](IniText &ini) {
        QHash<QString, QString> values;
        for (auto it = conditions.cbegin(); it != conditions.cend(); ++it) {
            // Addresses with default conditions are left out, so saving drops their lines.
            if (!it.value().isDefault())
                values.insert(RenderAddressKey(it.key()), ConditionsText(it.value()));
        }
        for (const QString &key : ini.keys(ConditionsSection)) {
            if (!values.contains(key))
                ini.remove(ConditionsSection, key);
        }
        QStringList sorted = values.keys();
        sorted.sort();
        for (const QString &key : std::as_const(sorted)) {
            // Lines that already hold the same text are not touched.
            if (ini.value(ConditionsSection, key) != values.value(key))
                ini.setValue(ConditionsSection, key, values.value(key));
        }
    });
}

NotifySettings ReadNotifySettings(const QString &programFolder, bool *missing, QString *problem)
{
    // Default-constructed, not DefaultOwnSettings, since only the notify part is returned.
    OwnSettings settings;
    const IniText ini = ReadIniFile(OwnSettingsPath(programFolder), missing, problem);
    readKeys(ini, settings, false, nullptr);
    return settings.notify;
}

QString SaveNotifySettings(const QString &programFolder, const NotifySettings &notify)
{
    return ChangeOwnSettings(programFolder, [&notify](IniText &ini) {
        OwnSettings settings;
        settings.notify = notify;
        OwnSettings plain;
        ini.setValue(DesktopSection, DesktopKey, notify.desktop ? u"true"_s : u"false"_s);
        // Written only when on or already present, so a file that never had it does not gain
        // "false".
        if (notify.failingRows || ini.contains(DesktopSection, FailingRowsKey))
            ini.setValue(DesktopSection, FailingRowsKey, notify.failingRows ? u"true"_s : u"false"_s);
        for (const Key &key : pushKeys()) {
            const QString &value = key.text(settings);
            // An optional key absent from the file stays out while its value equals the
            // default-constructed one; once present it is always rewritten.
            if (key.optional && !ini.contains(key.section, key.name) && value == key.text(plain))
                continue;
            ini.setValue(key.section, key.name, value);
        }
    });
}

QString UpdateServerAddress(const OwnSettings &settings, const QString &path)
{
    QString base = settings.updateServer.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base, QUrl::StrictMode);
    // An empty value, or anything but an https address with a host, yields the empty text.
    if (base.isEmpty() || !url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        return {};
    return base + path;
}
