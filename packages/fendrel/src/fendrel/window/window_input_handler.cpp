// The platform's text-input bridge over the focused element's handler.
#include "fendrel/window/input_handler.h"

#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel {

// Pastes as if the text had been typed, with no explicit range. An item without text changes
// nothing.
void InputHandler::paste(const ClipboardItem& item, Window& window, App& app) {
  if (std::optional<std::string> text = item.text())
    replace_text_in_range(std::nullopt, *text, window, app);
}

// Runs `f` on the element's handler inside an update of the window and returns its answer, or
// `fallback` if the update fails. It enters an update itself, so code already inside one calls the
// element's handler directly, as replay_pending_input does.
template <class R, class F>
R WindowInputHandler::with_handler(R fallback, F&& f) {
  // Errors never reach the user: a stale handler simply answers its default.
  auto result = m_cx.update([&](AnyView&, Window& window, App& app) -> R { return f(*m_handler, window, app); });
  return result ? std::move(*result) : std::move(fallback);
}

std::optional<UTF16Selection> WindowInputHandler::selected_text_range(IgnoreDisabledInput ignore_disabled_input) {
  return with_handler<std::optional<UTF16Selection>>(std::nullopt, [&](InputHandler& h, Window& w, App& a) {
    return h.selected_text_range(ignore_disabled_input == IgnoreDisabledInput::Yes, w, a);
  });
}

std::optional<Utf16Range> WindowInputHandler::marked_text_range() {
  return with_handler<std::optional<Utf16Range>>(
      std::nullopt, [&](InputHandler& h, Window& w, App& a) { return h.marked_text_range(w, a); });
}

void WindowInputHandler::replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) {
  // The bool is a dummy: with_handler has to return a value, and a failed update is ignored here.
  with_handler<bool>(false, [&](InputHandler& h, Window& w, App& a) {
    h.replace_text_in_range(range, text, w, a);
    return true;
  });
}

void WindowInputHandler::replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                                        std::optional<Utf16Range> new_selected_range) {
  with_handler<bool>(false, [&](InputHandler& h, Window& w, App& a) {
    h.replace_and_mark_text_in_range(range, text, new_selected_range, w, a);
    return true;
  });
}

void WindowInputHandler::unmark_text() {
  with_handler<bool>(false, [&](InputHandler& h, Window& w, App& a) {
    h.unmark_text(w, a);
    return true;
  });
}

std::optional<Bounds<Pixels>> WindowInputHandler::bounds_for_range(Utf16Range range) {
  return with_handler<std::optional<Bounds<Pixels>>>(
      std::nullopt, [&](InputHandler& h, Window& w, App& a) { return h.bounds_for_range(range, w, a); });
}

bool WindowInputHandler::query_accepts_text_input() {
  // The fallback is true here, so a handler that cannot be reached still counts as accepting text.
  return with_handler<bool>(true, [&](InputHandler& h, Window& w, App& a) { return h.accepts_text_input(w, a); });
}

// Finds where the candidate window should sit: at the caret when nothing is marked, otherwise at
// the start of the marked text on the caret's line.
std::optional<Bounds<Pixels>> WindowInputHandler::ime_candidate_bounds() {
  const std::optional<Utf16Range> marked = marked_text_range();
  const std::optional<UTF16Selection> selection = selected_text_range(IgnoreDisabledInput::Yes);
  if (!selection)
    return std::nullopt;
  const std::size_t end = selection->range.end;
  // A reversed selection has its caret at the start.
  std::size_t offset = selection->reversed ? selection->range.start : end;
  if (marked) {
    const std::size_t start = marked->start;
    offset = start;
    const std::optional<Bounds<Pixels>> caret = bounds_for_range({end, end});
    if (caret && start < end) {
      const float line_top = caret->origin.y.value();
      offset = start;
      // Walks back from the caret until the line changes. With marked text from 5 and the caret at
      // 12, if 11 down to 8 share its line and 7 does not, the offset becomes 8. If no change is
      // found it stays at the start of the mark. Testing before decrementing keeps the unsigned
      // index from wrapping when start is 0.
      for (std::size_t at = end; at-- > start;) {
        const std::optional<Bounds<Pixels>> there = bounds_for_range({at, at});
        // Positions without bounds are passed over, and differences up to 0.1 count as the same
        // line.
        if (there && std::abs(there->origin.y.value() - line_top) > 0.1f) {
          offset = at + 1;
          break;
        }
      }
    }
  }
  return bounds_for_range({offset, offset});
}

}  // namespace fendrel
