// The element that shows hover or diagnostic content next to a byte range of
// a code editor's text: placed above the range when there is room and below
// it otherwise, kept inside the window, drawn after the rest of the window,
// and dismissing the editor's hover when the pointer goes elsewhere.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::input::hover_popover {

using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using EditorState = InputBaseState<EditorMode>;
using fendrel_base::input::Hover;

// Where the anchored range lies, in window pixels: the top-left of its
// start and of its end, and the height of one row. Plain value.
struct AnchorGeometry {
  fendrel::Point<fendrel::Pixels> start;
  fendrel::Point<fendrel::Pixels> end;
  fendrel::Pixels line_height;
};

// The top-left corner for content of `size` anchored at `anchor` in a
// viewport of `viewport`: above the start's row when the content fits
// between it and the window's top kept 8 px clear, else below the end's
// row; left edge at the start when the content fits before the right edge
// kept 8 px clear, else right edge at the end. Then it is kept inside the
// viewport with 8 px to spare on either side, or at the left edge when it
// is too wide for that.
fendrel::Point<fendrel::Pixels> place_popover(const AnchorGeometry& anchor, fendrel::Size<fendrel::Pixels> size,
                                              fendrel::Size<fendrel::Pixels> viewport);

// The anchor of `start..end` in `editor` this frame; none before the editor
// is laid out or while either end is outside the lines laid out.
std::optional<AnchorGeometry> anchor_geometry(const EditorState& editor, std::size_t start, std::size_t end);

// What layout hands on to prepaint and paint. Move-only.
struct PopoverLayoutState {
  fendrel::Point<fendrel::Pixels> origin;
  fendrel::Size<fendrel::Pixels> size;
  // The deferred content; none when nothing is placed this frame.
  std::optional<fendrel::AnyElement> content;
  // The region a move must leave to dismiss the hover.
  fendrel::Bounds<fendrel::Pixels> move_region;
};

// Lives for one frame. Move-only. Main-thread-only.
class Popover : public fendrel::Styled<Popover> {
 public:
  using RequestLayoutState = PopoverLayoutState;
  using PrepaintState = fendrel::NoState;
  using Content = std::move_only_function<fendrel::AnyElement(fendrel::Window&, fendrel::App&)>;

  Popover(fendrel::ElementId id, fendrel::Entity<EditorState> input, std::size_t start, std::size_t end,
          Content content)
      : m_id(std::move(id)), m_input(std::move(input)), m_start(start), m_end(end), m_content(std::move(content)) {}
  Popover(Popover&&) noexcept = default;
  Popover& operator=(Popover&&) noexcept = default;

  // Applied over the content surface's own look, last.
  fendrel::StyleRefinement& style() { return m_style; }
  Popover&& max_width(fendrel::Pixels width) && {
    m_max_width = width;
    return std::move(*this);
  }

  // Tells the editor's hover where this popover is drawn each frame, so
  // that a move over it keeps the hover.
  Popover&& shows_hover() && {
    m_shows_hover = true;
    return std::move(*this);
  }

  std::optional<fendrel::ElementId> id() const { return m_id; }
  std::pair<fendrel::LayoutId, PopoverLayoutState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                  fendrel::Window& window, fendrel::App& app);
  fendrel::NoState prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels>,
                            PopoverLayoutState& state, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels>,
             PopoverLayoutState& state, fendrel::NoState&, fendrel::Window& window, fendrel::App& app);

 private:
  fendrel::ElementId m_id;
  fendrel::Entity<EditorState> m_input;
  std::size_t m_start;
  std::size_t m_end;
  Content m_content;
  fendrel::StyleRefinement m_style;
  fendrel::Pixels m_max_width{500};
  bool m_shows_hover = false;

  void record_hover_bounds(std::optional<fendrel::Bounds<fendrel::Pixels>> bounds, fendrel::App& app);
};

// The hover's contents as one markdown text: a string as it is, a language
// string's value without its language or a fence, a list of them a blank
// line apart, markup content's value whatever its kind.
std::string hover_text(const Hover& hover);

// One per shown hover. Holds its editor weakly: the popover lives in the
// editor's overlay host, which must not keep the editor alive.
// Main-thread-only.
class HoverPopover {
 public:
  static fendrel::Entity<HoverPopover> make(const fendrel::Entity<EditorState>& editor, Hover hover,
                                            std::size_t start, std::size_t end, fendrel::App& app);

  const std::shared_ptr<const Hover>& hover() const { return m_hover; }
  std::pair<std::size_t, std::size_t> range() const { return m_range; }

  // The text next to the range; nothing once the editor is gone.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::Context<HoverPopover>& cx);

 private:
  HoverPopover(fendrel::WeakEntity<EditorState> input, std::shared_ptr<const Hover> hover,
               std::pair<std::size_t, std::size_t> range)
      : m_input(std::move(input)), m_hover(std::move(hover)), m_range(range) {}

  fendrel::WeakEntity<EditorState> m_input;
  std::shared_ptr<const Hover> m_hover;
  std::pair<std::size_t, std::size_t> m_range;
};

}  // namespace fendrel_component::input::hover_popover
