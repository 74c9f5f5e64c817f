// A window's entry to shaping: styled text in, shaped lines out. Splits the
// caller's style runs into font runs (the shaping input) and decoration runs
// (the painting input), and shapes through the window's line layout cache.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/text_system/line_layout_cache.h"
#include "fendrel/text_system/shaped_line.h"
#include "fendrel/text_system/text_system.h"

namespace fendrel {

// The lines of a text shaped as one row each away from the thread that
// draws: a line of a million letters takes that thread some hundreds of
// milliseconds, in which its window would show nothing new. What the job
// shaped goes into the window's cache (`WindowTextSystem::adopt`), where
// laying the text out finds it.
//
// Threading: `run` on any one thread, once; the rest on the drawing thread
// after `run` has returned.
class LineShapingJob {
 public:
  struct Line {
    SharedString text;
    std::vector<FontRun> runs;
    std::shared_ptr<const LineLayout> layout;
  };

  LineShapingJob(std::shared_ptr<PlatformTextSystem> platform_text_system, std::size_t font_generation,
                 Pixels font_size, std::vector<Line> lines);

  void run();
  const std::vector<Line>& lines() const { return m_lines; }
  std::size_t font_generation() const { return m_font_generation; }
  Pixels font_size() const { return m_font_size; }

 private:
  std::shared_ptr<PlatformTextSystem> m_platform_text_system;
  std::size_t m_font_generation;
  Pixels m_font_size;
  std::vector<Line> m_lines;
};

// Threading: used on the thread that draws its window; shared by reference
// count with the window's drawing code.
class WindowTextSystem {
 public:
  explicit WindowTextSystem(std::shared_ptr<TextSystem> text_system);

  const std::shared_ptr<TextSystem>& text_system() const { return m_text_system; }
  LineLayoutCache& line_layout_cache() { return m_line_layout_cache; }

  // One line. Font runs break where the font, colour, underline or
  // strikethrough change (not the background). The runs are taken as given,
  // unchecked against the text.
  std::shared_ptr<const LineLayout> layout_line(std::string_view text, Pixels font_size,
                                                std::span<const TextRun> runs, std::optional<Pixels> force_width);
  // One line with its decoration runs.
  ShapedLine shape_line(SharedString text, Pixels font_size, std::span<const TextRun> runs,
                        std::optional<Pixels> force_width);
  // One wrapped line per "\n"-separated line of the text, at most
  // `line_clamp` rows in all when given. Runs that stop short of the text are
  // reported once per line that lacks them and never fail the call.
  base::Result<std::vector<WrappedLine>> shape_text(SharedString text, Pixels font_size, std::span<const TextRun> runs,
                                                    std::optional<Pixels> wrap_width,
                                                    std::optional<std::size_t> line_clamp);

  // The lines of `long_line_bytes` or more that `shape_text` of this text
  // would shape now, since neither this frame nor the last holds them; null
  // when there are none.
  std::shared_ptr<LineShapingJob> long_line_shaping(const SharedString& text, Pixels font_size,
                                                    std::span<const TextRun> runs, std::size_t long_line_bytes);
  // What a job that has run shaped, into this frame's cache.
  void adopt(const LineShapingJob& job);
  // The single-row shapings of `lines`, laid out earlier by `shape_text`
  // from this text, size and runs under the fonts of `font_generation`,
  // back into this frame: laid out at another width, the text then wraps
  // them anew instead of shaping them again. Lines that differ are left.
  void keep_shaping(const SharedString& text, Pixels font_size, std::span<const TextRun> runs,
                    std::span<const WrappedLine> lines, std::size_t font_generation);
  // The fonts' generation now (see `TextSystem::font_generation`).
  std::size_t font_generation() { return m_line_layout_cache.clear_if_font_generation_changed(); }

 private:
  // Calls `line(text, font_runs, decoration_runs)` for each "\n"-separated
  // line of the text, with the runs cut to it as `shape_text` shapes them.
  template <class F>
  void for_each_line(const SharedString& text, std::span<const TextRun> runs, F&& line);

  std::shared_ptr<TextSystem> m_text_system;
  LineLayoutCache m_line_layout_cache;
};

}  // namespace fendrel
