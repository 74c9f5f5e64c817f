// A bounded record of the regular files under one project folder, taken
// before and after an agent turn so that the turn's changes can be told.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/walk/ignore_matcher.h"

namespace engine::changes {

// The ignore rules live with the walker that both programs share; the
// snapshot's code reads them under their short names.
using walk::EntryKind;
using walk::glob_match;
using walk::IgnoreMatcher;
using walk::IgnoreVerdict;

// An immutable text that snapshots share: the snapshot after a turn keeps the
// very text of the one before for every file it finds untouched, so neither
// taking it nor comparing the two copies the bytes. Thread-compatible; the
// bytes are never changed once made.
class SharedText {
 public:
  SharedText() = default;
  // Implicit, so that a text reads as one wherever a State is written out.
  SharedText(std::string text) : m_text(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  const std::string& str() const { return m_text ? *m_text : empty(); }
  std::string_view view() const { return str(); }
  std::size_t size() const { return m_text ? m_text->size() : 0; }

  // The same bytes; two shares of one text are equal without a look at them.
  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.m_text == b.m_text || a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }

 private:
  static const std::string& empty();
  std::shared_ptr<const std::string> m_text;
};

// One regular file as a snapshot saw it.
struct State {
  // The whole content, kept only for small UTF-8 text within the budget.
  std::optional<SharedText> text;
  struct Time {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const Time&, const Time&) = default;
    friend auto operator<=>(const Time&, const Time&) = default;
  };
  std::optional<Time> modified;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // The raw mode word, file-type bits included.

  // Why a text is there or not, as far as the next snapshot needs to know
  // whether reading the file again could change it.
  enum class Reading {
    Kept,        // The text is kept.
    NotText,     // Read whole: a zero byte or not UTF-8.
    TooLarge,    // Over the size limit for a text; not read.
    OverBudget,  // The snapshot's storage budget was spent; not read.
    Failed,      // It could not be opened or read, or it grew while read.
  };
  // What the file system said about the file besides the fields above, so
  // that a later snapshot can tell it untouched without reading it. Absent
  // for a state that no walk produced.
  struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    Time changed;  // The change time, which no one can set back.
    Reading reading = Reading::Failed;
  };
  std::optional<Stamp> stamp = std::nullopt;
};

// The files of a snapshot: an ordered map from relative path to State, kept
// as one array sorted by path (component by component). A walk appends its
// files in that order and the comparison of two snapshots goes through both
// in it; a tree of nodes costs more to fill, go through and free than the
// rest of a capture together. Thread-compatible.
class FileMap {
 public:
  using value_type = std::pair<std::filesystem::path, State>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  iterator begin() { return m_entries.begin(); }
  iterator end() { return m_entries.end(); }
  const_iterator begin() const { return m_entries.begin(); }
  const_iterator end() const { return m_entries.end(); }
  std::size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  void reserve(std::size_t count) { m_entries.reserve(count); }

  iterator find(const std::filesystem::path& key);
  const_iterator find(const std::filesystem::path& key) const;
  bool contains(const std::filesystem::path& key) const { return find(key) != end(); }
  // The State of `key`, which must be there.
  State& at(const std::filesystem::path& key);
  const State& at(const std::filesystem::path& key) const;
  // The State of `key`, a default one put in its place when there is none.
  State& operator[](const std::filesystem::path& key);
  // Puts `state` under `key`, replacing the State of a key already there.
  void insert_or_assign(std::filesystem::path key, State state);
  // The same for a key that most likely sorts after every key held, as a
  // walk's keys do: then without a search. `key` must be relative and
  // normalised (components joined by single "/").
  void append(std::filesystem::path key, State state);

 private:
  std::vector<value_type> m_entries;
};

// Bounds of one capture; tests shrink them.
struct SnapshotLimits {
  std::size_t max_files = 20000;
  std::chrono::steady_clock::duration time_budget = std::chrono::seconds(5);
  std::uint64_t max_text_bytes = 262144;
  std::uint64_t max_kept_bytes = 33554432;
  // Threads that walk and read at once, the calling one included, when the
  // capture runs on the runtime's pool for blocking work (elsewhere it uses
  // the calling thread alone). 0 means one per processor, at most 8.
  std::size_t threads = 0;
};

// Plain data once taken: moved between threads, never shared. Taking one is
// blocking and belongs on the pool for blocking work.
struct Snapshot {
  std::filesystem::path root;
  // One matcher per walked folder (its root() is the folder), a folder always
  // before the folders inside it.
  std::vector<IgnoreMatcher> ignores;
  std::optional<std::string> notice;
  // Keyed by path relative to root; a name that is not UTF-8 is keyed by its
  // lossy UTF-8 form so that it can always be reported.
  FileMap files;
  std::uint64_t omitted = 0;
  std::set<std::filesystem::path> links;
  bool complete = true;
  // The wall-clock time at which the walk began; absent when nothing was
  // walked. A file changed within the clock's granularity of it may have been
  // changed again after it was read without a new time stamp.
  std::optional<State::Time> started;

  // Walks `folder` and records what it holds. Never fails: problems show as
  // `complete` = false and, for the whole capture, as `notice`. Symbolic links
  // are listed, never followed. With `earlier`, an earlier snapshot of the
  // same folder, the content of every file whose size, times, mode, inode and
  // device are all unchanged is taken from it instead of being read again,
  // unless its stamps lie within the clock's granularity of the earlier
  // walk's start; the result is the one a full read would give. The walk and
  // the reads spread over the blocking pool when the caller runs on one.
  static Snapshot capture(const std::filesystem::path& folder, const SnapshotLimits& limits = {},
                          const Snapshot* earlier = nullptr);

  // Whether this snapshot would have left out `relative`: it lies at or under
  // a link it met, or the rules of the folders it walked ignore it, the
  // deepest folder with a verdict deciding.
  [[nodiscard]] bool ignored(const std::filesystem::path& relative) const;
};

}  // namespace engine::changes
