// The channel through which a font back end could report glyphs that no font
// could draw. Nothing feeds or drains it yet: the text system builds it, keeps
// its generation counter in step with added fonts and tears it down.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "fendrel/platform/font.h"

namespace fendrel {

// A missing glyph stamped with the missing-glyph generation it was seen in.
// Plain value.
struct QueuedMissingGlyph {
  std::size_t generation = 0;
  MissingGlyph glyph;
};

struct MissingGlyphHash {
  std::size_t operator()(const MissingGlyph& glyph) const {
    return std::hash<SharedString>{}(glyph.text) ^ static_cast<std::size_t>(glyph.flag);
  }
};

// The bounded queue shared by the two ends of the channel.
// Threading: thread-safe (one mutex).
class MissingGlyphQueue {
 public:
  static constexpr std::size_t k_capacity = 1024;

  // False when the queue is full or closed; the glyph is then dropped.
  bool try_send(QueuedMissingGlyph glyph);
  // Refuses further sends and discards what is queued.
  void close();
  std::size_t size() const;

 private:
  mutable std::mutex m_mutex;
  std::deque<QueuedMissingGlyph> m_items;
  bool m_closed = false;
};

// The sending side: the missing-glyph generation counter and the queue.
// Threading: thread-safe.
struct MissingGlyphReporter {
  std::shared_ptr<std::atomic<std::size_t>> generation;
  std::shared_ptr<MissingGlyphQueue> queue;
};

// What the receiving side has collected. Plain value; empty at construction.
struct MissingGlyphState {
  std::deque<MissingGlyph> queue;
  std::unordered_set<MissingGlyph, MissingGlyphHash> seen;
  std::size_t count = 0;
};

// The receiving side. Dropping it closes the channel and discards what is
// still queued before the state goes.
// Threading: used under the text system's mutex.
class MissingGlyphReceiver {
 public:
  MissingGlyphReceiver(std::shared_ptr<std::atomic<std::size_t>> generation, std::shared_ptr<MissingGlyphQueue> queue)
      : m_generation(std::move(generation)), m_queue(std::move(queue)) {}
  MissingGlyphReceiver(MissingGlyphReceiver&&) = default;
  MissingGlyphReceiver& operator=(MissingGlyphReceiver&&) = default;
  ~MissingGlyphReceiver() {
    if (m_queue)
      m_queue->close();
  }

  const MissingGlyphState& state() const { return m_state; }

 private:
  MissingGlyphState m_state;
  std::shared_ptr<std::atomic<std::size_t>> m_generation;
  std::shared_ptr<MissingGlyphQueue> m_queue;
};

}  // namespace fendrel
