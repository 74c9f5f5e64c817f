// The input state's focus and blur (state.h): gaining focus starts the caret
// and tells the subscribers; losing it closes what only makes sense while
// the user types here (the code editor's pending requests, hover and ghost
// text, the hovered diagnostic, the touch handles), stops the caret, holds a
// single-line number input to its bounds and tells the subscribers, in that
// order, so that the clamp's change event comes before the blur.
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/base/state_helpers.h"

namespace fendrel_base::input {

using fendrel::Window;

namespace {

// The unmasked text of a number input as a number: all of it must read as
// one (an optional leading "+" aside). Digits beyond a double's range read
// as the infinity or the zero they tend to, so that a long run of nines is
// still held to the maximum; beyond even the wider type the text is not
// taken for a number.
std::optional<double> foc_parse_number(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+'))
      return std::nullopt;
  }
  if (text.empty())
    return std::nullopt;
  const char* const first = text.data();
  const char* const last = first + text.size();
  double value = 0;
  const std::from_chars_result narrow = std::from_chars(first, last, value);
  if (narrow.ptr != last)
    return std::nullopt;
  if (narrow.ec == std::errc())
    return value;
  if (narrow.ec != std::errc::result_out_of_range)
    return std::nullopt;
  long double wide = 0;
  const std::from_chars_result wider = std::from_chars(first, last, wide);
  if (wider.ptr != last || wider.ec != std::errc())
    return std::nullopt;
  constexpr long double k_largest = std::numeric_limits<double>::max();
  if (wide > k_largest)
    return std::numeric_limits<double>::infinity();
  if (wide < -k_largest)
    return -std::numeric_limits<double>::infinity();
  return static_cast<double>(wide);
}

// `value` in plain decimal notation: the shortest digits that read back to
// the same double, never an exponent, no fraction for a whole value
// ("10", "2.5", "-0.001").
std::string foc_plain_decimal(double value) {
  // The longest fixed form of a double, the smallest subnormal, takes 327
  // characters with its sign.
  std::array<char, 400> digits{};
  const std::to_chars_result written =
      std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  if (written.ec != std::errc())
    return {};
  return std::string(digits.data(), written.ptr);
}

}  // namespace

template <class M>
void InputBaseState<M>::on_focus(Window&, Cx& cx) {
  // The focus arrives here after `focus` or the window's activation has
  // started the caret already; a second step would hide the caret it just
  // showed, so only a stopped caret starts here (a click's focus, a focus
  // moved by the keys).
  if (cx.app().read_entity(m_blink_cursor).epoch() == 0)
    state_detail::update_blink(cx.app(), m_blink_cursor, &BlinkCursor::start);
  cx.emit(InputEvent::focused());
}

template <class M>
void InputBaseState<M>::on_blur(Window& window, Cx& cx) {
  if constexpr (is_editor_mode<M>) {
    // An open completion or code-action menu takes the keys while the user
    // picks from it: the editor keeps its state, its caret and its request,
    // and no blur is told.
    if (m_extras.context_menu.is_open())
      return;
    // Coming back starts a new word: the old start would reach back over
    // whatever the caret crossed meanwhile.
    m_extras.end_completion();
    m_extras.menu_task = fendrel::Task<void>::ready();
    cx.notify();
  }
  // Typing after coming back starts an undo step of its own.
  m_history.set_merge_blocked(true);
  if constexpr (is_editor_mode<M>) {
    const bool hover_shown = m_extras.hover_popover.has_value() || m_extras.hover_definition.is_shown();
    m_extras.hover_definition.clear();
    m_extras.hover_popover.reset();
    m_extras.lsp.hover_task = Lsp::finished_request();
    if (hover_shown)
      cx.notify();
  }
  m_hovered_diagnostic.reset();
  if constexpr (is_editor_mode<M>)
    m_extras.inline_completion.clear();
  // The handles and the edit menu go; the selection stays.
  if (hide_touch_selection())
    cx.notify();
  state_detail::update_blink(cx.app(), m_blink_cursor, &BlinkCursor::stop);
  if constexpr (std::is_same_v<M, InputMode>)
    clamp_number_to_bounds(window, cx);
  else
    (void)window;
  cx.emit(InputEvent::blurred());
  cx.notify();
}

template <class M>
void InputBaseState<M>::clamp_number_to_bounds(Window& window, Cx& cx) {
  if constexpr (std::is_same_v<M, InputMode>) {
    if (!m_mask_pattern.is_number() || (!m_minimum && !m_maximum))
      return;
    const std::optional<double> number = foc_parse_number(m_mask_pattern.unmask(m_text.to_string()));
    if (!number)
      return;
    // Both tests are strict: a value on a bound stays as it is written, and
    // NaN is below and above nothing.
    double bound = 0;
    if (m_minimum && *number < *m_minimum)
      bound = *m_minimum;
    else if (m_maximum && *number > *m_maximum)
      bound = *m_maximum;
    else
      return;
    const std::string written = foc_plain_decimal(bound);
    if (written.empty() || !is_valid_input(written, cx))
      return;
    const fendrel::Utf16Range whole = range_to_utf16({0, m_text.len()});
    const bool programmatic = std::exchange(m_programmatic_input, true);
    replace_text_in_range(whole, written, window, cx);
    m_programmatic_input = programmatic;
  } else {
    (void)window;
    (void)cx;
  }
}

#define FENDREL_BASE_FOCUS_MEMBERS(M)                                                  \
  template void InputBaseState<M>::on_focus(Window&, InputBaseState<M>::Cx&);          \
  template void InputBaseState<M>::on_blur(Window&, InputBaseState<M>::Cx&);           \
  template void InputBaseState<M>::clamp_number_to_bounds(Window&, InputBaseState<M>::Cx&);

FENDREL_BASE_FOCUS_MEMBERS(InputMode)
FENDREL_BASE_FOCUS_MEMBERS(TextareaMode)
FENDREL_BASE_FOCUS_MEMBERS(EditorMode)

#undef FENDREL_BASE_FOCUS_MEMBERS

}  // namespace fendrel_base::input
