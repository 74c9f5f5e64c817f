// Text search over a project's file index: one compiled expression shared
// by up to eight workers over consecutive chunks of the index, and the
// matching lines of one file with the snippets the palette shows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "desktop/files/fs/index.h"

namespace re2 {
class RE2;
}

namespace desktop::files::fs {

// The most matching lines one search keeps.
inline constexpr std::size_t k_hit_cap = 5'000;
// The compiled program's size limit in bytes.
inline constexpr std::int64_t k_program_limit = 4'194'304;

struct TextQuery {
  std::string pattern;  // As typed, not trimmed.
  bool match_case = false;
  bool whole_word = false;
  bool regex = false;
};

// One matching line.
struct TextMatch {
  std::string text;  // The snippet, "…" in front when cut on the left.
  std::vector<std::pair<std::size_t, std::size_t>> ranges;  // Byte ranges into `text`.
  std::uint32_t line = 0;    // Zero-based.
  std::uint32_t column = 0;  // Characters before the first match.
  std::uint32_t length = 0;  // Characters of the first match.

  friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

struct TextFile {
  std::vector<TextMatch> matches;  // In line order, never empty.
  std::size_t index = 0;           // Position in the searched index.

  friend bool operator==(const TextFile&, const TextFile&) = default;
};

struct TextResults {
  std::vector<TextFile> files;  // In index order.
  std::size_t hits = 0;         // Matching lines kept, at most k_hit_cap.
  bool truncated = false;       // More lines matched than were kept.
};

// A query compiled once and matched from several threads at once. Whole
// words are checked in code at the ends where the typed text begins or ends
// with a word character (a Unicode letter or number, or "_"), since the
// engine's own word boundary knows only ASCII; where the first alternative
// found at a start runs into a word, a longer or shorter one that ends on a
// word's end is taken instead.
class TextExpression {
 public:
  // The expression, or "Invalid regular expression: " and the engine's
  // description.
  static base::Result<TextExpression> compile(const TextQuery& query);

  TextExpression(TextExpression&&) noexcept;
  TextExpression& operator=(TextExpression&&) noexcept;
  ~TextExpression();

  // Appends the non-empty, non-overlapping matches of `line` (matched
  // alone), left to right, as byte ranges.
  void matches(std::string_view line, std::vector<std::pair<std::size_t, std::size_t>>& out) const;

  // Whether `text` can be scanned whole by `candidate`; otherwise each of
  // its lines is matched alone.
  bool scans(std::string_view text) const;
  // Where, from `at` (a line's start) on, the first match of a line of
  // `text` can start, or npos when no later line can match: a place found
  // may still be a line without a match of its own (a whole word's end, an
  // empty match), but no line before it has one.
  std::size_t candidate(std::string_view text, std::size_t at) const;

 private:
  TextExpression() = default;
  std::unique_ptr<re2::RE2> m_expression;
  // The text searched for byte by byte, when the query is plain text in
  // its own case; else `m_scan`, when the query allows a whole-text scan.
  std::string m_literal;
  std::unique_ptr<re2::RE2> m_scan;
  // A regular expression bounded at its end: the query as its first group,
  // then the end of the line or a character that is no word character.
  std::unique_ptr<re2::RE2> m_tail;
  // The scan cannot end a line before a carriage return.
  bool m_scan_plain_ends = false;
  bool m_bounded_start = false;
  bool m_bounded_end = false;
};

// Searches the files of `files` below `root` on 2 to 8 workers, which take
// short runs of the index in order as they get free; the kept lines are
// the first 5,000 matching lines in index order, whatever the threads'
// timing. Stops before the next file once `cancel` is set and returns what
// it has. No file is read when the query does not compile.
base::Result<TextResults> search_text(const std::filesystem::path& root, const std::vector<SearchFile>& files,
                                      const TextQuery& query, const std::atomic<bool>& cancel);

// The same with a chosen number of workers (1 to 8), for tests and
// benchmarks.
base::Result<TextResults> search_text(const std::filesystem::path& root, const std::vector<SearchFile>& files,
                                      const TextQuery& query, const std::atomic<bool>& cancel,
                                      std::size_t threads);

// The matching lines of `text`, at most `limit` (at least 1), in line order.
std::vector<TextMatch> match_lines(std::string_view text, const TextExpression& expression, std::size_t limit);

}  // namespace desktop::files::fs
