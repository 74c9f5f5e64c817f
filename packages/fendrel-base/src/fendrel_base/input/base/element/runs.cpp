// The style runs of an input's visible text: the highlight list built from
// its sources, the runs made from it, and the per-row slicing, recolouring
// and alignment of those runs (runs.h).
#include "fendrel_base/input/base/element/runs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/saturate.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel_base::input {

using fendrel::ByteRange;
using fendrel::HighlightedRange;
using fendrel::HighlightStyle;
using fendrel::Hsla;
using fendrel::TextRun;
using fendrel::UnderlineStyle;

namespace {

// The length of `range`, 0 when it is empty or reversed.
std::size_t runs_range_len(ByteRange range) { return range.end > range.start ? range.end - range.start : 0; }

// Where the line after `line` starts: the text's length for the last line
// and past it (also for the largest index, where line + 1 would wrap).
std::size_t runs_next_line_start(const Rope& text, std::size_t line) {
  if (line + 1 >= text.line_count() || line + 1 == 0)
    return text.len();
  return text.line_start(line + 1);
}

// The bytes of `line` without its line break; 0 past the last line.
std::size_t runs_line_len(const Rope& text, std::size_t line) {
  const std::size_t start = text.line_start(line);
  std::size_t end = runs_next_line_start(text, line);
  // Every line but the last ends in its line feed.
  if (line + 1 < text.line_count() && end > start)
    --end;
  return end > start ? end - start : 0;
}

// The bytes a group is highlighted over: from its first line's start to the
// start of the line after its last, so its last line break belongs to it.
ByteRange runs_group_range(const Rope& text, const HighlightLineGroup& group) {
  const std::size_t start = std::min(text.line_start(group.first_line), text.len());
  const std::size_t end = std::min(runs_next_line_start(text, group.last_line), text.len());
  return {start, std::max(start, end)};
}

bool runs_is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// A diagnostic's squiggle in its severity's colour; an unknown severity is
// drawn as a hint.
HighlightStyle runs_diagnostic_style(const HighlightSources& sources, DiagnosticSeverity severity) {
  Hsla color = sources.hint_color;
  switch (severity) {
    case DiagnosticSeverity::Error:
      color = sources.error_color;
      break;
    case DiagnosticSeverity::Warning:
      color = sources.warning_color;
      break;
    case DiagnosticSeverity::Information:
      color = sources.info_color;
      break;
    case DiagnosticSeverity::Hint:
      break;
  }
  HighlightStyle style;
  style.underline = UnderlineStyle{fendrel::px(1), color, true};
  return style;
}

// The definition link's style: the theme's "link_text", underlined in its
// own text colour whatever the theme's underline says; none without one.
std::optional<HighlightStyle> runs_link_style(const HighlightSources& sources) {
  std::optional<HighlightStyle> style = sources.resolver.style("link_text");
  if (style)
    style->underline = UnderlineStyle{fendrel::px(1), std::nullopt, false};
  return style;
}

}  // namespace

std::vector<HighlightLineGroup> highlight_line_groups(const Rope& text, std::span<const std::size_t> visible_lines) {
  std::vector<HighlightLineGroup> groups;
  std::optional<HighlightLineGroup> open;
  for (const std::size_t line : visible_lines) {
    if (runs_line_len(text, line) > k_max_highlight_line_bytes) {
      if (open)
        groups.push_back(*std::exchange(open, std::nullopt));
      groups.push_back({line, line, true});
      continue;
    }
    if (open && open->last_line != std::numeric_limits<std::size_t>::max() && open->last_line + 1 == line) {
      open->last_line = line;
      continue;
    }
    if (open)
      groups.push_back(*open);
    open = HighlightLineGroup{line, line, false};
  }
  if (open)
    groups.push_back(*open);
  return groups;
}

