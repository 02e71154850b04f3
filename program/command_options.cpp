// Reading a command word's options the usual way.
#include "program/command_options.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Usage lines are wrapped before this column.
constexpr qsizetype UsageWidth = 100;

// Flushes after each write, so help and error texts come out in call order with the commands' own
// output.
void writeUtf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool isHelp(const QString &arg)
{
    return arg == u"--help"_s || arg == u"-h"_s;
}

} // namespace

// Returns the option itself so calls can be chained, as in value(...).required().
CommandOptions::Option &CommandOptions::Option::required()
{
    isRequired = true;
    return *this;
}

// The first name stays the one shown in usage lines and messages; aliases are only looked up and
// listed in help.
CommandOptions::Option &CommandOptions::Option::alias(const QString &name)
{
    names.append(name);
    return *this;
}

CommandOptions::CommandOptions(QString word, QString operands, QString about)
    : m_word(std::move(word))
    , m_operandsSyntax(std::move(operands))
    , m_about(std::move(about))
{
}

CommandOptions::~CommandOptions() = default;

// Each option sits in its own unique_ptr, so the reference returned here stays valid while later
// options grow the vector.
CommandOptions::Option &CommandOptions::add(const QString &name, const QString &valueName, const QString &help,
                                            std::function<QString(const QString &)> take)
{
    auto option = std::make_unique<Option>();
    option->names = {name};
    option->valueName = valueName;
    option->help = help;
    option->take = std::move(take);
    m_options.push_back(std::move(option));
    return *m_options.back();
}

// A flag has no value name, which is how takeOption knows it takes no value. A repeated flag is
// never refused, because the repeat check only applies to options with a value.
CommandOptions::Option &CommandOptions::flag(const QString &name, bool *target, const QString &help)
{
    return add(name, QString(), help, [target](const QString &) {
        *target = true;
        return QString();
    });
}

CommandOptions::Option &CommandOptions::text(const QString &name, const QString &valueName, QString *target,
                                             const QString &help)
{
    return value(name, valueName, help, [target](const QString &text) {
        *target = text;
        return QString();
    });
}

// Unlike text, an empty value is refused: "--data-dir=" fails with "--data-dir needs a value".
CommandOptions::Option &CommandOptions::path(const QString &name, const QString &valueName, QString *target,
                                             const QString &help)
{
    return value(name, valueName, help, [name, target](const QString &text) {
        if (text.isEmpty())
            return u"%1 needs a value"_s.arg(name);
        *target = text;
        return QString();
    });
}

CommandOptions::Option &CommandOptions::number(const QString &name, const QString &valueName, int *target, int lowest,
                                               int highest, const QString &help)
{
    // toInt fails on text like "4x", so that is refused along with anything outside the range:
    // with 1 to 256, "--jobs 0" is refused.
    return value(name, valueName, help, [=](const QString &text) {
        bool ok = false;
        const int parsed = text.toInt(&ok);
        if (!ok || parsed < lowest || parsed > highest)
            return u"%1 takes a number from %2 to %3, not '%4'"_s.arg(name, QString::number(lowest),
                                                                     QString::number(highest), text);
        *target = parsed;
        return QString();
    });
}

CommandOptions::Option &CommandOptions::choice(const QString &name, const QStringList &choices, QString *target,
                                               const QString &help)
{
    // The value name is the choices joined by '|', so the usage shows "a|b" and the error says "a
    // or b".
    return value(name, choices.join(u'|'), help, [=](const QString &text) {
        if (!choices.contains(text))
            return u"%1 takes %2, not '%3'"_s.arg(name, choices.join(u" or "_s), text);
        *target = text;
        return QString();
    });
}

CommandOptions::Option &CommandOptions::secondsOption(const QString &name, const QString &help,
                                                      std::function<void(qint16)> store)
{
    // 0 to 32767 is exactly the non-negative range of qint16, so the cast cannot overflow.
    return value(name, u"SECONDS"_s, help, [name, store = std::move(store)](const QString &text) {
        bool ok = false;
        const int parsed = text.toInt(&ok);
        if (!ok || parsed < 0 || parsed > 32767)
            return u"%1 takes a whole number of seconds from 0 to 32767, not '%2'"_s.arg(name, text);
        store(qint16(parsed));
        return QString();
    });
}

CommandOptions::Option &CommandOptions::value(const QString &name, const QString &valueName, const QString &help,
                                              std::function<QString(const QString &)> take)
{
    return add(name, valueName, help, std::move(take));
}

QString CommandOptions::program() const
{
    return m_word.isEmpty() ? u"tervane"_s : u"tervane "_s + m_word;
}

void CommandOptions::setNotes(const QString &notes)
{
    m_notes = notes;
}

CommandOptions::Option *CommandOptions::find(const QString &name) const
{
    for (const std::unique_ptr<Option> &option : m_options) {
        if (option->names.contains(name))
            return option.get();
    }
    return nullptr;
}

