// The record of projects.json: a window's tabs, its active tab and the
// recent folders; the reader with its filters, the writer that merges one
// window's changes into what other windows wrote, and the three operations
// on project folders that the whole shell uses.
//
// Plain values. `load`, `save` and `resolve_folder` block on the file
// system; the comparisons are pure.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/codec.h"
#include "base/result.h"

namespace desktop::projects {

inline constexpr std::string_view k_unreadable = "Could not read saved projects.";
inline constexpr std::string_view k_invalid = "Could not read saved projects. The saved file has been left unchanged.";
inline constexpr std::string_view k_save_error = "Could not save projects. Changes will last until you close Tavrolith.";

// The page a window or tab shows.
enum class Mode : std::uint8_t { Ai, Files, Terminal, Git, AiSettings };

// At most this many recent folders are kept.
inline constexpr std::size_t k_recent_limit = 20;

// One tab or recent entry. Plain value.
struct Project {
  std::filesystem::path path;
  Mode mode = Mode::Ai;
  bool sidebar_open = true;

  friend bool operator==(const Project&, const Project&) = default;
};

// Whether `path` names an existing folder (a link to one counts).
using FolderTest = std::function<bool(const std::filesystem::path&)>;

// How `load` tests that the tabs' folders exist. Plain value.
struct LoadOptions {
  // The test; the file system's when empty.
  FolderTest test;
  // All tabs are tested in one background job; what has not answered by
  // then is kept untested, so a dead network mount cannot hold the window.
  std::chrono::milliseconds limit{2000};
};

// A window's projects and the content of the file. Plain value.
struct Projects {
  std::vector<Project> tabs;
  std::optional<std::uint64_t> active;
  std::vector<Project> recent;

  friend bool operator==(const Projects&, const Projects&) = default;

  // The tab at `active`, when it names one.
  const Project* active_tab() const;

  // The record in `path`: empty when nothing is there; `k_unreadable` or
  // `k_invalid` otherwise, leaving the file alone. Tabs that are not
  // absolute, repeat a folder or name no folder are dropped, the active
  // tab follows its folder, recent entries are filtered alike (without the
  // existence test) and cut to 20. `untested`, when given, receives the
  // tabs kept without an answer from the folder test.
  static base::Result<Projects> load(const std::filesystem::path& path, const LoadOptions& options = {},
                                     std::vector<std::filesystem::path>* untested = nullptr);
  // The record exactly as the file's bytes say, without the filters.
  static base::Result<Projects> parse(std::string_view bytes);
  // Merges this window's changes since `base` (its record as last read or
  // written) into the file, under the lock file projects.json.lock, and
  // writes it whole. A file that cannot be read or parsed is never
  // overwritten. `k_save_error` on any failure.
  static base::Result<void> save(const Projects& current, const std::filesystem::path& path, const Projects& base);
  // Moves `project` to the front of the recent list, without a second
  // entry for its folder, and keeps 20.
  static void remember(Projects& projects, Project project);

  // The file's bytes: pretty, keys in field order, no final line break.
  base::Result<std::string> encode() const;
};

// The lock file beside `path` ("projects.json.lock").
std::filesystem::path lock_path(const std::filesystem::path& path);

// Identical bytes, or equal lexical components (repeated and trailing
// separators and "." inside the path do not count; ".." does; links are
// not followed; a relative path never equals an absolute one).
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// The name shown for a project folder: its last component when that is an
// ordinary name (invalid UTF-8 shown as U+FFFD), else the whole path.
std::string folder_name(const std::filesystem::path& path);

// The canonical folder for a folder the user chose, or `cannot_open` of the
// path as given.
base::Result<std::filesystem::path> resolve_folder(const std::filesystem::path& path);
// "Can't open {}. The folder may have moved or be unavailable." with the
// path as text (ill-formed UTF-8 as U+FFFD).
std::string cannot_open(const std::filesystem::path& path);

// Whether `path` names a folder now, links followed; the default test.
bool is_folder(const std::filesystem::path& path);

}  // namespace desktop::projects

template <>
struct base::json::Enum<desktop::projects::Mode> {
  using T = desktop::projects::Mode;
  static constexpr std::string_view name = "Mode";
  static constexpr std::array<std::pair<T, std::string_view>, 5> values = {{
      {T::Ai, "Ai"},
      {T::Files, "Files"},
      {T::Terminal, "Terminal"},
      {T::Git, "Git"},
      {T::AiSettings, "AiSettings"},
  }};
};

template <>
struct base::json::Record<desktop::projects::Project> {
  using T = desktop::projects::Project;
  static constexpr std::string_view name = "Project";
  static constexpr auto fields = std::make_tuple(json::field("path", &T::path), json::field("mode", &T::mode),
                                                 json::field("sidebar_open", &T::sidebar_open));
};

template <>
struct base::json::Record<desktop::projects::Projects> {
  using T = desktop::projects::Projects;
  static constexpr std::string_view name = "Projects";
  static constexpr auto fields = std::make_tuple(json::field("tabs", &T::tabs), json::field("active", &T::active),
                                                 json::field("recent", &T::recent));
};
