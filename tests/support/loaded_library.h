#pragma once

#include "support/file_bytes.h"

#include <QString>
#include <QStringList>

// The file of a shared library this test program has mapped, found by a part of its file name;
// empty when none is.
inline QString loadedLibrary(const QString &namePart)
{
    const QStringList maps = QString::fromUtf8(readBytes(QStringLiteral("/proc/self/maps"))).split(u'\n');
    for (const QString &line : maps) {
        const qsizetype slash = line.indexOf(u'/');
        if (slash >= 0 && line.mid(slash).section(u'/', -1).contains(namePart))
            return line.mid(slash);
    }
    return {};
}
