// The platform's text-input bridge (entity_input_handler.h) and the input
// state's answers to the platform's questions, which read the last paint.
#include "fendrel_base/input/base/entity_input_handler.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::Bounds;
using fendrel::ByteRange;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::Utf16Range;
using fendrel::Window;

// ---------------------------------------------------------------------------
// The state's answers

template <class M>
fendrel::UTF16Selection InputBaseState<M>::selected_text_range() const {
  // Only the primary selection is reported, even when there are more cursors. The offsets are
  // stored in bytes and answered in UTF-16 units: in "éa" the bytes 2 to 3 become 1 to 2. The
  // direction travels separately, so the range itself stays in order.
  const CursorSelection& primary = m_selections.primary();
  return {input::range_to_utf16(m_text, {primary.start, primary.end}), primary.reversed};
}

template <class M>
std::optional<Utf16Range> InputBaseState<M>::marked_text_range() const {
  // No marked range means that no composition is under way.
  if (!m_marked_range)
    return std::nullopt;
  return input::range_to_utf16(m_text, *m_marked_range);
}

template <class M>
std::string InputBaseState<M>::text_for_range(Utf16Range range, Utf16Range& adjusted) const {
  const ByteRange bytes = input::range_from_utf16(m_text, range);
  // Converted back from the bytes and set before the early return, so the caller learns which
  // range was really used even when it gets no text.
  adjusted = input::range_to_utf16(m_text, bytes);
  // A hidden text is not handed to the input method, which could keep or
  // show it; a reversed range names no text.
  if (m_masked || bytes.start >= bytes.end)
    return {};
  return m_text.text_in(bytes.start, bytes.end);
}

template <class M>
std::optional<Bounds<Pixels>> InputBaseState<M>::bounds_for_range(Utf16Range range, Bounds<Pixels> element_bounds) const {
  // Before the first paint there is no layout to measure against.
  if (!m_last_layout)
    return std::nullopt;
  const LastLayout& last = *m_last_layout;
  const ByteRange text_bytes = input::range_from_utf16(m_text, range);
  // The painted lines count in laid-out offsets, which can differ from text offsets, so both ends
  // are converted before they are compared with line starts.
  const ByteRange bytes{laid_out_index(text_bytes.start), laid_out_index(text_bytes.end)};
  std::optional<Point<Pixels>> start;
  std::optional<Pixels> end_x;
  Pixels top = last.first_line_top;
  // Lines and their starts are parallel lists; the shorter one sets the limit, and missing lines
  // give 0, which skips the loop.
  const std::size_t count = last.lines ? std::min(last.lines->size(), last.line_starts.size()) : 0;
  for (std::size_t i = 0; i < count && !(start && end_x); ++i) {
    const LineLayout& line = (*last.lines)[i];
    const std::size_t line_start = last.line_starts[i];
    // Only the line that holds an end places it; an end on no visible line
    // stays at the text's origin.
    if (!start && bytes.start >= line_start) {
      // No position means that the index lies beyond this line, and the search goes on with the
      // next one.
      if (std::optional<Point<Pixels>> at = line.position_for_index(bytes.start - line_start, last, false))
        start = Point<Pixels>{at->x, top + at->y};
    }
    if (!end_x && bytes.end >= line_start) {
      if (std::optional<Point<Pixels>> at = line.position_for_index(bytes.end - line_start, last, false))
        end_x = at->x;
    }
    // A buffer line counts once for each of its wrapped rows: three rows of 20 px move the top
    // down by 60.
    top += last.line_height * static_cast<float>(line.lines.size());
  }
  const Point<Pixels> from = start.value_or(Point<Pixels>{});
  const Pixels to = end_x.value_or(Pixels());
  // With the element at x 100, the text 10 further in and the ends at 30 and 70, the box starts at
  // 140 and is 40 wide. It is one line high even for a range over several rows.
  return Bounds<Pixels>{{element_bounds.origin.x + last.text_left + from.x, element_bounds.origin.y + from.y},
                        {to - from.x, last.line_height}};
}

template <class M>
std::optional<std::size_t> InputBaseState<M>::character_index_for_point(Point<Pixels> point) const {
  if (!m_last_layout || !m_last_bounds || !m_last_bounds->contains(point))
    return std::nullopt;
  const LastLayout& last = *m_last_layout;
  // Undoes the shifts that bounds_for_range adds. The first line's top is already taken off here,
  // which is why the running top below starts at 0 and not at that value.
  const Point<Pixels> local{point.x - m_last_bounds->origin.x - last.text_left,
                            point.y - m_last_bounds->origin.y - last.first_line_top};
  Pixels top;
  const std::size_t count = last.lines ? std::min(last.lines->size(), last.line_starts.size()) : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const LineLayout& line = (*last.lines)[i];
    // Each line is asked with the point relative to its own top; a line that does not hold the
    // point answers none.
    if (std::optional<std::size_t> index = line.index_for_position(last, {local.x, local.y - top})) {
      // The opposite conversion to the one in bounds_for_range: from the laid-out offset back to
      // the text's own.
      const std::size_t offset = laid_out_offset(last.line_starts[i] + *index);
      return input::range_to_utf16(m_text, {offset, offset}).start;
    }
    top += last.line_height * static_cast<float>(line.lines.size());
  }
  // The point is inside the input but on none of its painted lines.
  return std::nullopt;
}

