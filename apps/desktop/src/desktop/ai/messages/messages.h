// The small texts the transcript draws from a thread and its messages: the
// time of a message, the live status line, the metrics line of a finished
// reply, the text change that makes single line breaks show in a reply,
// the recognition of links into the project and of code blocks that may be
// typed into a terminal.
//
// Threading: pure functions, safe anywhere; `status_line` and
// `turn_metrics` read the thread they are given and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "desktop/ai/events.h"
#include "desktop/ai/run_state.h"
#include "engine/protocol/activity.h"
#include "fendrel/element/element.h"
#include "fendrel/shared_string/shared_string.h"

namespace desktop::ai {
struct Message;
struct Thread;
}  // namespace desktop::ai

namespace desktop::ai::messages {

// The clock the time texts read: Unix seconds (UTC). By default the
// panel's clock (`thread_view::now`): the system's, or the fixed one a test
// or a gallery view set, so that every time text of one view reads the same
// day. Tests may pass their own.
using Clock = std::int64_t (*)();
std::int64_t panel_now();

// The tooltip of a message's age: the local time "3:07 PM" on the day it is
// read, "Mar 4, 3:07 PM" in the same year, "Mar 4, 2025, 3:07 PM" before;
// none for a time of 0 or less or one the calendar cannot hold.
std::optional<std::string> message_time(std::int64_t time, std::int64_t now);
std::optional<std::string> message_time(std::int64_t time, Clock clock = panel_now);

// The live status under a thread's last turn: its caption ("Working" when
// empty) and how far the thread is; a running turn with a known start has
// " · 1:05" (or " · 1:02:03") appended.
struct StatusLine {
  std::string text;
  RunState state = RunState::Idle;

  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};
StatusLine status_line(const Thread& thread, std::int64_t now);
StatusLine status_line(const Thread& thread, Clock clock = panel_now);

// The metrics line of a finished reply: "12s · 1,204 in · 310 out" and the
// scope of the turn's usage as its tooltip. `position` is the message's
// position over the whole history.
struct TurnMetrics {
  std::string summary;
  std::optional<std::string> tooltip;

  friend bool operator==(const TurnMetrics&, const TurnMetrics&) = default;
};
std::optional<TurnMetrics> turn_metrics(const Thread& thread, std::uint64_t position, const Message& message);

// Under a minute "{}s", under an hour "{}m {}s", else "{}h {}m".
std::string duration(std::int64_t seconds);

// The turn number of a reply's provider id ("12:msg_1" is turn 12), one
// leading "+" allowed; none for anything else.
std::optional<std::uint64_t> reply_turn(std::string_view provider_id);

// The reply text as it is parsed: single line breaks outside code fences
// become hard breaks (two spaces before the line feed), except next to a
// blank line or a fence and after a line that ends in two spaces or "\".
std::string hard_breaks(std::string_view text);

// The same change made as the text grows, so that a streamed reply costs
// the new bytes only. `output` holds what is settled: it only ever grows,
// and ends where the text's last line break waits for the next line to
// show whether it becomes a hard break. `closing` is what the end of the
// text adds when nothing follows; `output() + closing()` always equals
// `hard_breaks` of everything given.
class BreakConverter {
 public:
  void extend(std::string_view more);
  const std::string& output() const { return m_out; }
  std::string closing() const;
  // Bytes given so far.
  std::size_t consumed() const { return m_consumed; }

 private:
  void end_line();
  void settle_pending();
  bool fence_decided(bool& fence) const;

  std::string m_out;
  // The current line's bytes held back while the line before it waits.
  std::string m_held;
  // The first three bytes after the current line's leading blanks.
  std::string m_head;
  std::size_t m_consumed = 0;
  std::size_t m_line_length = 0;
  char m_last = 0;
  char m_before_last = 0;
  bool m_filled = false;
  bool m_in_fence = false;
  // The line before the current one may end in a hard break; its line
  // feed is not written yet.
  bool m_pending = false;
};

// The text's lines trimmed, empty ones dropped, joined by one space.
std::string one_line(std::string_view text);

// The command a code block may type into a terminal: the block is in a
// shell language ("sh", "bash", "zsh", "fish", "pwsh", "shell",
// "powershell") and is one line without control or invisible formatting
// characters, not ending in "\".
std::optional<std::string> shell_command(std::optional<std::string_view> language, std::string_view code);

// A link target that names a file of the project: the path relative to
// the root and the zero-based line and column. "file://" targets, ":12:5"
// suffixes and "#L12C5" anchors are understood; other schemes, "mailto:",
// paths outside the root and the root itself are not project links. The
// root's components are compared byte for byte: Linux names are
// case-sensitive. Only names are checked; opening goes through
// `files::fs::checked_path`.
struct ProjectLink {
  std::filesystem::path path;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> position;

  friend bool operator==(const ProjectLink&, const ProjectLink&) = default;
};
std::optional<ProjectLink> project_link(std::string_view target, const std::filesystem::path& root);

// Whether a link target may be shown or opened at all: UTF-8, at most
// 64 KiB and free of control characters.
bool safe_target(std::string_view target);
// A target as a tooltip shows it: invalid bytes as U+FFFD, control
// characters dropped, cut with "…" past 200 characters.
std::string shown_target(std::string_view target);

// What a click on a link in a reply does: open a project file (one that
// `files::fs::checked_path` lets through, so no link leads out of the
// project), hand an "http://", "https://" or "mailto:" address to the
// system's opener, or nothing (other schemes, unsafe targets).
using LinkAction = std::variant<std::monostate, changes::OpenFile, std::string>;
LinkAction link_action(std::string_view target, const std::filesystem::path& root);

// "1 tool call, 2 commands": the kinds counted in order of first
// appearance.
std::string activity_counts(std::span<const engine::protocol::ActivityKind> kinds);

// The copy button of a code block: an icon button 24 × 24 with the tooltip
// "Copy code" that puts `code` on the clipboard.
fendrel::AnyElement copy_code_button(fendrel::SharedString id, fendrel::SharedString code);

}  // namespace desktop::ai::messages
