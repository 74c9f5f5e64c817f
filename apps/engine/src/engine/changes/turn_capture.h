// The bracket around one agent turn in one project folder: the snapshot taken
// before the turn, the comparison after it, and the process-wide record of
// which folders have a turn running, so that two conversations editing the
// same files are told apart from one turn's own edits.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "engine/changes/change_set.h"
#include "engine/changes/snapshot.h"

namespace engine::changes {

// What a capture takes and compares with; tests shrink the limits and replace
// the snapshot taker.
struct CaptureOptions {
  SnapshotLimits snapshot = {};
  ChangeSetLimits changes = {};
  // Takes a snapshot of a folder; empty means Snapshot::capture.
  std::function<Snapshot(const std::filesystem::path&, const SnapshotLimits&)> take_snapshot = nullptr;
};

// Move-only. Alive from start to its release (finish, or being dropped);
// while alive its folder is registered as having a turn running.
class TurnCapture {
 public:
  TurnCapture(TurnCapture&& other) noexcept;
  TurnCapture& operator=(TurnCapture&& other) noexcept;
  TurnCapture(const TurnCapture&) = delete;
  TurnCapture& operator=(const TurnCapture&) = delete;
  // Releases the registration.
  ~TurnCapture();

  // Registers `folder` when first awaited, marking this capture and every
  // live capture of the same folder, or of a folder inside or around it, as
  // overlapping; then takes the before snapshot on the blocking pool. Must run
  // on the runtime. A failed snapshot leaves the capture without one.
  static boost::asio::awaitable<TurnCapture> start(std::filesystem::path folder, CaptureOptions options = {});

  // The turn's changes: the before snapshot compared with a fresh one on the
  // blocking pool. Never fails; what went wrong is the notice of an empty
  // change set. The capture is released before the result is returned.
  static boost::asio::awaitable<ChangeSet> finish(TurnCapture capture);

  // The folder exactly as given to start, unresolved.
  const std::filesystem::path& root() const { return m_root; }
  bool has_before() const { return m_before.has_value(); }
  // Whether another turn has overlapped so far; it only ever turns true.
  bool overlapping() const { return m_overlap && m_overlap->load(); }

  // Live captures of `folder` in this process (0 when none is registered).
  static std::size_t live_count(const std::filesystem::path& folder);

 private:
  TurnCapture() = default;
  void release();

  std::filesystem::path m_root;
  std::optional<Snapshot> m_before;
  std::shared_ptr<std::atomic<bool>> m_overlap;
  CaptureOptions m_options;
};

}  // namespace engine::changes
