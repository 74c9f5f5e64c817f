// The Files page's adjustments of the highlight registry: JSX tags and
// attributes in TSX and JavaScript, the C rules under C++'s own, and a CMake
// query of the page's own.
#pragma once

#include <string_view>

namespace desktop::files::syntax {

// The four JSX patterns appended to the TSX and JavaScript queries; the
// block starts and ends with a line feed.
extern const std::string_view k_jsx_additions;

// The highlight query registered for "cmake".
extern const std::string_view k_cmake_highlights;

// Adjusts the registry the first time it is called in the process; later
// calls, from any thread, return at once. A language missing from the
// registry is a broken invariant and ends the program ("TSX grammar", ...).
void init();

}  // namespace desktop::files::syntax
