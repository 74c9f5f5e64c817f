// The parallel listing of a project tree: a shared stack of folders that the
// calling thread and its helpers on the blocking pool take from, each folder
// listed, filtered and its files looked at by the one thread that took it.
#include "engine/changes/tree_walk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "base/json/writer.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/walk/walker.h"

namespace engine::changes {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Folders of version control, build output and app state: never walked, at
// any depth, whatever the ignore files say.
constexpr std::array<std::string_view, 8> kSkippedNames = {".hg",     ".git",        ".svn",        ".state",
                                                          "target", ".cargo-home", ".pnpm-store", "node_modules"};

// Only an entry's own name is asked about: a folder with one of these names
// is never entered, so no name above the entry can be one.
bool skipped_name(std::string_view name) {
  for (auto skipped : kSkippedNames)
    if (name == skipped) return true;
  return false;
}

// Whether `bytes` can be kept as text: no zero byte and valid UTF-8. Source
// files are nearly always plain ASCII, which one pass over whole words
// settles far faster than the full UTF-8 check.
bool keepable_text(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return false;
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    high |= word;
  }
  for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
  if ((high & 0x8080808080808080u) == 0) return true;
  return json::valid_utf8(bytes);
}

State::Time time_of(const struct timespec& time) {
  return State::Time{static_cast<std::int64_t>(time.tv_sec), static_cast<std::uint32_t>(time.tv_nsec)};
}

// How close to the start of a walk a file may have been changed and still be
// trusted by its stamps. The file system stamps files with the kernel's
// coarse clock, which trails the clock a walk reads by up to one tick, so two
// ticks (and never less than 10 ms) leave a margin on every machine.
std::chrono::nanoseconds granularity() {
  static const std::chrono::nanoseconds window = [] {
    std::chrono::nanoseconds tick(std::chrono::milliseconds(10));
    if (auto resolution = system::clock_getres(CLOCK_REALTIME_COARSE))
      tick = std::chrono::seconds(resolution->tv_sec) + std::chrono::nanoseconds(resolution->tv_nsec);
    return std::max<std::chrono::nanoseconds>(2 * tick, std::chrono::milliseconds(10));
  }();
  return window;
}

State::Time minus(State::Time time, std::chrono::nanoseconds span) {
  const std::int64_t total = span.count();
  std::int64_t seconds = time.seconds - total / 1000000000;
  std::int64_t nanoseconds = static_cast<std::int64_t>(time.nanoseconds) - total % 1000000000;
  if (nanoseconds < 0) {
    nanoseconds += 1000000000;
    --seconds;
  }
  return State::Time{seconds, static_cast<std::uint32_t>(nanoseconds)};
}

// Whether the stamps of `state`, taken by a walk that began at `started`,
// vouch for the content that walk read. A write within the clock's
// granularity of that moment can leave every stamp as it was (git calls such
// entries racily clean), and so can any write of the same second on a file
// system that keeps whole seconds, which shows in a change time without
// nanoseconds (a modification time without them may just come from an
// unpacked archive). Such files are read again.
bool trusted(const State& state, State::Time started) {
  const State::Time changed = state.stamp->changed;
  if (changed.nanoseconds == 0) return false;
  const State::Time newest = std::max(changed, state.modified.value_or(State::Time{}));
  return newest < minus(started, granularity());
}

// Whether the file as `now` describes it carries every stamp `earlier` was
// taken with. The change time is what catches a content written back with
// its old size and modification time: no call can set it back.
bool same_stamps(const State& earlier, const State& now) {
  return earlier.stamp && now.stamp && earlier.size == now.size && earlier.mode == now.mode &&
         earlier.modified == now.modified && earlier.stamp->changed == now.stamp->changed &&
         earlier.stamp->inode == now.stamp->inode && earlier.stamp->device == now.stamp->device;
}

