/*
 * Turns a thread's live flags and last outcome into a run state, its label and its marks, and
 * formats short texts for thread rows. run_state() judges a thread whether or not its outcome was
 * seen, while summary_rank() leaves out idle threads and finished ones already seen.
 * work_summary() and working_threads() both filter through summary_rank(), which keeps the counts
 * and the rows in step. The ranks 0 to 4 double as positions in the counter table, so their order
 * is shared between functions.
 */
#include "desktop/ai/status.h"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "fendrel/elements/div.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/loader/loader.h"

namespace desktop::ai::status {

// Each range ends one second before the next unit and the division truncates, so 7'199 seconds
// give "1h". Months are 30 days and years 365, so 29 days still read "4w" and 364 days read
// "12mo".
std::string span(std::int64_t s) {
  if (s < 3'600)
    return fmt::format("{}m", s / 60);
  if (s <= 86'399)
    return fmt::format("{}h", s / 3'600);
  if (s <= 604'799)
    return fmt::format("{}d", s / 86'400);
  if (s <= 2'591'999)
    return fmt::format("{}w", s / 604'800);
  if (s <= 31'535'999)
    return fmt::format("{}mo", s / 2'592'000);
  return fmt::format("{}y", s / 31'536'000);
}

// White space is only remembered when met and written once another character follows, which folds
// runs and trims the end in one pass.
std::string excerpt(std::string_view text) {
  constexpr std::size_t k_limit = 80;
  std::string out;
  std::size_t characters = 0;
  bool pending_blank = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<base::unicode::CodePoint> code = base::unicode::decode(text, i);
    // A byte that starts no character counts as one and is kept.
    const std::size_t length = code ? code->length : 1;
    if (code && base::unicode::is_white_space(code->value)) {
      // White space before the first kept character is dropped, since `out` is still empty then.
      pending_blank = !out.empty();
      i += length;
      continue;
    }
    // A character beyond the limit means the text is longer: cut there.
    // White space at the end alone never does.
    if (pending_blank) {
      // 80 characters are out and another one follows, so the blank is left off and the "…" joins
      // the last word.
      if (characters == k_limit)
        return out + "…";
      out += ' ';
      ++characters;
      pending_blank = false;
    }
    // Tested again because the blank just written may have been the 80th character.
    if (characters == k_limit)
      return out + "…";
    // The limit counts characters, not bytes: 80 two-byte letters give 160 bytes.
    out.append(text.substr(i, length));
    ++characters;
    i += length;
  }
  return out;
}

}  // namespace desktop::ai::status

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

fendrel::AnyElement loader_mark(float size, fendrel::Window& window, fendrel::App& app) {
  return tavrolith_ui::loader::Loader{std::nullopt, fendrel::px(size), 6}.render(window, app);
}

fendrel::AnyElement icon_mark(Symbol symbol, fendrel::Hsla color, fendrel::Window& window, fendrel::App& app) {
  fendrel_component::icon::Icon icon = tavrolith_ui::components::icon(symbol);
  icon.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(14)),
                                                               fendrel::Length(fendrel::px(14))};
  // Keeps the icon at its full 14 px when the row runs short of width.
  icon.style().flex_shrink = 0.0f;
  return fendrel::into_any_element(auto(std::move(icon)).text_color(color).render(window, app));
}

// A filled, fully rounded shape of `width` by `height`; with `ring` an
// empty circle with a 1 px border of the colour instead.
fendrel::AnyElement pill(float width, float height, fendrel::Hsla color, bool ring = false) {
  fendrel::Div shape = fendrel::div();
  fendrel::StyleRefinement& s = shape.style();
  s.size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(width)),
                                                    fendrel::Length(fendrel::px(height))};
  s.flex_shrink = 0.0f;
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
  // The ring gets no background, so what lies behind it shows through.
  if (ring) {
    s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
    s.border_color = color;
  } else {
    s.background = fendrel::Fill(color);
  }
  return fendrel::into_any_element(std::move(shape));
}

// Waiting is left out although run_state() gives it only to a busy thread: it shows a still mark
// instead of the loader.
bool state_runs(RunState state) { return state == RunState::Working || state == RunState::Stopping; }

// The fill of a bar or dot of a state that is not running.
fendrel::Hsla still_color(RunState state, const Palette& palette, fendrel::Hsla waiting) {
  switch (state) {
    case RunState::Waiting:
      return waiting;
    case RunState::Completed:
      return palette.success;
    case RunState::Failed:
      return palette.danger;
    // Idle and Stopped share the muted colour, so bar() and tab_mark() show them alike; mark()
    // tells them apart by shape. Running states don't get here, as both callers test state_runs()
    // first.
    default:
      return palette.muted;
  }
}

// The urgency order of the summary's categories; none for a thread that
// is not counted.
std::optional<std::uint32_t> summary_rank(const Thread& thread) {
  // A busy thread counts whether or not it was seen. Pending entries rank it 0, unless it is
  // already stopping: then it ranks 2, as running.
  if (thread.busy)
    return !thread.stopping && !thread.pending.empty() ? 0u : 2u;
  // A finished thread counts only while its outcome is unseen.
  if (!thread.unseen || !thread.last_outcome)
    return std::nullopt;
  switch (*thread.last_outcome) {
    case protocol::TurnStatus::Failed:
      return 1u;
    case protocol::TurnStatus::Completed:
      return 3u;
    case protocol::TurnStatus::Interrupted:
      return 4u;
  }
  return std::nullopt;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a state added
// later. Such a state would read as Idle does.
std::string_view label(RunState state) {
  switch (state) {
    case RunState::Idle:
      return "Ready";
    case RunState::Working:
      return "Running";
    case RunState::Waiting:
      return "Waiting for you";
    case RunState::Stopping:
      return "Stopping";
    case RunState::Completed:
      return "Completed";
    case RunState::Failed:
      return "Failed";
    case RunState::Stopped:
      return "Stopped";
  }
  return "Ready";
}

std::string WorkSummary::description() const {
  // Kept in the order of summary_rank(), most urgent first. One waiting and two running threads
  // give "1 waiting for you; 2 running"; all zeros give an empty text.
  const std::pair<std::uint32_t, std::string_view> parts[] = {
      {waiting, "waiting for you"},    {failed_unseen, "failed, unseen"},     {running, "running"},
      {completed_unseen, "completed, unseen"}, {stopped_unseen, "stopped, unseen"},
  };
  std::string text;
  for (const auto& [count, words] : parts) {
    if (count == 0)
      continue;
    if (!text.empty())
      text += "; ";
    text += fmt::format("{} {}", count, words);
  }
  return text;
}

// The live flags go before the last outcome, so a busy thread whose earlier turn failed reads
// Working, not Failed. Stopping in turn goes before Waiting.
RunState run_state(const Thread& thread) {
  if (thread.busy) {
    if (thread.stopping)
      return RunState::Stopping;
    return thread.pending.empty() ? RunState::Working : RunState::Waiting;
  }
  if (!thread.last_outcome)
    return RunState::Idle;
  switch (*thread.last_outcome) {
    case protocol::TurnStatus::Completed:
      return RunState::Completed;
    case protocol::TurnStatus::Failed:
      return RunState::Failed;
    case protocol::TurnStatus::Interrupted:
      return RunState::Stopped;
  }
  return RunState::Idle;
}

fendrel::AnyElement mark(RunState state, const Palette& palette, fendrel::Window& window, fendrel::App& app) {
  // Each still state has its own shape here, so it can be read without the colour.
  switch (state) {
    case RunState::Working:
    case RunState::Stopping:
      return loader_mark(14, window, app);
    case RunState::Idle:
      return pill(11.5f, 11.5f, palette.muted, true);
    case RunState::Waiting:
      return icon_mark(Symbol::CircleAlert, palette.accent, window, app);
    case RunState::Completed:
      return icon_mark(Symbol::CircleCheck, palette.success, window, app);
    case RunState::Failed:
      return icon_mark(Symbol::CircleX, palette.danger, window, app);
    case RunState::Stopped:
      return icon_mark(Symbol::Ban, palette.muted, window, app);
  }
  return pill(11.5f, 11.5f, palette.muted, true);
}

fendrel::AnyElement bar(RunState state, const Palette& palette, fendrel::Window& window, fendrel::App& app) {
  if (state_runs(state))
    return loader_mark(14, window, app);
  // The ANSI yellow of the terminal colours.
  return pill(16, 4, still_color(state, palette, palette.terminal_colors()[3]));
}

fendrel::AnyElement tab_mark(RunState state, const Palette& palette, fendrel::Window& window, fendrel::App& app) {
  if (state_runs(state))
    return loader_mark(12, window, app);
  // Waiting takes the accent colour here, where bar() takes the yellow.
  return pill(7, 7, still_color(state, palette, palette.accent));
}

WorkSummary Ai::work_summary() const {
  WorkSummary summary;
  std::optional<std::uint32_t> first_rank;
  for (const Thread& thread : threads) {
    if (thread.archived)
      continue;
    const std::optional<std::uint32_t> rank = summary_rank(thread);
    if (!rank)
      continue;
    // Indexed by rank, so this order must follow the numbers in summary_rank(). A new rank needs
    // an entry here, or the next line reads past the end.
    std::uint32_t* counts[] = {&summary.waiting, &summary.failed_unseen, &summary.running, &summary.completed_unseen,
                               &summary.stopped_unseen};
    ++*counts[*rank];
    // The strict comparison keeps the earliest thread among equals: ranks 2, 0, 0 in list order
    // make the second thread `first`.
    if (!first_rank || *rank < *first_rank) {
      first_rank = rank;
      summary.first = thread.id;
    }
  }
  return summary;
}

std::vector<WorkingThread> Ai::working_threads(std::int64_t now) const {
  std::vector<WorkingThread> rows;
  for (const Thread& thread : threads) {
    if (thread.archived)
      continue;
    // The same test as in work_summary(), so there is one row for each counted thread. Rows stay
    // in thread order and carry their rank.
    const std::optional<std::uint32_t> rank = summary_rank(thread);
    if (!rank)
      continue;
    WorkingThread row;
    row.activity = thread.live_activity();
    row.age = thread.row_age(now);
    row.title = thread.title;
    row.thread = thread.id;
    row.rank = *rank;
    row.state = run_state(thread);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace desktop::ai
