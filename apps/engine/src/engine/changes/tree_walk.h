// The listing half of a snapshot: the folders of a project walked by several
// threads at once, the metadata of every file read, and its content read or
// taken over from an earlier snapshot. The snapshot then goes through the
// result in path order and applies its limits there, as one thread walking in
// that order would.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/walk/ignore_matcher.h"
#include "engine/changes/snapshot.h"

namespace engine::changes {

// What the walk learnt of one file's content, before the snapshot's storage
// budget is applied.
enum class Content {
  Unread,   // Left for the snapshot to read, should its budget allow.
  Text,     // A text that can be kept.
  NotText,  // A zero byte or not UTF-8.
  Failed,   // It could not be opened or read, or it grew past the limit.
};

struct WalkedFile {
  enum class Status {
    Recorded,
    Vanished,    // Gone or no longer a regular file when its metadata was read.
    NotReached,  // The walk stopped at a limit before it got to the file.
  };
  Status status = Status::NotReached;
  Content content = Content::Unread;
  // For a recorded file: its path relative to the root as the snapshot keys
  // it (lossy UTF-8), and its state with the text the walk read or took
  // over; the stamp's reading is the snapshot's to set.
  std::filesystem::path key;
  State state;
};

struct WalkedFolder;

struct WalkedEntry {
  enum class Kind { Folder, File, Link, Other };
  Kind kind = Kind::Other;
  std::string name;
  std::unique_ptr<WalkedFolder> folder;  // Kind::Folder
  std::size_t file = 0;                  // Kind::File: the index into the folder's files
};

// One folder and what the walk found in it. Filled by the one thread that
// lists it; read by the others only for the ignore rules in force, which are
// complete before any folder inside it is handed out.
struct WalkedFolder {
  std::string relative;  // Relative to the root, "" for the root itself.
  std::filesystem::path path;
  // The matchers of this folder and the folders above it that hold rules,
  // outermost first, each with the length of its folder's relative text.
  std::vector<std::pair<const IgnoreMatcher*, std::size_t>> rules;
  std::optional<IgnoreMatcher> matcher;
  bool matcher_failed = false;  // An ignore file could not be read.
  bool visited = false;         // False when the walk stopped before listing it.
  bool open_failed = false;
  bool list_failed = false;
  // The entries the rules and the fixed names leave in, in name order.
  std::vector<WalkedEntry> entries;
  std::vector<WalkedFile> files;
};

class Walker;

// One walk of a project tree. Move-only; not thread-safe, though run() puts
// helpers to work on the blocking pool.
class TreeWalk {
 public:
  // `root` is absolute and resolved. `earlier`, when given, is an earlier
  // snapshot of the same folder whose texts are taken over for files whose
  // stamps vouch that they did not change; it must outlive the walk.
  // `started` is the moment the time budget runs from.
  TreeWalk(const std::filesystem::path& root, const SnapshotLimits& limits, const Snapshot* earlier,
           std::chrono::steady_clock::time_point started);
  TreeWalk(TreeWalk&&) noexcept;
  TreeWalk& operator=(TreeWalk&&) noexcept;
  ~TreeWalk();

  // Walks the tree with up to limits.threads - 1 helpers from the blocking
  // pool when called on one of the runtime's threads. It stops early once it
  // has recorded more files than the limit allows or its time is up, at which
  // point which folders it listed depends on how the threads ran. Rethrows
  // what escaped any of its threads, after all of them have stopped.
  void run();

  WalkedFolder& root();

  // Lists a folder the walk stopped before, and looks at a file it did not
  // get to, on the calling thread: a snapshot cut short by its limits then
  // holds the files a walk in path order would have recorded, whatever order
  // the threads ran in. A folder listed here leaves its own folders unlisted
  // and its files not looked at.
  void complete(WalkedFolder& folder);
  void complete(WalkedFolder& folder, const WalkedEntry& entry);

 private:
  std::unique_ptr<Walker> m_walker;
};

// Reads the text of the file `name` in the open folder `folder` (AT_FDCWD for
// a path), whose metadata gave `size`: at most `max_text` + 1 bytes.
struct ReadOutcome {
  Content content = Content::Failed;
  std::optional<SharedText> text;
};
ReadOutcome read_content(int folder, const char* name, std::uint64_t size, std::uint64_t max_text);

}  // namespace engine::changes