// Helpers that may not have started yet when the work is done: the ones that
// start late find the crew closed and leave without touching the walk.
class Crew {
 public:
  bool enter() {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    ++m_active;
    return true;
  }
  void leave() {
    std::lock_guard lock(m_mutex);
    --m_active;
    m_left.notify_all();
  }
  void close_and_wait() {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_left.wait(lock, [&] { return m_active == 0; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_left;
  std::size_t m_active = 0;
  bool m_closed = false;
};

std::size_t thread_count(const SnapshotLimits& limits) {
  if (limits.threads != 0) return limits.threads;
  const std::size_t processors = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(processors, 1, 8);
}

// Whether the walk runs shared, stopping at the limits, or on one thread to
// fill in what a shared walk stopped before.
enum class Pace { Shared, Alone };

}  // namespace

// The state one walk's threads share: the stack of folders left to list, the
// counters of the limits and the first failure. run() is called once, by the
// thread that owns the walk; complete() only after it, on that thread.
class Walker {
 public:
  Walker(const fs::path& root, const SnapshotLimits& limits, const Snapshot* earlier, Clock::time_point started)
      : m_limits(limits), m_started(started) {
    m_root.path = root;
    if (earlier && earlier->started && earlier->root == root) m_earlier = earlier;
  }

  WalkedFolder& root() { return m_root; }

  void run() {
    m_stack.push_back(&m_root);
    runtime::Runtime* pool = runtime::Runtime::current();
    const std::size_t threads = pool ? thread_count(m_limits) : 1;
    auto crew = std::make_shared<Crew>();
    std::vector<runtime::JoinHandle<void>> helpers;
    {
      // Whatever way this scope is left, no helper is inside the walk after
      // it: the ones not started yet are dropped, or leave at once if they
      // start.
      struct Closing {
        Crew& crew;
        std::vector<runtime::JoinHandle<void>>& helpers;
        ~Closing() {
          crew.close_and_wait();
          for (const auto& helper : helpers) helper.abort();
        }
      } closing{*crew, helpers};
      for (std::size_t i = 1; i < threads; ++i) {
        helpers.push_back(pool->spawn_blocking([crew, this] {
          if (!crew->enter()) return;
          struct Leaving {
            Crew& crew;
            ~Leaving() { crew.leave(); }
          } leaving{*crew};
          work();
        }));
      }
      work();
    }
    m_stack.clear();
    if (m_failure) std::rethrow_exception(m_failure);
  }

  void complete(WalkedFolder& folder) {
    if (folder.visited) return;
    std::vector<WalkedFolder*> found;
    list(folder, found, Pace::Alone);
  }

  void complete(WalkedFolder& folder, const WalkedEntry& entry) {
    WalkedFile& file = folder.files[entry.file];
    if (file.status != WalkedFile::Status::NotReached) return;
    // Files of one folder come one after the other, so its folder stays open
    // between them.
    if (m_open_folder != &folder) {
      m_open.reset();
      m_open_folder = &folder;
      if (auto directory = system::Directory::open(folder.path, O_NOFOLLOW))
        m_open.emplace(std::move(*directory));
      m_near = m_earlier ? m_earlier->files.end() : FileMap::const_iterator();
    }
    // A folder gone since it was listed has lost its files.
    if (!m_open) {
      file.status = WalkedFile::Status::Vanished;
      return;
    }
    look_at(m_open->fd(), folder, entry, file, m_near);
  }

 private:
  // Takes folders until none is left or the walk stops; every thread of the
  // walk runs this.
  void work() {
    while (WalkedFolder* folder = take()) {
      std::vector<WalkedFolder*> found;
      // A thread boundary of sorts: what escapes one listing stops the whole
      // walk and is thrown again by the calling thread once all have left.
      try {
        list(*folder, found, Pace::Shared);
      } catch (...) {
        fail(std::current_exception());
        found.clear();
      }
      give(found);
    }
  }

  WalkedFolder* take() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_failure || m_halted.load(std::memory_order_relaxed)) return nullptr;
      if (!m_stack.empty()) {
        WalkedFolder* folder = m_stack.back();
        m_stack.pop_back();
        ++m_busy;
        return folder;
      }
      if (m_busy == 0) return nullptr;
      m_wake.wait(lock);
    }
  }

  // Hands out the folders found in one listing, the first by name on top so
  // that the walk stays close to path order, and ends that listing.
  void give(const std::vector<WalkedFolder*>& found) {
    std::lock_guard lock(m_mutex);
    --m_busy;
    try {
      m_stack.insert(m_stack.end(), found.rbegin(), found.rend());
    } catch (...) {
      if (!m_failure) m_failure = std::current_exception();
    }
    m_wake.notify_all();
  }

  void fail(std::exception_ptr failure) {
    std::lock_guard lock(m_mutex);
    if (!m_failure) m_failure = std::move(failure);
    m_wake.notify_all();
  }

  void halt() { m_halted.store(true, std::memory_order_relaxed); }

  bool halted() {
    if (m_halted.load(std::memory_order_relaxed)) return true;
    // A clock that went backwards gives a negative span, which is in budget.
    if (Clock::now() - m_started > m_limits.time_budget) {
      halt();
      return true;
    }
    return false;
  }

  void list(WalkedFolder& folder, std::vector<WalkedFolder*>& found, Pace pace) {
    if (pace == Pace::Shared && halted()) return;
    folder.visited = true;
    walk::FolderListing listing = walk::list_folder(folder.path);
    build_matcher(folder, listing);
    if (listing.open_error) {
      folder.open_failed = true;
      return;
    }
    if (listing.list_error) folder.list_failed = true;
    const int fd = listing.directory->fd();

    // Folders first, so that other threads can start on them while this one
    // reads the files.
    folder.entries.reserve(listing.entries.size());
    folder.files.reserve(listing.entries.size());
    for (system::DirectoryEntry& entry : listing.entries) {
      // An entry whose kind cannot be read is neither folder nor file.
      const walk::Kind type = walk::entry_kind(fd, entry).value_or(walk::Kind::Other);
      const EntryKind kind = type == walk::Kind::Folder ? EntryKind::Folder : EntryKind::File;
      if (walk::ignored(folder.rules, folder.relative, entry.name, kind)) continue;
      if (skipped_name(entry.name)) continue;
      WalkedEntry walked;
      walked.name = std::move(entry.name);
      if (type == walk::Kind::Link) {
        walked.kind = WalkedEntry::Kind::Link;
      } else if (type == walk::Kind::Folder) {
        walked.kind = WalkedEntry::Kind::Folder;
        walked.folder = std::make_unique<WalkedFolder>();
        walked.folder->relative = walk::join_relative(folder.relative, walked.name);
        walked.folder->path = folder.path / walked.name;
        walked.folder->rules = folder.rules;
        found.push_back(walked.folder.get());
      } else if (type == walk::Kind::File) {
        walked.kind = WalkedEntry::Kind::File;
        walked.file = folder.files.size();
        folder.files.emplace_back();
      }
      folder.entries.push_back(std::move(walked));
    }

    // Where the last file of this folder sits in the earlier snapshot; the
    // next one is most often the entry after it.
    FileMap::const_iterator near = m_earlier ? m_earlier->files.end() : FileMap::const_iterator();
    // Alone, the files wait until they are asked about: the limits may end
    // the snapshot before it gets to them.
    if (pace == Pace::Alone) return;
    for (const WalkedEntry& entry : folder.entries) {
      if (entry.kind != WalkedEntry::Kind::File) continue;
      if (halted()) break;
      look_at(fd, folder, entry, folder.files[entry.file], near);
    }
  }

  // Builds the folder's matcher from its ".gitignore" and then its ".ignore"
  // (links followed), when the listing shows them or could not show them.
  static void build_matcher(WalkedFolder& folder, const walk::FolderListing& listing) {
    folder.matcher.emplace(
        walk::folder_matcher(folder.path, listing, walk::IgnoreFiles::GitIgnoreThenIgnore, folder.matcher_failed));
    if (!folder.matcher->empty()) folder.rules.emplace_back(&*folder.matcher, folder.relative.size());
  }

  void look_at(int fd, const WalkedFolder& folder, const WalkedEntry& entry, WalkedFile& file,
               FileMap::const_iterator& near) {
    // One call gives kind, size, mode, times and identity together.
    auto info = system::fstatat(fd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW);
    if (!info || !S_ISREG(info->st_mode)) {
      file.status = WalkedFile::Status::Vanished;
      return;
    }
    file.status = WalkedFile::Status::Recorded;
    if (m_recorded.fetch_add(1, std::memory_order_relaxed) + 1 > m_limits.max_files) halt();
    State& state = file.state;
    state.size = static_cast<std::uint64_t>(info->st_size);
    state.mode = S_IFREG | (static_cast<std::uint32_t>(info->st_mode) & 07777);
    state.modified = time_of(info->st_mtim);
    state.stamp = State::Stamp{static_cast<std::uint64_t>(info->st_dev), static_cast<std::uint64_t>(info->st_ino),
                               time_of(info->st_ctim), State::Reading::Failed};
    // Keyed by the name's own bytes: two names that differ only in bytes
    // that are not UTF-8 stay two files. They are made readable only where
    // a change is shown.
    file.key = fs::path(walk::join_relative(folder.relative, entry.name));
    if (state.size <= m_limits.max_text_bytes)
      take_content(fd, entry.name, find_earlier(file.key, near), state, file);
  }

  const State* find_earlier(const fs::path& key, FileMap::const_iterator& near) const {
    if (!m_earlier) return nullptr;
    const FileMap& files = m_earlier->files;
    if (near != files.end() && ++near != files.end() && near->first.native() == key.native()) return &near->second;
    near = files.find(key);
    return near == files.end() ? nullptr : &near->second;
  }

  void take_content(int fd, const std::string& name, const State* earlier, State& state, WalkedFile& file) {
    const std::uint64_t size = state.size;
    if (earlier && same_stamps(*earlier, state) && trusted(*earlier, *m_earlier->started)) {
      switch (earlier->stamp->reading) {
        case State::Reading::Kept:
          if (!earlier->text) break;
          // Already in memory, so it only counts towards the reservations.
          m_reserved.fetch_add(earlier->text->size(), std::memory_order_relaxed);
          file.content = Content::Text;
          state.text = earlier->text;
          return;
        case State::Reading::NotText:
          file.content = Content::NotText;
          return;
        case State::Reading::OverBudget:
          // The budget ran out on it before and most likely will again.
          return;
        case State::Reading::TooLarge:
        case State::Reading::Failed:
          break;
      }
    }
    // The snapshot keeps texts within its budget in path order, which the
    // threads cannot know; they reserve room as they read, so that what they
    // hold never passes the budget, and leave a file to the snapshot once it
    // is spent.
    if (m_reserved.fetch_add(size, std::memory_order_relaxed) + size > m_limits.max_kept_bytes) {
      m_reserved.fetch_sub(size, std::memory_order_relaxed);
      return;
    }
    ReadOutcome outcome = read_content(fd, name.c_str(), size, m_limits.max_text_bytes);
    const std::uint64_t held = outcome.text ? outcome.text->size() : 0;
    if (held < size)
      m_reserved.fetch_sub(size - held, std::memory_order_relaxed);
    else
      m_reserved.fetch_add(held - size, std::memory_order_relaxed);
    file.content = outcome.content;
    state.text = std::move(outcome.text);
  }

  const SnapshotLimits& m_limits;
  const Clock::time_point m_started;
  WalkedFolder m_root;
  // The earlier snapshot of the same folder, when there is one to take from.
  const Snapshot* m_earlier = nullptr;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<WalkedFolder*> m_stack;
  std::size_t m_busy = 0;
  std::exception_ptr m_failure;

  // The folder whose files are being completed, kept open between them.
  const WalkedFolder* m_open_folder = nullptr;
  std::optional<system::Directory> m_open;
  FileMap::const_iterator m_near;

  std::atomic<bool> m_halted{false};
  std::atomic<std::size_t> m_recorded{0};
  std::atomic<std::uint64_t> m_reserved{0};
};

