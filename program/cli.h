#pragma once

#include "engine/keyword_scan.h"

class ExitSignalWatcher;
class LoginCookies;

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

// Command words of `tervane`; each takes the arguments after its word and returns the exit status.
// They run on a QCoreApplication and need no display.
int RunCheckCommand(const QStringList &args);
int RunPassCommand(const QStringList &args);
int RunTextCommand(const QStringList &args);
// `started`: when the program started; the mail command ends within 30 seconds of it.
int RunMailCommand(const QStringList &args, QDeadlineTimer started);
int RunPushCommand(const QStringList &args);
// Needs a display for the browser window, not for itself.
int RunLoginCommand(const QStringList &args);

// Shared by the commands.
void WriteUtf8(std::FILE *stream, const QString &text); // written and flushed
// Reads the file at `path` to its end ("-": standard input when `dashIsStdin`), so a pipe is read
// until its writer is done. Returns why it cannot be used (the system's reason, or that it holds
// more than `maxBytes`, which is told by reading one byte more, never more), or nothing.
std::optional<QString> ReadWholeFile(const QString &path, qint64 maxBytes, QByteArray *bytes, bool dashIsStdin = false);
// --context: the words around each found keyword, one indented line each ("  keyword: words").
QString ContextLines(const HitContexts &contexts);
// SIGTERM, SIGINT and SIGHUP end the command through its event loop, with 128 + the signal as its
// status, so that what it holds (a browser and its profile) goes with it.
void ExitOnSignals(const ExitSignalWatcher &watcher);
// The logins of the program folder `folder` (tervane login), for the plain reads of `word`: they
// send its cookies and keep what the sites renew. A store that cannot be read is said on stderr
// (never a value: only the file) and the reads go without a login.
std::unique_ptr<LoginCookies> OpenLoginCookies(const QString &word, const QString &folder);
