// The walk: a stack of folders, listed one at a time by one thread in path
// order, or shared by several threads that each take a folder, list it and
// hand its entries to their own visitor.
#include "engine/walk/walker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/base_names.h"

namespace engine::walk {

namespace fs = std::filesystem;

FolderListing list_folder(const fs::path& path, bool sort) {
  FolderListing listing;
  // A folder swapped for a link since it was listed is not followed.
  auto directory = system::Directory::open(path, O_NOFOLLOW);
  if (!directory) {
    listing.open_error = std::move(directory).error();
    return listing;
  }
  listing.directory.emplace(std::move(*directory));
  if (auto read = listing.directory->read_all(listing.entries); !read) listing.list_error = std::move(read).error();
  if (sort)
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const system::DirectoryEntry& a, const system::DirectoryEntry& b) { return a.name < b.name; });
  return listing;
}

IgnoreMatcher folder_matcher(const fs::path& path, const FolderListing& listing, IgnoreFiles files, bool& failed) {
  IgnoreMatcher matcher(path);
  const bool listing_unknown = !listing.directory || listing.list_error.has_value();
  const int fd = listing.directory ? listing.directory->fd() : AT_FDCWD;
  for (const char* name : {".gitignore", ".ignore"}) {
    if (files == IgnoreFiles::GitIgnore && std::string_view(name) == ".ignore") break;
    // The listing may be in the file system's order.
    const bool listed_here = std::any_of(listing.entries.begin(), listing.entries.end(),
                                         [&](const system::DirectoryEntry& entry) { return entry.name == name; });
    if (!listed_here && !listing_unknown) continue;
    auto info = fd == AT_FDCWD ? system::fstatat(AT_FDCWD, (path / name).c_str(), 0) : system::fstatat(fd, name, 0);
    if (!info || !S_ISREG(info->st_mode)) continue;
    if (!matcher.add_file(path / name)) failed = true;
  }
  return matcher;
}

Result<Kind> entry_kind(int folder, const system::DirectoryEntry& entry) {
  unsigned char type = entry.type;
  if (type == DT_UNKNOWN) {
    auto info = system::fstatat(folder, entry.name.c_str(), AT_SYMLINK_NOFOLLOW);
    if (!info) return std::unexpected(std::move(info).error());
    if (S_ISDIR(info->st_mode)) return Kind::Folder;
    if (S_ISREG(info->st_mode)) return Kind::File;
    if (S_ISLNK(info->st_mode)) return Kind::Link;
    return Kind::Other;
  }
  switch (type) {
    case DT_DIR: return Kind::Folder;
    case DT_REG: return Kind::File;
    case DT_LNK: return Kind::Link;
    default: return Kind::Other;
  }
}

std::string join_relative(std::string_view parent, std::string_view name) {
  std::string relative;
  relative.reserve(parent.size() + 1 + name.size());
  relative = parent;
  if (!relative.empty()) relative += '/';
  relative += name;
  return relative;
}

bool ignored(const RuleChain& rules, std::string_view relative, std::string_view name, EntryKind kind) {
  if (rules.empty()) return false;
  const std::string path = join_relative(relative, name);
  IgnoreVerdict verdict = IgnoreVerdict::None;
  for (const auto& [matcher, prefix] : rules) {
    const std::string_view below = prefix == 0 ? std::string_view(path) : std::string_view(path).substr(prefix + 1);
    const IgnoreVerdict own = matcher->match_relative(below, kind);
    if (own != IgnoreVerdict::None) verdict = own;
  }
  return verdict == IgnoreVerdict::Ignore;
}

namespace {

// One folder waiting to be listed.
struct Job {
  std::string relative;
  fs::path path;
  RuleChain rules;
  std::size_t depth = 0;  // Of the folder's children.
};

// What every thread of one walk shares: the options, the matchers built so
// far (kept until the walk ends, since the chains of folders below point at
// them), the stack of folders for a shared walk and the stop flag.
class Shared {
 public:
  Shared(const WalkOptions& options) : m_options(options) {}

  const WalkOptions& options() const { return m_options; }

