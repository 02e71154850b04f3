#include "engine/page_text/html_text_builder.h"

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <iterator>

namespace htmltext {

bool isEastAsianNoSpace(char32_t c)
{
    if (c < 0x2E80)
        return false;
    if ((c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF)
        || (c >= 0xFFA0 && c <= 0xFFDC))
        return false; // Hangul
    return (c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xA000 && c <= 0xA4CF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFF61 && c <= 0xFF9F) || (c >= 0xFFE0 && c <= 0xFFE6)
        || (c >= 0x20000 && c <= 0x3FFFD);
}

char32_t firstCodePoint(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80)
        return b0;
    const int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    if (s.size() < size_t(len))
        return 0xFFFD;
    char32_t c = b0 & (0x3F >> (len - 1));
    for (int i = 1; i < len; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[size_t(i)]) & 0x3F);
    return c;
}

char32_t lastCodePoint(std::string_view s)
{
    size_t i = s.size();
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80 && s.size() - i < 3)
        --i;
    return i > 0 ? firstCodePoint(s.substr(i - 1)) : 0;
}

void TextBuilder::flush()
{
    if (!sink_ || out_.empty())
        return;
    lastCp_ = lastCodePoint(out_);
    (*sink_)(out_);
    out_.clear();
}

std::uint8_t TextBuilder::languageOf(std::string_view tag)
{
    // The primary subtag, in any case.
    const size_t end = std::min(tag.find_first_of("-_"), tag.size());
    if (end != 2)
        return 0;
    const auto lower = [&tag](size_t i) { return char(tag[i] >= 'A' && tag[i] <= 'Z' ? tag[i] - 'A' + 'a' : tag[i]); };
    const char a = lower(0), b = lower(1);
    if (a == 't' && b == 'r')
        return 1;
    if (a == 'a' && b == 'z')
        return 2;
    if (a == 'l' && b == 't')
        return 3;
    if (a == 'e' && b == 'l')
        return 4;
    return 0;
}

namespace {

// The locale whose case mappings (through ICU) a language of languageOf takes.
const QLocale &caseLocale(std::uint8_t lang)
{
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::Turkish), QLocale(QLocale::Azerbaijani),
                                      QLocale(QLocale::Lithuanian), QLocale(QLocale::Greek)};
    return locales[lang < std::size(locales) ? lang : 0];
}

QString toUpper(const QString &t, std::uint8_t lang)
{
    return lang ? caseLocale(lang).toUpper(t) : t.toUpper();
}

} // namespace

void TextBuilder::emitTransformed(std::string_view s, Transform tt)
{
    QString t = QString::fromUtf8(s.data(), qsizetype(s.size()));
    switch (tt) {
    case Transform::Upper:
        t = toUpper(t, lang_);
        break;
    case Transform::Lower:
        t = lang_ ? caseLocale(lang_).toLower(t) : t.toLower();
        break;
    case Transform::Capitalize: {
        QString r;
        r.reserve(t.size());
        for (qsizetype k = 0; k < t.size(); ++k) {
            const char32_t cp = t.at(k).isHighSurrogate() && k + 1 < t.size()
                ? QChar::surrogateToUcs4(t.at(k), t.at(k + 1))
                : char32_t(t.at(k).unicode());
            const qsizetype len = cp > 0xFFFF ? 2 : 1;
            const bool letter = QChar::isLetterOrNumber(cp) || cp == U'\'' || cp == U'\u2019'
                || QChar::category(cp) == QChar::Mark_NonSpacing;
            if (QChar::isLetter(cp) && !wordChar_)
                r += toUpper(t.mid(k, len), lang_);
            else
                r += t.mid(k, len);
            wordChar_ = letter;
            k += len - 1;
        }
        t = r;
        break;
    }
    case Transform::None:
        break;
    }
    const QByteArray bytes = t.toUtf8();
    put(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace htmltext
