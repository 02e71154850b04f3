#include "engine/page_decode.h"

#include "engine/page_text/html_stream.h"
#include "engine/release_memory.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Gives the whole memory pages inside [begin, begin + bytes) back to the system now, before the
// buffer that holds them is freed: their contents read as zeros afterwards. Only for a buffer
// owned here alone that is read front to back once.
void DropPagesOf(const char *begin, qsizetype bytes)
{
    if (bytes <= 0)
        return;
    static const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = (std::uintptr_t(begin) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (std::uintptr_t(begin) + std::uintptr_t(bytes)) & ~(pageSize - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

// How far into the page a <meta> charset declaration is looked for. Browsers pre-scan the first
// 1024 bytes and keep looking while the head lasts; long heads full of scripts are common on
// Chinese portals, so look a little further.
constexpr qsizetype MetaScanBytes = 8192;

struct LabelGroup
{
    QByteArray encoding;
    std::initializer_list<const char *> labels;
};

// Labels from the WHATWG Encoding Standard for the encodings pages actually use.
QByteArray encodingForLabel(QByteArray label, bool fromMeta)
{
    label = label.trimmed().toLower();
    if (label.isEmpty())
        return {};
    static const std::array<LabelGroup, 5> groups = {{
        {"UTF-8", {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"}},
        // GBK pages are decoded as GB18030: a superset that maps every GBK byte sequence the same way.
        {"GB18030", {"gbk", "gb2312", "gb_2312", "gb_2312-80", "chinese", "csgb2312", "csiso58gb231280",
                     "iso-ir-58", "x-gbk", "gb18030", "hz-gb-2312"}},
        {"Big5", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
        {"windows-1252", {"ascii", "us-ascii", "ansi_x3.4-1968", "iso-8859-1", "iso8859-1", "iso_8859-1",
                          "latin1", "l1", "cp1252", "windows-1252", "x-cp1252", "cp819", "ibm819"}},
        {"UTF-16LE", {"utf-16", "utf-16le", "unicode", "ucs-2", "csunicode", "iso-10646-ucs-2"}},
    }};
    for (const LabelGroup &group : groups) {
        for (const char *known : group.labels) {
            if (label == known) {
                // A page that says it is UTF-16 in its own bytes cannot be, since the
                // declaration was readable as ASCII: browsers then take UTF-8.
                if (fromMeta && group.encoding.startsWith("UTF-16"))
                    return QByteArrayLiteral("UTF-8");
                return group.encoding;
            }
        }
    }
    if (label == "utf-16be")
        return fromMeta ? QByteArrayLiteral("UTF-8") : QByteArrayLiteral("UTF-16BE");
    if (label == "replacement" || label == "x-user-defined")
        return {};
    // Anything else ICU knows (shift_jis, euc-kr, koi8-r, windows-1251, ...).
    if (QStringDecoder(label.constData()).isValid())
        return label;
    return {};
}

// The value after "charset=" in a header or content attribute, without quotes.
QByteArray charsetParameter(const QByteArray &text)
{
    const QByteArray lower = text.toLower();
    qsizetype at = lower.indexOf("charset");
    while (at >= 0) {
        qsizetype i = at + 7;
        while (i < lower.size() && (lower.at(i) == ' ' || lower.at(i) == '\t'))
            ++i;
        if (i < lower.size() && lower.at(i) == '=') {
            ++i;
            while (i < lower.size() && (lower.at(i) == ' ' || lower.at(i) == '\t'))
                ++i;
            char quote = 0;
            if (i < lower.size() && (lower.at(i) == '"' || lower.at(i) == '\''))
                quote = lower.at(i++);
            qsizetype end = i;
            while (end < lower.size()) {
                const char c = lower.at(end);
                if (quote ? c == quote : (c == ';' || c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '>' || c == '/'))
                    break;
                ++end;
            }
            return lower.mid(i, end - i);
        }
        at = lower.indexOf("charset", at + 7);
    }
    return {};
}

// A charset declared by a <meta charset> or <meta http-equiv content="...; charset=..."> tag.
QByteArray metaCharset(const QByteArray &body)
{
    const QByteArrayView head = QByteArrayView(body).first(std::min(body.size(), MetaScanBytes));
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0 && at + 5 <= head.size()) {
        // "<meta" in any case; only its tags are copied.
        if (lower(head[at + 1]) != 'm' || lower(head[at + 2]) != 'e' || lower(head[at + 3]) != 't'
            || lower(head[at + 4]) != 'a') {
            ++at;
            continue;
        }
        const qsizetype end = head.indexOf('>', at);
        const QByteArray tag = head.sliced(at, (end < 0 ? head.size() : end) - at).toByteArray();
        const QByteArray label = charsetParameter(tag);
        if (!label.isEmpty()) {
            const QByteArray encoding = encodingForLabel(label, true);
            if (!encoding.isEmpty())
                return encoding;
        }
        if (end < 0)
            break;
        at = end;
    }
    return {};
}

// UTF-16 units that valid UTF-8 decodes to, or -1 when the bytes are not valid UTF-8
// (overlong forms, surrogates and values beyond U+10FFFF are invalid, RFC 3629).
qsizetype utf8Units(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    qsizetype units = 0;
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
            units += 8;
        }
        if (p >= end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            ++units;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return -1;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return -1;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return -1;
        }
        p += length;
        units += length == 4 ? 2 : 1;
    }
    return units;
}

// Decodes the whole body. UTF-8 and GB18030 pages, the large ones in practice, are decoded in
// pieces straight into one string: decoding a large page in one call reserves several times its
// size. A piece ends just before a '<' or a line feed, which neither encoding uses inside a
// multi-byte sequence. With `dropDecoded` the body's memory goes back to the system piece by piece
// as it is decoded, so that a large page and its text are never both whole in memory.
QString decodePieces(QByteArrayView body, const QByteArray &encoding, bool *invalid, bool dropDecoded)
{
    // Stateless: a sequence cut off at the end of the body becomes U+FFFD instead of vanishing.
    QStringDecoder decoder(encoding.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    constexpr qsizetype Piece = 1 << 20;
    const bool inPieces = encoding == "UTF-8" || encoding == "GB18030";
    if (!inPieces || body.size() <= Piece) {
        QString text = decoder.decode(body);
        if (invalid && decoder.hasError())
            *invalid = true;
        return text;
    }

    // Neither encoding yields more UTF-16 units than it has bytes: the string is sized once, and
    // what it does not use is never touched (large buffers are memory of their own) and given back.
    QString text(body.size() + 1, Qt::Uninitialized);
    qsizetype used = 0;
    qsizetype at = 0;
    while (at < body.size()) {
        qsizetype end = body.size();
        if (body.size() - at > Piece) {
            const QByteArrayView window = body.sliced(at + 1, Piece - 1);
            const qsizetype cut = std::max(window.lastIndexOf('<'), window.lastIndexOf('\n'));
            if (cut >= 0)
                end = at + 1 + cut;
        }
        const QByteArrayView piece = body.sliced(at, end - at);
        if (const qsizetype room = decoder.requiredSpace(piece.size()); text.size() - used < room)
            text.resize(used + room + (body.size() - end));
        used = decoder.appendToBuffer(text.data() + used, piece) - text.constData();
        if (invalid && decoder.hasError())
            *invalid = true;
        if (dropDecoded)
            DropPagesOf(body.data(), end);
        at = end;
    }
    text.truncate(used);
    text.squeeze();
    return text;
}

// Where GBK text needs more than ICU's GB18030 decoder: the byte 0x80 standing alone, which code
// page 936 and browsers read as the euro sign, and a sequence cut off at the very end, which
// browsers show as U+FFFD where ICU drops it.
struct GbkOddities
{
    qsizetype euros = 0; // lone 0x80 bytes
    bool cutOff = false;
};

// Walks the characters of GBK bytes. With `withEuros`, also copies the bytes there with each lone
// 0x80 (it always stands where a character begins) written as A2 E3, the euro sign in GB18030, so
// that they decode in one pass however many there are.
GbkOddities scanGbk(QByteArrayView bytes, QByteArray *withEuros = nullptr)
{
    GbkOddities found;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    const auto isLead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    const auto isDigit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80 || c == 0xFF) {
            ++i;
        } else if (c == 0x80) {
            ++found.euros;
            if (withEuros) {
                withEuros->append(bytes.sliced(copied, i - copied));
                withEuros->append("\xA2\xE3", 2);
                copied = i + 1;
            }
            ++i;
        } else if (i + 1 == n) {
            found.cutOff = true;
            ++i;
        } else if (isDigit(p[i + 1])) {
            // Four bytes: lead, digit, lead, digit.
            if (i + 2 == n || (i + 3 == n && isLead(p[i + 2]))) {
                found.cutOff = true;
                break;
            }
            i += (isLead(p[i + 2]) && isDigit(p[i + 3])) ? 4 : 1;
        } else {
            const unsigned char t = p[i + 1];
            i += ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) ? 2 : 1;
        }
    }
    if (withEuros)
        withEuros->append(bytes.sliced(copied));
    return found;
}

QString decodeGbk(QByteArrayView bytes, bool *invalid, bool dropDecoded = false)
{
    static const QByteArray gb18030 = QByteArrayLiteral("GB18030");
    const GbkOddities odd = scanGbk(bytes);
    QString text;
    if (odd.euros == 0) {
        text = decodePieces(bytes, gb18030, invalid, dropDecoded);
    } else {
        QByteArray withEuros;
        withEuros.reserve(bytes.size() + odd.euros);
        scanGbk(bytes, &withEuros);
        if (dropDecoded)
            DropPagesOf(bytes.data(), bytes.size());
        text = decodePieces(withEuros, gb18030, invalid, dropDecoded);
    }
    if (odd.cutOff) {
        text += QChar::ReplacementCharacter;
        if (invalid)
            *invalid = true;
    }
    return text;
}

QString decodeAs(QByteArrayView body, const QByteArray &encoding, bool dropDecoded = false)
{
    if (encoding == "GB18030")
        return decodeGbk(body, nullptr, dropDecoded);
    return decodePieces(body, encoding, nullptr, dropDecoded);
}

} // namespace