std::optional<HighlightList> highlight_styles(const HighlightSources& sources) {
  const ByteRange visible{sources.visible_bytes.start,
                          std::max(sources.visible_bytes.start, sources.visible_bytes.end)};

  if (!sources.highlighter) {
    if (sources.masked)
      return std::nullopt;
    // Without a highlighter only the decorations style the text: a language
    // server's tokens and the definition link come with syntax highlighting.
    auto composed = compose_decoration_collections({}, sources.decoration_layers, visible.start, visible.end);
    if (!composed)
      return std::nullopt;
    return HighlightList{std::move(*composed), {}};
  }

  // Syntax: one request per group of consecutive lines; long lines are never
  // handed to the highlighter.
  std::vector<HighlightedRange> syntax;
  std::vector<ByteRange> highlighted;
  for (const HighlightLineGroup& group : highlight_line_groups(sources.text, sources.visible_lines)) {
    const ByteRange range = runs_group_range(sources.text, group);
    if (group.long_line) {
      syntax.push_back({range, HighlightStyle{}});
    } else {
      std::vector<HighlightedRange> styles = sources.highlighter->styles(range, sources.resolver);
      syntax.insert(syntax.end(), std::make_move_iterator(styles.begin()), std::make_move_iterator(styles.end()));
    }
    highlighted.push_back(range);
  }

  std::vector<HighlightedRange> diagnostics;
  if (sources.diagnostics)
    for (const DiagnosticEntry& entry : sources.diagnostics->range(visible.start, visible.end))
      diagnostics.push_back({entry.range, runs_diagnostic_style(sources, entry.diagnostic.severity)});

  if (sources.link)
    if (std::optional<HighlightStyle> link_style = runs_link_style(sources))
      syntax.push_back({*sources.link, std::move(*link_style)});

  // Where two sources set the same field the later argument of each
  // combination wins, so the order is fixed by source: diagnostics over
  // decorations over semantic tokens over syntax.
  std::vector<HighlightedRange> styles = fendrel::combine_highlights(syntax, sources.semantic_tokens).collect();
  if (!sources.masked) {
    auto composed = compose_decoration_collections(styles, sources.decoration_layers, visible.start, visible.end);
    styles = composed ? std::move(*composed) : std::vector<HighlightedRange>{};
  }
  styles = fendrel::combine_highlights(styles, diagnostics).collect();
  styles = clip_styles_to_ranges(std::move(styles), highlighted);
  return HighlightList{std::move(styles), std::move(highlighted)};
}

std::vector<HighlightedRange> clip_styles_to_ranges(std::vector<HighlightedRange> styles,
                                                    std::span<const ByteRange> ranges) {
  std::vector<HighlightedRange> clipped;
  clipped.reserve(styles.size());
  std::size_t next = 0;
  for (HighlightedRange& style : styles) {
    const std::size_t start = style.range.start;
    const std::size_t end = style.range.end;
    // An empty or reversed style covers nothing, and must not move the
    // cursor past ranges that the styles after it still meet.
    if (end <= start)
      continue;
    while (next < ranges.size() && ranges[next].end <= start) ++next;
    for (std::size_t k = next; k < ranges.size() && ranges[k].start < end; ++k) {
      const std::size_t lo = std::max(start, ranges[k].start);
      const std::size_t hi = std::min(end, ranges[k].end);
      if (lo < hi)
        clipped.push_back({{lo, hi}, style.style});
    }
  }
  return clipped;
}

UnderlineStyle marked_text_underline(Hsla text_color) { return UnderlineStyle{fendrel::px(1), text_color, false}; }

TextRun run_for_style(const TextRun& base, const HighlightStyle& style, std::size_t len, bool disabled) {
  TextRun run = base;
  run.len = len;
  if (style.color)
    run.color = run.color.blend(*style.color);
  if (style.font_weight)
    run.font.weight = *style.font_weight;
  if (style.font_style)
    run.font.style = *style.font_style;
  if (style.fade_out) {
    // A fade that is not a number fades nothing.
    const float fade = std::isnan(*style.fade_out) ? 0.0f : std::clamp(*style.fade_out, 0.0f, 1.0f);
    run.color.a *= 1.0f - fade;
  }
  if (style.background_color)
    run.background_color = *style.background_color;
  if (style.underline)
    run.underline = *style.underline;
  if (style.strikethrough)
    run.strikethrough = *style.strikethrough;
  if (disabled)
    run.color = run.color.opacity(0.5f);
  return run;
}

ImeSplitRuns split_run_for_ime_underline(TextRun run, ByteRange covered, std::optional<ByteRange> marked,
                                         const UnderlineStyle& underline) {
  ImeSplitRuns parts;
  if (run.len == 0)
    return parts;
  // The run's own length decides where it ends, so the parts always add up
  // to it.
  const std::size_t start = covered.start;
  const std::size_t end = base::saturating_add(start, run.len);
  const std::size_t overlap_start = marked ? std::max(marked->start, start) : 0;
  const std::size_t overlap_end = marked ? std::min(marked->end, end) : 0;
  if (!marked || overlap_start >= overlap_end) {
    parts.push_back(std::move(run));
    return parts;
  }
  if (overlap_start > start) {
    TextRun before = run;
    before.len = overlap_start - start;
    parts.push_back(std::move(before));
  }
  TextRun inside = run;
  inside.len = overlap_end - overlap_start;
  inside.underline = underline;
  parts.push_back(std::move(inside));
  if (end > overlap_end) {
    run.len = end - overlap_end;
    parts.push_back(std::move(run));
  }
  return parts;
}

