// The Files page's tree as plain values: one visible row, the cache of
// folder listings and the set of open folders it is built from, the one-pass
// row builder with its chain compaction and depth limit, and the texts the
// tree shows for a failed listing and a finished index.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "desktop/files/fs/access.h"
#include "desktop/files/fs/index.h"

namespace desktop::files {

// One visible row of the tree. Plain value.
struct Row {
  // The entry shown; for a compacted chain, its deepest folder.
  fs::Entry entry;
  // The entry's name, or a chain's names joined by " / ", outermost first.
  std::string label;
  // Every folder the row stands for, outermost first.
  std::vector<std::filesystem::path> paths;
  // 0 for the children of the project folder.
  std::size_t depth = 0;
  // The row's (deepest) folder is open.
  bool expanded = false;

  friend bool operator==(const Row&, const Row&) = default;
};

// Tree paths are the relative paths that listings hand out, so equal bytes
// are the same folder; the page turns paths that come from elsewhere into
// that form before they meet these containers (`tree_path`).
struct PathBytesHash {
  std::size_t operator()(const std::filesystem::path& path) const noexcept {
    return std::hash<std::string_view>{}(path.native());
  }
};
struct PathBytesEqual {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const noexcept {
    return a.native() == b.native();
  }
};
using FolderListings =
    std::unordered_map<std::filesystem::path, std::vector<fs::Entry>, PathBytesHash, PathBytesEqual>;
using PathSet = std::unordered_set<std::filesystem::path, PathBytesHash, PathBytesEqual>;

// Listings that may run at once for one page.
inline constexpr std::size_t k_listings_at_once = 4;
// Rows exist for depths 0 to this, none deeper.
inline constexpr std::size_t k_deepest_row = 128;
// While listings stream in, rows are rebuilt at most this often.
inline constexpr std::chrono::milliseconds k_rows_batch{16};

// `path` written as listings write it: its names joined by "/", without
// empty or "." components (so "a//b/./c/" gives "a/b/c"; ".." is kept).
std::filesystem::path tree_path(const std::filesystem::path& path);

// The visible rows over `children` and `expanded`, depth first from the
// project folder (""): each open folder's rows right below it, and a chain of
// open folders holding one not-ignored sub-folder each as one row. Folders
// without a listing show no rows below them. Room for `expected` rows is
// made at once (the last build's count, say).
std::vector<Row> build_rows(const FolderListings& children, const PathSet& expanded, std::size_t expected = 0);

// The title of a failed listing of `folder`: "Couldn't open this folder" for
// the project folder, else "Couldn't open " and the path as text with
// forward slashes.
std::string listing_error_title(const std::filesystem::path& folder);
// `error` cut before its first " (os error".
std::string listing_error_detail(std::string_view error);

// The footer line of an index: "12,408 files · 1.4 s", with " · N unreadable"
// and " · index limited to 250,000 files" when they apply.
std::string index_status(const fs::Index& index);

}  // namespace desktop::files
