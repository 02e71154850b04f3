// The options of a command word: the shared reading that every word declares its options to.
#include "program/command_options.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A word with one option of every kind, and what it read.
struct Probe
{
    // Starts false and stays false unless --context is read, so read() shows 0 for an option that
    // was not given.
    bool context = false;
    bool ignoreCase = false;
    // Empty until --timeout is read; read() prints it as "-". The type holds at most 32767, the
    // upper bound the "seconds out of range" row expects.
    std::optional<qint16> timeout;
    // Each text field starts as "unset", which no row passes as a value, so read() can tell a
    // field that was never written from one that was set to an empty text.
    QString state = u"unset"_s;
    QString select = u"unset"_s;
    QString when = u"unset"_s;
    int jobs = 0;
    // Takes the word's name, its operand synopsis and its description. The synopsis ends the usage
    // line and the description follows it in the help.
    CommandOptions options{u"probe"_s, u"URL [KEYWORD ...]"_s, u"Tries the reading of options."_s};

    // Declares every option with a pointer to the field it fills. Help lists the options in this
    // order, and helpShowsEveryOption expects exactly that order.
    Probe()
    {
        options.flag(u"--context"_s, &context, u"the words around"_s);
        options.flag(u"--ignore-case"_s, &ignoreCase, u"any case"_s);
        options.seconds(u"--timeout"_s, &timeout, u"how long"_s);
        options.path(u"--state"_s, u"FILE"_s, &state, u"where it is kept"_s);
        options.text(u"--select"_s, u"CSS"_s, &select, u"a part of the page"_s);
        options.choice(u"--when"_s, {u"new"_s, u"gone"_s}, &when, u"when to tell"_s);
        // Accepts 1 to 256 only. alias() adds "-j" as a second name; help then shows it as "-j,
        // --jobs N", and "-j 257" is rejected under the name --jobs.
        options.number(u"--jobs"_s, u"N"_s, &jobs, 1, 256, u"at once"_s).alias(u"-j"_s);
    }

    // Prints every field in a fixed order: bools as 0 or 1, a missing timeout as "-", and operands
    // joined with '|'. For example, the operands u and k with no options give untouched + "u|k".
    QString read() const
    {
        return u"context=%1 ignore-case=%2 timeout=%3 state=%4 select=%5 when=%6 jobs=%7 operands=%8"_s.arg(
            QString::number(context), QString::number(ignoreCase),
            timeout ? QString::number(*timeout) : u"-"_s, state, select, when, QString::number(jobs),
            options.operands().join(u'|'));
    }
};

// What read() prints when no option was given. It ends at "operands=" so a row can append its
// operands.
const QString untouched = u"context=0 ignore-case=0 timeout=- state=unset select=unset when=unset jobs=0 operands="_s;

} // namespace

class TestCommandOptions : public QObject
{
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void requiredOptions_data();
    void requiredOptions();
    void helpShowsEveryOption();
    void longUsageIsWrapped();
};

