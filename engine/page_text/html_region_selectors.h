#pragma once
// What a PageRegion holds, for the walk. Internal to engine/page_text/html_*.cpp.

#include "engine/page_text/html_region.h"
#include "engine/page_text/html_selector.h"

#include <vector>

struct PageRegion::Selectors
{
    std::vector<htmltext::ComplexSelector> list;
};
