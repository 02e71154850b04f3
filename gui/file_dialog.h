#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// Filters written as description|pattern pairs, as "mp3文件(*.mp3)|*.mp3|wav文件(*.wav)|*.wav",
// in the form the Qt file dialog takes; a description that names no pattern gets it appended.
QStringList NameFiltersFromPairs(const QString &pairs);

// A non-modal file-open dialog; `chosen` runs with the full path when the user picks a file and
// not at all when the dialog is cancelled.
void ChooseOpenFile(QWidget *parent, const QString &filterPairs, std::function<void(const QString &)> chosen);

// Tests answer the dialog instead of the user: the file, or nothing for a cancel.
using FileDialogInterceptor = std::function<std::optional<QString>(const QStringList &nameFilters)>;
void SetFileDialogInterceptor(FileDialogInterceptor interceptor);
