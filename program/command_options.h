#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The options of one command word, each declared in one line, and the reading of its arguments
// the usual way: options anywhere before "--", which ends them; "--name=value" the same as
// "--name value"; "-" alone is an operand (standard input); "--help" or "-h" prints the word's
// usage on stdout. A value option takes the next argument whatever it looks like.
//
//     CommandOptions options(u"check"_s, u"URL [KEYWORD ...]"_s, u"Fetches a page once ..."_s);
//     options.seconds(u"--timeout"_s, &timeout, u"how long to wait for the page"_s);
//     options.flag(u"--context"_s, &context, u"the words around each keyword found"_s);
//     if (const std::optional<int> status = options.parse(args))
//         return *status;
class CommandOptions
{
public:
    // What one declaration returns, to mark the option further.
    class Option
    {
    public:
        Option &required();                   // the command cannot run without it
        Option &alias(const QString &name);   // another name, such as "-j"

    private:
        friend class CommandOptions;
        QStringList names;   // the first is the one shown
        QString valueName;   // empty for a switch
        QString help;
        std::function<QString(const QString &)> take; // stores the value; returns why it is refused
        bool isRequired = false;
        bool seen = false;
    };

    // `word`: the command word ("check"), empty for the window's own options; `operands`: what
    // follows the options in the usage line, empty when the word takes none; `about`: what the
    // word does, for its --help.
    CommandOptions(QString word, QString operands, QString about);
    ~CommandOptions();
    CommandOptions(const CommandOptions &) = delete;
    CommandOptions &operator=(const CommandOptions &) = delete;

    // A switch: `*target` becomes true when it is given.
    Option &flag(const QString &name, bool *target, const QString &help);
    // Any text, the empty one included.
    Option &text(const QString &name, const QString &valueName, QString *target, const QString &help);
    // A file or folder: any text but the empty one.
    Option &path(const QString &name, const QString &valueName, QString *target, const QString &help);
    // A whole number from `lowest` to `highest`.
    Option &number(const QString &name, const QString &valueName, int *target, int lowest, int highest,
                   const QString &help);
    // One of `choices`, exactly as written; the usage shows them as "a|b".
    Option &choice(const QString &name, const QStringList &choices, QString *target, const QString &help);
    // Whole seconds from 0 to 32767, into a qint16 or a std::optional<qint16>.
    template<typename Seconds>
    Option &seconds(const QString &name, Seconds *target, const QString &help)
    {
        return secondsOption(name, help, [target](qint16 value) { *target = value; });
    }
    // Any other value: `take` stores it and returns why it is refused, or the empty text.
    Option &value(const QString &name, const QString &valueName, const QString &help,
                  std::function<QString(const QString &)> take);

    // Text after the options in --help, such as the exit statuses.
    void setNotes(const QString &notes);
    // A --help of its own instead of the one made from the declarations.
    void setHelp(const QString &help);

    // Reads the arguments after the word. Returns the status the command ends with here: 0 after
    // its --help (printed on stdout), 2 after a wrong argument (said on stderr with the usage).
    // Nothing when the command is to run.
    std::optional<int> parse(const QStringList &args);
    // The same without printing: the status and what goes to stdout and stderr.
    struct Reading
    {
        std::optional<int> status;
        QString out;
        QString err;
    };
    Reading read(const QStringList &args);
    // The arguments that are no options, in order.
    const QStringList &operands() const { return m_operands; }

    // "Usage: tervane WORD ..." with every option, wrapped.
    QString usageLine() const;
    QString helpText() const;
    // Says what is wrong and the usage on stderr; returns 2, the status of a wrong argument.
    int usageError(const QString &message) const;
    QString usageText(const QString &message) const; // what usageError says

private:
    Option &secondsOption(const QString &name, const QString &help, std::function<void(qint16)> store);
    Option &add(const QString &name, const QString &valueName, const QString &help,
                std::function<QString(const QString &)> take);
    Option *find(const QString &name) const;
    QString program() const; // "tervane check"
    // Reads the option at args[i] (moving i past a separate value); returns why it is wrong.
    QString takeOption(const QStringList &args, qsizetype &i);

    QString m_word;
    QString m_operandsSyntax;
    QString m_about;
    QString m_notes;
    QString m_help;
    std::vector<std::unique_ptr<Option>> m_options;
    QStringList m_operands;
};
