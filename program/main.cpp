// tervane: without a command word it opens the window (a module loaded only then); with one it
// works on the command line, with the core alone.
#include "program/cli.h"
#include "program/command_options.h"
#include "engine/release_memory.h"
#include "program/open_window.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Given to the window's options through setHelp below, so `tervane --help` or `-h` prints this
// whole text on stdout and a wrong window argument shows it on stderr beside the message.
const char *const usage =
    "Usage:\n"
    "  tervane [--data-dir DIR] [--language en|zh]\n"
    "                                       open the window; settings and log live in DIR; the window\n"
    "                                       speaks English (en) or Chinese (zh, the default) from now on\n"
    "  tervane pass [--data-dir DIR] [--timeout SECONDS] [--context] [--state FILE]\n"
    "                                       check every row marked 是 (the first twelve) once, as the\n"
    "                                       window's Start would, and print ID, result and address\n"
    "  tervane check [--data-dir DIR] [--timeout SECONDS] [--context] [--render] [--select CSS]\n"
    "                [--number EXPR] [--ignore-case] [--when new|gone --state FILE] URL [KEYWORD ...]\n"
    "                                       fetch a page once and print the keywords found on it;\n"
    "                                       --render reads it through a headless chromium, scripts\n"
    "                                       run, as rows marked 是否运行脚本 are read; the other options\n"
    "                                       are a row's conditions (tervane check --help)\n"
    "  tervane text [--jobs N] [--select CSS] FILE...\n"
    "                                       print the text a browser shows for HTML files (- reads stdin),\n"
    "                                       in order; N files at once (default: one per core)\n"
    "  tervane mail --host HOST[:PORT] --from ADDRESS --password-file FILE --to ADDRESS\n"
    "               --subject TEXT --body-file FILE\n"
    "                                       send one mail (port 465: TLS at once, else STARTTLS)\n"
    "  tervane push [--data-dir DIR] --title TEXT --body-file FILE\n"
    "                                       send one message through every channel of DIR's tervane.ini\n"
    "  tervane login [--data-dir DIR] URL   open URL in a chromium window on DIR's own browser profile;\n"
    "                                       log in and close it: DIR's rows are then read logged in\n"
    "  tervane --help | --version\n"
    "  tervane WORD --help                  the options of one command word\n"
    "\n"
    "Options go anywhere before --, and --timeout=9 is the same as --timeout 9; what follows --\n"
    "is taken as it stands (a keyword or file name that begins with -).\n"
    "\n"
    "Without --data-dir, the folder is the program's own in a build tree or a portable copy, else\n"
    "~/.local/share/tervane. pass reads set.ini there; the timeout is\n"
    "--timeout, else set.ini's. It prints one line per row: ID, a tab, the found keywords each\n"
    "followed by a blank (empty when none, 超时 when the page could not be read), a tab, the address;\n"
    "the reason for each unreadable page goes to stderr. --context adds, under a row with a hit, one\n"
    "indented line per found keyword: the words around its first place on the page. Rows marked\n"
    "to run scripts (tervane.ini's [render] section) are read through chromium, as in the window.\n"
    "Given --data-dir, pass and check read pages logged in with the logins of that folder (the\n"
    "window's 登录网页…): plain reads send the cookies it holds for each address and keep what the\n"
    "sites renew in DIR/login/cookies.json, the only file they write; without it, no login.\n"
    "\n"
    "Exit status of pass and check: 0 when a keyword was found, 1 when every page was read and\n"
    "none was found, 2 when none was found and a page could not be read, or on a wrong argument,\n"
    "or a set.ini that cannot be read or gives no row to check by a fault of its own. Keywords and\n"
    "output are UTF-8. A row of set.ini (GBK) is eight fields joined by single blanks:\n"
    "  1 是 停止 http://example.com/news 公告+通知 否 否 否\n"
    "(ID, monitor, status, address, keywords joined with +, reminder window, alarm, mail).\n"
    "mail exits with 0 when the server took the mail, 1 when it did not (the reason on stderr),\n"
    "2 on wrong arguments or a file it cannot read. Both files may hold up to 16 MiB; the password\n"
    "file's one closing line break is ignored; the body is UTF-8.\n"
    "push exits with 0 when every channel took the message, 1 when any did not (each reason on\n"
    "stderr), 2 on wrong arguments, a body file it cannot read or over 1 MiB, or when tervane.ini sets\n"
    "up no channel. - reads the body from stdin.\n";

