#pragma once

#include <QByteArray>
#include <QString>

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

// The encoding DecodePage picks, as a name QStringDecoder knows ("UTF-8", "GB18030", ...).
QByteArray DetectPageEncoding(const QByteArray &body, const QByteArray &contentType = {});
