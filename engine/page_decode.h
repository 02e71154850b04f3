#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

class PageRegion;

// The whole body decoded as UTF-8; invalid sequences become U+FFFD.
QString DecodeBody(const QByteArray &body);

// GBK text as code page 936 and browsers read it, through its superset GB18030: every byte
// sequence is kept, a lone 0x80 is the euro sign, invalid or cut-off sequences become U+FFFD
// (and set *hadInvalidBytes).
QString DecodeGbk(const QByteArray &bytes, bool *hadInvalidBytes = nullptr);

// Decodes a page as a browser does: a byte-order mark; else the charset of the Content-Type
// header; else a <meta> charset declaration near the top; else UTF-8 when the bytes are valid
// UTF-8 holding non-ASCII; else GBK, read as its superset GB18030 so that no byte is lost.
QString DecodePage(const QByteArray &body, const QByteArray &contentType = {});

// DecodePage for a body nobody needs afterwards: a large body's memory goes back to the system
// piece by piece as it is decoded, so that the page is never held whole as bytes and as text.
QString DecodePageReleasing(QByteArray body, const QByteArray &contentType = {});

// For a text that one reader takes front to back once and that nobody reads afterwards (a page
// handed to the HTML parser): a function that gives the memory of its first `units` code units
// back to the system as the reader moves on; those units read as zeros afterwards. Empty when
// the text's buffer is shared with another QString, which must see it unchanged.
std::function<void(qsizetype units)> ConsumedTextReleaser(QString &text);

// The encoding DecodePage picks, as a name QStringDecoder knows ("UTF-8", "GB18030", ...).
QByteArray DetectPageEncoding(const QByteArray &body, const QByteArray &contentType = {});

// The text a browser shows for a page's body (DecodePage, then HtmlToTextStream), to `sink` in
// UTF-8 pieces, for a body nobody needs afterwards. A page in valid UTF-8 goes to the parser as
// it stands, any other is decoded first; as the parser moves on, the memory of what it is past
// goes back to the system, so that a large page is held once, not twice.
// With a region, only its text (HtmlStreamOptions::region); `regionFound` tells whether it matched.
void PageTextStream(QByteArray body, const std::function<void(std::string_view utf8)> &sink,
                    const QByteArray &contentType = {}, const PageRegion *region = nullptr,
                    bool *regionFound = nullptr);
