// Splitting style runs into font and decoration runs, and shaping through the
// window's line layout cache.
#include "fendrel/text_system/window_text_system.h"

#include "fendrel/util/log.h"

namespace fendrel {

// Caps the room reserved up front for decoration runs. A line with more of them still works; its
// vector just grows past this.
static constexpr std::size_t k_inline_decoration_runs = 32;

// Leaves the background out, so layout_line keeps one font run across a change of background
// alone. The overload below compares the background too, because decoration runs carry it to
// painting.
static bool same_decoration(const TextRun& a, const TextRun& b) {
  return a.color == b.color && a.underline == b.underline && a.strikethrough == b.strikethrough;
}

static bool same_decoration(const DecorationRun& last, const TextRun& run) {
  return last.color == run.color && last.background_color == run.background_color &&
         last.underline == run.underline && last.strikethrough == run.strikethrough;
}

static DecorationRun decoration_of(const TextRun& run, std::size_t len) {
  return {static_cast<std::uint32_t>(len), run.color, run.background_color, run.underline, run.strikethrough};
}

// Compares only with the last run, so equal fonts with another between them stay apart. Lengths 3
// and 2 of one font become a single run of 5 when the decoration is unchanged, and stay two runs
// when it changed.
static void push_font_run(std::vector<FontRun>& font_runs, std::size_t len, FontId font_id, bool decoration_changed) {
  if (!font_runs.empty() && font_runs.back().font_id == font_id && !decoration_changed)
    font_runs.back().len += len;
  else
    font_runs.push_back({len, font_id});
}

// The cache is built from m_text_system, the parameter having been moved from by then. That relies
// on m_text_system being declared before m_line_layout_cache, and on a non-null argument.
WindowTextSystem::WindowTextSystem(std::shared_ptr<TextSystem> text_system)
    : m_text_system(std::move(text_system)),
      m_line_layout_cache(m_text_system->platform_text_system(), m_text_system->font_generation()) {}

std::shared_ptr<const LineLayout> WindowTextSystem::layout_line(std::string_view text, Pixels font_size,
                                                                std::span<const TextRun> runs,
                                                                std::optional<Pixels> force_width) {
  std::vector<FontRun> font_runs = m_text_system->take_font_runs();
  const TextRun* reference = nullptr;
  for (const TextRun& run : runs) {
    // `reference` is the first run of the current stretch of equal decoration. It points into the
    // caller's span, which outlives the loop.
    bool changed = !reference || !same_decoration(*reference, run);
    if (changed)
      reference = &run;
    push_font_run(font_runs, run.len, m_text_system->resolve_font(run.font), changed);
  }
  // The cache reads font_runs here, so the vector goes back to the text system only afterwards.
  auto layout = m_line_layout_cache.layout_line(text, font_size, font_runs, force_width);
  m_text_system->return_font_runs(std::move(font_runs));
  return layout;
}

ShapedLine WindowTextSystem::shape_line(SharedString text, Pixels font_size, std::span<const TextRun> runs,
                                        std::optional<Pixels> force_width) {
  std::vector<DecorationRun> decoration_runs;
  decoration_runs.reserve(std::min(runs.size(), k_inline_decoration_runs));
  for (const TextRun& run : runs) {
    if (!decoration_runs.empty() && same_decoration(decoration_runs.back(), run))
      decoration_runs.back().len += static_cast<std::uint32_t>(run.len);
    else
      decoration_runs.push_back(decoration_of(run, run.len));
  }
  // Laid out before the return statement moves `text` away, since the view points into it.
  auto layout = layout_line(text.view(), font_size, runs, force_width);
  return ShapedLine{std::move(text), std::move(layout), std::move(decoration_runs)};
}

// Walks lines and runs side by side, cutting a run wherever a newline falls inside it. With
// "ab\ncd" and runs of 3 and 2, the first line takes 2 from the first run, the newline uses up its
// last 1, and the second line gets the whole second run. shape_text, long_line_shaping and
// keep_shaping all split through here, so the same text and runs give them the same font runs for
// the cache.
template <class F>
void WindowTextSystem::for_each_line(const SharedString& text, std::span<const TextRun> runs, F&& line) {
  // The runs still to use, without empty ones; `remaining` is what is left of
  // the first of them.
  std::size_t next_run = 0;
  std::size_t remaining = 0;
  // Keeps `remaining` above zero while next_run is in range. The consume(1) for a newline depends
  // on this: subtracting from zero would wrap around to a huge length.
  auto skip_empty = [&] {
    while (next_run < runs.size() && runs[next_run].len == 0)
      ++next_run;
    remaining = next_run < runs.size() ? runs[next_run].len : 0;
  };
  // `amount` must not exceed `remaining`; callers pass a minimum with it, or 1.
  auto consume = [&](std::size_t amount) {
    remaining -= amount;
    if (remaining == 0) {
      ++next_run;
      skip_empty();
    }
  };
  skip_empty();

  std::vector<FontRun> font_runs = m_text_system->take_font_runs();
  auto process_line = [&](SharedString line_text, std::size_t start, std::size_t end) {
    // One buffer serves every line, so the span handed to `line` holds only until that call
    // returns. A callback that keeps the runs has to copy them.
    font_runs.clear();
    std::vector<DecorationRun> decoration_runs;
    decoration_runs.reserve(k_inline_decoration_runs);
    while (start < end) {
      // The runs ended early. The line is still handed on, with runs for its covered part only; an
      // empty line never gets here and logs nothing.
      if (next_run >= runs.size()) {
        log_warn("fendrel::text_system", "`TextRun`s do not cover the entire to be shaped text");
        break;
      }
      const TextRun& run = runs[next_run];
      std::size_t length = std::min(end - start, remaining);
      bool changed = true;
      // This comparison includes the background, so here a new background starts a new font run as
      // well, unlike in layout_line.
      if (!decoration_runs.empty() && same_decoration(decoration_runs.back(), run)) {
        decoration_runs.back().len += static_cast<std::uint32_t>(length);
        changed = false;
      } else {
        decoration_runs.push_back(decoration_of(run, length));
      }
      push_font_run(font_runs, length, m_text_system->resolve_font(run.font), changed);
      consume(length);
      start += length;
    }
    line(std::move(line_text), std::span<const FontRun>(font_runs), std::move(decoration_runs));
    // The newline belongs to no line but counts in the runs.
    if (next_run < runs.size())
      consume(1);
  };

  const std::string_view bytes = text.view();
  // Without a newline the caller's string is passed on whole instead of being rebuilt from a
  // slice. Empty text takes this path and yields one empty line.
  if (bytes.find('\n') == std::string_view::npos) {
    process_line(text, 0, bytes.size());
  } else {
    std::size_t start = 0;
    while (true) {
      std::size_t newline = bytes.find('\n', start);
      std::size_t end = newline == std::string_view::npos ? bytes.size() : newline;
      process_line(SharedString(bytes.substr(start, end - start)), start, end);
      if (newline == std::string_view::npos)
        break;
      // After a trailing newline `start` equals the size, and the next round yields a last, empty
      // line: "a\n" gives "a" and "".
      start = end + 1;
    }
  }
  m_text_system->return_font_runs(std::move(font_runs));
}

base::Result<std::vector<WrappedLine>> WindowTextSystem::shape_text(SharedString text, Pixels font_size,
                                                                    std::span<const TextRun> runs,
                                                                    std::optional<Pixels> wrap_width,
                                                                    std::optional<std::size_t> line_clamp) {
  std::vector<WrappedLine> lines;
  std::size_t wrapped_rows = 0;
  for_each_line(text, runs,
                [&](SharedString line_text, std::span<const FontRun> font_runs,
                    std::vector<DecorationRun> decoration_runs) {
                  std::optional<std::size_t> max_lines;
                  // The comparison guards the unsigned subtraction: with a clamp of 3 and a count
                  // of 4 the result is 0, not a wrapped-around huge number.
                  if (line_clamp)
                    max_lines = wrapped_rows > *line_clamp ? 0 : *line_clamp - wrapped_rows;
                  auto layout =
                      m_line_layout_cache.layout_wrapped_line(line_text, font_size, font_runs, wrap_width, max_lines);
                  wrapped_rows += layout->wrap_boundaries.size();
                  lines.push_back(WrappedLine{std::move(layout), std::move(decoration_runs), std::move(line_text)});
                });
  return lines;
}

std::shared_ptr<LineShapingJob> WindowTextSystem::long_line_shaping(const SharedString& text, Pixels font_size,
                                                                    std::span<const TextRun> runs,
                                                                    std::size_t long_line_bytes) {
  // No line can be longer than the text, so a short text is dismissed without splitting it.
  if (text.size() < long_line_bytes)
    return nullptr;
  // Comes before the holds_line lookups, so they ask a cache already brought to the current fonts.
  // The job carries this generation along, and adopt passes it back with the layouts.
  const std::size_t generation = m_line_layout_cache.clear_if_font_generation_changed();
  std::vector<LineShapingJob::Line> lines;
  for_each_line(text, runs,
                [&](SharedString line_text, std::span<const FontRun> font_runs, std::vector<DecorationRun>) {
                  if (line_text.size() < long_line_bytes ||
                      m_line_layout_cache.holds_line(line_text.view(), font_size, font_runs))
                    return;
                  // The runs are copied because the span ends with this callback, while the job
                  // lives on. The null layout marks the line as still to be shaped.
                  lines.push_back({std::move(line_text), std::vector<FontRun>(font_runs.begin(), font_runs.end()),
                                   nullptr});
                });
  if (lines.empty())
    return nullptr;
  return std::make_shared<LineShapingJob>(m_line_layout_cache.platform_text_system(), generation, font_size,
                                          std::move(lines));
}

void WindowTextSystem::adopt(const LineShapingJob& job) {
  // Lines the job has not shaped have a null layout and are passed over.
  for (const LineShapingJob::Line& line : job.lines())
    if (line.layout)
      m_line_layout_cache.adopt_line(line.text, job.font_size(), line.runs, line.layout, job.font_generation());
}

void WindowTextSystem::keep_shaping(const SharedString& text, Pixels font_size, std::span<const TextRun> runs,
                                    std::span<const WrappedLine> lines, std::size_t font_generation) {
  std::size_t index = 0;
  for_each_line(text, runs,
                [&](SharedString line_text, std::span<const FontRun> font_runs, std::vector<DecorationRun>) {
                  if (index < lines.size()) {
                    const WrappedLine& kept = lines[index];
                    const std::shared_ptr<const LineLayout>& shaped = kept.layout->unwrapped_layout;
                    // Text and size are checked, the runs are not: the caller must pass those that
                    // `lines` were shaped with.
                    if (shaped && kept.text.view() == line_text.view() &&
                        shaped->font_size.value() == font_size.value())
                      m_line_layout_cache.adopt_line(line_text, font_size, font_runs, shaped, font_generation);
                  }
                  // Counts skipped lines too, since old and new lines are paired by position.
                  ++index;
                });
}

LineShapingJob::LineShapingJob(std::shared_ptr<PlatformTextSystem> platform_text_system, std::size_t font_generation,
                               Pixels font_size, std::vector<Line> lines)
    : m_platform_text_system(std::move(platform_text_system)),
      m_font_generation(font_generation),
      m_font_size(font_size),
      m_lines(std::move(lines)) {}

void LineShapingJob::run() {
  for (Line& line : m_lines) {
    // Makes a repeated call leave finished lines alone.
    if (line.layout)
      continue;
    LineLayout shaped = m_platform_text_system->layout_line(line.text.view(), m_font_size, line.runs);
    // Done while the layout is still local and mutable; the next step shares it as const.
    index_glyphs(shaped);
    line.layout = std::make_shared<const LineLayout>(std::move(shaped));
  }
}

}  // namespace fendrel
