/*
 * Keeps each row's memory in a hash filled from an INI file, and rewrites the whole file from that
 * hash whenever remember or keepOnly changes it. Call load first: it clears the hash and sets the
 * unreadable flag, and while that flag is set, save writes nothing.
 */
#include "app/row_memory_file.h"

#include "app/ini_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString Section = u"rows"_s;
} // namespace

RowMemoryFile::RowMemoryFile(const QString &path) : m_path(path) {}

QString RowMemoryFile::InProgramFolder(const QString &programFolder)
{
    return programFolder + u"/rows.ini"_s;
}

QString RowMemoryFile::load()
{
    m_rows.clear();
    bool missing = false;
    QString problem;
    const IniText ini = ReadIniFile(m_path, &missing, &problem);
    // A missing file that also reports a problem still counts as readable, so the first remember
    // creates it.
    m_unreadable = !missing && !problem.isEmpty();
    if (m_unreadable)
        return problem;
    for (const QString &key : ini.keys(Section)) {
        const RowMemory memory = RowMemoryFromText(ini.value(Section, key));
        // Values whose text does not give a known memory are dropped.
        if (memory.known)
            m_rows.insert(key, memory);
    }
    return {};
}

QString RowMemoryFile::remember(const QString &key, const RowMemory &memory)
{
    // value() gives a default RowMemory for an absent key, so contains keeps a new key whose
    // memory equals that default from being skipped.
    if (m_rows.value(key) == memory && m_rows.contains(key))
        return {};
    m_rows.insert(key, memory);
    return save();
}

QString RowMemoryFile::keepOnly(const QList<QString> &keys)
{
    bool changed = false;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!keys.contains(it.key())) {
            it = m_rows.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return changed ? save() : QString();
}

QString RowMemoryFile::save()
{
    if (m_unreadable)
        return {};
    IniText ini;
    QStringList keys = m_rows.keys();
    // Sorted keys give the same file text for the same rows, whatever the hash order.
    keys.sort();
    for (const QString &key : std::as_const(keys))
        ini.setValue(Section, key, RowMemoryText(m_rows.value(key)));
    return WriteIniFile(m_path, ini);
}
