// The end of an engine client's connection thread, for tests that wait for
// it. Once the last handle on a client goes, that thread tells the engine to
// shut down, gives it up to 2 seconds and only then ends: an engine still
// shutting down writes its log in the data folder, so a test that removes
// its folders waits for the thread first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "engine/client/client.h"

namespace engine::test {

// Marked by the connection thread as its last act.
class ThreadEnd {
 public:
  void mark() {
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
  }
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_ended; });
  }
  bool ended() {
    std::lock_guard lock(m_mutex);
    return m_ended;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_ended = false;
};

// Waits, when dropped, for the end of the connection thread of the client
// started with the options it watched. Declared just after the folders that
// the engine writes in, it is dropped after every handle on the client and
// before those folders go.
class ConnectionEnd {
 public:
  ConnectionEnd() = default;
  ConnectionEnd(const ConnectionEnd&) = delete;
  ConnectionEnd& operator=(const ConnectionEnd&) = delete;
  ~ConnectionEnd() {
    // A guard against hangs, not a measured time: the thread ends within
    // about 2 seconds of the last handle.
    if (m_watched && !m_end->wait(std::chrono::seconds(30)))
      ADD_FAILURE() << "the engine connection thread was still running 30 seconds after its last handle went";
  }

  void watch(client::ClientOptions& options) {
    m_watched = true;
    options.on_thread_end = [end = m_end] { end->mark(); };
  }

 private:
  std::shared_ptr<ThreadEnd> m_end = std::make_shared<ThreadEnd>();
  bool m_watched = false;
};

}  // namespace engine::test
