#include "program/open_window.h"

#include "gui/window_module.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <dlfcn.h>

using namespace Qt::StringLiterals;

bool HaveDisplay(QString *why)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (why)
        *why = u"no display found: neither DISPLAY nor WAYLAND_DISPLAY is set. Start Tervane from a "
               u"desktop session (or run it under Xvfb); the command-line words 'pass', 'check' and 'text' "
               u"need no display."_s;
    return false;
}

namespace {

int refuse(const QString &why)
{
    std::fprintf(stderr, "tervane: %s\n", qUtf8Printable(why));
    return 2;
}

// The folder of the running executable, symbolic links resolved (as the kernel started it).
QString executableFolder()
{
    const QString executable = QFile::symLinkTarget(u"/proc/self/exe"_s);
    return executable.isEmpty() ? QString() : QFileInfo(executable).path();
}

} // namespace

int OpenWindow(int &argc, char **argv, const QString &dataDir, const QString &languageCode)
{
    QString why;
    if (!HaveDisplay(&why))
        return refuse(why);

    // A build tree and a portable copy hold the module beside the executable; an install keeps it
    // in its library folder, found from the executable's folder so that a moved install works too.
    const QString folder = executableFolder();
    const QString moduleName = QStringLiteral(TERVANE_WINDOW_MODULE_FILE);
    const QString beside = QDir(folder).filePath(moduleName);
    const QString installed =
        QDir::cleanPath(folder + u'/' + QStringLiteral(TERVANE_WINDOW_MODULE_DIR_FROM_BIN) + u'/' + moduleName);
    QString path;
    if (QFileInfo::exists(beside))
        path = beside;
    else if (QFileInfo::exists(installed))
        path = installed;
    else
        return refuse(u"cannot open the window: its module %1 is missing (looked for %2 and %3)"_s.arg(
            moduleName, QDir::toNativeSeparators(beside), QDir::toNativeSeparators(installed)));

    void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return refuse(u"cannot open the window: its module %1 cannot be loaded: %2"_s.arg(
            QDir::toNativeSeparators(path), QString::fromLocal8Bit(dlerror())));
    void *entry = dlsym(module, TervaneWindowEntryName);
    if (!entry)
        return refuse(u"cannot open the window: %1 is not a Tervane window module: %2"_s.arg(
            QDir::toNativeSeparators(path), QString::fromLocal8Bit(dlerror())));
    // The module stays loaded until the process ends: Qt's objects made by it live that long.
    const QByteArray folderText = dataDir.toUtf8();
    const QByteArray languageText = languageCode.toUtf8();
    return reinterpret_cast<TervaneWindowMain>(entry)(TERVANE_VERSION, &argc, argv, folderText.constData(),
                                                      languageText.constData());
}
