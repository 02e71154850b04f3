#include "program/text_ahead.h"

#include "engine/page_decode.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Helpers stop taking files while the pages they have taken and the writer has not written
// come to this much (one page is always allowed): text waiting for its turn stays small.
constexpr qint64 AheadBudget = 32 * 1024 * 1024;

bool readInput(const QString &name, QByteArray &bytes, QString &error)
{
    QFile file;
    bool opened = false;
    if (name == u"-"_s)
        opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(name);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        error = file.errorString();
        return false;
    }
    // A file of known size is read into a buffer of exactly that size (readAll grows its buffer
    // and can hold a third more than the page).
    const qint64 size = file.isSequential() ? -1 : file.size();
    if (size > 0 && size < std::numeric_limits<qsizetype>::max()) {
        bytes.resize(qsizetype(size));
        const qint64 got = file.read(bytes.data(), size);
        if (got >= 0 && got < size)
            bytes.truncate(qsizetype(got));
        if (got == size)
            bytes.append(file.readAll()); // a file that grew while being read
    } else {
        bytes = file.readAll();
    }
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool TextOfFile(const QString &name, const std::function<void(std::string_view utf8)> &sink, QString &error,
                const PageRegion *region, bool *regionFound)
{
    QByteArray bytes;
    if (!readInput(name, bytes, error))
        return false;
    PageTextStream(std::move(bytes), sink, {}, region, regionFound);
    return true;
}

FileText ConvertFile(const QString &name, const PageRegion *region)
{
    FileText result;
    result.read = TextOfFile(name, [&result](std::string_view utf8) { result.text.append(utf8.data(), qsizetype(utf8.size())); },
                             result.error, region, &result.regionFound);
    return result;
}

TextAhead::TextAhead(const QStringList &names, qint64 largestAhead, int helpers, const PageRegion *region)
    : names_(names), region_(region), slots_(size_t(names.size()))
{
    bool any = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i) == u"-"_s)
            continue;
        const QFileInfo info(names.at(i));
        if (info.isFile() && info.size() <= largestAhead) {
            slots_[size_t(i)].size = info.size();
            any = true;
        }
    }
    if (!any)
        return;
    for (int k = 0; k < helpers; ++k)
        threads_.emplace_back([this] { work(); });
}

TextAhead::~TextAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    helperWake_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

qsizetype TextAhead::nextForHelper()
{
    const auto n = qsizetype(slots_.size());
    while (scan_ < n && (slots_[size_t(scan_)].state != State::Free || slots_[size_t(scan_)].size < 0))
        ++scan_;
    if (scan_ == n)
        return -1;
    const Slot &slot = slots_[size_t(scan_)];
    if (aheadBytes_ > 0 && aheadBytes_ + slot.size > AheadBudget)
        return -1;
    return scan_;
}

void TextAhead::convertAhead(std::unique_lock<std::mutex> &lock, qsizetype i)
{
    Slot &slot = slots_[size_t(i)];
    slot.state = State::Taken;
    aheadBytes_ += slot.size;
    lock.unlock();
    FileText result = ConvertFile(names_.at(i), region_);
    lock.lock();
    slot.result = std::move(result);
    slot.state = State::Done;
}

void TextAhead::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        qsizetype i = -1;
        helperWake_.wait(lock, [&] { return stop_ || (i = nextForHelper()) >= 0 || scan_ == qsizetype(slots_.size()); });
        if (stop_ || i < 0)
            return;
        convertAhead(lock, i);
        writerWake_.notify_all();
    }
}

bool TextAhead::take(qsizetype i, FileText &out)
{
    std::unique_lock lock(mutex_);
    Slot &slot = slots_[size_t(i)];
    if (slot.state == State::Free) {
        slot.state = State::Taken; // the writer's own
        return false;
    }
    // While a helper is still on this file, the writer works ahead too rather than wait.
    while (slot.state != State::Done) {
        const qsizetype next = nextForHelper();
        if (next >= 0)
            convertAhead(lock, next);
        else
            writerWake_.wait(lock, [&slot] { return slot.state == State::Done; });
    }
    out = std::move(slot.result);
    slot.result = FileText();
    aheadBytes_ -= slot.size;
    lock.unlock();
    helperWake_.notify_all();
    return true;
}
