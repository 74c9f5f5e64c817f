// What a screen reader reads of a terminal: the lines it shows, as text,
// and the caret where the cursor stands.
#pragma once

#include <cstddef>
#include <string>

#include "desktop/terminal/core.h"

namespace desktop::terminal {

// Plain value.
struct ScreenText {
  // The visible lines, top first, joined by line feeds, trailing blanks
  // dropped, and no empty lines after the last one that holds text or the
  // cursor.
  std::string text;
  // The cursor's place in `text`, in characters; the end of the text while
  // the cursor is scrolled out of view.
  std::size_t caret = 0;
};

// The caller holds the terminal's lock.
ScreenText screen_text(const core::Term& term);

}  // namespace desktop::terminal
