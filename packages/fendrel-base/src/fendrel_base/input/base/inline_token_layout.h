// How an input's inline tokens are shown: the presentation an input
// installs (what draws a chip, what hears a click on one), the context a chip
// is drawn from, the per-input cache of measured chip widths with the inline
// metrics the display map wraps around, and the layout of buffer lines that
// hold chips into rows of shaped text pieces and fixed-width chip boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/font.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel_base/input/base/inline_token.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/display_map/line_layout.h"
#include "fendrel_base/input/editor/display_map/text_wrapper.h"

namespace fendrel {
class App;
class Window;
class WindowTextSystem;
}  // namespace fendrel

namespace fendrel_base::input {

// One placed token as a chip is drawn from it. Plain value.
struct InlineTokenContext {
  InlineToken token;
  // Absolute, in the input's text.
  ByteRange range;
  fendrel::Pixels line_height;
  // The widest the chip may be; at least 1 px.
  fendrel::Pixels max_width;
  // The input's first selection overlaps the range.
  bool selected = false;
  bool disabled = false;
  bool readonly = false;
};

// What set a token's activation off: the keyboard action, or a press on the
// chip.
struct TokenActionTrigger {};
using InlineTokenTrigger = std::variant<TokenActionTrigger, fendrel::MouseDownEvent>;

// Handed to a token's activation callback. Plain value.
struct InlineTokenClickEvent {
  InlineToken token;
  ByteRange range;
  // The chip's place on screen.
  fendrel::Bounds<fendrel::Pixels> bounds;
  InlineTokenTrigger trigger;
};

// What an input draws its chips with and who hears clicks on them; replaced
// as a whole. Plain value; the callbacks are shared.
struct InlineTokenPresentation {
  using Render = std::function<fendrel::AnyElement(const InlineTokenContext&, fendrel::Window&, fendrel::App&)>;
  using OnClick = std::function<void(const InlineTokenClickEvent&, fendrel::Window&, fendrel::App&)>;

  // None: the default chip, a plain container holding the label as text.
  std::shared_ptr<const Render> render;
  // None: chips are not clickable.
  std::shared_ptr<const OnClick> on_click;
  // Clicks never activate a token, and the input places no tokens.
  bool inert = false;
};

// One chip for `context`: the installed callback's element, else the
// default chip.
fendrel::AnyElement render(const InlineTokenPresentation& presentation, const InlineTokenContext& context,
                           fendrel::Window& window, fendrel::App& app);

// The key-down listener of a chip's capture phase: a chip of an input that
// was disabled when the chip was built stops every key press there, so that
// neither the chip's content nor what lies below it on the focus path hears
// it; otherwise it lets the press pass.
std::function<void(const fendrel::KeyDownEvent&, fendrel::Window&, fendrel::App&)> token_chip_key_capture(
    bool disabled);

// A laid-out chip's width as the layout uses it: held to `max_width` and at
// least 1 px, in the total order, so a width that is not a number never
// reaches layout.
fendrel::Pixels chip_width(fendrel::Pixels laid_out, fendrel::Pixels max_width);

// The conditions chip widths were measured under. Pixel values compare
// bit for bit, so a key holding a NaN still equals itself.
struct TokenLayoutKey {
  fendrel::Font font;
  fendrel::Pixels font_size;
  fendrel::Pixels max_width;
  fendrel::Pixels line_height;
  bool soft_wrap_off = false;

  friend bool operator==(const TokenLayoutKey& a, const TokenLayoutKey& b);
};

using TokenWidths = std::unordered_map<InlineToken, fendrel::Pixels>;

// The measured widths of one input's chips and the inline metrics built from
// them. Owned by the input's state; main-thread-only.
class TokenLayoutCache {
 public:
  // Whether the cache can serve `key` at `revision` without measuring the
  // tokens that are off screen: same key, same revision, and every token of
  // `store` has a width. The last check is one comparison once an update
  // has seen the store's current generation complete.
  bool is_current(const TokenLayoutKey& key, std::uint64_t revision, const InlineTokenStore& store) const;

  // One measuring pass: takes the (token, width) pairs measured in it. A new
  // key drops every width first. When anything changed (the key, the
  // revision, a width), the widths of tokens no span holds go, the metrics
  // are rebuilt and, with soft wrapping off, `widest` asks `widest_line` for
  // the widest line that holds chips. Answers whether it changed.
  bool update(TokenLayoutKey key, std::uint64_t revision,
              std::span<const std::pair<InlineToken, fendrel::Pixels>> measured, const InlineTokenStore& store,
              const std::function<fendrel::Pixels(const TokenWidths&)>& widest_line);

  const TokenWidths& widths() const { return m_widths; }
  // One entry per span whose token has a width, in store order; shared,
  // never changed once built.
  const InlineMetrics& metrics() const { return m_metrics; }
  std::uint64_t revision() const { return m_revision; }
  const std::optional<TokenLayoutKey>& key() const { return m_key; }
  fendrel::Pixels widest() const { return m_widest; }

 private:
  TokenWidths m_widths;
  InlineMetrics m_metrics = std::make_shared<const std::vector<InlineMetric>>();
  std::uint64_t m_revision = 0;
  std::optional<TokenLayoutKey> m_key;
  fendrel::Pixels m_widest;
  // The store generation whose every token was last found with a width
  // (0: none); widths only leave the cache when the key changes or when no
  // span holds them, so it stays true until either.
  std::uint64_t m_complete_generation = 0;
};

// The inputs of the token-line layout that stay the same for every line of
// a pass.
struct TokenLineSource {
  const Rope& text;
  std::span<const InlineTokenSpan> spans;
  const TokenWidths& widths;
  fendrel::Pixels font_size;
  // The style runs of the text from the first listed line's start on.
  std::span<const fendrel::TextRun> runs;
  fendrel::WindowTextSystem& text_system;
  // The wrapped rows of every line (text areas and code editors); none for
  // the single-line input, whose lines are one row each.
  const TextWrapper* wrapper = nullptr;
};

// Lays out the buffer lines [first_line, first_line + line_count): in each
// row the text between chips is shaped with the runs cut to it and each chip
// is a box of its measured width (0 until measured). Continuation rows of a
// wrapped line start at the x of the character at the line's indent. No
// whitespace marks: chips and markers do not mix. A listed line the wrapper
// has no rows for is a broken invariant: the program stops with "prepared
// line".
std::vector<LineLayout> layout_token_lines(const TokenLineSource& source, std::size_t first_line,
                                           std::size_t line_count);

// One buffer line of layout_token_lines, for a caller that already holds its
// start and text; `runs` count from the line's start.
LineLayout layout_token_line(const TokenLineSource& source, std::size_t line, std::size_t line_start,
                             std::string_view line_text);

// The widest line that holds chips, each laid out on one row: its text
// pieces shaped as one run of `style` (its length set per piece) and its
// chips at their widths. Used while soft wrapping is off.
fendrel::Pixels widest_token_line(const TokenLineSource& source, const fendrel::TextRun& style);

// The style runs cut to [base + range.start, base + range.end) and rebased
// to start at 0; the same function the text element slices its rows with
// (defined with the style runs, element/runs.h).
std::vector<fendrel::TextRun> runs_for_range(std::span<const fendrel::TextRun> runs, std::size_t base,
                                             ByteRange range);

}  // namespace fendrel_base::input