  const IgnoreMatcher* keep(IgnoreMatcher matcher) {
    std::lock_guard lock(m_matchers_mutex);
    return &m_matchers.emplace_back(std::move(matcher));
  }

  bool skipped(std::string_view name) const {
    for (const std::string& skipped : m_options.skipped_names)
      if (name == skipped) return true;
    return false;
  }

  void halt() { m_halted.store(true, std::memory_order_relaxed); }
  bool halted() const { return m_halted.load(std::memory_order_relaxed); }

  // The shared stack of a parallel walk.
  void push(Job job) {
    std::lock_guard lock(m_mutex);
    m_stack.push_back(std::move(job));
  }

  std::optional<Job> take() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (halted()) return std::nullopt;
      if (!m_stack.empty()) {
        Job job = std::move(m_stack.back());
        m_stack.pop_back();
        ++m_busy;
        return job;
      }
      if (m_busy == 0) return std::nullopt;
      m_wake.wait(lock);
    }
  }

  // Ends one listing, handing out the folders it found, the first by name on
  // top so that the walk stays near path order.
  void give(std::vector<Job>& found) {
    std::lock_guard lock(m_mutex);
    --m_busy;
    for (auto it = found.rbegin(); it != found.rend(); ++it) m_stack.push_back(std::move(*it));
    m_wake.notify_all();
  }

  void fail(std::exception_ptr failure) {
    std::lock_guard lock(m_mutex);
    if (!m_failure) m_failure = std::move(failure);
    halt();
    m_wake.notify_all();
  }

  void rethrow() {
    if (m_failure) std::rethrow_exception(m_failure);
  }

 private:
  const WalkOptions& m_options;
  std::mutex m_matchers_mutex;
  std::deque<IgnoreMatcher> m_matchers;
  std::atomic<bool> m_halted{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<Job> m_stack;
  std::size_t m_busy = 0;
  std::exception_ptr m_failure;
};

// One folder being listed: its sorted entries, handed to a visitor one at a
// time, and the rules in force for them.
struct OpenFolder {
  Job job;
  FolderListing listing;
  RuleChain rules;
  std::size_t next = 0;
  bool listed = false;  // False when the folder could not be opened.
};

enum class Step { Entry, Done, Quit };

// Lists the job's folder, reporting a folder that cannot be read to the
// visitor. False when the walk is to stop.
bool open_folder(Shared& shared, Job job, const Visitor& visitor, OpenFolder& out) {
  out.job = std::move(job);
  out.next = 0;
  out.listing = list_folder(out.job.path, shared.options().sorted);
  out.rules = out.job.rules;
  auto report = [&](const Error& error) {
    const Entry entry{out.job.relative, out.job.path, {}, Kind::Error, out.job.depth - 1, &error};
    return visitor(entry) != Visit::Quit;
  };
  out.listed = !out.listing.open_error;
  if (out.listing.open_error) return report(*out.listing.open_error);
  if (out.listing.list_error && !report(*out.listing.list_error)) return false;
  bool matcher_failed = false;
  IgnoreMatcher matcher = folder_matcher(out.job.path, out.listing, shared.options().ignore_files, matcher_failed);
  // An ignore file that could not be read contributes no rules; the walk
  // goes on without them.
  if (!matcher.empty()) out.rules.emplace_back(shared.keep(std::move(matcher)), out.job.relative.size());
  return true;
}

// Hands the folder's next listed entry to the visitor; a folder it lets in
// becomes `enter`.
Step next_entry(Shared& shared, OpenFolder& open, const Visitor& visitor, std::optional<Job>& enter) {
  if (!open.listed) return Step::Done;
  // A folder whose descriptor was given up asks about kinds by path.
  const int fd = open.listing.directory ? open.listing.directory->fd() : AT_FDCWD;
  const Job& job = open.job;
  while (open.next < open.listing.entries.size()) {
    if (shared.halted()) return Step::Quit;
    const system::DirectoryEntry& listed = open.listing.entries[open.next++];
    if (shared.skipped(listed.name)) continue;
    fs::path path = job.path / listed.name;
    auto kind = fd == AT_FDCWD ? entry_kind(fd, system::DirectoryEntry{path.native(), listed.type})
                               : entry_kind(fd, listed);
    if (kind && ignored(open.rules, job.relative, listed.name,
                        *kind == Kind::Folder ? EntryKind::Folder : EntryKind::File))
      continue;
    std::string relative = join_relative(job.relative, listed.name);
    const Entry entry{relative, path, listed.name, kind ? *kind : Kind::Error, job.depth,
                      kind ? nullptr : &kind.error()};
    const Visit answer = visitor(entry);
    if (answer == Visit::Quit) return Step::Quit;
    if (kind && *kind == Kind::Folder && answer == Visit::Continue)
      enter.emplace(Job{std::move(relative), std::move(path), open.rules, job.depth + 1});
    return Step::Entry;
  }
  return Step::Done;
}