// Status -1 means the command runs, 0 means help was printed and the command exits, and 2 means a
// usage error.
void TestCommandOptions::reading_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");   // -1: the command runs
    QTest::addColumn<QString>("read"); // what the options got, when it runs
    QTest::addColumn<QString>("err");  // the first line of stderr, when it does not run

    QTest::newRow("operands only") << QStringList{u"u"_s, u"k"_s} << -1 << untouched + u"u|k"_s << QString();
    // Options and operands may be mixed in any order. The operands keep their relative order, u
    // then k.
    QTest::newRow("options anywhere")
        << QStringList{u"u"_s, u"--context"_s, u"k"_s, u"--timeout"_s, u"5"_s, u"--ignore-case"_s} << -1
        << u"context=1 ignore-case=1 timeout=5 state=unset select=unset when=unset jobs=0 operands=u|k"_s << QString();
    QTest::newRow("name=value")
        << QStringList{u"--timeout=7"_s, u"--select=a b=c"_s, u"--when=gone"_s, u"--jobs=3"_s, u"--state=s"_s, u"u"_s}
        << -1 << u"context=0 ignore-case=0 timeout=7 state=s select=a b=c when=gone jobs=3 operands=u"_s << QString();
    QTest::newRow("another name") << QStringList{u"-j"_s, u"2"_s, u"u"_s} << -1
                                  << u"context=0 ignore-case=0 timeout=- state=unset select=unset when=unset jobs=2 operands=u"_s
                                  << QString();
    // Only the first "--" ends the options. A later "--", "-x" and even "--help" are kept as
    // operands.
    QTest::newRow("-- ends the options")
        << QStringList{u"--context"_s, u"--"_s, u"--ignore-case"_s, u"-x"_s, u"--"_s, u"--help"_s} << -1
        << u"context=1 ignore-case=0 timeout=- state=unset select=unset when=unset jobs=0 operands=--ignore-case|-x|--|--help"_s
        << QString();
    QTest::newRow("- is an operand") << QStringList{u"-"_s, u"k"_s} << -1 << untouched + u"-|k"_s << QString();
    // An option that takes a value swallows the next argument even when it looks like an option,
    // so --context here becomes the select text.
    QTest::newRow("a value taken as it stands") << QStringList{u"--select"_s, u"--context"_s, u"u"_s} << -1
                                                << u"context=0 ignore-case=0 timeout=- state=unset select=--context "
                                                   "when=unset jobs=0 operands=u"_s
                                                << QString();
    // A text option accepts an empty value, but a path option rejects one with "needs a value", as
    // the next row shows.
    QTest::newRow("an empty text") << QStringList{u"--select="_s, u"u"_s} << -1
                                   << u"context=0 ignore-case=0 timeout=- state=unset select= when=unset jobs=0 operands=u"_s
                                   << QString();
    QTest::newRow("an empty path") << QStringList{u"--state="_s, u"u"_s} << 2 << QString()
                                   << u"tervane probe: --state needs a value"_s;
    QTest::newRow("a choice not offered") << QStringList{u"--when=old"_s} << 2 << QString()
                                          << u"tervane probe: --when takes new or gone, not 'old'"_s;
    QTest::newRow("a number out of range") << QStringList{u"-j"_s, u"257"_s} << 2 << QString()
                                           << u"tervane probe: --jobs takes a number from 1 to 256, not '257'"_s;
    QTest::newRow("no number") << QStringList{u"--jobs=two"_s} << 2 << QString()
                               << u"tervane probe: --jobs takes a number from 1 to 256, not 'two'"_s;
    // 32768 is one past the largest value the qint16 field can hold.
    QTest::newRow("seconds out of range") << QStringList{u"--timeout=32768"_s} << 2 << QString()
                                          << u"tervane probe: --timeout takes a whole number of seconds from 0 to 32767, "
                                             "not '32768'"_s;
    QTest::newRow("unknown option") << QStringList{u"u"_s, u"--fast"_s} << 2 << QString()
                                    << u"tervane probe: unknown option '--fast'"_s;
    QTest::newRow("unknown option with a value") << QStringList{u"--fast=1"_s} << 2 << QString()
                                                 << u"tervane probe: unknown option '--fast'"_s;
    QTest::newRow("a switch given a value") << QStringList{u"--context=yes"_s} << 2 << QString()
                                            << u"tervane probe: --context takes no value"_s;
    QTest::newRow("a value missing at the end") << QStringList{u"u"_s, u"--timeout"_s} << 2 << QString()
                                                << u"tervane probe: --timeout needs a value"_s;
    // Giving an option twice is rejected even when both values are the same and the two spellings
    // differ.
    QTest::newRow("a value given twice") << QStringList{u"--timeout"_s, u"1"_s, u"--timeout=1"_s} << 2 << QString()
                                         << u"tervane probe: --timeout is given twice"_s;
    // --help after valid arguments exits with 0 and puts the help on stdout.
    QTest::newRow("help after other options") << QStringList{u"u"_s, u"--context"_s, u"--help"_s} << 0 << QString()
                                              << QString();
    QTest::newRow("-h") << QStringList{u"-h"_s} << 0 << QString() << QString();
    // An error found before --help wins: the status is 2 and no help is printed.
    QTest::newRow("a wrong option before help") << QStringList{u"--fast"_s, u"--help"_s} << 2 << QString()
                                                << u"tervane probe: unknown option '--fast'"_s;
}

void TestCommandOptions::reading()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, read);
    QFETCH(QString, err);
    Probe probe;
    const CommandOptions::Reading reading = probe.options.read(args);
    // A read with no status means the command should run. value_or(-1) maps that case onto the -1
    // of the rows.
    QCOMPARE(reading.status.value_or(-1), status);
    if (status == -1) {
        QCOMPARE(probe.read(), read);
        QCOMPARE(reading.out, QString());
        QCOMPARE(reading.err, QString());
    } else if (status == 0) {
        QVERIFY2(reading.out.startsWith(u"Usage: tervane probe [--context]"_s), qPrintable(reading.out));
        QCOMPARE(reading.err, QString());
    } else {
        QCOMPARE(reading.out, QString());
        // stderr holds three parts: the row's message, the usage line (which ends with its own
        // newline), and a hint to run --help.
        QCOMPARE(reading.err, err + u'\n' + probe.options.usageLine() + u"Try 'tervane probe --help' for more.\n"_s);
    }
}