std::vector<TextRun> runs_from_styles(std::span<const HighlightedRange> styles, const TextRun& base, bool disabled,
                                      std::optional<ByteRange> marked, const UnderlineStyle& underline) {
  std::vector<TextRun> runs;
  runs.reserve(styles.size() + 2);
  for (const HighlightedRange& style : styles) {
    TextRun run = run_for_style(base, style.style, runs_range_len(style.range), disabled);
    for (TextRun& part : split_run_for_ime_underline(std::move(run), style.range, marked, underline))
      runs.push_back(std::move(part));
  }
  return runs;
}

std::vector<TextRun> plain_runs(const TextRun& base, std::size_t len, std::optional<ByteRange> marked,
                                const UnderlineStyle& underline) {
  TextRun run = base;
  run.len = len;
  run.background_color.reset();
  run.underline.reset();
  run.strikethrough.reset();
  std::vector<TextRun> runs;
  for (TextRun& part : split_run_for_ime_underline(std::move(run), {0, len}, marked, underline))
    runs.push_back(std::move(part));
  return runs;
}

std::vector<TextRun> runs_for_range(std::span<const TextRun> runs, std::size_t offset, ByteRange range) {
  std::vector<TextRun> clipped;
  const std::size_t window_start = base::saturating_add(offset, range.start);
  const std::size_t window_end = base::saturating_add(offset, range.end);
  if (window_end <= window_start)
    return clipped;
  std::size_t run_start = 0;
  for (const TextRun& run : runs) {
    const std::size_t run_end = base::saturating_add(run_start, run.len);
    if (run_start >= window_end)
      break;
    if (run_end > window_start) {
      const std::size_t len = std::min(run_end, window_end) - std::max(run_start, window_start);
      if (len > 0) {
        TextRun piece = run;
        piece.len = len;
        clipped.push_back(std::move(piece));
      }
    }
    run_start = run_end;
  }
  return clipped;
}

std::vector<TextRun> split_runs_by_bg_segments(std::size_t start, std::span<const TextRun> runs,
                                               std::span<const ColorSegment> segments) {
  std::vector<TextRun> split;
  split.reserve(runs.size());
  auto emit = [&](const TextRun& run, std::size_t len, const std::optional<Hsla>& color) {
    if (len == 0)
      return;
    TextRun piece = run;
    piece.len = len;
    if (color)
      piece.color = *color;
    split.push_back(std::move(piece));
  };
  std::size_t run_start = start;
  for (const TextRun& run : runs) {
    const std::size_t run_end = base::saturating_add(run_start, run.len);
    std::size_t at = run_start;
    for (const ColorSegment& segment : segments) {
      const std::size_t seg_start = segment.range.start;
      const std::size_t seg_end = segment.range.end;
      if (seg_end <= seg_start || seg_end <= at || seg_start >= run_end)
        continue;
      if (seg_start > at)
        emit(run, seg_start - at, std::nullopt);
      // Dark text on a light swatch, light text on a dark one; a lightness
      // that is not a number counts as dark.
      const Hsla contrast = segment.color.l >= 0.5f ? Hsla::black() : Hsla::white();
      emit(run, std::min(seg_end, run_end) - std::max(seg_start, at), contrast);
      at = std::min(seg_end, run_end);
    }
    if (at < run_end)
      emit(run, run_end - at, std::nullopt);
    run_start = run_end;
  }
  return split;
}

std::optional<std::vector<TextRun>> align_runs_to_char_boundaries(std::string_view text,
                                                                  std::span<const TextRun> runs) {
  const std::size_t size = text.size();
  bool needed = false;
  std::size_t position = 0;
  for (const TextRun& run : runs) {
    position = base::saturating_add(position, run.len);
    if (position > size || (position > 0 && position < size && runs_is_continuation(text[position]))) {
      needed = true;
      break;
    }
  }
  if (!needed)
    return std::nullopt;

  std::vector<TextRun> aligned;
  aligned.reserve(runs.size());
  std::size_t emitted = 0;
  std::size_t target = 0;
  for (const TextRun& run : runs) {
    target = std::min(base::saturating_add(target, run.len), size);
    std::size_t boundary = target;
    while (boundary < size && runs_is_continuation(text[boundary])) ++boundary;
    if (boundary > emitted) {
      TextRun piece = run;
      piece.len = boundary - emitted;
      aligned.push_back(std::move(piece));
      emitted = boundary;
    }
  }
  return aligned;
}

std::vector<PlaceholderLine> placeholder_line_runs(std::string_view text, std::span<const TextRun> runs) {
  std::vector<PlaceholderLine> lines;
  std::size_t offset = 0;
  while (true) {
    const std::size_t feed = text.find('\n', offset);
    const std::size_t line_end = feed == std::string_view::npos ? text.size() : feed;
    const std::size_t line_len = line_end - offset;
    lines.push_back({std::string(text.substr(offset, line_len)), runs_for_range(runs, offset, {0, line_len})});
    if (feed == std::string_view::npos)
      break;
    offset = feed + 1;
  }
  return lines;
}

}  // namespace fendrel_base::input