// Instantiates these members one by one rather than the whole class, since the definitions here
// cover only part of it.
#define FENDREL_BASE_PLATFORM_QUERIES(M)                                                                     \
  template fendrel::UTF16Selection InputBaseState<M>::selected_text_range() const;                           \
  template std::optional<Utf16Range> InputBaseState<M>::marked_text_range() const;                           \
  template std::string InputBaseState<M>::text_for_range(Utf16Range, Utf16Range&) const;                     \
  template std::optional<Bounds<Pixels>> InputBaseState<M>::bounds_for_range(Utf16Range, Bounds<Pixels>) const; \
  template std::optional<std::size_t> InputBaseState<M>::character_index_for_point(Point<Pixels>) const;

FENDREL_BASE_PLATFORM_QUERIES(InputMode)
FENDREL_BASE_PLATFORM_QUERIES(TextareaMode)
FENDREL_BASE_PLATFORM_QUERIES(EditorMode)

#undef FENDREL_BASE_PLATFORM_QUERIES

// ---------------------------------------------------------------------------
// The handler: one update of the input per call

template <class M>
std::optional<fendrel::UTF16Selection> EntityInputHandler<M>::selected_text_range(bool, Window&, App& app) {
  // Questions only read the state and start no update, so asking them does not mark the input as
  // changed.
  return m_input.read(app).selected_text_range();
}

template <class M>
std::optional<Utf16Range> EntityInputHandler<M>::marked_text_range(Window&, App& app) {
  return m_input.read(app).marked_text_range();
}

template <class M>
std::optional<std::string> EntityInputHandler<M>::text_for_range(Utf16Range range, Utf16Range& adjusted, Window&,
                                                                 App& app) {
  return m_input.read(app).text_for_range(range, adjusted);
}

template <class M>
void EntityInputHandler<M>::replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                                  Window& window, App& app) {
  // The edits run inside an update, which supplies the context the state needs. An absent range is
  // passed on as it is, leaving the state to choose what to replace.
  app.update_entity(m_input, [&](State& input, typename State::Cx& cx) {
    input.replace_text_in_range(range, text, window, cx);
  });
}

template <class M>
void EntityInputHandler<M>::replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                                           std::optional<Utf16Range> new_selected_range,
                                                           Window& window, App& app) {
  app.update_entity(m_input, [&](State& input, typename State::Cx& cx) {
    input.replace_and_mark_text_in_range(range, text, new_selected_range, window, cx);
  });
}

template <class M>
void EntityInputHandler<M>::unmark_text(Window& window, App& app) {
  app.update_entity(m_input, [&](State& input, typename State::Cx& cx) { input.unmark_text(window, cx); });
}

template <class M>
std::optional<Bounds<Pixels>> EntityInputHandler<M>::bounds_for_range(Utf16Range range, Window&, App& app) {
  // Uses the element bounds this handler was built with, whereas character_index_for_point relies
  // on the bounds kept in the state by the last paint.
  return m_input.read(app).bounds_for_range(range, m_element_bounds);
}

template <class M>
std::optional<std::size_t> EntityInputHandler<M>::character_index_for_point(Point<Pixels> point, Window&,
                                                                           App& app) {
  return m_input.read(app).character_index_for_point(point);
}

template <class M>
void EntityInputHandler<M>::paste(const fendrel::ClipboardItem& item, Window& window, App& app) {
  app.update_entity(m_input, [&](State& input, typename State::Cx& cx) { input.paste(item, window, cx); });
}

template <class M>
void handle_input(const fendrel::Entity<InputBaseState<M>>& input, Bounds<Pixels> bounds, Window& window, App& app) {
  // The handle is taken out first, so the read of the input is over before the app is passed on
  // for changing.
  const fendrel::FocusHandle handle = input.read(app).focus_handle();
  // The window owns the new handler. It carries the bounds given here, so an element that moves
  // has to register again for the platform to get correct positions.
  window.handle_input(handle, std::make_unique<EntityInputHandler<M>>(input, bounds), app);
}

// The class and the free function are both defined in this source file, so each input mode needs
// an entry for both.
template class EntityInputHandler<InputMode>;
template class EntityInputHandler<TextareaMode>;
template class EntityInputHandler<EditorMode>;
template void handle_input(const fendrel::Entity<InputBaseState<InputMode>>&, Bounds<Pixels>, Window&, App&);
template void handle_input(const fendrel::Entity<InputBaseState<TextareaMode>>&, Bounds<Pixels>, Window&, App&);
template void handle_input(const fendrel::Entity<InputBaseState<EditorMode>>&, Bounds<Pixels>, Window&, App&);

}  // namespace fendrel_base::input
