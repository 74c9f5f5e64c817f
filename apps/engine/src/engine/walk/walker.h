// The one ignore-aware walk of a project tree that both programs use: the
// desktop's file index and mention search, and (through its folder listing)
// the engine's workspace snapshots.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/system.h"
#include "engine/walk/ignore_matcher.h"

namespace engine::walk {

// Which ignore files a folder contributes rules from, read in the root and
// in every folder below it, inside a git repository or not. Ignore files of
// folders above the root, the global excludes file and a repository's own
// exclude file are never read.
enum class IgnoreFiles {
  GitIgnore,             // ".gitignore" only.
  GitIgnoreThenIgnore,   // ".gitignore", then ".ignore", whose rules come later.
};

// The kind of a walked entry, from the directory record, links never followed.
enum class Kind { Folder, File, Link, Other, Error };

// What a visitor answers for an entry. `Skip` leaves a folder unentered and
// means `Continue` for anything else; `Quit` ends the whole walk.
enum class Visit { Continue, Skip, Quit };

// One entry as a visitor sees it. The views and the path live only for the
// call.
struct Entry {
  // The path below the root, its components joined by single "/"; "" names
  // the root itself, which only an error entry does.
  std::string_view relative;
  // The root joined with the entry's raw name bytes.
  const std::filesystem::path& path;
  std::string_view name;
  Kind kind = Kind::Other;
  // 1 for a child of the root.
  std::size_t depth = 0;
  // For Kind::Error: why the folder at `relative` could not be listed, or
  // why the entry's kind could not be read.
  const base::Error* error = nullptr;
};

struct WalkOptions {
  IgnoreFiles ignore_files = IgnoreFiles::GitIgnore;
  // Names never listed nor entered, at any depth, whatever the ignore files
  // say (compared with the raw name bytes).
  std::vector<std::string> skipped_names;
  // 1 walks on the calling thread in path order: each folder's entries by
  // name bytes, folders entered where they come (depth first). 2 to 8 walk
  // on that many threads, the calling one and helpers the walker starts;
  // the order is then the threads'. Other values are clamped to 1..8.
  std::size_t threads = 1;
  // False leaves each folder's entries in the order the file system lists
  // them (one thread then still enters folders where they come).
  bool sorted = true;
};

// Called on one thread only; each walking thread gets its own.
using Visitor = std::function<Visit(const Entry&)>;
// Called once per walking thread, on the calling thread, before any walk.
using VisitorFactory = std::function<Visitor()>;

// The walk of one tree. Deep trees are walked without recursion. Not
// thread-safe itself; run() may be called again for a new walk.
class Walker {
 public:
  Walker(std::filesystem::path root, WalkOptions options);

  // Walks the tree, handing every listed entry to a visitor. Returns when
  // every thread has stopped; what a visitor throws ends the walk and is
  // thrown again here. A helper thread the system refuses to start leaves
  // the walk to the threads that did start.
  void run(const VisitorFactory& make_visitor);

  const std::filesystem::path& root() const { return m_root; }
  const WalkOptions& options() const { return m_options; }

 private:
  std::filesystem::path m_root;
  WalkOptions m_options;
};

// ---------------------------------------------------------------------------
// The listing of one folder, shared with walks that schedule folders
// themselves (the snapshot's).

// The matchers of a folder and the folders above it that hold rules,
// outermost first, each with the length of its folder's relative text.
using RuleChain = std::vector<std::pair<const IgnoreMatcher*, std::size_t>>;

// One folder read: its entries sorted by name bytes, or in the order the
// file system listed them. `directory` is the open folder (base of openat
// and fstatat) unless opening failed.
struct FolderListing {
  std::optional<base::system::Directory> directory;
  std::vector<base::system::DirectoryEntry> entries;
  std::optional<base::Error> open_error;
  std::optional<base::Error> list_error;  // Entries read before it are kept.
};

// Opens `path` without following a link put in its place, reads it and,
// unless `sort` is false, sorts it.
FolderListing list_folder(const std::filesystem::path& path, bool sort = true);

// The matcher of the folder at `path` from its ignore files, read when the
// listing shows them or could not show them (links followed to a regular
// file). `failed` is set when one could not be read; its rules are left out.
IgnoreMatcher folder_matcher(const std::filesystem::path& path, const FolderListing& listing, IgnoreFiles files,
                             bool& failed);

// The kind the directory record tells, or the entry's own status (links not
// followed) where the record has none; an error when that cannot be read.
base::Result<Kind> entry_kind(int folder, const base::system::DirectoryEntry& entry);

// `parent` and `name` joined by "/" ("" + name gives name).
std::string join_relative(std::string_view parent, std::string_view name);

// Whether the chain ignores `name` in the folder at `relative`: the deepest
// matcher with a verdict decides, each asked about the path below its own
// folder.
bool ignored(const RuleChain& rules, std::string_view relative, std::string_view name, EntryKind kind);

}  // namespace engine::walk
