// `tervane login`: a visible browser window on the program folder's own profile, in which the
// user logs in to a site; at its end, the sites the folder now holds a login for.
#include "program/cli.h"
#include "program/command_options.h"

#include "app/exit_signals.h"
#include "app/program_folder.h"
#include "engine/browser/login_window.h"
#include "engine/login_cookies.h"

#include <QCoreApplication>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// One line per site, never a value: "example.com (until 2027-03-01 12:00)".
QString siteLine(const LoginSite &site)
{
    // A site with no valid expiry time gets the session wording instead of a date; a valid one is
    // shown in local time, so an expiry stored as 2027-03-01T12:00Z prints as that moment on the
    // user's own clock.
    const QString until = site.expires.isValid()
                              ? u"until %1"_s.arg(site.expires.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s))
                              : u"until the browser session ends"_s;
    return u"%1 (%2)\n"_s.arg(site.site, until);
}

} // namespace

// Returns 0 when the window closed and its login was kept, 1 when the window reported a problem, 2
// for a wrong address, an unreadable cookie file or a refused window, and whatever the event loop
// ended with after a signal.
int RunLoginCommand(const QStringList &args)
{
    QString dataDir;
    CommandOptions options(u"login"_s, u"URL"_s,
                           u"Opens URL in a chromium window on the program folder's own browser profile. Log in as\n"
                           "usual and close the window (or its last tab): from then on the rows of that folder are\n"
                           "read logged in. Prints the sites the folder holds a login for, never a cookie's value."_s);
    options.path(u"--data-dir"_s, u"DIR"_s, &dataDir, u"the program folder (as the window's --data-dir)"_s);
    options.setNotes(u"Exit status: 0 the window was closed and its login kept, 1 the login could not be kept (the\n"
                     "reason on stderr), 2 a wrong argument or address, no chromium, no display, or the folder's\n"
                     "browser profile in use by another program (its login window, or its page reads)."_s);
    if (const std::optional<int> status = options.parse(args))
        return *status;
    if (options.operands().size() != 1)
        return options.usageError(u"give one address"_s);
    const QString address = options.operands().constFirst();
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty())
        return options.usageError(u"'%1' is not an http or https address"_s.arg(address));

    // The window's folder rule; the login lives in it.
    QCoreApplication::setApplicationName(u"tervane"_s);
    const QString folder = ChooseProgramFolder(dataDir, QCoreApplication::applicationDirPath());
    const LoginPaths paths = LoginPaths::in(folder);
    LoginCookies cookies(paths.cookies);
    // The cookie file is read before any window exists, so a file that cannot be read ends the
    // command with 2 and no browser is started.
    if (const QString problem = cookies.load(); !problem.isEmpty()) {
        WriteUtf8(stderr, u"tervane login: cannot read %1: %2\n"_s.arg(paths.cookies, problem));
        return 2;
    }

    // The window holds a pointer to cookies; cookies is declared first, so it is destroyed after
    // the window.
    LoginWindow window(paths, &cookies);
    ExitSignalWatcher exitSignals;
    // After this, a signal makes the event loop return 128 plus the signal number instead of 0.
    ExitOnSignals(exitSignals);
    int status = 0;
    // status is captured by reference, which holds because exec runs inside this function. The
    // loop is always ended with 0, so the list of sites below is printed even when the login could
    // not be kept; status alone carries the 1.
    QObject::connect(&window, &LoginWindow::finished, qApp, [&status](const QStringList &, const QString &problem) {
        if (!problem.isEmpty()) {
            WriteUtf8(stderr, u"tervane login: the login could not be kept: %1\n"_s.arg(problem));
            status = 1;
        }
        QCoreApplication::exit(0);
    });
    QString why;
    // Any refusal, whatever its kind, leaves with 2 and the window's own reason on stderr.
    if (window.open(url.toString(QUrl::FullyEncoded), &why) != LoginWindow::Refusal::None) {
        WriteUtf8(stderr, u"tervane login: %1\n"_s.arg(why));
        return 2;
    }
    WriteUtf8(stdout, u"Log in in the browser window, then close it.\n"_s);
    // A non-zero value can only come from the signal handler, since the finished handler always
    // exits with 0.
    if (const int ended = QCoreApplication::exec(); ended != 0)
        return ended; // a signal to end: the browser goes with the window

    // The sites come from the same cookies object the window kept the login in, so they include
    // what was just logged in.
    const QList<LoginSite> sites = cookies.sites();
    if (sites.isEmpty())
        WriteUtf8(stdout, u"No site holds a login in %1.\n"_s.arg(folder));
    else
        WriteUtf8(stdout, u"Logins held in %1:\n"_s.arg(folder));
    for (const LoginSite &site : sites)
        WriteUtf8(stdout, u"  "_s + siteLine(site));
    return status;
}
