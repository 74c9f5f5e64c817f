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

}  // namespace desktop::ai::work

namespace desktop::ai::messages {

// The entries of `turn` whose ids are listed, with their indexes, in list
// order.
std::vector<work::ActivityItem> run_entries(const Thread& thread, std::uint64_t turn, std::span<const std::string> ids);
// "3 commands, 1 file action": the activity items counted by kind, kinds in
// order of first appearance.
std::string activity_counts(std::span<const work::Item> items);
// Under a minute "{}s", under an hour "{}m {}s", else "{}h {}m".
std::string duration(std::int64_t seconds);

}  // namespace desktop::ai::messages
