// The text-input handler that a platform window keeps while a text input is
// focused: the window shell sends typed text and input-method compositions
// through it and asks it where the candidate window goes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "fendrel/forward.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/window_params.h"

namespace fendrel {

// A half-open range of offsets into an input's text, in UTF-16 code units.
// Plain value.
struct Utf16Range {
  std::size_t start = 0;
  std::size_t end = 0;

  friend constexpr bool operator==(Utf16Range, Utf16Range) = default;
};

// A selection; `reversed` puts the caret at the start of the range. Plain value.
struct UTF16Selection {
  Utf16Range range;
  bool reversed = false;

  friend constexpr bool operator==(UTF16Selection, UTF16Selection) = default;
};

// Whether a disabled input still reports its selection.
enum class IgnoreDisabledInput { No, Yes };

// The handler as the platform sees it. The window layer implements it over
// the focused element's input handler and a weak handle to the window, so a
// stale handler answers the fixed defaults instead of failing. Exactly one
// owner holds it at a time (a frame, or the platform window); never copied.
//
// Threading: main-thread-only.
class PlatformInputHandler {
 public:
  virtual ~PlatformInputHandler();

  // Operations the window shell calls from its keyboard and input-method events.
  virtual std::optional<UTF16Selection> selected_text_range(IgnoreDisabledInput ignore_disabled_input) = 0;
  virtual std::optional<Utf16Range> marked_text_range() = 0;
  // Without a range the input chooses what is replaced (composition or selection).
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                              std::optional<Utf16Range> new_selected_range) = 0;
  virtual void unmark_text() = 0;
  virtual std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range) = 0;
  virtual bool query_accepts_text_input() = 0;
  virtual std::optional<Bounds<Pixels>> ime_candidate_bounds() = 0;

  // Operations the window calls while it draws, inside an update.
  virtual bool accepts_text_input(Window& window, App& app) = 0;
  virtual TextInputConfiguration text_input_configuration(Window& window, App& app) = 0;
};

}  // namespace fendrel