TreeWalk::TreeWalk(const fs::path& root, const SnapshotLimits& limits, const Snapshot* earlier,
                   Clock::time_point started)
    : m_walker(std::make_unique<Walker>(root, limits, earlier, started)) {}
TreeWalk::TreeWalk(TreeWalk&&) noexcept = default;
TreeWalk& TreeWalk::operator=(TreeWalk&&) noexcept = default;
TreeWalk::~TreeWalk() = default;

void TreeWalk::run() { m_walker->run(); }
WalkedFolder& TreeWalk::root() { return m_walker->root(); }
void TreeWalk::complete(WalkedFolder& folder) { m_walker->complete(folder); }
void TreeWalk::complete(WalkedFolder& folder, const WalkedEntry& entry) { m_walker->complete(folder, entry); }

ReadOutcome read_content(int folder, const char* name, std::uint64_t size, std::uint64_t max_text) {
  ReadOutcome outcome;
  // The kind was checked before; O_NOFOLLOW keeps a link swapped in since
  // then from pulling a file from outside the project into the snapshot.
  auto fd = system::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!fd) return outcome;
  // The buffer starts at the size the file had when listed, plus the one
  // byte that tells it grew, and grows only for a file that did: a buffer of
  // the full limit for each of thousands of small files costs more than
  // reading them.
  const auto cap = static_cast<std::size_t>(max_text + 1);
  std::string bytes;
  std::size_t want = static_cast<std::size_t>(size + 1);
  bool failed = false;
  while (true) {
    const std::size_t kept = bytes.size();
    // Filled by reading, not zeroed first.
    bytes.resize_and_overwrite(want, [&](char* data, std::size_t length) {
      std::size_t got = kept;
      while (got < length) {
        auto read = system::read(fd->get(), std::span<char>(data + got, length - got));
        if (!read) {
          failed = true;
          break;
        }
        if (*read == 0) break;
        got += *read;
        // Exactly the listed size, in a read that had room for more, is the
        // end of the file; asking again to see nothing costs one more system
        // call per file. A file still growing gives more bytes.
        if (got == size && got < length) break;
      }
      return got;
    });
    if (failed) return outcome;
    if (bytes.size() < want || want >= cap) break;
    want = std::min(cap, 2 * want);
  }
  if (bytes.size() > max_text) return outcome;
  if (!keepable_text(bytes)) {
    outcome.content = Content::NotText;
    return outcome;
  }
  outcome.content = Content::Text;
  outcome.text.emplace(std::move(bytes));
  return outcome;
}

}  // namespace engine::changes
