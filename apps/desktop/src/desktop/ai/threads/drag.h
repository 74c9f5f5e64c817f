// What the sidebar carries while a row or a section header is dragged, and
// the chip drawn under the pointer meanwhile.
//
// Threading: main-thread-only (each payload lives in an entity of its own
// while the drag lasts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace desktop::ai {

// One line of `label` on a rounded, bordered chip at most 228 px wide.
fendrel::Div drag_chip(fendrel::SharedString label, const fendrel::App& app);

// Threads dragged from a row: the row's targets, in the sidebar's order.
struct ThreadDrag {
  std::vector<std::uint64_t> ids;
  fendrel::SharedString label;

  fendrel::Div render(fendrel::Window& window, fendrel::Context<ThreadDrag>& cx);
};

// A section header dragged onto another.
struct SectionDrag {
  std::string key;
  fendrel::SharedString label;

  fendrel::Div render(fendrel::Window& window, fendrel::Context<SectionDrag>& cx);
};

}  // namespace desktop::ai
