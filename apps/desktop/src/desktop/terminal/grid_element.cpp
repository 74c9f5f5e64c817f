#include "desktop/terminal/grid_element.h"

#include <algorithm>
#include <cmath>

#include "fendrel/scene/render_glyph_params.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/input_handler.h"
#include "fendrel_component/theme/theme.h"

namespace desktop::terminal::element {

namespace {

using fendrel::Pixels;
using fendrel::px;

constexpr float k_pad_x = 16;
constexpr float k_pad_y = 10;

fendrel::Font terminal_font(fendrel::App& app) {
  fendrel::Font font;
  font.family = app.has_global<fendrel_component::theme::Theme>()
                    ? fendrel_component::theme::Theme::global(app).mono_font_family
                    : fendrel::SharedString::from_static("DejaVu Sans Mono");
  font.features = fendrel::FontFeatures{{"calt", 0}, {"liga", 0}};
  font.weight = fendrel::FontWeight::normal();
  return font;
}

Pixels font_size(fendrel::App& app) {
  return app.has_global<fendrel_component::theme::Theme>()
             ? fendrel_component::theme::Theme::global(app).mono_font_size
             : Pixels(13);
}

std::uint16_t to_u16(float value) {
  if (!std::isfinite(value))
    return 0;
  return static_cast<std::uint16_t>(std::clamp(value, 0.0f, 65535.0f));
}

// A cell's combining characters are drawn over it, as xterm overstrikes
// them: a mark that its font gives an advance of its own (DejaVu Sans
// Mono's long solidus), one that HarfBuzz could not attach, and one drawn
// from a font other than its character's all land past the character, in
// the next cell, which the cell's own clip hides. Each such glyph whose ink
// leaves the cell's `width` is moved so that its ink stands in the middle
// of the cell; the character itself, and marks already over it, stay.
fendrel::ShapedLine overstrike_marks(fendrel::ShapedLine line, float width, Pixels font_size, fendrel::Window& window) {
  fendrel::TextSystem& text_system = *window.expect_text_system().text_system();
  const float scale = window.scale_factor();
  std::optional<fendrel::LineLayout> moved;
  std::size_t index = 0;
  for (std::size_t r = 0; r < line.layout->runs.size(); ++r) {
    const fendrel::ShapedRun& run = line.layout->runs[r];
    for (std::size_t g = 0; g < run.glyphs.size(); ++g, ++index) {
      const fendrel::ShapedGlyph& glyph = run.glyphs[g];
      // A mark that no font holds is its font's missing glyph: that stays
      // where it was, hidden by the clip.
      if (index == 0 || glyph.is_emoji || glyph.id.value == 0)
        continue;
      fendrel::RenderGlyphParams params;
      params.font_id = run.font_id;
      params.glyph_id = glyph.id;
      params.font_size = font_size;
      params.scale_factor = scale;
      const base::Result<fendrel::Bounds<fendrel::DevicePixels>> ink = text_system.raster_bounds(params);
      if (!ink || ink->size.width.value() <= 0)
        continue;
      const float left = glyph.position.x.value() + static_cast<float>(ink->origin.x.value()) / scale;
      const float ink_width = static_cast<float>(ink->size.width.value()) / scale;
      if (left >= -0.5f && left + ink_width <= width + 0.5f)
        continue;
      if (!moved)
        moved.emplace(*line.layout);
      moved->runs[r].glyphs[g].position.x = Pixels(glyph.position.x.value() + (width - ink_width) / 2 - left);
      moved->runs[r].glyphs[g].x_rest = 0;
    }
  }
  if (moved)
    line.layout = std::make_shared<const fendrel::LineLayout>(std::move(*moved));
  return line;
}

fendrel::PaintQuad solid(fendrel::Bounds<Pixels> bounds, fendrel::Hsla color) {
  return fendrel::PaintQuad{bounds, {}, fendrel::solid_background(color), {}, {}, fendrel::BorderStyle::Solid};
}

// The view as the window's text input while it has the focus.
class TerminalInput final : public fendrel::InputHandler {
 public:
  TerminalInput(fendrel::Entity<view::TerminalView> view, fendrel::Bounds<Pixels> bounds)
      : m_view(std::move(view)), m_bounds(bounds) {}
  std::optional<fendrel::UTF16Selection> selected_text_range(bool, fendrel::Window&, fendrel::App&) override {
    return fendrel::UTF16Selection{{0, 0}, false};
  }
  std::optional<fendrel::Utf16Range> marked_text_range(fendrel::Window&, fendrel::App& app) override {
    std::optional<std::size_t> length = m_view.read(app).marked_length_utf16();
    if (!length)
      return std::nullopt;
    return fendrel::Utf16Range{0, *length};
  }
  std::optional<std::string> text_for_range(fendrel::Utf16Range, fendrel::Utf16Range&, fendrel::Window&,
                                            fendrel::App&) override {
    return std::nullopt;
  }
  void replace_text_in_range(std::optional<fendrel::Utf16Range>, std::string_view text, fendrel::Window&,
                             fendrel::App& app) override {
    m_view.update(app, [&](view::TerminalView& v, fendrel::Context<view::TerminalView>& cx) { v.replace_text(text, cx); });
  }
  void replace_and_mark_text_in_range(std::optional<fendrel::Utf16Range>, std::string_view text,
                                      std::optional<fendrel::Utf16Range>, fendrel::Window&, fendrel::App& app) override {
    m_view.update(app, [&](view::TerminalView& v, fendrel::Context<view::TerminalView>& cx) {
      v.replace_and_mark_text(text, cx);
    });
  }
  void unmark_text(fendrel::Window&, fendrel::App& app) override {
    m_view.update(app, [](view::TerminalView& v, fendrel::Context<view::TerminalView>& cx) { v.unmark_text(cx); });
  }
  std::optional<fendrel::Bounds<Pixels>> bounds_for_range(fendrel::Utf16Range, fendrel::Window&,
                                                          fendrel::App& app) override {
    return m_view.read(app).cursor_bounds();
  }
  // The input method sees no text of the grid, only the composition, so no
  // point names an offset of it and no selection of it can be set.
  std::optional<std::size_t> character_index_for_point(fendrel::Point<Pixels>, fendrel::Window&,
                                                       fendrel::App&) override {
    return std::nullopt;
  }
  void set_selected_text_range(fendrel::Utf16Range, fendrel::Window&, fendrel::App&) override {}
  std::optional<fendrel::Bounds<Pixels>> element_bounds(fendrel::Window&, fendrel::App&) override { return m_bounds; }

