// The element that lays out and paints one run of styled inline text: a
// paragraph without inline objects, or one text fragment of a line of a
// flow. It builds its runs from its highlights every frame, reuses the text
// layout kept from the previous frame when nothing changed, and paints
// coloured backgrounds under the text.
//
// It has no element id: what outlives a frame lives in its shared
// `InlineState` and in the per-thread map of retained layouts, keyed by that
// state.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/entity/entity.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/text.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/style/text_style.h"
#include "fendrel/window/hitbox.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/inline_runs.h"
#include "fendrel_base/text/link_click.h"
#include "fendrel_base/text/reveal.h"

namespace fendrel_base::text {

namespace state {
class TextViewState;
}

// What an inline text's paint decides about its selection. Plain value.
struct InlineSelection {
  // Bytes of the element's text.
  std::optional<fendrel::ByteRange> selection;
  // The element lies in a selectable view.
  bool selectable = false;
  // A selection exists or is being made in the view: a release over a link
  // then belongs to the selection, not the link.
  bool active = false;
};

// The selection's quads from `p` to `q` (the tops of the rows of its two
// ends) over an element at `at` with rows `lh` high: one on a single row;
// else the rest of the first row, the full rows between when there are
// any, and the start of the last row.
std::vector<fendrel::Bounds<fendrel::Pixels>> selection_quads(fendrel::Point<fendrel::Pixels> p,
                                                              fendrel::Point<fendrel::Pixels> q, fendrel::Pixels lh,
                                                              fendrel::Bounds<fendrel::Pixels> at);

// Built afresh every frame by its creator, which writes the optional fields
// after construction; consumed by the frame's phases.
//
// Threading: main-thread-only.
class Inline {
 public:
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = fendrel::Hitbox;

  // Copies the state's text and shares `links`. `highlights` should be
  // combined (`combine_highlights`); an entry that overlaps an earlier one,
  // is empty, leaves the text or splits a character is dropped.
  Inline(SharedInlineState state, std::vector<LinkEntry> links, std::vector<HighlightEntry> highlights,
         std::shared_ptr<const LinkHandler> on_link_click);
  Inline(Inline&&) noexcept = default;
  Inline& operator=(Inline&&) noexcept = default;

  // --- Set by the creator

  // The style the runs are built from; the window's text style when absent.
  std::optional<fendrel::TextStyle> text_style;
  // The paragraph that this fragment belongs to, and where the fragment
  // lies in its text; set together.
  SharedInlineState paragraph_state;
  fendrel::ByteRange fragment_range;
  // Colour fills behind byte ranges of the text, painted in list order.
  std::vector<std::pair<fendrel::ByteRange, fendrel::Hsla>> backgrounds;
  // Replaces the origin of the laid-out bounds (the size stays).
  std::optional<fendrel::Point<fendrel::Pixels>> origin;
  // The visual line the element sits on, in a flow.
  std::optional<fendrel::Bounds<fendrel::Pixels>> line_bounds;
  // A pending reveal whose offset lies in this text: at prepaint the
  // element reports the line that holds it.
  std::optional<RevealAt> reveal;
  // A line of `k_long_line_bytes` or more that no recent frame shaped is
  // shaped on a background thread; until it is, the element holds a blank
  // box of about the text's height and its view draws again once the line
  // is shaped. Off for text that changes every frame (a streaming reply),
  // which would never be shaped in time.
  bool shape_long_lines_apart = false;
  static constexpr std::size_t k_long_line_bytes = 64 * 1024;

  const fendrel::SharedString& text() const { return m_text; }
  const std::shared_ptr<const std::vector<LinkEntry>>& links() const { return m_links; }
  const std::vector<HighlightEntry>& highlights() const { return m_highlights; }
  const SharedInlineState& state() const { return m_state; }
  const fendrel::StyledText& styled_text() const { return m_styled_text; }
  // Whether the element holds the blank box of a text still being shaped.
  bool waiting_for_shaping() const { return m_waiting; }
  // Whether the styled text lies parked in the retained map.
  bool retained() const { return m_retained; }

  // Parks the styled text in the retained map under the state's key, unless
  // it is parked already, has not been laid out, or another element of the
  // same state parked its own first (this one then keeps its layout).
  void retain_styled_text();

  // --- Selection (inline_selection.cpp)

  // The view being painted: the top of the global stack of text views.
  static std::optional<fendrel::Entity<state::TextViewState>> current_view(fendrel::App& app);
  // Which bytes of the text are selected, placed at `at`: the whole text
  // under select-all, what a style change left, a double or triple click's
  // word, paragraph or line, or the characters between the window
  // selection's two points.
  InlineSelection layout_selections(const std::optional<fendrel::Entity<state::TextViewState>>& view,
                                    fendrel::Bounds<fendrel::Pixels> at, fendrel::Window& window,
                                    fendrel::App& app) const;
  // The rectangles of the laid-out rows inside the content mask; every row
  // but the text's last reaches half a line past its end.
  std::vector<fendrel::Bounds<fendrel::Pixels>> selectable_rows(fendrel::Window& window) const;
  // The paint's selection half: stores and paints the selection, sets the
  // cursors, reports rows, runs and carets to the view and registers the
  // pointer listeners.
  void paint_selection(fendrel::Bounds<fendrel::Pixels> at, const fendrel::Hitbox& hitbox, fendrel::Window& window,
                       fendrel::App& app);

  // --- The element contract

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                fendrel::Window& window, fendrel::App& app);
  fendrel::Hitbox prepaint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
                           fendrel::NoState& state, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             fendrel::NoState& state, fendrel::Hitbox& hitbox, fendrel::Window& window, fendrel::App& app);

 private:
  fendrel::Bounds<fendrel::Pixels> placed(fendrel::Bounds<fendrel::Pixels> bounds) const {
    return {origin.value_or(bounds.origin), bounds.size};
  }

  fendrel::SharedString m_text;
  std::shared_ptr<const std::vector<LinkEntry>> m_links;
  std::vector<HighlightEntry> m_highlights;
  fendrel::StyledText m_styled_text;
  std::shared_ptr<const LinkHandler> m_on_link_click;
  // The runs and style of the current layout.
  std::optional<std::pair<std::vector<fendrel::TextRun>, fendrel::TextStyle>> m_layout_inputs;
  SharedInlineState m_state;
  // The window's rem size when the layout was requested.
  fendrel::Pixels m_rem_size;
  bool m_retained = false;
  bool m_waiting = false;
};

}  // namespace fendrel_base::text
