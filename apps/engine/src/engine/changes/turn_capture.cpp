// Turn captures: the registry of folders with a running turn, and the two
// snapshots around a turn.
#include "engine/changes/turn_capture.h"

#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "engine/runtime/runtime.h"

namespace engine::changes {

namespace {

constexpr std::string_view overlap_sentence =
    "Another conversation overlapped in this folder. Undo is unavailable for this turn.";

struct Entry {
  std::size_t count = 0;
  std::shared_ptr<std::atomic<bool>> overlap;
};

// One for the whole process. The lock is held only for the few steps of a
// registration or a release, never across a wait.
struct Registry {
  std::mutex mutex;
  std::map<std::filesystem::path, Entry> entries;
};

std::atomic<Registry*> g_active{nullptr};

}  // namespace

// Created on first use and never destroyed, so that a capture released while
// the process ends never finds it gone.
static Registry& active() {
  static Registry* const registry = [] {
    auto* created = new Registry;
    g_active.store(created);
    return created;
  }();
  return *registry;
}

// The folder as a key that compares component by component: "a/b/", "a//b"
// and "a/./b" name the same folder as "a/b".
static std::filesystem::path key_of(const std::filesystem::path& folder) {
  std::filesystem::path key;
  bool first = true;
  for (const std::filesystem::path& part : folder) {
    const std::string& text = part.native();
    const bool skip = text.empty() || (text == "." && !first);
    first = false;
    if (!skip)
      key /= part;
  }
  return key;
}

// Whether `inner` lies inside `outer`, component by component.
static bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto inner_it = inner.begin();
  for (const std::filesystem::path& part : outer) {
    if (inner_it == inner.end() || *inner_it != part)
      return false;
    ++inner_it;
  }
  return true;
}

TurnCapture::TurnCapture(TurnCapture&& other) noexcept
    : m_root(std::move(other.m_root)),
      m_before(std::move(other.m_before)),
      m_overlap(std::move(other.m_overlap)),
      m_options(std::move(other.m_options)) {
  other.m_overlap.reset();
}

TurnCapture& TurnCapture::operator=(TurnCapture&& other) noexcept {
  if (this == &other)
    return *this;
  release();
  m_root = std::move(other.m_root);
  m_before = std::move(other.m_before);
  m_overlap = std::move(other.m_overlap);
  m_options = std::move(other.m_options);
  other.m_overlap.reset();
  return *this;
}

TurnCapture::~TurnCapture() { release(); }

// A registered capture is exactly one holding an overlap flag, so a moved-from
// or already released capture has nothing to give back.
void TurnCapture::release() {
  if (!m_overlap)
    return;
  m_overlap.reset();
  Registry* registry = g_active.load();
  if (!registry)
    return;
  std::lock_guard lock(registry->mutex);
  auto found = registry->entries.find(key_of(m_root));
  if (found == registry->entries.end())
    return;
  if (found->second.count <= 1)
    registry->entries.erase(found);
  else
    --found->second.count;
}

std::size_t TurnCapture::live_count(const std::filesystem::path& folder) {
  Registry* registry = g_active.load();
  if (!registry)
    return 0;
  std::lock_guard lock(registry->mutex);
  auto found = registry->entries.find(key_of(folder));
  return found == registry->entries.end() ? 0 : found->second.count;
}

boost::asio::awaitable<TurnCapture> TurnCapture::start(std::filesystem::path folder, CaptureOptions options) {
  TurnCapture capture;
  capture.m_root = std::move(folder);
  capture.m_options = std::move(options);
  const std::filesystem::path key = key_of(capture.m_root);
  {
    Registry& registry = active();
    std::lock_guard lock(registry.mutex);
    Entry& entry = registry.entries[key];
    if (!entry.overlap)
      entry.overlap = std::make_shared<std::atomic<bool>>(false);
    if (entry.count > 0)
      entry.overlap->store(true);
    ++entry.count;
    capture.m_overlap = entry.overlap;
    for (auto& [other_key, other] : registry.entries) {
      if (other_key == key)
        continue;
      if (lies_inside(other_key, key) || lies_inside(key, other_key)) {
        other.overlap->store(true);
        capture.m_overlap->store(true);
      }
    }
  }

  auto take = capture.m_options.take_snapshot;
  const SnapshotLimits limits = capture.m_options.snapshot;
  // The job and its handle are named, not temporaries of the co_await: g++ 12
  // destroys a lambda's captures twice when it lives inside that expression.
  auto job = [folder = capture.m_root, take, limits]() -> Snapshot {
    return take ? take(folder, limits) : Snapshot::capture(folder, limits);
  };
  runtime::JoinHandle<Snapshot> handle = runtime::spawn_blocking(std::move(job));
  runtime::JoinResult<Snapshot> taken = co_await handle.join();
  if (taken)
    capture.m_before.emplace(std::move(*taken));
  co_return std::move(capture);
}

boost::asio::awaitable<ChangeSet> TurnCapture::finish(TurnCapture capture) {
  const bool overlapping = capture.overlapping();
  std::optional<Snapshot> before = std::move(capture.m_before);
  capture.m_before.reset();
  const CaptureOptions options = capture.m_options;

  // Both snapshots live in the job rather than in its body, so that they are
  // freed with the job once the change set is on its way, not before it.
  auto job = [before = std::move(before), after = std::optional<Snapshot>(), overlapping,
              options]() mutable -> ChangeSet {
    if (!before) {
      ChangeSet unavailable;
      unavailable.notice = "File snapshot unavailable.";
      return unavailable;
    }
    after.emplace(options.take_snapshot ? options.take_snapshot(before->root, options.snapshot)
                                        : Snapshot::capture(before->root, options.snapshot, &*before));
    return compare_snapshots(*before, *after, overlapping, options.changes);
  };
  runtime::JoinHandle<ChangeSet> handle = runtime::spawn_blocking(std::move(job));
  runtime::JoinResult<ChangeSet> compared = co_await handle.join();

  ChangeSet result;
  if (compared) {
    result = std::move(*compared);
  } else {
    result.notice = "File comparison failed.";
  }

  // A turn that began while the comparison ran, or a comparison that could
  // not run, still has to keep undo away from files another turn may touch.
  if (capture.overlapping() && !result.overlapping) {
    result.notice += ' ';
    result.notice += overlap_sentence;
    result.overlapping = true;
    for (FileChange& change : result.files) change.undoable = false;
  }

  capture.release();
  co_return result;
}

}  // namespace engine::changes
