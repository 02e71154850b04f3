#pragma once

#include <QString>
#include <QStringList>

// The texts of the entry editor and the cells they become.

// Cuts a text into lines at every line break a text box may hold: CR LF, LF, CR, and the
// Unicode line and paragraph separators (U+2028, U+2029) that rich text boxes use.
// The pieces hold no line break; a text ending in a break gives an empty last piece.
QStringList CutLines(const QString &text);

// The keywords box's text as a Keywords cell: its non-empty lines in order, joined with "+".
// A line is kept as it is, blanks and "+" included.
QString KeywordCellFromText(const QString &boxText);

// The address box's text as a Url cell. Blanks around it are dropped; a blank inside becomes
// %20 and a tab or line break inside is removed (as browsers do), so the cell holds no blank
// and no line break. An address that begins with "http://" or "https://", in any letter case,
// keeps its scheme; any other gets "http://" in front. Empty when nothing but blanks was typed.
QString UrlCellFromText(const QString &boxText);
