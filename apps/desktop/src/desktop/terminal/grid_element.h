// The custom element that draws one terminal view each frame.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "desktop/terminal/element.h"
#include "desktop/terminal/view.h"
#include "fendrel/element/element.h"
#include "fendrel/text_system/shaped_line.h"
#include "fendrel/window/hitbox.h"
#include "fendrel/window/window.h"

namespace desktop::terminal::element {

// What prepaint hands to paint.
struct Frame {
  std::vector<fendrel::PaintQuad> backgrounds;
  std::vector<std::pair<fendrel::Point<fendrel::Pixels>, fendrel::ShapedLine>> lines;
  // Lines drawn only inside a clip: the text of lines of double height (the
  // top or the bottom half of letters twice as tall, each clipped to its
  // row), and a character with combining characters or a wide one, kept to
  // its own cells.
  struct ClippedLine {
    fendrel::Point<fendrel::Pixels> origin;
    fendrel::ShapedLine line;
    fendrel::Bounds<fendrel::Pixels> clip;
    fendrel::Pixels line_height;
  };
  std::vector<ClippedLine> clipped_lines;
  fendrel::Hitbox hitbox;
  std::optional<std::pair<fendrel::Point<fendrel::Pixels>, fendrel::ShapedLine>> marked;
  std::optional<fendrel::PaintQuad> cursor_below;
  std::optional<fendrel::PaintQuad> cursor_above;
  fendrel::Pixels line_height{0};
};

struct TerminalElement {
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = Frame;

  fendrel::Entity<view::TerminalView> view;
  bool focused = false;

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                fendrel::Window& window, fendrel::App& app);
  Frame prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds,
                 fendrel::NoState&, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds,
             fendrel::NoState&, Frame& frame, fendrel::Window& window, fendrel::App& app);
};

}  // namespace desktop::terminal::element
