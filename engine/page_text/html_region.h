#pragma once
// The part of a page whose text is wanted: the elements a CSS selector list picks, as
// querySelectorAll picks them. Their text is what the browser shows of each (hidden elements add
// nothing), in document order, each element once: a match inside another match is part of it.

#include <memory>
#include <string>
#include <string_view>

namespace htmltext {
struct ComplexSelector;
}

class PageRegion
{
public:
    // The region of a selector list; null when the list cannot be used, and then `bad` (when
    // given) receives the selector that could not be read, as written.
    static std::shared_ptr<const PageRegion> Parse(std::string_view selectors, std::string *bad = nullptr);

    ~PageRegion();
    PageRegion(const PageRegion &) = delete;
    PageRegion &operator=(const PageRegion &) = delete;

    // Selectors that look at an element's siblings or children (other than its place counted
    // from the first, as :nth-child does) can only be matched in a tree that is whole: such a
    // page is parsed whole, however large.
    bool needsWholePage() const;

    // Internal to engine/page_text.
    struct Selectors;
    const Selectors &selectors() const { return *m_selectors; }

private:
    PageRegion();
    std::unique_ptr<Selectors> m_selectors;
};