void TestCommandOptions::requiredOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // how stderr begins

    // "-" is accepted as a path value, and each required option is given once.
    QTest::newRow("both given") << QStringList{u"--body-file"_s, u"-"_s, u"--title=t"_s} << -1 << QString();
    QTest::newRow("one missing") << QStringList{u"--body-file"_s, u"-"_s} << 2 << u"tervane send: --title is missing\n"_s;
    QTest::newRow("none, but help") << QStringList{u"--help"_s} << 0 << QString();
    // The word's operand synopsis is empty, so any operand is rejected.
    QTest::newRow("an operand where none is taken")
        << QStringList{u"--title=t"_s, u"--body-file=f"_s, u"extra"_s} << 2 << u"tervane send: unexpected argument 'extra'\n"_s;
}

// A word without operands whose options must be given.
void TestCommandOptions::requiredOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, err);
    QString title;
    QString bodyFile;
    // The empty synopsis declares that the word takes no operands.
    CommandOptions options(u"send"_s, QString(), u"Sends."_s);
    // required() is called on the option that text() returns. A missing required option is an
    // error, unless --help is asked for.
    options.text(u"--title"_s, u"TEXT"_s, &title, u"the title"_s).required();
    options.path(u"--body-file"_s, u"FILE"_s, &bodyFile, u"the body"_s).required();
    const CommandOptions::Reading reading = options.read(args);
    QCOMPARE(reading.status.value_or(-1), status);
    QVERIFY2(reading.err.startsWith(err), qPrintable(reading.err));
    if (status == -1)
        QCOMPARE(title + u' ' + bodyFile, u"t -"_s);
    // The usage line does not depend on the arguments read. Required options appear bare, without
    // the brackets optional ones get.
    QCOMPARE(options.usageLine(), u"Usage: tervane send --title TEXT --body-file FILE\n"_s);
}

void TestCommandOptions::helpShowsEveryOption()
{
    Probe probe;
    // The notes are appended after a blank line at the end of the help.
    probe.options.setNotes(u"Exit status: 0."_s);
    const QString help = probe.options.read({u"--help"_s}).out;
    // The first usage line holds options up to [--select CSS] at column 98; adding " [--when
    // new|gone]" would reach 116, so it wraps. Later lines are indented 21 columns, the width of
    // "Usage: tervane probe ". A choice shows its values joined by '|'. Descriptions start at
    // column 21. -h/--help and -- are listed after the declared options without being declared.
    QCOMPARE(help,
             u"Usage: tervane probe [--context] [--ignore-case] [--timeout SECONDS] [--state FILE] [--select CSS]\n"
             "                     [--when new|gone] [--jobs N] URL [KEYWORD ...]\n"
             "Tries the reading of options.\n"
             "\n"
             "Options (anywhere before --):\n"
             "  --context          the words around\n"
             "  --ignore-case      any case\n"
             "  --timeout SECONDS  how long\n"
             "  --state FILE       where it is kept\n"
             "  --select CSS       a part of the page\n"
             "  --when new|gone    when to tell\n"
             "  -j, --jobs N       at once\n"
             "  -h, --help         print this help and exit\n"
             "  --                 end the options: every argument after it is taken as it stands\n"
             "\n"
             "Exit status: 0.\n"_s);
}

// However many options a word has, its usage stays within 100 columns, every option whole.
void TestCommandOptions::longUsageIsWrapped()
{
    // The word has an empty description and FILE... as its operand synopsis.
    CommandOptions options(u"many"_s, u"FILE..."_s, QString());
    bool on = false;
    // All 30 switches share one bool; only the usage text is checked.
    for (int i = 0; i < 30; ++i)
        options.flag(u"--switch-number-%1"_s.arg(i), &on, QString());
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = options.usageLine().split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 3);
    QString joined;
    for (const QString &line : lines) {
        QVERIFY2(line.size() <= 100, qPrintable(line));
        // Trimming each line and joining the lines with a space rebuilds the usage as one line. An
        // option split across two lines would then fail the contains() check below.
        joined += line.trimmed() + u' ';
    }
    // The first continuation line is indented to the width of "Usage: tervane many " and begins
    // with an option's '['.
    QVERIFY(lines.at(1).startsWith(QString(u"Usage: tervane many "_s.size(), u' ') + u'['));
    for (int i = 0; i < 30; ++i)
        QVERIFY(joined.contains(u"[--switch-number-%1] "_s.arg(i)));
    // The operand synopsis comes last, after all 30 switches.
    QVERIFY(joined.endsWith(u" FILE... "_s));
}

QTEST_GUILESS_MAIN(TestCommandOptions)
#include "tst_command_options.moc"
