// The index of a project's regular files, built by a parallel ignore-aware
// walk, and the file-name search over it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop::files::fs {

// The most files an index holds.
inline constexpr std::size_t k_index_cap = 250'000;
// The most positions a name search returns.
inline constexpr std::size_t k_search_results = 100;

// One indexed file.
struct SearchFile {
  std::filesystem::path path;  // Relative to the project folder, raw bytes.
  std::string display;         // `path` as lossy UTF-8, backslashes turned into "/".
  std::string lower;           // `display` fully lower-cased: sort key and search text.

  static SearchFile make(std::filesystem::path relative);
};

// Sorted by `lower` bytes, ties by `path` component by component.
bool index_order(const SearchFile& a, const SearchFile& b);

// The result of one walk. `files` is never changed once returned and is
// shared by every search running over it.
struct Index {
  std::shared_ptr<const std::vector<SearchFile>> files;
  unsigned __int128 elapsed_ms = 0;  // Walk, sort and packing, from a monotonic clock.
  std::size_t unreadable = 0;        // Folders or entries the walker could not read.
  bool truncated = false;            // A 250,001st regular file was met.
};

// Walks `root` on 2 to 8 threads (".gitignore" files honoured, also outside
// a repository; ".ignore", global and repository excludes and ignore files
// above the root not read; hidden entries in; links not followed; ".git",
// ".hg" and ".svn" never entered) and indexes its regular files, at most
// k_index_cap of them. Stops at the next entry once `cancel` is set and
// returns what it has. Blocking; never fails as a whole.
Index index(const std::filesystem::path& root, std::shared_ptr<std::atomic<bool>> cancel);

// The positions in `files` of the best matches of `query` (trimmed,
// lower-cased, backslashes as "/"), at most 100, best first; ties in index
// order. Empty when `cancel` is set, which is read every 256 files.
std::vector<std::size_t> search(const std::vector<SearchFile>& files, std::string_view query,
                                const std::atomic<bool>& cancel);

// The score of one `lower` text for a normalised query, or nothing when the
// query is not a subsequence of it (the empty query scores minus the length).
// Exposed for the tests of the scores.
std::optional<std::int32_t> score(std::string_view lower, std::string_view query);

// `query` as the search compares it.
std::string normalize_query(std::string_view query);

}  // namespace desktop::files::fs
