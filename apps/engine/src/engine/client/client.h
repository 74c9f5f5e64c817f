// The desktop's handle on the engine: one Client per program, one Page per
// consumer of engine events (a project window, the setup screen). Commands
// go out through one queue that the connection thread drains; envelopes come
// back into the queue of the page whose chat they name.
//
// Index:
//   PageEvents   the receiving end of a page's envelopes, with a waker hook
//   Page         a numbered subscriber
//   Client       the shared handle; start, send, subscribe
//   engine_path  where the engine program is looked for
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"
#include "engine/runtime/clock.h"

namespace engine::client {

class EnvelopeQueue;
struct Inner;

// The receiving end of one page's envelopes. Unbounded; the connection loop
// stops reading the engine while any page holds 256 or more (see
// connection.h). Thread-safe; one consumer at a time.
class PageEvents {
 public:
  explicit PageEvents(std::shared_ptr<EnvelopeQueue> queue) : m_queue(std::move(queue)) {}
  PageEvents(PageEvents&&) noexcept = default;
  PageEvents& operator=(PageEvents&&) noexcept;
  PageEvents(const PageEvents&) = delete;
  PageEvents& operator=(const PageEvents&) = delete;
  // Drops what is still queued; later envelopes for the page are dropped.
  ~PageEvents();

  // The next envelope without waiting; Empty while none is queued, Closed once
  // the page is closed and everything queued before was taken.
  runtime::TryRecvResult<protocol::Envelope> try_recv();

  // Blocks the calling thread (never the interface thread) up to `limit` for
  // the next envelope; nothing on time-out or at the end.
  std::optional<protocol::Envelope> recv_for(std::chrono::milliseconds limit);

  // Called after each envelope is queued and once when the queue ends, on the
  // thread that queued it (normally the connection thread): the interface
  // wakes the task that awaits the page. An empty function removes the hook.
  // The hook must not call back into this page.
  void set_waker(std::function<void()> waker);

  // How many envelopes are queued now.
  std::size_t len() const;

 private:
  std::shared_ptr<EnvelopeQueue> m_queue;
};

class Page;

// How the connection thread runs; the program uses the defaults.
struct ClientOptions {
  // The engine program to run; none looks it up with engine_path.
  std::optional<std::filesystem::path> engine{};
  // Variables the engine gets on top of the program's own environment.
  std::map<std::string, std::string> environment{};
  // The clock of every time limit of the connection; none is the machine's.
  std::shared_ptr<runtime::Clock> clock{};
  // Called on the connection thread's host once the connection has ended
  // and its runtime is gone.
  std::function<void()> on_thread_end{};
};

// A cheap, copyable handle; the connection lives while any Client or Page
// does. When the last one goes, "shutdown" is queued and the connection
// thread ends the engine (within 2 seconds) and itself. Thread-safe.
class Client {
 public:
  // Starts the connection thread "tavrolith-engine-client"; the engine is
  // started only when the first command that needs it arrives. Ignores
  // SIGPIPE for the process, so that an engine that died mid-write gives a
  // write error rather than ending the program.
  static Client start(ClientOptions options = {});

  // Queues `command`. Success means only that it was queued; delivery
  // failures come back as events. A "send" whose turn is not above the last
  // turn sent for its chat is dropped, and still succeeds. Fails with "The
  // local engine connection is closed." once the connection thread has ended.
  Result<void> send(protocol::Command command) const;

  // A new page with its own number; its first envelope is the current
  // connection event.
  Page subscribe() const;

 private:
  friend class Page;
  explicit Client(std::shared_ptr<Inner> inner) : m_inner(std::move(inner)) {}

  std::shared_ptr<Inner> m_inner;
};

// One numbered subscriber. Move-only; dropping it closes it.
class Page {
 public:
  Page(Page&&) noexcept = default;
  Page& operator=(Page&&) noexcept;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  ~Page();

  std::uint64_t id() const { return m_id; }

  // As Client::send, refused with "This project has been closed." once the
  // page is closed.
  Result<void> send(protocol::Command command) const;

  // Unregisters the page (its queue yields what it holds, then ends) and
  // tells the engine with "close_page". Idempotent.
  void close();

  PageEvents& events() { return m_events; }

 private:
  friend class Client;
  Page(Client client, std::uint64_t id, PageEvents events);

  Client m_client;
  std::uint64_t m_id = 0;
  std::unique_ptr<std::atomic<bool>> m_closed;
  PageEvents m_events;
};

// The engine program for the desktop program at `executable`:
// "tavrolith-engine" beside it, else one folder up; each must be a regular
// file (links followed). Fails with "Application has no directory" or with a
// text that begins "The Tavrolith engine executable is missing."
Result<std::filesystem::path> engine_path_for(const std::filesystem::path& executable);

// The same for the running program.
Result<std::filesystem::path> engine_path();

}  // namespace engine::client
