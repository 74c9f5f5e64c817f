// Texts of layer-shell anchor sets.
#include "fendrel/platform/layer_shell.h"

#include <utility>

#include <fmt/format.h>

namespace fendrel {

// Turns an anchor's bits into text by walking a name table whose order fixes the order of the
// output; `debug_text` wraps the result.
std::string display_text(Anchor anchor) {
  static constexpr std::pair<std::uint32_t, std::string_view> k_names[] = {
      {Anchor::k_top, "TOP"}, {Anchor::k_bottom, "BOTTOM"}, {Anchor::k_left, "LEFT"}, {Anchor::k_right, "RIGHT"}};
  std::string text;
  auto bits = anchor.bits();
  for (const auto& [flag, name] : k_names) {
    if ((bits & flag) == 0)
      continue;
    if (!text.empty())
      text += " | ";
    text += name;
  }
  // Leftover bits print as one number: 0x31 gives "TOP | 0x30".
  auto unnamed = bits & ~(Anchor::k_top | Anchor::k_bottom | Anchor::k_left | Anchor::k_right);
  if (unnamed != 0) {
    if (!text.empty())
      text += " | ";
    text += fmt::format("0x{:x}", unnamed);
  }
  return text;
}

std::string debug_text(Anchor anchor) {
  // Handled apart because `display_text` returns "" here, which would print as "Anchor()".
  if (anchor.is_empty())
    return "Anchor(0x0)";
  return "Anchor(" + display_text(anchor) + ")";
}

}  // namespace fendrel
