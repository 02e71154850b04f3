/*
 * Turns "description|pattern" strings into Qt name filters and opens a non-modal file dialog that
 * deletes itself on close. A test may install an interceptor instead; it is kept in a
 * function-local static shared by every call and answers without any dialog being built.
 */
#include "gui/file_dialog.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace {

FileDialogInterceptor &interceptor()
{
    static FileDialogInterceptor hook;
    return hook;
}

} // namespace

QStringList NameFiltersFromPairs(const QString &pairs)
{
    const QStringList parts = pairs.split(u'|');
    QStringList filters;
    // Parts are read two at a time and an odd last part is dropped: "Wave|*.wav|x" gives only
    // "Wave (*.wav)". An empty string gives no filters at all.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts.at(i);
        const QString &pattern = parts.at(i + 1);
        filters.append(description.endsWith(u'(' + pattern + u')') ? description
                                                                      : description + u" ("_s + pattern + u')');
    }
    return filters;
}

void SetFileDialogInterceptor(FileDialogInterceptor hook)
{
    interceptor() = std::move(hook);
}

void ChooseOpenFile(QWidget *parent, const QString &filterPairs, std::function<void(const QString &)> chosen)
{
    const QStringList filters = NameFiltersFromPairs(filterPairs);
    if (interceptor()) {
        // An empty optional stands for a cancel, so `chosen` does not run.
        if (const std::optional<QString> answer = interceptor()(filters))
            chosen(*answer);
        return;
    }
    auto *dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(filters);
    // With no filters, value(0) returns an empty string.
    dialog->selectNameFilter(filters.value(0));
    // fileSelected is emitted only on accept, so a cancel never runs `chosen`.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString &file) { chosen(file); });
    dialog->open();
}
