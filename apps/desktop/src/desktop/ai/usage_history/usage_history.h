// The folders of the agents' own request logs, and the usage read from them:
// Claude Code transcripts and Codex session logs of the last 30 days,
// counted per day, model and folder.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json/forward.h"

namespace desktop::ai::usage_history {

using Date = std::chrono::year_month_day;

struct Roots {
  std::optional<std::filesystem::path> claude;
  std::optional<std::filesystem::path> codex;

  // The folders of this computer's logs; only reads the environment. The
  // home folder is HOME alone: on Linux no other variable names it.
  static Roots system();

  bool operator==(const Roots&) const = default;
};

struct Tokens {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t cache_write = 0;

  // The four counts added, saturating rather than wrapping.
  [[nodiscard]] std::uint64_t sum() const;
  void add(const Tokens& other);
  bool operator==(const Tokens&) const = default;
};

struct Request {
  std::string model;
  std::string project;
  Tokens tokens;
  Date date;

  bool operator==(const Request&) const = default;
};

struct History {
  // One entry per local date with counted tokens, newest first.
  std::vector<std::pair<Date, Tokens>> days;
  // Largest first; equal sums by name in byte order.
  std::vector<std::pair<std::string, Tokens>> models;
  std::vector<std::pair<std::string, Tokens>> projects;
  Tokens total;

  bool operator==(const History&) const = default;
};

// A request of one Claude Code line, with its de-duplication key when the
// line names both its message and its request.
struct Keyed {
  std::optional<std::string> key;
  Request request;

  bool operator==(const Keyed&) const = default;
};

// The five counts of a Codex token report: input, cached input, output,
// reasoning output, total.
using Raw = std::array<std::uint64_t, 5>;

// Logs older than this (by modification time) are not opened.
inline constexpr std::chrono::seconds k_log_age{2'678'400};
// A line longer than this is passed over without keeping its bytes.
inline constexpr std::size_t k_line_limit = std::size_t{8} << 20;
// The read size of every log file.
inline constexpr std::size_t k_read_buffer = std::size_t{64} << 10;

// The local date of a moment, under the process's TZ.
std::optional<Date> local_date(std::int64_t seconds_since_epoch);
// Today's local date.
Date local_today();
// The first date of the 30-day window ending today.
Date start_date(Date today);

// The ".jsonl" files below the folders, modified at most k_log_age before
// now, sorted by path. Links, FIFOs, sockets and devices are skipped, and a
// folder or entry that cannot be read is passed over.
std::vector<std::filesystem::path> logs(const std::vector<std::filesystem::path>& folders);

// Reads one Claude Code transcript: the counted lines on or after `start`,
// in line order. Nothing when the file cannot be opened or is no longer a
// regular file; a read error or a line that is not UTF-8 ends the file.
std::vector<Keyed> claude_file(const std::filesystem::path& path, Date start);

// The worker count for this computer: the processors, at least 2, at most 8.
std::size_t worker_count();

// Runs `read` over the files on at most `workers` scoped threads (never more
// than files) sharing one next-file counter; the results are in file order.
std::vector<std::vector<Keyed>> per_file(const std::vector<std::filesystem::path>& files, std::size_t workers,
                                         const std::function<std::vector<Keyed>(const std::filesystem::path&)>& read);

// Merges keyed requests into the list: a key seen before raises the earlier
// request's counts to the larger of each; unkeyed requests are all kept.
std::vector<Request> merge(std::vector<std::vector<Keyed>> files);

// The five counts of a Codex usage object, or nothing when its input or
// output count is not an unsigned integer.
std::optional<Raw> raw(const base::json::Value& value);

// Reads the Codex session logs one after the other, counting each token
// event once across all of them.
std::vector<Request> codex_files(const std::vector<std::filesystem::path>& files, Date start);

// Totals per day, model and folder; requests with a zero sum are left out.
History summarize(const std::vector<Request>& requests);

// The whole read over the roots, as the panel's background job runs it.
History read(const Roots& roots);

// What the Usage section draws of a history.

// The 30 dates of the heat map, oldest first, ending today.
std::array<Date, 30> window_dates(Date today);
// A cell's alpha factor of the emphasis colour: 0.4, 0.6, 0.8 or 1 by the
// day's share of the largest day; none for a day without tokens.
std::optional<float> cell_alpha(std::uint64_t value, std::uint64_t largest);
// "Today", "Yesterday", else "%a, %b %-d".
std::string day_label(Date date, Date today);
// "{label} · {n} tokens", or "{label} · No requests".
std::string cell_tooltip(Date date, Date today, std::uint64_t value);
// "%b %-d", the first cell's footer.
std::string short_date(Date date);
// "2025-03-01".
std::string iso_date(Date date);

struct ShareRow {
  std::string id;
  std::string label;
  std::optional<std::string> detail;
  std::uint64_t value = 0;

  bool operator==(const ShareRow&) const = default;
};

struct TopRows {
  std::vector<ShareRow> rows;
  // The scale of every bar: the largest shown sum or the rest sum, and 1
  // when that is 0.
  std::uint64_t largest = 1;
};

// The first ten rows, and one that sums the rest ("2 other models").
TopRows top_rows(std::string_view kind, const std::vector<std::pair<std::string, Tokens>>& list,
                 std::string_view rest_label,
                 const std::function<std::pair<std::string, std::optional<std::string>>(const std::string&)>& rule);
// The model rule: the name, or "Unknown model".
std::pair<std::string, std::optional<std::string>> model_label(const std::string& name);
// The folder rule: the last component, or "Unknown folder"; the whole path
// as the detail when not empty.
std::pair<std::string, std::optional<std::string>> folder_label(const std::string& folder);

}  // namespace desktop::ai::usage_history
