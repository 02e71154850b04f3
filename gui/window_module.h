#pragma once

// The window module's one entry, which `tervane` looks up by name (TervaneWindowEntryName) in the
// module file and calls to open the window. programVersion is the caller's TERVANE_VERSION: a
// module of another version refuses to run (exit status 2). argc and argv are main()'s; dataDirUtf8
// is the --data-dir folder, empty when none was given; languageCode is --language's "en" or "zh", empty
// when none was given. Returns the program's exit status.
extern "C" int tervane_window_main(const char *programVersion, int *argc, char **argv, const char *dataDirUtf8,
                                   const char *languageCode);

using TervaneWindowMain = decltype(&tervane_window_main);
inline constexpr const char *TervaneWindowEntryName = "tervane_window_main";
