// A plain-text element that takes part in the window's text selection: it
// lays out, wraps and paints one string exactly as a `StyledText` does, and
// additionally registers with the window's selection every frame it is
// drawn, hands its text over as one run and paints the selected bytes of it
// as a highlight behind the glyphs. Gestures over it belong to the window's
// selection layer; the element has no focus, keys or cursor of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/window/element_id.h"
#include "fendrel/element/global_element_id.h"
#include "fendrel/elements/text.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/text_style.h"
#include "fendrel/window/hitbox.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::selectable_text {

// Plain value; moved into the frame's element arena when drawn.
class SelectableText {
 public:
  // The handle in use for this frame: the given one or the one kept in
  // element state. Empty only before the first layout.
  using RequestLayoutState = std::optional<text_selection::TextSelectionHandle>;
  using PrepaintState = fendrel::Hitbox;

  // The usual way in: an id (a shared string or a literal becomes a named
  // id) and the text, with the selection state kept in element state.
  template <class Id, class Text>
  requires std::is_constructible_v<fendrel::ElementId, Id&&> && std::is_constructible_v<fendrel::SharedString, Text&&>
  SelectableText(Id&& id, Text&& text)
      : SelectableText(fendrel::ElementId(std::forward<Id>(id)), std::nullopt,
                       fendrel::SharedString(std::forward<Text>(text))) {}

  // The full constructor. With a `handle` the element keeps no element
  // state and the caller owns the selection state's lifetime.
  static SelectableText build(fendrel::ElementId id, std::optional<text_selection::TextSelectionHandle> handle,
                              fendrel::SharedString text) {
    return SelectableText(std::move(id), std::move(handle), std::move(text));
  }

  const fendrel::SharedString& text() const { return m_text; }
  std::uint64_t order() const { return m_order; }
  // Laid over the inherited text style while the text is laid out.
  SelectableText&& with_text_style(fendrel::TextStyleRefinement style) && {
    m_text_style = std::move(style);
    return std::move(*this);
  }
  // The highlight's colour instead of the theme's selection colour.
  SelectableText&& with_selection_color(fendrel::Hsla color) && {
    m_selection_color = color;
    return std::move(*this);
  }

  std::optional<fendrel::ElementId> id() const { return m_id; }
  std::pair<fendrel::LayoutId, RequestLayoutState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                  fendrel::Window& window, fendrel::App& app);
  PrepaintState prepaint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
                         RequestLayoutState& handle, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             RequestLayoutState& handle, PrepaintState& hitbox, fendrel::Window& window, fendrel::App& app);

 private:
  SelectableText(fendrel::ElementId id, std::optional<text_selection::TextSelectionHandle> handle,
                 fendrel::SharedString text)
      : m_id(std::move(id)), m_handle(std::move(handle)), m_text(text), m_styled_text(std::move(text)) {}

  fendrel::ElementId m_id;
  std::optional<text_selection::TextSelectionHandle> m_handle;
  fendrel::SharedString m_text;
  fendrel::StyledText m_styled_text;
  std::optional<fendrel::TextStyleRefinement> m_text_style;
  // The element's place in the window's reading order, taken in prepaint
  // from the counter the text views number theirs from in paint: selectable
  // texts are ordered among themselves as they are drawn, so a selection
  // between two of them holds only those drawn between (not every one that
  // happens to lie between its two window points), and they still sort
  // before the text views. 0 until the first prepaint.
  std::uint64_t m_order = 0;
  std::optional<fendrel::Hsla> m_selection_color;
};

// The rectangles that cover the text between the top-left corners `p0` and
// `p1` of two character positions, in a text of line height `line_height`
// whose rows span `left` to `left + width`: one on a single row, else the
// first row to the right edge, the rows between at full width (when there
// are any) and the last row from the left edge.
std::vector<fendrel::Bounds<fendrel::Pixels>> highlight_rectangles(fendrel::Point<fendrel::Pixels> p0,
                                                                   fendrel::Point<fendrel::Pixels> p1,
                                                                   fendrel::Pixels line_height, fendrel::Pixels left,
                                                                   fendrel::Pixels width);

}  // namespace fendrel_base::selectable_text