// Only an exact first argument from this list selects the command-line path. A word listed here
// but not dispatched below would end up in RunTextCommand, the last branch.
const QStringList commandWords{u"check"_s, u"pass"_s, u"text"_s, u"mail"_s, u"push"_s, u"login"_s};

} // namespace

int main(int argc, char *argv[])
{
    // Taken before any other work, so the time passed to the mail command counts from the
    // program's start.
    const QDeadlineTimer started = QDeadlineTimer::current();
    // A write to a pipe or socket whose reader is gone (the browser that died, a closed
    // connection) fails with EPIPE, which every writer handles, instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    KeepLargeBuffersApart();
    // argv[0] is skipped; the arguments are decoded in the local 8-bit encoding, so `args` holds
    // only what follows the program name.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    // Only the first argument is compared, so `tervane --data-dir D pass` does not reach a command
    // word; it is read with the window's own options instead.
    if (!args.isEmpty() && commandWords.contains(args.constFirst())) {
        const QString &word = args.constFirst();
        // Called only on the command-word path and before the QCoreApplication exists; the window
        // path never reaches it.
        ShareOneHeap();
        // A core application with no GUI; argc and argv still include the word, while each command
        // gets `rest`, the arguments after it.
        QCoreApplication app(argc, argv);
        const QStringList rest = args.mid(1);
        if (word == u"mail"_s)
            return RunMailCommand(rest, started);
        if (word == u"push"_s)
            return RunPushCommand(rest);
        if (word == u"pass"_s)
            return RunPassCommand(rest);
        if (word == u"login"_s)
            return RunLoginCommand(rest);
        // The list above leaves only check or text at this point.
        return word == u"check"_s ? RunCheckCommand(rest) : RunTextCommand(rest);
    }

    // The window's own options.
    QString dataDir;
    QString language;
    bool version = false;
    // An empty word marks the window's own options, and the empty operand syntax says they take no
    // operands. The about text stays empty because setHelp replaces the generated help.
    CommandOptions options{QString(), QString(), QString()};
    // `--data-dir` refuses the empty text; when it is not given, dataDir stays empty and
    // OpenWindow gets it empty.
    options.path(u"--data-dir"_s, u"DIR"_s, &dataDir, QString());
    // Exactly "en" or "zh", case included; any other value ends with status 2.
    options.choice(u"--language"_s, {u"en"_s, u"zh"_s}, &language, QString());
    options.flag(u"--version"_s, &version, QString());
    // The three options carry empty help texts, so the generated help would say little; the full
    // usage of every word is shown instead.
    options.setHelp(QString::fromUtf8(usage));
    // A first argument that is neither a command word nor an option, such as `tervane chek`, is
    // refused with "unknown command 'chek'" and the usage on stderr, and ends with status 2.
    if (!args.isEmpty() && !args.constFirst().startsWith(u'-'))
        return options.usageError(u"unknown command '%1'"_s.arg(args.constFirst()));
    // Status 0 after --help and 2 after a wrong argument; no status means the window is to open.
    if (const std::optional<int> status = options.parse(args))
        return *status;
    // Checked only after parse, so `--version` next to a wrong argument still ends with 2. When it
    // is valid, it wins over opening the window, whatever other options were given.
    if (version) {
        std::printf("tervane %s\n", TERVANE_VERSION);
        return 0;
    }
    // argc is passed by reference into the window module, together with the folder and the
    // language code, which are either empty or the values read above.
    return OpenWindow(argc, argv, dataDir, language);
}
