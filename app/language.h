#pragma once

#include <QString>

#include <optional>

// The language of the program's texts: Chinese, its own, or English. Chinese holds whatever the
// system's locale says, until the user chooses English (the "语言 / Language" menu or
// `tervane --language en`); the choice is kept in tervane.ini ("[general] language=zh|en").
enum class Language { Chinese, English };

// "zh" and "en", as the command line and tervane.ini write them.
QString LanguageCode(Language language);
std::optional<Language> LanguageOfCode(const QString &code);

// The language kept in the program folder's tervane.ini; Chinese when there is none or the value
// is not understood.
Language ReadLanguage(const QString &programFolder);
// Keeps `language` in tervane.ini, every other line as it was. Returns a message for the user, or
// the empty text.
QString SaveLanguage(const QString &programFolder, Language language);

// Makes the program's texts read in `language` from now on: English installs the translation
// built into the program, Chinese removes it. False when the English translation cannot be loaded
// (the texts then stay Chinese).
bool UseLanguage(Language language);
// The language the texts read in now.
Language CurrentLanguage();