 private:
  fendrel::Entity<view::TerminalView> m_view;
  fendrel::Bounds<Pixels> m_bounds;
};

}  // namespace

std::pair<fendrel::LayoutId, fendrel::NoState> TerminalElement::request_layout(
    const std::optional<fendrel::GlobalElementId>&, fendrel::Window& window, fendrel::App& app) {
  fendrel::Style style;
  style.size = {fendrel::relative(1.0f), fendrel::relative(1.0f)};
  return {window.request_layout(style, {}, app), fendrel::NoState{}};
}

Frame TerminalElement::prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<Pixels> bounds,
                                fendrel::NoState&, fendrel::Window& window, fendrel::App& app) {
  Frame frame;
  // 1. The font and the cell.
  const fendrel::Font font = terminal_font(app);
  const Pixels size = font_size(app);
  fendrel::TextSystem& text_system = *window.expect_text_system().text_system();
  const fendrel::FontId font_id = text_system.resolve_font(font);
  float cell_width = size.value() * 0.6f;
  if (auto advance = text_system.advance(font_id, size, U'm'); advance && advance->width.value() > 0)
    cell_width = advance->width.value();
  const float line_height = std::round(size.value() * 1.3f);
  frame.line_height = Pixels(line_height);
  // 2. The grid.
  const fendrel::Point<Pixels> origin{bounds.origin.x + px(k_pad_x), bounds.origin.y + px(k_pad_y)};
  const float columns_f = std::floor(std::max(0.0f, (bounds.size.width.value() - 2 * k_pad_x) / cell_width));
  const float lines_f = std::floor(std::max(0.0f, (bounds.size.height.value() - 2 * k_pad_y) / line_height));
  const auto columns = static_cast<std::uint16_t>(std::clamp(std::isfinite(columns_f) ? columns_f : 0.0f, 2.0f, 1000.0f));
  const auto lines = static_cast<std::uint16_t>(std::clamp(std::isfinite(lines_f) ? lines_f : 0.0f, 1.0f, 1000.0f));
  // 3. One update of the view.
  std::shared_ptr<core::Term> term;
  bool running = true;
  std::optional<std::string> marked;
  view.update(app, [&](view::TerminalView& v, fendrel::Context<view::TerminalView>&) {
    v.set_layout(view::Layout{origin, cell_width, line_height, columns, lines});
    v.session().resize(session::Size{lines, columns, to_u16(cell_width), to_u16(line_height)});
    term = v.session().shared_term();
    running = v.status().running;
    marked = v.marked_text();
  });
  // 4. The colours. Cells of the default background draw nothing: the
  // canvas behind the element is that background.
  const tavrolith_ui::theme::Palette palette =
      app.has_global<tavrolith_ui::theme::Palette>()
          ? app.global<tavrolith_ui::theme::Palette>()
          : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
  const Colors colors = Colors::from_palette(palette);
  // 5–7. The cells, under the lock.
  term->lock().lock();
  Walk cells = walk(*term, colors, lines, columns, running, focused);
  const bool reverse_screen = term->reverse_screen();
  term->lock().unlock();
  if (reverse_screen) {
    // A reversed screen (DECSCNM) is the default foreground to its edges,
    // as in xterm: the space around the grid too, where no cell lies.
    fendrel::Hsla paper = colors.entries[16];
    paper.a = 1.0f;
    frame.backgrounds.push_back(solid(bounds, paper));
  }
  // Lines of double width or height have cells twice as wide.
  auto width_of = [&](LineSize line_size) { return line_size == LineSize::Normal ? cell_width : 2 * cell_width; };
  auto at = [&](std::uint32_t column, std::uint32_t line, LineSize line_size = LineSize::Normal) {
    return fendrel::Point<Pixels>{origin.x + px(width_of(line_size) * static_cast<float>(column)),
                                  origin.y + px(line_height * static_cast<float>(line))};
  };
  for (const Background& b : cells.backgrounds)
    frame.backgrounds.push_back(solid(
        {at(b.column, b.line, b.size), {px(width_of(b.size) * static_cast<float>(b.cells)), px(line_height)}},
        b.color));
  // 8. Shaping on the cell grid.
  for (const Segment& segment : cells.segments) {
    std::vector<fendrel::TextRun> runs;
    for (const Run& run : segment.runs) {
      fendrel::TextRun text_run;
      text_run.len = run.length;
      text_run.font = font;
      text_run.font.weight = run.style.bold ? fendrel::FontWeight::bold() : fendrel::FontWeight::normal();
      text_run.font.style = run.style.italic ? fendrel::FontStyle::Italic : fendrel::FontStyle::Normal;
      text_run.color = run.style.color;
      if (run.style.underline)
        text_run.underline = fendrel::UnderlineStyle{px(1), run.style.color, run.style.wavy};
      if (run.style.strike)
        text_run.strikethrough = fendrel::StrikethroughStyle{px(1), run.style.color};
      runs.push_back(std::move(text_run));
    }
    const fendrel::Point<Pixels> p = at(segment.column, segment.line, segment.size);
    // What a segment draws stays over its own cells: the glyphs sit on the
    // grid, but a line is as wide as its glyphs' advances, and a decoration
    // open at its end reaches that far (bold cells emboldened from the
    // regular face move on further than a cell); and a combining mark that
    // no font holds is a missing glyph after its letter, in the next cell.
    const float cells_width = width_of(segment.size) * static_cast<float>(segment.cells);
    const fendrel::Bounds<Pixels> own{{p.x, bounds.origin.y}, {px(cells_width), bounds.size.height}};
    const auto overflows = [&](const fendrel::ShapedLine& line, float start) {
      return segment.alone || line.width().value() + start > cells_width + 1;
    };
    if (segment.size == LineSize::Normal || segment.size == LineSize::DoubleWidth) {
      // On a line of double width, letters of the normal size each sit in
      // the middle of their double cell (the walk put a space after each).
      const float start = segment.size == LineSize::Normal ? 0 : cell_width / 2;
      const fendrel::Point<Pixels> origin{p.x + px(start), p.y};
      fendrel::ShapedLine line =
          window.expect_text_system().shape_line(fendrel::SharedString(segment.text), size, runs, Pixels(cell_width));
      if (segment.alone) {
        line = overstrike_marks(std::move(line), cells_width - start, size, window);
        // A colour glyph wider than its cells (an emoji that the emulator
        // gives one column, or two a little narrower than the emoji font's
        // advance) is drawn smaller, whole, rather than cut by the clip.
        const float room = cells_width - start;
        const bool emoji = !line.layout->runs.empty() && !line.layout->runs.front().glyphs.empty() &&
                           line.layout->runs.front().glyphs.front().is_emoji;
        if (emoji && line.width().value() > room + 0.5f && room > 0)
          line = window.expect_text_system().shape_line(fendrel::SharedString(segment.text),
                                                        px(size.value() * room / line.width().value()), runs,
                                                        Pixels(cell_width));
      }
      if (overflows(line, start))
        frame.clipped_lines.push_back(Frame::ClippedLine{origin, std::move(line), own, px(line_height)});
      else
        frame.lines.emplace_back(origin, std::move(line));
    } else {
      // Letters twice as tall over two rows, of which this row shows its half.
      const float top = segment.size == LineSize::DoubleTop ? p.y.value() : p.y.value() - line_height;
      for (fendrel::TextRun& run : runs) {
        if (run.underline)
          run.underline->thickness = px(2);
        if (run.strikethrough)
          run.strikethrough->thickness = px(2);
      }
      fendrel::ShapedLine line = window.expect_text_system().shape_line(
          fendrel::SharedString(segment.text), px(2 * size.value()), runs, Pixels(2 * cell_width));
      fendrel::Bounds<Pixels> row{{bounds.origin.x, p.y}, {bounds.size.width, px(line_height)}};
      if (overflows(line, 0))
        row = row.intersect(own);
      frame.clipped_lines.push_back(Frame::ClippedLine{{p.x, px(top)}, std::move(line), row, px(2 * line_height)});
    }
  }
  // 9. The cursor and the composition.
  std::optional<fendrel::Bounds<Pixels>> cursor_bounds;
  if (cells.cursor) {
    const Cursor& c = *cells.cursor;
    const fendrel::Point<Pixels> p = at(c.column, c.line, c.doubled ? LineSize::DoubleWidth : LineSize::Normal);
    const float w = (c.wide ? 2 : 1) * (c.doubled ? 2 * cell_width : cell_width);
    // The cursor of a reversed screen, whose cells stand on the default
    // foreground, is drawn in the default background.
    const fendrel::Hsla color = colors.entries[reverse_screen ? 17 : 18];
    cursor_bounds = fendrel::Bounds<Pixels>{p, {px(w), px(line_height)}};
    switch (c.shape) {
      case CursorShape::Block:
        frame.cursor_below = solid(*cursor_bounds, color);
        break;
      case CursorShape::Underline:
        frame.cursor_above = solid({{p.x, p.y + px(line_height - 2)}, {px(w), px(2)}}, color);
        break;
      case CursorShape::Bar:
        frame.cursor_above = solid({p, {px(2), px(line_height)}}, color);
        break;
      case CursorShape::HollowBlock:
        frame.cursor_above = fendrel::PaintQuad{*cursor_bounds, {}, fendrel::solid_background(fendrel::Hsla{}),
                                                fendrel::Edges<Pixels>::all(px(1)), color, fendrel::BorderStyle::Solid};
        break;
    }
    if (marked) {
      fendrel::TextRun run;
      run.len = marked->size();
      run.font = font;
      run.color = colors.entries[16];
      run.background_color = colors.entries[17];
      run.underline = fendrel::UnderlineStyle{px(1), colors.entries[16], false};
      frame.marked.emplace(p, window.expect_text_system().shape_line(fendrel::SharedString(*marked), size,
                                                                     std::span<const fendrel::TextRun>(&run, 1),
                                                                     std::nullopt));
    }
  }
  view.update(app, [&](view::TerminalView& v, fendrel::Context<view::TerminalView>&) {
    v.set_cursor_bounds(cursor_bounds);
  });
  frame.hitbox = window.insert_hitbox(bounds, fendrel::HitboxMode::PassThrough);
  return frame;
}

