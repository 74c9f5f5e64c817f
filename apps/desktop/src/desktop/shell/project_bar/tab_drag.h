// The drag payload of a project tab, held in an entity while the drag
// lasts: the tab's folder and the name its chip shows.
//
// Threading: main-thread-only (an entity).
#pragma once

#include <filesystem>

#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace desktop::shell {

struct TabDrag {
  std::filesystem::path path;
  fendrel::SharedString label;

  // The chip under the pointer: the label on the kit's floating surface.
  fendrel::Div render(fendrel::Window& window, fendrel::Context<TabDrag>& cx);
};

}  // namespace desktop::shell
