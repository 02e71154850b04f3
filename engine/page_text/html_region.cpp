/*
 * Builds a PageRegion from a selector list, returning null when any selector fails to parse, and
 * reports whether its selectors can be matched while the page streams.
 */
#include "engine/page_text/html_region.h"

#include "engine/page_text/html_region_selectors.h"

PageRegion::PageRegion() : m_selectors(std::make_unique<Selectors>()) {}

PageRegion::~PageRegion() = default;

std::shared_ptr<const PageRegion> PageRegion::Parse(std::string_view selectors, std::string *bad)
{
    std::shared_ptr<PageRegion> region(new PageRegion);
    if (!htmltext::ParseSelectorListWhole(selectors, region->m_selectors->list, bad) || region->m_selectors->list.empty())
        return nullptr;
    return region;
}

bool PageRegion::needsWholePage() const
{
    for (const htmltext::ComplexSelector &sel : m_selectors->list) {
        // One selector that cannot be matched while streamed is enough to force the whole page.
        if (!htmltext::MatchesWhileStreamed(sel))
            return true;
    }
    return false;
}