QString DecodeGbk(const QByteArray &bytes, bool *hadInvalidBytes)
{
    bool invalid = false;
    QString text = decodeGbk(bytes, &invalid);
    if (hadInvalidBytes)
        *hadInvalidBytes = invalid;
    return text;
}

QString DecodeBody(const QByteArray &body)
{
    return decodeAs(body, QByteArrayLiteral("UTF-8"));
}

namespace {

QByteArray declaredEncoding(const QByteArray &body, const QByteArray &contentType)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return QByteArrayLiteral("UTF-8");
    if (body.startsWith("\xFE\xFF"))
        return QByteArrayLiteral("UTF-16BE");
    if (body.startsWith("\xFF\xFE"))
        return QByteArrayLiteral("UTF-16LE");
    if (QByteArray fromHeader = encodingForLabel(charsetParameter(contentType), false); !fromHeader.isEmpty())
        return fromHeader;
    if (QByteArray fromMeta = metaCharset(body); !fromMeta.isEmpty())
        return fromMeta;
    return {};
}

} // namespace

QByteArray DetectPageEncoding(const QByteArray &body, const QByteArray &contentType)
{
    if (QByteArray declared = declaredEncoding(body, contentType); !declared.isEmpty())
        return declared;
    return utf8Units(body) < 0 ? QByteArrayLiteral("GB18030") : QByteArrayLiteral("UTF-8");
}

