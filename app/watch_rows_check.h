#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Why the rows of set.ini give nothing to check by a fault of the file rather than by the user's
// choice: no row at all, an empty line that ends the list before it starts, a file saved as UTF-8
// where GBK is read, or a row in another shape. `fileBytes` is the file as stored, `fileLines` the
// lines it was read as. Empty when the rows are in order (each one marked 否, say).
QString WatchRowsFault(const QByteArray &fileBytes, const QStringList &fileLines);

// One row as it should be, for messages and the manual.
inline constexpr char16_t ExampleWatchRow[] = u"1 是 停止 http://example.com/news 公告+通知 否 否 否";
