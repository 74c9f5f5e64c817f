// The copy button, which writes a text to the clipboard and confirms with a
// check mark that pops in and turns back into the copy icon 1.5 s after
// the click; and the restyling of component buttons that stand on the
// outer panels of two-tone presets.
//
// Threading: main-thread-only, while a view renders.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/executor/instant.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/controls.h"

namespace tavrolith_ui::components {

// How long the check shows, and how long it takes to pop in.
inline constexpr fendrel::Duration k_copied_for = std::chrono::milliseconds(1500);
inline constexpr float k_copy_pop_seconds = 0.22f;

// The check's scale `seconds` after a copy: an ease-out with overshoot from
// 0.6 to 1 over the pop (a time that is not a number, or before the copy,
// counts as the start).
float copy_pop_scale(float seconds);

// What the window keeps under "<key>-copied": the moment of the last copy
// still showing. Plain value.
struct CopiedState {
  std::optional<fendrel::Instant> at;
};

// A component decorating the caller's button (its id, variant and size
// stay). Threading: main-thread-only; lives for one frame.
struct CopyButton {
  Button button;
  std::optional<float> icon_size;
  fendrel::SharedString key;
  fendrel::SharedString text;

  template <class Key, class Text>
  CopyButton(Key key, Text text, Button button)
      : button(std::move(button)), key(convert::text(std::move(key))), text(convert::text(std::move(text))) {}

  // The button with the copy icon, or the check while a copy shows, and the
  // click that copies.
  Button render(fendrel::Window& window, fendrel::App& app) &&;
};

// Restyling for buttons on two-tone presets' outer panels; each leaves the
// button as it is when the palette has no outer ink.
namespace outer_button {
// On a well of the centre panel.
Button on_well(Button button, const fendrel::App& app);
// On an outer panel.
Button on_outer(Button button, const fendrel::App& app);
// The primary action on an outer panel; `active` fills it, otherwise its
// text is dimmed.
Button primary_on_outer(Button button, bool active, const fendrel::App& app);
}  // namespace outer_button

}  // namespace tavrolith_ui::components
