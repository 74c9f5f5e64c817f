// The walk of a project folder: ignore rules first, then the fixed names and
// links, then a bounded read of each regular file.
#include "engine/changes/snapshot.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/system.h"
#include "base/json/writer.h"
#include "engine/base_names.h"

namespace engine::changes {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kUnreadable = "The project could not be read.";
constexpr std::string_view kLimit = "Snapshot reached its file or time limit.";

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

bool under(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (const auto& part : prefix) {
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

// The entry's own kind, links not followed. The listing already tells it on
// most file systems, and then no stat call is made; `none` when it could not
// be read.
fs::file_type own_type(const fs::directory_entry& entry, std::error_code& error) {
  if (entry.is_symlink(error)) return fs::file_type::symlink;
  if (error) return fs::file_type::none;
  if (entry.is_directory(error)) return fs::file_type::directory;
  if (error) return fs::file_type::none;
  if (entry.is_regular_file(error)) return fs::file_type::regular;
  return error ? fs::file_type::none : fs::file_type::unknown;
}

// A text whose byte order is the order of fs::path on `relative`, a relative
// path of components joined by single "/": fs::path compares component by
// component, which is byte order with "/" below every other byte, and no
// name holds a zero byte.
std::string sort_key(std::string_view relative) {
  std::string key(relative);
  std::replace(key.begin(), key.end(), '/', '\0');
  return key;
}

class Walk {
 public:
  Walk(Snapshot& snapshot, const SnapshotLimits& limits)
      : m_snapshot(snapshot), m_limits(limits), m_start(Clock::now()) {}

  void run() {
    if (item()) visit_folder(m_snapshot.root, std::string());
    store_files();
  }

  bool stopped() const { return m_stopped; }

 private:
  // Counts one walked item against the limits; false once the walk must stop.
  bool item() {
    if (m_stopped) return false;
    if (m_found.size() >= m_limits.max_files) {
      m_stopped = true;
      return false;
    }
    // A clock that went backwards gives a negative span, which is in budget.
    if (Clock::now() - m_start > m_limits.time_budget) {
      m_stopped = true;
      return false;
    }
    return true;
  }

  void add_matcher(const fs::path& folder) {
    IgnoreMatcher matcher(folder);
    for (const char* name : {".gitignore", ".ignore"}) {
      std::error_code error;
      const fs::path file = folder / name;
      if (!fs::is_regular_file(file, error)) continue;
      if (!matcher.add_file(file)) m_snapshot.complete = false;
    }
    m_active.push_back(m_snapshot.ignores.size());
    m_snapshot.ignores.push_back(std::move(matcher));
  }

  bool ignored_by_rules(const fs::path& path, EntryKind kind) const {
    IgnoreVerdict verdict = IgnoreVerdict::None;
    for (std::size_t index : m_active) {
      IgnoreVerdict own = m_snapshot.ignores[index].match(path, kind);
      if (own != IgnoreVerdict::None) verdict = own;
    }
    return verdict == IgnoreVerdict::Ignore;
  }

  // `relative` is the folder's path relative to root as text ("" for root),
  // kept as text because composing paths is the dearest part of the walk.
  void visit_folder(const fs::path& folder, const std::string& relative) {
    add_matcher(folder);
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
      if (item()) m_snapshot.complete = false;
      m_active.pop_back();
      return;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      visit_entry(*it, relative);
      if (m_stopped) break;
    }
    if (error && item()) m_snapshot.complete = false;
    m_active.pop_back();
  }

  void visit_entry(const fs::directory_entry& entry, const std::string& parent) {
    const fs::path& path = entry.path();
    const std::string& full = path.native();
    const std::string_view name = std::string_view(full).substr(full.rfind('/') + 1);
    std::error_code error;
    const fs::file_type type = own_type(entry, error);
    const bool folder = !error && type == fs::file_type::directory;
    if (ignored_by_rules(path, folder ? EntryKind::Folder : EntryKind::File)) return;
    if (skipped_name(name)) return;
    std::string relative = parent;
    if (!relative.empty()) relative += '/';
    relative += name;
    if (!error && type == fs::file_type::symlink) {
      m_snapshot.links.insert(fs::path(relative));
      return;
    }
    if (!item()) return;
    if (folder) {
      visit_folder(path, relative);
      return;
    }
    if (!error && type == fs::file_type::regular) record_file(path, relative);
  }

  void record_file(const fs::path& path, const std::string& relative) {
    // One call gives kind, size, mode and time together; asking for each
    // apart costs three more system calls per file, the bulk of a walk.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      m_snapshot.complete = false;
      return;
    }
    State state;
    state.size = static_cast<std::uint64_t>(info.st_size);
    state.mode = S_IFREG | (static_cast<std::uint32_t>(info.st_mode) & 07777);
    state.modified = State::Time{static_cast<std::int64_t>(info.st_mtim.tv_sec),
                                 static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
    state.text = read_text(path, state.size);
    if (!state.text) ++m_snapshot.omitted;
    // A name that is not UTF-8 costs only the exactness of its own key; two
    // names that come out the same leave the later one.
    std::string key = json::lossy_utf8(relative);
    if (auto known = m_index.find(key); known != m_index.end()) {
      m_found[known->second].second = std::move(state);
      return;
    }
    m_found.emplace_back(std::move(key), std::move(state));
    m_index.emplace(m_found.back().first, m_found.size() - 1);
  }

  // Moves the files found into the snapshot in key order, so that each goes
  // in at the end of the map: inserting path keys in walk order costs a
  // dozen path comparisons each, more than the rest of the walk together.
  void store_files() {
    m_index.clear();
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(m_found.size());
    for (std::size_t i = 0; i < m_found.size(); ++i) order.emplace_back(sort_key(m_found[i].first), i);
    std::sort(order.begin(), order.end());
    // The order is only a hint to the map, which orders by fs::path itself.
    for (const auto& [key, i] : order)
      m_snapshot.files.emplace_hint(m_snapshot.files.end(), fs::path(std::move(m_found[i].first)),
                                    std::move(m_found[i].second));
    m_found.clear();
  }

  std::optional<std::string> read_text(const fs::path& path, std::uint64_t size) {
    if (size > m_limits.max_text_bytes || m_kept + size > m_limits.max_kept_bytes) return std::nullopt;
    // The kind was checked before; O_NOFOLLOW keeps a link swapped in since
    // then from pulling a file from outside the project into the snapshot.
    auto fd = system::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (!fd) return std::nullopt;
    // The buffer starts at the size the file had when listed, plus the one
    // byte that tells it grew, and grows only for a file that did: a buffer
    // of the full limit for each of thousands of small files costs more than
    // reading them.
    const auto cap = static_cast<std::size_t>(m_limits.max_text_bytes + 1);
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
          // Exactly the listed size, in a read that had room for more, is
          // the end of the file; asking again to see nothing costs one more
          // system call per file. A file still growing gives more bytes.
          if (got == size && got < length) break;
        }
        return got;
      });
      if (failed) return std::nullopt;
      if (bytes.size() < want || want >= cap) break;
      want = std::min(cap, 2 * want);
    }
    const std::size_t got = bytes.size();
    if (got > m_limits.max_text_bytes) return std::nullopt;
    if (!keepable_text(bytes)) return std::nullopt;
    m_kept += got;
    return bytes;
  }

  Snapshot& m_snapshot;
  const SnapshotLimits& m_limits;
  Clock::time_point m_start;
  std::vector<std::size_t> m_active;  // Indexes into ignores of the folders above.
  std::uint64_t m_kept = 0;
  bool m_stopped = false;
  // Files found, in walk order; a deque so that the keys the index views
  // never move.
  std::deque<std::pair<std::string, State>> m_found;
  std::unordered_map<std::string_view, std::size_t> m_index;
};

}  // namespace

Snapshot Snapshot::capture(const fs::path& folder, const SnapshotLimits& limits) {
  Snapshot snapshot;
  snapshot.root = folder;
  std::error_code error;
  fs::path resolved = fs::canonical(folder, error);
  if (error || !fs::is_directory(resolved, error) || error) {
    snapshot.complete = false;
    snapshot.notice = std::string(kUnreadable);
    return snapshot;
  }
  snapshot.root = resolved;
  Walk walk(snapshot, limits);
  walk.run();
  if (walk.stopped()) {
    snapshot.complete = false;
    snapshot.notice = std::string(kLimit);
  }
  return snapshot;
}

bool Snapshot::ignored(const fs::path& relative) const {
  for (const auto& link : links)
    if (under(relative, link)) return true;
  const fs::path joined = root / relative;
  bool answer = false;
  for (const auto& matcher : ignores) {
    if (matcher.empty() || !under(joined, matcher.root())) continue;
    switch (matcher.match_path_or_parents(joined)) {
      case IgnoreVerdict::Ignore:
        answer = true;
        break;
      case IgnoreVerdict::Whitelist:
        answer = false;
        break;
      case IgnoreVerdict::None:
        break;
    }
  }
  return answer;
}

}  // namespace engine::changes
