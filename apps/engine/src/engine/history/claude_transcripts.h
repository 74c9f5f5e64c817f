// The sessions that Claude Code keeps on disk by itself: one JSON-lines
// transcript per session under <home>/projects/<project key>/. Finding the
// home and a project's transcript folder, listing the folders and sessions,
// and the prompt and title rules shared with the Codex side. Plain blocking
// file work with nothing cached and nothing written: run it on the blocking
// pool.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/history/folder_rows.h"
#include "engine/protocol/history.h"

namespace engine::history {

// One parsed transcript line.
using TranscriptLine = nlohmann::json;

// One line parsed; a line that is not JSON gives a discarded value. Bytes
// that are not UTF-8 are read lossily, so one bad byte never hides a line.
TranscriptLine parse_transcript_line(std::string_view line);

// Whether the line's member `name` is the JSON value true.
inline bool is_true(const TranscriptLine& line, const char* name) {
  auto found = line.find(name);
  return found != line.end() && found->is_boolean() && found->get<bool>();
}

// The most conversations of one folder that the history lists.
inline constexpr std::size_t k_session_cap = 50;

// The error of a transcript folder that exists but cannot be listed.
inline constexpr std::string_view k_claude_sessions_unreadable = "Claude Code's sessions could not be read: ";

// CLAUDE_CONFIG_DIR when set and not empty, else $HOME/.claude; nothing
// without HOME either. Read afresh on every call.
std::optional<std::filesystem::path> claude_home();

// The key by which two folders compare: the path decoded lossily, with its
// trailing "/" and "\" removed; case and everything else kept.
std::string folder_key(std::string_view path_bytes);

// The project's transcript folder: <home>/projects/<key> where every
// character but an ASCII letter or digit became "-", or else the first entry
// of <home>/projects whose name equals that key ignoring ASCII case.
std::optional<std::filesystem::path> claude_folder(const std::filesystem::path& home, std::string_view project_bytes);

// Every project folder with at least one session, as (claude, the folder a
// session ran in, its session count, its newest session's time), in listing
// order. Never fails: what cannot be read is left out.
std::vector<FolderRow> claude_folders(const std::filesystem::path& home);

// The titled sessions of one project folder that are not in `known`, newest
// first, at most 50. No transcript folder gives an empty list; one that
// cannot be listed, k_claude_sessions_unreadable and the system's text.
Result<std::vector<protocol::SavedSession>> claude_sessions(const std::filesystem::path& home,
                                                            std::string_view project_bytes,
                                                            const std::vector<std::string>& known);

// A session's time in seconds: its modification time, unless that lies more
// than a day ahead, when the last parsable "timestamp" of the file's final
// 32 KiB stands in for it; never later than now.
std::int64_t claude_updated(const std::filesystem::path& transcript, std::int64_t modified);
std::int64_t claude_updated(const std::filesystem::path& transcript, std::int64_t modified, std::int64_t now);

// The title of a session: that of the first real prompt among its first 500
// lines.
std::optional<std::string> claude_title(const std::filesystem::path& transcript);

// The text of a line that is a real user prompt (not meta, not a side chain,
// not a tool result, not a command or notice wrapper), untrimmed.
std::optional<std::string> claude_prompt(const TranscriptLine& line);

// The first non-blank line of `text`, trimmed, cut to 79 characters and "…"
// when longer than 80.
std::optional<std::string> title(std::string_view text);

// An RFC 3339 date-time ("2024-05-01T10:00:00.5+02:00") in whole seconds
// since the epoch.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

// The longest transcript line that is read; a longer one is skipped like a
// line that does not parse, so that one runaway line (or a file of zeros)
// never takes more memory than this.
inline constexpr std::size_t k_transcript_line_limit = std::size_t{64} << 20;

// Reads a file line by line through a small buffer, never the whole file.
// Bytes that are not UTF-8 are kept as they are; a line may end in "\r".
// Only a regular file is opened, and without blocking, so a FIFO or a device
// named like a transcript is refused at once rather than waited on. A line
// longer than the limit is skipped whole (counted in skipped()); stretches
// of a sparse file that hold no data are passed over without reading them.
class LineFile {
 public:
  explicit LineFile(const std::filesystem::path& path, std::size_t line_limit = k_transcript_line_limit);
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // The file could be opened; otherwise error() tells why.
  bool open() const { return m_fd.valid(); }
  const std::string& error() const { return m_error; }

  // The next line without its "\n" (and "\r"); nothing at the end or after a
  // read error (error() then tells it).
  std::optional<std::string> next();

  // How many lines were passed over for being longer than the limit.
  std::size_t skipped() const { return m_skipped; }

 private:
  // Reads more into the buffer; false at the end or on an error.
  bool fill();
  // Passes over the rest of an over-long line up to and with its "\n".
  void skip_line();

  system::Fd m_fd;
  std::size_t m_limit;
  std::string m_error;
  std::string m_buffer;
  std::size_t m_position = 0;
  // From m_position up to here the buffer is known to hold no "\n", so a
  // long line is searched once, not once per read.
  std::size_t m_searched = 0;
  std::size_t m_skipped = 0;
  // Where the next read starts in the file.
  off_t m_offset = 0;
  bool m_ended = false;
};

}  // namespace engine::history