namespace {

QString decodePage(const QByteArray &body, const QByteArray &contentType, bool dropDecoded)
{
    QByteArray encoding = declaredEncoding(body, contentType);
    // Undeclared: UTF-8 when the bytes are valid UTF-8, otherwise the platform's GBK.
    if (encoding.isEmpty())
        encoding = utf8Units(body) >= 0 ? QByteArrayLiteral("UTF-8") : QByteArrayLiteral("GB18030");
    return decodeAs(body, encoding, dropDecoded);
}

} // namespace

QString DecodePage(const QByteArray &body, const QByteArray &contentType)
{
    return decodePage(body, contentType, false);
}

QString DecodePageReleasing(QByteArray body, const QByteArray &contentType)
{
    // Only a buffer nobody else shares may lose its pages early.
    return decodePage(body, contentType, body.isDetached());
}

std::function<void(qsizetype units)> ConsumedTextReleaser(QString &text)
{
    if (!text.isDetached())
        return {};
    const char *const begin = reinterpret_cast<const char *>(text.constData());
    const qsizetype size = text.size();
    return [begin, size](qsizetype units) { DropPagesOf(begin, std::min(units, size) * qsizetype(sizeof(QChar))); };
}

namespace {

// GBK pairs (lead 0x81-0xFE, trail 0x40-0x7E or 0x80-0xFE) in UTF-8, as GB18030 decodes them:
// up to three bytes, their count in the top byte; 0 for a pair that is no single character.
const std::array<std::uint32_t, 126 * 191> &gbkPairsInUtf8()
{
    static const auto table = [] {
        std::array<std::uint32_t, 126 * 191> t{};
        // Every pair at once, each followed by '<', which no sequence takes as its own.
        QByteArray all;
        all.reserve(126 * 191 * 3);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                all.append(char(lead));
                all.append(char(trail));
                all.append('<');
            }
        }
        QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(all);
        const QStringList pieces = text.split(u'<');
        if (pieces.size() != 126 * 191 + 1)
            return t; // all pairs go the slow way
        for (size_t k = 0; k < t.size(); ++k) {
            const QString &piece = pieces[qsizetype(k)];
            const char16_t c = piece.size() == 1 ? piece[0].unicode() : 0;
            if (c < 0x80 || c == 0xFFFD || QChar::isSurrogate(c) || (k % 191) == 0x7F - 0x40)
                continue;
            const QByteArray utf8 = piece.toUtf8();
            std::uint32_t packed = std::uint32_t(utf8.size()) << 24;
            for (qsizetype b = 0; b < utf8.size(); ++b)
                packed |= std::uint32_t(static_cast<unsigned char>(utf8[b])) << (8 * b);
            t[k] = packed;
        }
        return t;
    }();
    return table;
}

