// The one door of the Files page to a project's files: paths confined to the
// project, folder listings with their ignore marks, guarded reads of whole
// files, line-ending detection and the save that never overwrites a file
// that changed on disk. Every function keeps no state, blocks on the file
// system and may run on any thread; errors are sentences for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace desktop::files::fs {

using Path = std::filesystem::path;

// The most bytes a preview or a text-search read accepts.
inline constexpr std::size_t k_preview_limit = std::size_t{2} << 20;
// The longest line a preview accepts, a carriage return before its line
// feed not counted.
inline constexpr std::size_t k_line_limit = 20'000;

// One child of a listed folder.
struct Entry {
  Path path;         // The folder's relative path joined with the raw name.
  std::string name;  // The name as text, ill-formed UTF-8 replaced by U+FFFD.
  bool is_dir = false;
  bool ignored = false;  // Excluded by the project's ".gitignore" files.

  friend bool operator==(const Entry&, const Entry&) = default;
};

// The text of a readable file and its language.
struct Preview {
  std::string text;           // Valid UTF-8, line endings kept.
  std::string_view language;  // A static name from language_for_path.
};

// How a document's lines end, from its first line break.
class LineEnding {
 public:
  enum Value : std::uint8_t { Lf, CrLf };
  constexpr LineEnding(Value value) : m_value(value) {}
  constexpr operator Value() const { return m_value; }

  // CrLf when the first line feed has a carriage return just before it;
  // Lf otherwise, also for a text without a line feed.
  static LineEnding detect(std::string_view text);

 private:
  Value m_value;
};

// One indentation level of a document: `width` spaces, or a tab when
// `tabs`. Plain value.
struct Indentation {
  std::uint32_t width = 2;
  bool tabs = false;

  friend bool operator==(const Indentation&, const Indentation&) = default;
};

// The indentation the document's own lines use, so that new lines take it
// rather than a fixed width: a tab when more indented lines begin with a tab
// than with spaces; otherwise the step (1 to 8 spaces) by which a line is
// most often indented deeper than the line above it, a step of one space
// (an alignment, a comment's " *") counting only when there is no other.
// None when no line is indented. Reads at most the first 10,000 lines.
std::optional<Indentation> detect_indentation(std::string_view text);

// The unit of new lines in a document of `language` whose lines do not tell
// (`detect_indentation` gave none): the language's convention where it has
// a firm one (Python, Rust: 4 spaces; Go, Make: a tab), else none.
std::optional<Indentation> language_indentation(std::string_view language);

// The canonical absolute path of `relative` inside `root`. A root, a ".."
// or a leading "./" is refused before the disk is touched ("This path is
// outside the project."); a path that resolves outside the canonical root
// through a link gives "Links outside the project are not followed.". The
// empty path names the root.
base::Result<Path> checked_path(const Path& root, const Path& relative);

// The children of the folder at `relative`: folders and regular files only
// (no links, no ".git", ".hg" or ".svn", no devices, pipes or sockets),
// hidden names included, marked by the ".gitignore" files of the root and
// the folders down to it, sorted folders first, then by lower-cased name,
// then by exact name bytes. All or nothing.
base::Result<std::vector<Entry>> children(const Path& root, const Path& relative);

// The text of the regular file at `path` when it is at most 2 MiB, holds no
// zero byte and is UTF-8; nothing otherwise. `path` is not confined: the
// text search passes the root joined with an indexed path. A link in its
// place is not followed and nothing but a regular file is read, so a file
// swapped since the index was built never leads outside the project.
std::optional<std::string> text_file(const Path& path);

// The same refusals with the bytes read into `buffer`, which keeps its
// memory from one call to the next: the text search reads thousands of
// files on each worker and so allocates nothing per file. The view is into
// `buffer` and lasts until its next use.
std::optional<std::string_view> read_text_file(const Path& path, std::string& buffer);

// The text and language of the file at `relative`, or the first reason it
// cannot be shown.
base::Result<Preview> preview(const Path& root, const Path& relative);

// Writes `contents` to the file at `relative` through a temporary file in
// its folder, only while the file still holds exactly `expected`; keeps its
// permission bits. Every failure leaves the file as it was and no
// temporary file behind.
base::Result<void> save(const Path& root, const Path& relative, std::string_view expected,
                        std::string_view contents);

}  // namespace desktop::files::fs
