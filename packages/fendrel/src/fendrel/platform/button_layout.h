// The layout of a window's control buttons as the desktop describes it
// ("appmenu:minimize,maximize,close").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace fendrel {

// One window control. Plain value.
enum class WindowButton : std::uint8_t { Minimize, Maximize, Close };

// The buttons on each side of the title bar, in order, filled from the first
// slot; a button occurs at most once in the whole layout. Plain value.
struct WindowButtonLayout {
  std::array<std::optional<WindowButton>, 3> left{};
  std::array<std::optional<WindowButton>, 3> right{};

  // Reads the desktop's "button-layout" text: the part before the first ":"
  // is the left side, the rest the right side (all of it without a ":").
  // Names are trimmed; unknown ones and repeats are skipped. Fails only when
  // unknown names were given and no button at all was recognised; an empty
  // layout ("" or ":") is valid.
  static base::Result<WindowButtonLayout> parse(std::string_view text);

  friend bool operator==(const WindowButtonLayout&, const WindowButtonLayout&) = default;
};

}  // namespace fendrel
