/*
 * Chooses, keeps and applies the language of the program's texts. The choice is stored under
 * [general] language in the folder's own settings file, which is read and rewritten through
 * IniText so its other lines stay. UseLanguage installs or removes one application-wide
 * translator, and the pointer to it is the only state; CurrentLanguage reads it back.
 */
#include "app/language.h"

#include "app/ini_text.h"
#include "app/own_settings.h"
#include "app/user_texts.h"

#include <QCoreApplication>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

const QString GeneralSection = u"general"_s;
const QString LanguageKey = u"language"_s;

// The English texts, compiled from translations/tervane_en.ts and built into the program.
const QString EnglishTranslation = u":/tervane/i18n/tervane_en.qm"_s;

// The one translator this file installed, or null, shared by every caller through a function-local
// static; it is non-null only while English is in use.
QTranslator *&installed()
{
    static QTranslator *translator = nullptr;
    return translator;
}

} // namespace

QString LanguageCode(Language language)
{
    return language == Language::English ? u"en"_s : u"zh"_s;
}

std::optional<Language> LanguageOfCode(const QString &code)
{
    if (code == u"en"_s)
        return Language::English;
    if (code == u"zh"_s)
        return Language::Chinese;
    return std::nullopt;
}

Language ReadLanguage(const QString &programFolder)
{
    bool missing = false;
    QString problem;
    const IniText ini = ReadIniFile(OwnSettingsPath(programFolder), &missing, &problem);
    // An unreadable or missing file gives an empty value, and anything but "zh" or "en" after
    // trimming, e.g. "EN", gives Chinese.
    return LanguageOfCode(ini.value(GeneralSection, LanguageKey).trimmed()).value_or(Language::Chinese);
}

QString SaveLanguage(const QString &programFolder, Language language)
{
    return ChangeOwnSettings(programFolder, [language](IniText &ini) {
        ini.setValue(GeneralSection, LanguageKey, LanguageCode(language));
    });
}

bool UseLanguage(Language language)
{
    QTranslator *&translator = installed();
    // The old translator is always removed first, so switching twice never stacks two, and a
    // failed English load leaves none installed: CurrentLanguage then says Chinese.
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    if (language == Language::Chinese)
        return true;
    auto english = new QTranslator;
    if (!english->load(EnglishTranslation)) {
        delete english;
        return false;
    }
    QCoreApplication::installTranslator(english);
    translator = english;
    return true;
}

Language CurrentLanguage()
{
    return installed() ? Language::English : Language::Chinese;
}
