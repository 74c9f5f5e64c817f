// Diagram blocks of replies: the colours a diagram is drawn in, the cache of
// drawn diagrams shared by every window, its one worker, and `draw`, which
// turns one source into a picture through the diagram helper program and
// the application's SVG reader.
//
// Threading: `Diagrams` and the block renderer live on the main thread;
// `draw` and the pure steps it is made of run on any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/app/async_context.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/color/hsla.h"
#include "fendrel/executor/task.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "tavrolith_ui/theme/palette.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace desktop::ai::mermaid {

class Helper;

// The colours of one drawing, each "#rrggbb" in lower case.
struct Colors {
  bool dark = false;
  std::string background;
  std::string node_fill;
  std::string cluster_fill;
  std::string node_text;
  std::string text;
  std::string line;
  std::string border;
  std::string note_border;
  std::string note_fill;

  friend bool operator==(const Colors&, const Colors&) = default;
};

// The colours of `palette`, with `card` the theme's card colour behind the
// block.
Colors colors_of(const tavrolith_ui::theme::Palette& palette, fendrel::Hsla card);
// "#rrggbb" of an opaque colour; alpha is dropped.
std::string hex(fendrel::Hsla color);

// A source waiting in the queue or being drawn, with the logical size it
// was drawn at before (0 × 0 when never), so that a block drawn again in
// new colours keeps its height while it waits.
struct Pending {
  float width = 0;
  float height = 0;

  friend bool operator==(const Pending&, const Pending&) = default;
};
// The picture and the diagram's logical size (its view box).
struct Drawn {
  std::shared_ptr<const fendrel::RenderImage> image;
  float width = 0;
  float height = 0;
};
struct Failed {
  fendrel::SharedString message;
};
using Diagram = std::variant<Pending, Drawn, Failed>;

struct Entry {
  Diagram diagram;
  // The `tick` at which a block last showed it.
  std::uint64_t used = 0;
};

// The reasons `draw` gives.
inline constexpr std::string_view k_too_large = "too large to draw";
inline constexpr std::string_view k_no_size = "the diagram has no size";
inline constexpr std::string_view k_engine_failed = "the diagram engine failed";
inline constexpr std::string_view k_not_installed = "the diagram renderer is not installed.";
inline constexpr std::string_view k_svg_too_large = "the diagram is too large";

// What bounds one drawing.
inline constexpr std::size_t k_max_source_bytes = 16384;
inline constexpr std::size_t k_max_source_lines = 256;
inline constexpr std::size_t k_max_separators = 2048;
inline constexpr double k_max_pixels = 4194304.0;
inline constexpr std::size_t k_max_svg_bytes = std::size_t{16} << 20;
inline constexpr std::size_t k_soft_cap = 32;

// Whether `source` passes the input limits (its bytes, its lines and its
// separators: Unicode white space and ";", ">", "{", "}").
bool within_limits(std::string_view source);
// The width and height of the view box of `svg`, when it has a usable one.
std::optional<std::pair<float, float>> view_box(std::string_view svg);
// The raster of a `width` × `height` diagram: at most twice its size and
// at most about 4,194,304 pixels.
std::pair<std::int32_t, std::int32_t> raster_size(float width, float height);
// `svg` without its first rect when that rect is the background in
// `background`.
std::string without_background(std::string svg, std::string_view background);
// Steps after the helper: the view box, the raster size, the SVG read from
// memory (so nothing it names outside itself is ever loaded) and drawn.
Diagram read_svg(std::string_view svg, const fendrel::SvgRenderer& renderer);

// The font list, its size and the four spacings (nodes, layers, padding,
// separate components) every diagram is laid out with.
inline constexpr std::string_view k_font_family =
    R"("Segoe UI", "Helvetica Neue", "DejaVu Sans", Arial, sans-serif)";
inline constexpr int k_font_size = 14;
inline constexpr int k_spacings[4] = {36, 40, 18, 10};

// One drawing from start to end. Never throws.
Diagram draw(std::string_view source, const Colors& colors, Helper& helper, const fendrel::SvgRenderer& renderer);

// The application's cache of diagrams.
struct Diagrams {
  std::deque<std::string> queue;
  // Pictures that left the cache and still have to leave the windows'
  // atlases.
  std::vector<std::shared_ptr<const fendrel::RenderImage>> retired;
  std::optional<Colors> colors;
  std::unordered_map<std::string, Entry> entries;
  // The logical size each source was last drawn at. Kept when a change of
  // colours empties `entries`; trimmed to the sources still cached once it
  // holds more than twice the soft cap.
  std::unordered_map<std::string, std::pair<float, float>> sizes;
  std::uint64_t tick = 0;
  std::uint64_t swept = 0;
  bool busy = false;
  // The helper program, started on the first drawing that needs it.
  std::shared_ptr<Helper> helper;
  // Counts the drawings started, for the tests.
  std::uint64_t drawings = 0;

  // What a block showing `source` in `colors` does each time it is drawn:
  // a change of colours empties the cache, retired pictures leave the
  // window, the source is looked up or queued, the worker starts when
  // needed. Gives the block's state; a pending one carries the size the
  // source was drawn at before.
  static Diagram show(const std::string& source, const Colors& colors, fendrel::Window& window, fendrel::App& app);
  // Trims the cache towards `k_soft_cap` after a stored result.
  void evict();
  // The worker: draws queued sources, newest first, one at a time.
  static fendrel::Task<void> work(fendrel::AsyncApp async, fendrel::SvgRenderer renderer);
};

}  // namespace desktop::ai::mermaid
