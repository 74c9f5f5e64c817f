// The walk of a project folder: ignore rules first, then the fixed names and
// links, then a bounded read of each regular file.
#include "engine/changes/snapshot.h"

#include <array>
#include <span>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/base/system.h"
#include "engine/json/writer.h"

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

bool skipped_name(const fs::path& relative) {
  for (const auto& part : relative) {
    const std::string& name = part.native();
    for (auto skipped : kSkippedNames)
      if (name == skipped) return true;
  }
  return false;
}

bool under(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (const auto& part : prefix) {
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

class Walk {
 public:
  Walk(Snapshot& snapshot, const SnapshotLimits& limits)
      : m_snapshot(snapshot), m_limits(limits), m_start(Clock::now()) {}

  void run() {
    if (!item()) return;
    visit_folder(m_snapshot.root, fs::path());
  }

  bool stopped() const { return m_stopped; }

 private:
  // Counts one walked item against the limits; false once the walk must stop.
  bool item() {
    if (m_stopped) return false;
    if (m_snapshot.files.size() >= m_limits.max_files) {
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

  void visit_folder(const fs::path& folder, const fs::path& relative) {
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

  void visit_entry(const fs::directory_entry& entry, const fs::path& parent) {
    const fs::path path = entry.path();
    const fs::path relative = parent / path.filename();
    std::error_code error;
    const fs::file_status status = entry.symlink_status(error);
    const bool folder = !error && fs::is_directory(status);
    if (ignored_by_rules(path, folder ? EntryKind::Folder : EntryKind::File)) return;
    if (skipped_name(relative)) return;
    if (!error && fs::is_symlink(status)) {
      m_snapshot.links.insert(relative);
      return;
    }
    if (!item()) return;
    if (folder) {
      visit_folder(path, relative);
      return;
    }
    if (!error && fs::is_regular_file(status)) record_file(path, relative);
  }

  void record_file(const fs::path& path, const fs::path& relative) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::is_regular_file(status)) {
      m_snapshot.complete = false;
      return;
    }
    State state;
    state.size = fs::file_size(path, error);
    if (error) {
      m_snapshot.complete = false;
      return;
    }
    state.mode = S_IFREG | static_cast<std::uint32_t>(status.permissions() & fs::perms::mask);
    const auto written = fs::last_write_time(path, error);
    if (!error) {
      const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
      const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
      state.modified = State::Time{
          seconds.count(),
          static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count())};
    }
    state.text = read_text(path, state.size);
    if (!state.text) ++m_snapshot.omitted;
    // A name that is not UTF-8 costs only the exactness of its own key.
    m_snapshot.files.insert_or_assign(fs::path(json::lossy_utf8(relative.native())), std::move(state));
  }

  std::optional<std::string> read_text(const fs::path& path, std::uint64_t size) {
    if (size > m_limits.max_text_bytes || m_kept + size > m_limits.max_kept_bytes) return std::nullopt;
    // The kind was checked before; O_NOFOLLOW keeps a link swapped in since
    // then from pulling a file from outside the project into the snapshot.
    auto fd = system::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (!fd) return std::nullopt;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(m_limits.max_text_bytes + 1));
    std::size_t got = 0;
    while (got < bytes.size()) {
      auto read = system::read(fd->get(), std::span<char>(bytes.data() + got, bytes.size() - got));
      if (!read) return std::nullopt;
      if (*read == 0) break;
      got += *read;
    }
    bytes.resize(got);
    if (got > m_limits.max_text_bytes) return std::nullopt;
    if (bytes.find('\0') != std::string::npos || !json::valid_utf8(bytes)) return std::nullopt;
    m_kept += got;
    return bytes;
  }

  Snapshot& m_snapshot;
  const SnapshotLimits& m_limits;
  Clock::time_point m_start;
  std::vector<std::size_t> m_active;  // Indexes into ignores of the folders above.
  std::uint64_t m_kept = 0;
  bool m_stopped = false;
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
