#pragma once
// HtmlToText in pieces, for large pages: the text leaves through a sink while the page is still
// being parsed, and the parse tree keeps only what is not yet finished. `HtmlToText` is
// `HtmlToTextStream` collected into one string.

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string_view>

class PageRegion;

// Receives the plain text in order, as UTF-8 pieces.
using HtmlTextSink = std::function<void(std::string_view utf8)>;

struct HtmlStreamOptions
{
    // Sizes count UTF-16 units (bytes for HtmlToTextStreamUtf8).
    // The page goes to the parser in slices of this many units.
    qsizetype sliceChars = 64 * 1024;
    // Pages up to this many units are parsed whole, then walked. Longer pages are walked
    // while they are parsed, each time `windowChars` more have been parsed, and the walked parts
    // of the tree are freed; their style sheets are read beforehand by a scan of the page, and
    // content the parser moves in front of a table that is still open comes after it instead.
    qsizetype wholeUpToChars = 1024 * 1024;
    qsizetype windowChars = 256 * 1024;
    // How long (in units parsed) the streamed walk waits at an element that the parser
    // may still move elsewhere (misnested formatting elements); after that it walks it where it
    // is, and its text may take the look of its old place.
    qsizetype waitForMovesChars = 1024 * 1024;
    // When set (from any thread), a page that is walked while it is parsed stops at the next
    // slice and gives no more text: nobody needs it any more.
    const std::atomic<bool> *cancelled = nullptr;
    // For a page walked while it is parsed: told each time how many units from the page's front
    // have gone to the parser and are never read again, so that a caller holding the only copy
    // of a large page can give that memory back as it goes.
    std::function<void(qsizetype units)> inputConsumed;
    // When set, only the text of the region's elements, one line break between the texts of two
    // of them; `regionFound` (when given) is told whether the region matched any element.
    const PageRegion *region = nullptr;
    bool *regionFound = nullptr;
};

void HtmlToTextStream(const QString &html, const HtmlTextSink &sink, const HtmlStreamOptions &options = {});

// The same for a page in valid UTF-8, which the parser reads in place: the bytes must stay as
// they are until the call returns, but for those that `inputConsumed` reports (the sizes in the
// options count bytes here). Nothing of the page is copied.
void HtmlToTextStreamUtf8(std::string_view utf8, const HtmlTextSink &sink, const HtmlStreamOptions &options = {});