// GBK straight to UTF-8, as DecodeGbk decodes it, without UTF-16 between: ASCII and the pairs
// through a table; anything else (four-byte sequences, a lone 0x80, invalid or cut-off bytes)
// through DecodeGbk up to and with the next '<', at which every sequence has ended. With
// `dropDecoded`, the memory of the bytes goes back as they are decoded.
QByteArray gbkToUtf8(QByteArrayView bytes, bool dropDecoded)
{
    const auto &pairs = gbkPairsInUtf8();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    // At most three bytes for each byte in; the part never written is never touched.
    QByteArray out(3 * n + 4, Qt::Uninitialized);
    char *o = out.data();
    constexpr qsizetype Piece = 1 << 20;
    qsizetype dropped = 0;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            *o++ = char(c);
            ++i;
        } else if (c != 0x80 && c != 0xFF && i + 1 < n && p[i + 1] >= 0x40 && p[i + 1] != 0x7F && p[i + 1] != 0xFF
                   && pairs[size_t(c - 0x81) * 191 + (p[i + 1] - 0x40)]) {
            const std::uint32_t packed = pairs[size_t(c - 0x81) * 191 + (p[i + 1] - 0x40)];
            std::memcpy(o, &packed, 4); // three bytes of UTF-8 and one that the next write covers
            o += packed >> 24;
            i += 2;
        } else {
            const qsizetype end = bytes.indexOf('<', i);
            const qsizetype stop = end < 0 ? n : end + 1; // the '<' too: what comes before it ends there
            const QByteArray piece = decodeGbk(bytes.sliced(i, stop - i), nullptr).toUtf8();
            std::memcpy(o, piece.constData(), size_t(piece.size()));
            o += piece.size();
            i = stop;
        }
        if (dropDecoded && i - dropped >= Piece) {
            DropPagesOf(bytes.data(), i);
            dropped = i;
        }
    }
    out.truncate(o - out.constData());
    out.squeeze();
    return out;
}

} // namespace

void PageTextStream(QByteArray body, const std::function<void(std::string_view utf8)> &sink,
                    const QByteArray &contentType, const PageRegion *region, bool *regionFound)
{
    const bool owned = body.isDetached();
    HtmlStreamOptions options;
    options.region = region;
    options.regionFound = regionFound;
    QByteArray encoding = declaredEncoding(body, contentType);
    const bool bom = body.startsWith("\xEF\xBB\xBF");
    const QByteArrayView text = QByteArrayView(body).sliced(bom ? 3 : 0);
    // Valid UTF-8 needs no decoding (invalid bytes would become U+FFFD in DecodePage).
    if ((encoding.isEmpty() || encoding == "UTF-8") && utf8Units(text) >= 0) {
        if (owned) {
            const char *const begin = text.data();
            const qsizetype size = text.size();
            options.inputConsumed = [begin, size](qsizetype bytes) { DropPagesOf(begin, std::min(bytes, size)); };
        }
        HtmlToTextStreamUtf8(std::string_view(text.data(), size_t(text.size())), sink, options);
        return;
    }
    if (encoding.isEmpty())
        encoding = QByteArrayLiteral("GB18030");
    if (encoding == "GB18030") {
        QByteArray utf8 = gbkToUtf8(body, owned);
        body = QByteArray();
        const char *const begin = utf8.constData();
        const qsizetype size = utf8.size();
        if (utf8.isDetached())
            options.inputConsumed = [begin, size](qsizetype bytes) { DropPagesOf(begin, std::min(bytes, size)); };
        HtmlToTextStreamUtf8(std::string_view(begin, size_t(size)), sink, options);
        return;
    }
    QString page = decodeAs(body, encoding, owned);
    body = QByteArray();
    options.inputConsumed = ConsumedTextReleaser(page);
    HtmlToTextStream(page, sink, options);
}
