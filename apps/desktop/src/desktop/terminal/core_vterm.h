// What the emulator core and the scanner in front of libvterm share of
// libvterm itself: the cells of a line kept aside (a line of the
// scrollback, the right half of a line of double width) and the reading of
// what libvterm answers.
#pragma once

#include <vterm.h>

#include <string_view>
#include <vector>

#include "desktop/terminal/core.h"

namespace desktop::terminal::core {

// One line given to the scrollback, trailing blank cells with the default
// background left out.
struct Term::StoredLine {
  std::vector<VTermScreenCell> cells;
};

namespace detail {

// The number that follows `marker` in an answer of libvterm, or `otherwise`.
long number_after(std::string_view answer, std::string_view marker, long otherwise);

}  // namespace detail
}  // namespace desktop::terminal::core
