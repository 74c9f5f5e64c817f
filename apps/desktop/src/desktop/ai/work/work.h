// The steps of a turn's work groups: reasoning messages and tool steps,
// referenced in the thread, never copied; the group's one-line summary,
// the counts of its tool steps and the latest line of a reasoning text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/ai/message.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/timeline/timeline.h"
#include "fendrel/element/element.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_component/button/button.h"

namespace desktop::ai {
struct Thread;
}

namespace desktop::ai::work {

// An entry of a work group: a message by its row number in the whole
// conversation, or a run of activities of one turn by their ids.
struct MessageRef {
  std::uint64_t row = 0;
  friend bool operator==(const MessageRef&, const MessageRef&) = default;
};
struct ActivityRun {
  std::uint64_t turn = 0;
  std::vector<std::string> ids;
  friend bool operator==(const ActivityRun&, const ActivityRun&) = default;
};
using Entry = std::variant<MessageRef, ActivityRun>;

// A transcript row as the work module sees it: a work group of `turn`, or
// another row (no turn).
struct Row {
  std::optional<std::uint64_t> turn;
  std::vector<Entry> entries;
};

// One step of a group: a reasoning message or a tool step, borrowed from
// the thread.
struct MessageItem {
  std::uint64_t row = 0;
  const Message* message = nullptr;
};
struct ActivityItem {
  std::size_t index = 0;
  const ActivityEntry* entry = nullptr;
};
using Item = std::variant<MessageItem, ActivityItem>;

// The entries of a transcript work row's steps, in step order.
std::vector<Entry> entries(std::span<const timeline::Step> steps);
// The items of one group, in entry order; messages that are not loaded
// and activities no longer present are skipped.
std::vector<Item> items(const Thread& thread, std::span<const Entry> entries);
// The item lists of every work group of `turn`, in row order.
std::vector<std::vector<Item>> turn_groups(const Thread& thread, std::span<const Row> rows, std::uint64_t turn);
// "Thought for 6s · 3 commands", "Thought", or the counts alone.
std::string summary(std::span<const Item> items);
// The last meaningful line of a reasoning text, without Markdown marks.
std::optional<std::string> latest_line(std::string_view text);

// The longest title a step row shows, in characters.
inline constexpr std::size_t k_title_limit = 200;
// Agent text made safe for one line: control characters and escape
// sequences become visible replacement characters, line breaks blanks,
// ill-formed UTF-8 U+FFFD, and past `limit` characters the text is cut on
// a character boundary with "…".
std::string one_line(std::string_view text, std::size_t limit = k_title_limit);
// The same for a block of text that keeps its lines: a line feed (or a
// carriage return, alone or before one) ends a line, and past `lines`
// lines or `limit` characters the text is cut with "…".
std::string shown_text(std::string_view text, std::size_t limit, std::size_t lines);
// A command's output as a terminal shows its text: the escape sequences that
// colour, move or title (CSI, OSC, DCS and the two-byte ones) left out,
// with one cut off at the end, since the panel draws plain text. Any other
// control is left for `shown_text` to make visible.
std::string terminal_text(std::string_view text);

}  // namespace desktop::ai::work

namespace desktop::ai::messages {

// The entries of `turn` whose ids are listed, with their indexes, in list
// order.
std::vector<work::ActivityItem> run_entries(const Thread& thread, std::uint64_t turn, std::span<const std::string> ids);
// "3 commands, 1 file action": the activity items counted by kind, kinds in
// order of first appearance.
std::string activity_counts(std::span<const work::Item> items);

// Whether an activity's text holds a diff: some line begins with "+" or
// "-" and not with "+++" or "---".
bool has_diff(std::string_view text);
// The most lines of a diff an edit preview shows.
inline constexpr std::uint64_t k_preview_lines = 200;
// The head of a diff for an edit preview: its first 200 lines, and how many
// lines the whole text has.
struct Preview {
  fendrel::SharedString head;
  std::uint64_t lines = 0;
};
Preview preview_head(std::string_view text);
// The trigger button of a file step with its edit preview, when there is
// one: a hover card "{key}-preview"; the button as it is otherwise.
fendrel::AnyElement edit_preview(fendrel::SharedString key, std::optional<Preview> preview,
                                 fendrel_component::button::Button button);
// What a diff line is: an added or removed line (not a file header), a hunk
// header, or another line.
enum class DiffLine : std::uint8_t { Added, Removed, Hunk, Other };
DiffLine diff_line_kind(std::string_view line);
// "{} more lines in the details" for the lines of `total` past the 200 a
// preview shows; none when it shows them all.
std::optional<std::string> preview_remainder(std::uint64_t total);
// The hover card's content: column `id` with one line per line of `text`
// and, past 200 of `total` lines, how many more the details hold.
fendrel::AnyElement edit_preview_card(fendrel::SharedString id, fendrel::SharedString text, std::uint64_t total,
                                      const fendrel::App& app);
// A ghost button the full width of its column and `height` px high, its
// content from the start edge, reaching `inset` px into the margin so that
// what it holds lines up with the text around it.
fendrel_component::button::Button flush_button(fendrel::SharedString id, float height, float inset);

}  // namespace desktop::ai::messages