// Lists one folder whole; the folders the visitor lets in go to `found` in
// name order. False when the walk is to stop.
bool list_job(Shared& shared, Job job, const Visitor& visitor, std::vector<Job>& found) {
  OpenFolder open;
  if (!open_folder(shared, std::move(job), visitor, open)) return false;
  for (;;) {
    std::optional<Job> enter;
    switch (next_entry(shared, open, visitor, enter)) {
      case Step::Quit: return false;
      case Step::Done: return true;
      case Step::Entry:
        if (enter) found.push_back(std::move(*enter));
        break;
    }
  }
}

// One thread in path order: a folder's children are walked right after the
// folder's own entry, before its later siblings. The open folders form an
// explicit stack, so depth costs no call stack.
void walk_in_order(Shared& shared, Job root, const Visitor& visitor) {
  std::vector<std::unique_ptr<OpenFolder>> stack;
  stack.push_back(std::make_unique<OpenFolder>());
  if (!open_folder(shared, std::move(root), visitor, *stack.back())) return;
  while (!stack.empty()) {
    std::optional<Job> enter;
    switch (next_entry(shared, *stack.back(), visitor, enter)) {
      case Step::Quit: return;
      case Step::Done:
        stack.pop_back();
        break;
      case Step::Entry:
        if (!enter) break;
        // One descriptor per level would run out on a deep enough tree.
        stack.back()->listing.directory.reset();
        stack.push_back(std::make_unique<OpenFolder>());
        if (!open_folder(shared, std::move(*enter), visitor, *stack.back())) return;
        break;
    }
  }
}

void work(Shared& shared, const Visitor& visitor) {
  while (std::optional<Job> job = shared.take()) {
    std::vector<Job> found;
    try {
      if (!list_job(shared, std::move(*job), visitor, found)) {
        shared.halt();
        found.clear();
      }
    } catch (...) {
      shared.fail(std::current_exception());
      found.clear();
    }
    shared.give(found);
  }
}

}  // namespace

Walker::Walker(fs::path root, WalkOptions options) : m_root(std::move(root)), m_options(std::move(options)) {
  m_options.threads = std::clamp<std::size_t>(m_options.threads, 1, 8);
}

void Walker::run(const VisitorFactory& make_visitor) {
  Shared shared(m_options);
  Job root{std::string(), m_root, {}, 1};
  if (m_options.threads == 1) {
    const Visitor visitor = make_visitor();
    walk_in_order(shared, std::move(root), visitor);
    return;
  }

  std::vector<Visitor> visitors;
  visitors.reserve(m_options.threads);
  for (std::size_t i = 0; i < m_options.threads; ++i) visitors.push_back(make_visitor());
  shared.push(std::move(root));
  std::vector<std::thread> helpers;
  helpers.reserve(m_options.threads - 1);
  struct Joining {
    std::vector<std::thread>& helpers;
    ~Joining() {
      for (std::thread& helper : helpers) helper.join();
    }
  } joining{helpers};
  for (std::size_t i = 1; i < m_options.threads; ++i) {
    try {
      helpers.emplace_back([&shared, &visitor = visitors[i]] { work(shared, visitor); });
    } catch (const std::system_error&) {
      break;  // The threads that did start walk the tree.
    }
  }
  work(shared, visitors[0]);
  for (std::thread& helper : helpers) helper.join();
  helpers.clear();
  shared.rethrow();
}

}  // namespace engine::walk
