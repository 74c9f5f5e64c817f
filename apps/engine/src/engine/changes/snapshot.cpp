// A snapshot from a walked tree: the limits of files, time and kept text
// applied in path order, as one thread walking in that order would apply
// them, and the ignore rules and links gathered for the comparison.
#include "engine/changes/snapshot.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>

#include "engine/changes/tree_walk.h"
#include "engine/base_names.h"

namespace engine::changes {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kUnreadable = "The project could not be read.";
constexpr std::string_view kLimit = "Snapshot reached its file or time limit.";

bool under(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (const auto& part : prefix) {
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

State::Time wall_clock_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return State::Time{static_cast<std::int64_t>(seconds.count()), static_cast<std::uint32_t>(nanoseconds.count())};
}

// Goes through the walked tree depth first, siblings in name order, which is
// the order of the snapshot's keys, counting every item against the limits
// and keeping texts while the budget lasts.
class Recorder {
 public:
  Recorder(Snapshot& snapshot, const SnapshotLimits& limits, Clock::time_point started)
      : m_snapshot(snapshot), m_limits(limits), m_started(started) {}

  void run(TreeWalk& walk) {
    m_walk = &walk;
    if (item()) folder(walk.root());
    // Only now: a folder listed late still asks the rules of those above it.
    m_snapshot.ignores.reserve(m_matched.size());
    for (WalkedFolder* walked : m_matched) m_snapshot.ignores.push_back(std::move(*walked->matcher));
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
    if (Clock::now() - m_started > m_limits.time_budget) {
      m_stopped = true;
      return false;
    }
    return true;
  }

  void folder(WalkedFolder& walked) {
    // What a walk cut short by its limits left out before this point, one
    // walking in path order would have recorded.
    m_walk->complete(walked);
    if (walked.matcher_failed) m_snapshot.complete = false;
    if (walked.matcher) m_matched.push_back(&walked);
    if (walked.open_failed) {
      if (item()) m_snapshot.complete = false;
      return;
    }
    for (WalkedEntry& entry : walked.entries) {
      if (m_stopped) break;
      switch (entry.kind) {
        case WalkedEntry::Kind::Link:
          m_snapshot.links.insert(fs::path(walked.relative.empty() ? entry.name
                                                                   : walked.relative + "/" + entry.name));
          break;
        case WalkedEntry::Kind::Folder:
          if (item()) folder(*entry.folder);
          break;
        case WalkedEntry::Kind::File:
          if (!item()) break;
          m_walk->complete(walked, entry);
          record(walked, entry.name, walked.files[entry.file]);
          break;
        case WalkedEntry::Kind::Other:
          item();
          break;
      }
    }
    if (walked.list_failed && item()) m_snapshot.complete = false;
  }

  void record(const WalkedFolder& walked, const std::string& name, WalkedFile& file) {
    if (file.status == WalkedFile::Status::Vanished) {
      m_snapshot.complete = false;
      return;
    }
    State& state = file.state;
    State::Reading reading = State::Reading::TooLarge;
    if (state.size > m_limits.max_text_bytes) {
      reading = State::Reading::TooLarge;
    } else if (m_kept + state.size > m_limits.max_kept_bytes) {
      reading = State::Reading::OverBudget;
      state.text.reset();
    } else {
      if (file.content == Content::Unread) {
        // Left by the walk for the budget to decide, and the budget allows.
        ReadOutcome outcome = read_content(AT_FDCWD, (walked.path / name).c_str(), state.size, m_limits.max_text_bytes);
        file.content = outcome.content;
        state.text = std::move(outcome.text);
      }
      switch (file.content) {
        case Content::Text:
          m_kept += state.text->size();
          reading = State::Reading::Kept;
          break;
        case Content::NotText:
          reading = State::Reading::NotText;
          break;
        case Content::Unread:
        case Content::Failed:
          reading = State::Reading::Failed;
          break;
      }
    }
    state.stamp->reading = reading;
    if (!state.text) ++m_snapshot.omitted;
    // Keys come in path order; a lossy key out of that order goes to its
    // place, and one that two names share keeps the later file.
    m_snapshot.files.append(std::move(file.key), std::move(state));
  }

  Snapshot& m_snapshot;
  const SnapshotLimits& m_limits;
  Clock::time_point m_started;
  TreeWalk* m_walk = nullptr;
  std::vector<WalkedFolder*> m_matched;  // Folders whose matchers go into the snapshot, in order.
  std::uint64_t m_kept = 0;
  bool m_stopped = false;
};

}  // namespace

// Whether the normalised relative path `a` sorts before `b` component by
// component: byte order, with "/" below every byte a name can hold.
static bool text_before(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

static bool key_before(const FileMap::value_type& entry, const fs::path& key) { return entry.first < key; }

FileMap::iterator FileMap::find(const fs::path& key) {
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, key_before);
  return it != m_entries.end() && it->first == key ? it : m_entries.end();
}

FileMap::const_iterator FileMap::find(const fs::path& key) const {
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, key_before);
  return it != m_entries.end() && it->first == key ? it : m_entries.end();
}

State& FileMap::at(const fs::path& key) {
  auto it = find(key);
  if (it == end()) panic("no file " + key.string() + " in the snapshot");
  return it->second;
}

const State& FileMap::at(const fs::path& key) const {
  auto it = find(key);
  if (it == end()) panic("no file " + key.string() + " in the snapshot");
  return it->second;
}

State& FileMap::operator[](const fs::path& key) {
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, key_before);
  if (it == m_entries.end() || it->first != key) it = m_entries.emplace(it, key, State{});
  return it->second;
}

void FileMap::insert_or_assign(fs::path key, State state) {
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, key_before);
  if (it != m_entries.end() && it->first == key) {
    it->second = std::move(state);
    return;
  }
  m_entries.emplace(it, std::move(key), std::move(state));
}

void FileMap::append(fs::path key, State state) {
  if (m_entries.empty() || text_before(m_entries.back().first.native(), key.native())) {
    m_entries.emplace_back(std::move(key), std::move(state));
    return;
  }
  insert_or_assign(std::move(key), std::move(state));
}

const std::string& SharedText::empty() {
  static const std::string none;
  return none;
}

Snapshot Snapshot::capture(const fs::path& folder, const SnapshotLimits& limits, const Snapshot* earlier) {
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
  // Taken before any file is looked at, so that every file the walk reads was
  // read after it.
  snapshot.started = wall_clock_now();
  const Clock::time_point started = Clock::now();
  TreeWalk walk(snapshot.root, limits, earlier, started);
  walk.run();
  Recorder recorder(snapshot, limits, started);
  recorder.run(walk);
  if (recorder.stopped()) {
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
