#pragma once
// Media queries as a desktop browser window of 1280 x 720 CSS pixels meets them (the window the
// fidelity benchmark uses): a screen with a mouse, light colours, no reduced motion. Internal to
// engine/page_text/html_*.cpp.

#include <string_view>

namespace htmltext {

// True when the media query list (the prelude of @media, or a `media` attribute) holds for that
// window. An empty list holds; a query with an unknown media feature or bad syntax does not.
bool mediaQueryMatches(std::string_view list);

} // namespace htmltext
