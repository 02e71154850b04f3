#include "engine/page_decode.h"
#include <QStringDecoder>
QString DecodeBody(const QByteArray &body) { return QString::fromUtf8(body); }
QString DecodePage(const QByteArray &body, const QByteArray &contentType) { Q_UNUSED(contentType); return QString::fromUtf8(body); }
QByteArray DetectPageEncoding(const QByteArray &, const QByteArray &) { return QByteArrayLiteral("UTF-8"); }
