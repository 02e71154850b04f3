#pragma once
// `tervane text` with several files: helper threads turn the small files after the one being
// written into text, so that every core works while the output keeps the files' order.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

class PageRegion;

// Reads a whole file ("-" is standard input) and gives its text to `sink` in pieces as it is
// made; the page's memory goes back as it is parsed. On failure returns false with the reason.
// With a region, only its text; `regionFound` tells whether it matched.
bool TextOfFile(const QString &name, const std::function<void(std::string_view utf8)> &sink, QString &error,
                const PageRegion *region = nullptr, bool *regionFound = nullptr);

// What a file became: its text (UTF-8), or why it could not be read.
struct FileText
{
    bool read = false;
    QByteArray text;
    QString error;
    bool regionFound = true;
};

// TextOfFile, all in memory.
FileText ConvertFile(const QString &name, const PageRegion *region = nullptr);

class TextAhead
{
public:
    // `helpers` threads work ahead on the regular files of at most `largestAhead` bytes;
    // every other file (standard input, a large page) is left to the writer, which streams it.
    TextAhead(const QStringList &names, qint64 largestAhead, int helpers, const PageRegion *region = nullptr);
    ~TextAhead(); // lets the helpers finish the file they are on, then joins them
    TextAhead(const TextAhead &) = delete;
    TextAhead &operator=(const TextAhead &) = delete;

    // Called by the writer for each file in order. True when a helper took file `i`: `out`
    // gets its result once it is ready. False when nobody has: the writer converts it itself.
    bool take(qsizetype i, FileText &out);

private:
    enum class State { Free, Taken, Done };
    struct Slot
    {
        qint64 size = -1; // -1: left to the writer
        State state = State::Free;
        FileText result;
    };

    void work();
    // Under the lock, which it lets go while it works: turns file `i` into text.
    void convertAhead(std::unique_lock<std::mutex> &lock, qsizetype i);
    qsizetype nextForHelper(); // under the lock; -1 when nothing may be taken now

    QStringList names_;
    const PageRegion *region_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable helperWake_;
    std::condition_variable writerWake_;
    qsizetype scan_ = 0;  // helpers look from here on
    qint64 aheadBytes_ = 0; // pages taken by helpers and not yet written
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
