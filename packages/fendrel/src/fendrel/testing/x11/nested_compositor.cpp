/*
 * Checks that the nested window is alone and has screen to spare, then focuses it and parks the
 * pointer in the far corner.
 */
#include "fendrel/testing/x11/nested_compositor.h"

#include <vector>

namespace fendrel::testing {

base::Result<void> ready_nested_compositor(XClient& client, const XvfbOptions& screen, const WestonOptions& output) {
  const std::vector<unsigned long> windows = client.top_level_windows();
  if (windows.size() != 1)
    return base::failure("the nested compositor's window is not the X server's only window");
  // Room on one axis is enough: on a 1280 by 768 screen with a 1024 by 768 output at scale 1, x
  // 1279 lies outside.
  if (screen.width <= output.width * output.scale && screen.height <= output.height * output.scale)
    return base::failure("the X screen leaves no room for the pointer beside the nested compositor's window");
  client.focus(windows.front());
  client.move_pointer(screen.width - 1, screen.height - 1);
  return {};
}

}  // namespace fendrel::testing
