// Text as elements: `StyledText` (a shared string with explicit runs or
// highlights), the plain string elements (a literal, a `std::string` or a
// `SharedString` used directly as a child), and `TextLayout`, the shared
// handle to the measured lines through which all of them are laid out,
// painted and hit-tested.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fendrel/element/element.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel/style/text_style.h"
#include "fendrel/text_system/shaped_line.h"
#include "fendrel/text_system/text_system.h"

namespace fendrel {

// The measured lines behind a `TextLayout`. Plain value.
struct TextLayoutInner {
  std::optional<Pixels> wrap_width;
  // Whether a truncation width was in force when measured.
  bool truncated = false;
  // Byte length of the text as laid out (after cutting, suffix included).
  std::size_t len = 0;
  // One per hard line.
  std::vector<WrappedLine> lines;
  std::optional<Size<Pixels>> size;
  // Set by prepaint; cleared by every new measurement.
  std::optional<Bounds<Pixels>> bounds;
  // Rounded to whole device pixels.
  Pixels line_height;
  // Per hard line: the byte where it starts and the first of its rows over
  // the whole text, then one more entry each for the end; filled when
  // measured, so that the line holding a byte or a point is found by halves
  // (a paragraph of forty thousand lines is hit-tested per character while
  // a selection is dragged over it). Empty while `lines` is.
  std::vector<std::size_t> line_starts = {};
  std::vector<std::size_t> row_starts = {};
  // What was measured, so that a kept handle laid out with other text or
  // runs measures again instead of answering the old size.
  SharedString measured_text;
  std::vector<TextRun> measured_runs;
  // The fonts' generation the lines were shaped under.
  std::size_t font_generation = 0;
};

// The style a text with no explicit runs is drawn in: one run of `len` bytes.
TextRun text_run_for(const TextStyle& style, std::size_t len);

// A shared handle to a text's measured lines: empty until measured. Clones
// share one state. Points and indices are in window coordinates and byte
// offsets of the laid-out text.
//
// Threading: main-thread-only.
class TextLayout {
 public:
  TextLayout() : m_inner(std::make_shared<std::optional<TextLayoutInner>>()) {}

  // Registers a measured layout node for `text` in the window's text style;
  // without runs, one run of that style covers the text.
  LayoutId layout(SharedString text, std::optional<std::vector<TextRun>> runs, Window& window, App& app);
  // Records where the element was placed. Stops the program with
  // "measurement has not been performed on <text>" when never measured.
  void prepaint(Bounds<Pixels> bounds, std::string_view text);
  // Backgrounds, then glyphs, of each line in turn; an error of one line is
  // logged and the others are painted.
  base::Result<void> paint_lines(Window& window, App& app);

  // The byte index under `point`, or the nearest one as the error.
  std::expected<std::size_t, std::size_t> index_for_position(Point<Pixels> point) const;
  // Where `index` is drawn (the top of its row), or none past the text.
  std::optional<Point<Pixels>> position_for_index(std::size_t index) const;
  // The bytes drawn on the rows that cross the window's y from `top` to
  // `bottom` (either order): from the start of the first such row to the
  // end of the last and the newline after it. A row of a line whose byte
  // indices go back (a right-to-left run) stands for its whole line. None
  // when nothing is laid out. What lies outside is drawn on other rows.
  std::optional<ByteRange> bytes_on_rows(Pixels top, Pixels bottom) const;
  // The line layouts, shared, in order.
  std::vector<std::shared_ptr<const WrappedLineLayout>> line_layouts() const;
  std::size_t len() const;
  Bounds<Pixels> bounds() const;
  Pixels line_height() const;

  // The state, for tests and painters of selections; none until measured.
  const std::optional<TextLayoutInner>& inner() const { return *m_inner; }

 private:
  friend struct TextMeasure;
  const TextLayoutInner& measured() const;
  const TextLayoutInner& placed() const;

  std::shared_ptr<std::optional<TextLayoutInner>> m_inner;
};

// One glyph of a laid-out text. Plain value.
struct GlyphBox {
  // Byte offset of the glyph in the whole text.
  std::size_t start = 0;
  // Where its text ends: the next larger start on its hard line, else the
  // end of that line.
  std::size_t end = 0;
  // Visual row over all hard lines, from 0.
  std::size_t line = 0;
  // Edges relative to the left of the layout, after alignment.
  Pixels left;
  Pixels right;

  friend bool operator==(const GlyphBox&, const GlyphBox&) = default;
};

// The boxes of every glyph of a measured layout, rows aligned within
// `width`; sorted by start within each hard line, hard lines in order. With
// `until`, the rows that start at or after that byte may be left out (those
// of a line whose indices ascend are): a reader asking for the first
// characters of a line of megabytes is answered from them alone.
std::vector<GlyphBox> glyph_boxes(const TextLayout& layout, TextAlign align, Pixels width,
                                  std::size_t until = static_cast<std::size_t>(-1));

// A shared string shown as laid-out lines, styled by explicit runs or by
// highlights over the window's text style. Plain value, consumed by drawing.
class StyledText {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  explicit StyledText(SharedString text) : m_text(std::move(text)) {}
  explicit StyledText(std::string text) : m_text(SharedString(text)) {}
  explicit StyledText(const char* text) : m_text(SharedString(text)) {}

  // Runs that cover the text exactly, ending on character boundaries
  // (empty runs allowed); others stop the program with "invalid text run".
  StyledText&& with_runs(std::vector<TextRun> runs) &&;
  // Highlights over the window's text style, unchecked.
  StyledText&& with_highlights(std::vector<HighlightedRange> highlights) &&;
  const TextLayout& text_layout() const { return m_layout; }
  const SharedString& text() const { return m_text; }

  // The runs that highlights give over `style` for a text of `len` bytes.
  static std::vector<TextRun> runs_from_highlights(const TextStyle& style, std::size_t len,
                                                   std::span<const HighlightedRange> highlights);

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app);
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&, Window&, App&);
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window& window, App& app);

 private:
  SharedString m_text;
  std::optional<std::vector<TextRun>> m_runs;
  std::optional<std::vector<HighlightedRange>> m_highlights;
  TextLayout m_layout;
};

// A string used directly as an element, in the window's text style.
// Plain value.
struct TextElement {
  using RequestLayoutState = TextLayout;
  using PrepaintState = NoState;

  SharedString text;

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, TextLayout> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app);
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, TextLayout& layout, Window&, App&);
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, TextLayout& layout, NoState&, Window& window,
             App& app);
};

template <>
struct IntoElementImpl<SharedString> {
  static AnyElement convert(SharedString text) { return make_any_element(TextElement{std::move(text)}); }
};

template <>
struct IntoElementImpl<std::string> {
  static AnyElement convert(const std::string& text) { return make_any_element(TextElement{SharedString(text)}); }
};

template <>
struct IntoElementImpl<std::string_view> {
  static AnyElement convert(std::string_view text) { return make_any_element(TextElement{SharedString(text)}); }
};

template <>
struct IntoElementImpl<const char*> {
  static AnyElement convert(const char* text) { return make_any_element(TextElement{SharedString(text)}); }
};

template <std::size_t N>
struct IntoElementImpl<char[N]> {
  static AnyElement convert(const char (&text)[N]) {
    return make_any_element(TextElement{SharedString(std::string_view(text))});
  }
};

}  // namespace fendrel
