// The small views the search palettes and other views share to show key
// chords and matches: a chord as text ("Ctrl Shift P"), an action's current
// binding as text, the ranges of a query in a result and the result drawn
// with them marked, the row of hints under a palette, the button that opens
// a palette, and the overlay a palette sits in.
//
// Threading: main-thread-only, while a view renders; nothing here keeps
// state between calls.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel/window/element_id.h"
#include "fendrel_component/button/button.h"

namespace fendrel {
class Action;
class App;
class Window;
}  // namespace fendrel

namespace desktop::palette {

// The alpha factor of a match's background.
inline constexpr float k_match_background_alpha = 0.28f;

// The set modifiers as "Ctrl", "Alt", "Shift", "Win" in that order (the
// function modifier is never shown), then `key` with its first character
// upper-cased by the full mapping ("ß" gives "SS"; the rest unchanged), joined
// by single spaces. No modifiers and an empty key give "".
std::string keys_label(const fendrel::Modifiers& modifiers, std::string_view key);
// `keys_label` of the parsed chord ("secondary-shift-p" gives
// "Ctrl Shift P"); a text the keystroke parser rejects comes back unchanged.
std::string key_cap(std::string_view chord);
// `key_cap` with "+" for every space ("Ctrl+Shift+P"); a rejected text comes
// back unchanged.
std::string key_hint(std::string_view chord);
// The action's binding that typing in the window's focused contexts would
// dispatch first, each keystroke through `keys_label`, joined by ", "
// ("Ctrl K, Ctrl S"); nothing when the action has no binding.
std::optional<fendrel::SharedString> binding_label(const fendrel::Window& window, const fendrel::Action& action,
                                                   const fendrel::App& app);

// The full lower-case mapping of the whole text (the root locale's);
// bytes that are not UTF-8 become U+FFFD.
std::string lower_case(std::string_view text);

// Byte ranges into a result's text, increasing and not overlapping.
using Matches = std::vector<fendrel::ByteRange>;
// The occurrences of `query` in the lower case of `text`, left to right,
// each search resuming after the previous match, kept only where both ends
// fall on character boundaries. None for an empty query, or when lowering
// changes the text's length in bytes (the ranges then could not index the
// text as given). The query is taken as given: callers that want matching
// regardless of case pass it in lower case.
Matches matches(std::string_view text, std::string_view query);
// The text with each range drawn in the palette's text colour over its
// accent at 0.28 of its alpha; ranges that do not fit the text are dropped.
fendrel::StyledText marked(fendrel::SharedString text, const Matches& ranges, const fendrel::App& app);

// One hint under a palette: a label and the keys that do it. Plain value of
// static texts.
struct Hint {
  std::string_view label;
  std::string_view keys;
};
// The hint row: 36 high, the hints in the given order, each its label and
// its keys as a key cap, above a 1-pixel border.
fendrel::Div hints(std::span<const Hint> list, const fendrel::App& app);

// The button that opens a palette: the search icon and `label` on the solid
// `background`, with the tooltip `shortcuts::with_hint` makes from `label`
// and `shortcut`. The caller adds the click handler.
fendrel_component::button::Button trigger(fendrel::ElementId id, fendrel::SharedString label,
                                          std::string_view shortcut, fendrel::Hsla background,
                                          const fendrel::App& app);

// Called when the backdrop of a palette overlay is pressed.
using Dismiss = std::function<void(fendrel::Window&, fendrel::App&)>;
// The backdrop's alpha: heavier on a dark palette, glass or not.
float backdrop_alpha(bool dark);
// The palette's panel placement in a viewport of `viewport` pixels: the top
// gap (10 % of the height, within 16 … 96), the largest width (640, or the
// width less 32 when that is smaller) and the largest height (the height
// less the gap and 16). Sizes that are not numbers or negative count as 0.
struct OverlayFrame {
  float top = 0;
  float max_width = 0;
  float max_height = 0;
};
OverlayFrame overlay_frame(fendrel::Size<fendrel::Pixels> viewport);
// A deferred layer (priority 1) over the window's viewport: a black backdrop
// whose press calls `dismiss`, holding the floating panel "<id>-panel" (a
// column that hides its overflow, bordered unless the palette is glass) with
// `content`.
fendrel::Deferred overlay(std::string_view id, Dismiss dismiss, fendrel::AnyElement content,
                          const fendrel::Window& window, const fendrel::App& app);

}  // namespace desktop::palette
