#pragma once

#include <QCoreApplication>

// The translation context of every text the program shows its user. The texts are written in
// Chinese, the program's own language, as UserText::tr("…"); the English forms come from
// translations/tervane_en.ts, built into the program (app/language.h installs them). A text meant
// to be kept as it is (a stored flag, a file name, a result that scripts read) is no UserText.
class UserText
{
    Q_DECLARE_TR_FUNCTIONS(UserText)
};
