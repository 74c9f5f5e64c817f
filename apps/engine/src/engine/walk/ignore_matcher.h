// The rules of one folder's ".gitignore" and ".ignore" files, and the verdict
// they give for a path below that folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::walk {

// What the rules of one matcher say about a path. `Whitelist` comes from a
// negated rule ("!name") and overrides an ignore of a folder above.
enum class IgnoreVerdict { None, Ignore, Whitelist };

// Whether a path is asked about as a folder: rules ending in "/" match only
// folders.
enum class EntryKind { File, Folder };

// The largest ignore file that is read.
inline constexpr std::uint64_t k_ignore_file_limit = std::uint64_t{16} << 20;

// Thread-compatible plain data: built once, then only read.
class IgnoreMatcher {
 public:
  // Rules added later are read relative to `root`, the folder holding the
  // ignore files.
  explicit IgnoreMatcher(std::filesystem::path root);

  // Adds every rule of the ignore file at `file`, as add_text does. Only a
  // regular file of at most k_ignore_file_limit bytes is read, opened
  // without blocking; anything else fails and adds no rule.
  [[nodiscard]] Result<void> add_file(const std::filesystem::path& file);

  // Adds the rules of `text`, one per line, as an ignore file holding it would.
  void add_text(std::string_view text);

  // Adds one line of an ignore file; blank lines and comments add nothing.
  void add_line(std::string_view line);

  const std::filesystem::path& root() const { return m_root; }
  bool empty() const { return m_rules.empty(); }
  std::size_t rule_count() const { return m_rules.size(); }

  // The verdict of the last rule matching `path`, which is absolute under
  // root() or relative to it. A path outside root() gets no verdict. Only the
  // path itself is tested, not the folders above it.
  [[nodiscard]] IgnoreVerdict match(const std::filesystem::path& path, EntryKind kind) const;

  // The verdict for `path` as a file or, when that gives none, for its parent
  // folders one by one, nearest first, up to root().
  [[nodiscard]] IgnoreVerdict match_path_or_parents(const std::filesystem::path& path) const;

  // The verdict for `relative`, a path below root() written as its
  // components joined by single "/" (no leading, trailing or doubled
  // separators): the walk's own form, which needs no conversion.
  [[nodiscard]] IgnoreVerdict match_relative(std::string_view relative, EntryKind kind) const;

 private:
  struct Rule {
    std::string pattern;  // Glob text with escapes kept, leading "/" removed.
    bool negated = false;
    bool folder_only = false;
    bool anchored = false;  // Matched against the whole relative path.
    // Most rules are a plain name ("build") or "*" and a plain ending
    // ("*.log"); the walk asks every rule about every entry, so these are
    // told by a comparison instead of the glob matcher.
    enum class Shape { Glob, Exact, Ending };
    Shape shape = Shape::Glob;
    std::string plain;  // The name, or the ending, of the two plain shapes.
  };

  // The path relative to root() as generic text, or nothing when outside.
  bool relative_text(const std::filesystem::path& path, std::string& out) const;

  std::filesystem::path m_root;
  std::vector<Rule> m_rules;
};

// Git's glob matching for ignore rules: "*", "?" and classes never match "/",
// "**" between slashes (or at either end) matches any number of folders, and
// a backslash makes the next character literal.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace engine::walk