// Takes the option at args[i] and, for a separate value, moves i onto that value. Only a "--" name
// with '=' after its third character is split: "--jobs=4" is, while "-j=4" is looked up whole and
// is an unknown option. Returns an empty string on success, otherwise the message.
QString CommandOptions::takeOption(const QStringList &args, qsizetype &i)
{
    QString name = args.at(i);
    std::optional<QString> attached;
    if (const qsizetype equals = name.indexOf(u'='); name.startsWith(u"--"_s) && equals > 2) {
        attached = name.mid(equals + 1);
        name.truncate(equals);
    }
    Option *option = find(name);
    if (!option)
        return u"unknown option '%1'"_s.arg(name);
    if (option->valueName.isEmpty()) {
        if (attached)
            return u"%1 takes no value"_s.arg(name);
        option->seen = true;
        return option->take(QString());
    }
    if (!attached) {
        if (i + 1 >= args.size())
            return u"%1 needs a value"_s.arg(name);
        attached = args.at(++i);
    }
    // Only valued options are refused when given twice; the value has already been consumed, so i
    // is correct in either case.
    if (option->seen)
        return u"%1 is given twice"_s.arg(name);
    option->seen = true;
    return option->take(*attached);
}

// Options and operands may come in any order. An unknown option or a bad value stops at the first
// one found, before any later --help. The empty Reading returned at the end carries no status,
// which tells parse's caller to go on.
CommandOptions::Reading CommandOptions::read(const QStringList &args)
{
    m_operands.clear();
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // After "--" everything is an operand; a bare "-" is always an operand, standing for
        // standard input.
        if (optionsEnded || arg == u"-"_s || !arg.startsWith(u'-')) {
            m_operands.append(arg);
        } else if (arg == u"--"_s) {
            optionsEnded = true;
        } else if (isHelp(arg)) {
            return {0, helpText(), QString()};
        } else if (const QString wrong = takeOption(args, i); !wrong.isEmpty()) {
            return {2, QString(), usageText(wrong)};
        }
    }
    // Required options are checked only once every argument has been read, so their position does
    // not matter.
    for (const std::unique_ptr<Option> &option : m_options) {
        if (option->isRequired && !option->seen)
            return {2, QString(), usageText(u"%1 is missing"_s.arg(option->names.constFirst()))};
    }
    // A command that declares no operand syntax refuses any operand.
    if (m_operandsSyntax.isEmpty() && !m_operands.isEmpty())
        return {2, QString(), usageText(u"unexpected argument '%1'"_s.arg(m_operands.constFirst()))};
    return {};
}

std::optional<int> CommandOptions::parse(const QStringList &args)
{
    // Help goes to stdout and errors to stderr; the returned status is empty when the command
    // should run.
    const Reading reading = read(args);
    if (!reading.out.isEmpty())
        writeUtf8(stdout, reading.out);
    if (!reading.err.isEmpty())
        writeUtf8(stderr, reading.err);
    return reading.status;
}

QString CommandOptions::usageLine() const
{
    QStringList parts;
    for (const std::unique_ptr<Option> &option : m_options) {
        QString part = option->names.constFirst();
        if (!option->valueName.isEmpty())
            part += u' ' + option->valueName;
        parts.append(option->isRequired ? part : u'[' + part + u']');
    }
    if (!m_operandsSyntax.isEmpty())
        parts.append(m_operandsSyntax);
    const QString head = u"Usage: "_s + program();
    // One column wider than the head, so wrapped parts line up under the first part.
    const QString indent(head.size() + 1, u' ');
    QString text = head;
    qsizetype lineStart = 0;
    for (const QString &part : std::as_const(parts)) {
        // Wraps when the part would go past UsageWidth, but never onto an empty line. On the first
        // line the head is shorter than the indent, so the first part always stays beside the
        // head, and any part too long for a line gets a line of its own.
        if (text.size() - lineStart + 1 + part.size() > UsageWidth && text.size() - lineStart > indent.size()) {
            text += u'\n';
            lineStart = text.size();
            text += indent + part;
        } else {
            text += u' ' + part;
        }
    }
    return text + u'\n';
}

void CommandOptions::setHelp(const QString &help)
{
    m_help = help;
}

QString CommandOptions::helpText() const
{
    // Help set with setHelp replaces the generated text entirely.
    if (!m_help.isEmpty())
        return m_help;
    QList<std::pair<QString, QString>> rows;
    for (const std::unique_ptr<Option> &option : m_options) {
        // Aliases come before the main name, so the row reads "-j, --jobs N".
        QString names = option->names.mid(1).join(u", "_s);
        if (!names.isEmpty())
            names += u", "_s;
        names += option->names.constFirst();
        if (!option->valueName.isEmpty())
            names += u' ' + option->valueName;
        rows.append({names, option->help});
    }
    rows.append({u"-h, --help"_s, u"print this help and exit"_s});
    rows.append({u"--"_s, u"end the options: every argument after it is taken as it stands"_s});
    qsizetype width = 0;
    for (const auto &row : std::as_const(rows))
        width = std::max(width, row.first.size());

    QString text = usageLine() + m_about + u"\n\nOptions (anywhere before --):\n"_s;
    for (const auto &row : std::as_const(rows))
        text += u"  "_s + row.first.leftJustified(width + 2) + row.second + u'\n';
    if (!m_notes.isEmpty())
        text += u'\n' + m_notes + u'\n';
    return text;
}

QString CommandOptions::usageText(const QString &message) const
{
    // The error, the usage line and a pointer to --help, as printed for every usage error.
    return u"%1: %2\n"_s.arg(program(), message) + usageLine() + u"Try '%1 --help' for more.\n"_s.arg(program());
}

int CommandOptions::usageError(const QString &message) const
{
    writeUtf8(stderr, usageText(message));
    return 2;
}