void TerminalElement::paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<Pixels> bounds,
                            fendrel::NoState&, Frame& frame, fendrel::Window& window, fendrel::App& app) {
  window.set_cursor_style(fendrel::CursorStyle::IBeam, frame.hitbox.id);
  if (focused)
    window.handle_input(view.read(app).focus_handle(), std::make_unique<TerminalInput>(view, bounds), app);
  const fendrel::HitboxId hitbox = frame.hitbox.id;
  window.on_mouse_event<fendrel::MouseDownEvent>(
      [v = view, hitbox](const fendrel::MouseDownEvent& event, fendrel::DispatchPhase phase, fendrel::Window& w,
                         fendrel::App& a) {
        if (phase != fendrel::DispatchPhase::Bubble || !w.mouse_hit_test().is_hovered(hitbox))
          return;
        v.update(a, [&](view::TerminalView& t, fendrel::Context<view::TerminalView>& cx) { t.mouse_down(event, &w, cx); });
      });
  window.on_mouse_event<fendrel::MouseMoveEvent>(
      [v = view, hitbox](const fendrel::MouseMoveEvent& event, fendrel::DispatchPhase phase, fendrel::Window& w,
                         fendrel::App& a) {
        if (phase != fendrel::DispatchPhase::Bubble)
          return;
        const bool hovered = w.mouse_hit_test().is_hovered(hitbox);
        v.update(a, [&](view::TerminalView& t, fendrel::Context<view::TerminalView>& cx) {
          t.mouse_move(event, hovered, cx);
        });
      });
  window.on_mouse_event<fendrel::MouseUpEvent>(
      [v = view](const fendrel::MouseUpEvent& event, fendrel::DispatchPhase phase, fendrel::Window&, fendrel::App& a) {
        if (phase != fendrel::DispatchPhase::Bubble)
          return;
        v.update(a, [&](view::TerminalView& t, fendrel::Context<view::TerminalView>& cx) { t.mouse_up(event, cx); });
      });
  window.on_mouse_event<fendrel::ScrollWheelEvent>(
      [v = view, hitbox](const fendrel::ScrollWheelEvent& event, fendrel::DispatchPhase phase, fendrel::Window& w,
                         fendrel::App& a) {
        if (phase != fendrel::DispatchPhase::Bubble || !w.mouse_hit_test().is_hovered(hitbox))
          return;
        v.update(a, [&](view::TerminalView& t, fendrel::Context<view::TerminalView>& cx) { t.scroll(event, cx); });
      });
  window.with_content_mask(bounds, [&] {
    for (const fendrel::PaintQuad& quad : frame.backgrounds)
      window.paint_quad(quad);
    if (frame.cursor_below)
      window.paint_quad(*frame.cursor_below);
    for (const auto& [origin, line] : frame.lines)
      (void)line.paint(origin, frame.line_height, fendrel::TextAlign::Left, std::nullopt, window, app);
    for (const Frame::ClippedLine& clipped : frame.clipped_lines) {
      window.with_content_mask(clipped.clip, [&] {
        (void)clipped.line.paint(clipped.origin, clipped.line_height, fendrel::TextAlign::Left, std::nullopt, window,
                                 app);
      });
    }
    if (frame.cursor_above)
      window.paint_quad(*frame.cursor_above);
    if (frame.marked) {
      // The composition's own background hides a block cursor under it.
      frame.marked->second.paint_background(frame.marked->first, frame.line_height, fendrel::TextAlign::Left,
                                            std::nullopt, window, app);
      (void)frame.marked->second.paint(frame.marked->first, frame.line_height, fendrel::TextAlign::Left, std::nullopt,
                                       window, app);
    }
  });
}

}  // namespace desktop::terminal::element
