// The client handle, its pages, the turn filter and the connection thread.
#include "engine/client/client.h"

#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/panic.h"
#include "base/system.h"
#include "engine/client/connection.h"
#include "engine/client/pages.h"
#include "engine/runtime/runtime.h"

namespace engine::client {

namespace fs = std::filesystem;
namespace command = protocol::command;

namespace {

// Page numbers of the whole process: 0 is never one, none is used twice.
constinit std::atomic<std::uint64_t> g_next_page{1};

constexpr std::string_view k_connection_closed = "The local engine connection is closed.";
constexpr std::string_view k_page_closed = "This project has been closed.";

}  // namespace

struct Inner {
  runtime::UnboundedSender<protocol::Command> commands;
  std::shared_ptr<Pages> pages;
  std::shared_ptr<State> state;
  std::mutex sent_mutex;
  // The highest turn sent with "send" for each chat, so that a repeated or
  // older turn never reaches the engine twice. Never pruned: a rewind goes on
  // counting upwards, and a closed page's number is never given again.
  std::unordered_map<protocol::ChatId, std::uint64_t> sent_turns;

  Inner(runtime::UnboundedSender<protocol::Command> sender, std::shared_ptr<Pages> shared_pages,
        std::shared_ptr<State> shared_state)
      : commands(std::move(sender)), pages(std::move(shared_pages)), state(std::move(shared_state)) {}
  Inner(const Inner&) = delete;
  Inner& operator=(const Inner&) = delete;

  // The last handle is gone: the connection ends the engine and itself.
  ~Inner() { (void)commands.send(command::Shutdown{}); }
};

// ---- PageEvents ------------------------------------------------------------

PageEvents& PageEvents::operator=(PageEvents&& other) noexcept {
  if (this != &other) {
    if (m_queue)
      m_queue->drop_receiver();
    m_queue = std::move(other.m_queue);
  }
  return *this;
}

PageEvents::~PageEvents() {
  if (m_queue)
    m_queue->drop_receiver();
}

runtime::TryRecvResult<protocol::Envelope> PageEvents::try_recv() { return m_queue->try_pop(); }

std::optional<protocol::Envelope> PageEvents::recv_for(std::chrono::milliseconds limit) {
  return m_queue->pop_for(limit);
}

void PageEvents::set_waker(std::function<void()> waker) { m_queue->set_waker(std::move(waker)); }

std::size_t PageEvents::len() const { return m_queue->len(); }

// ---- Client ----------------------------------------------------------------

Client Client::start(ClientOptions options) {
  // A write to an engine that has just died must come back as an error.
  (void)system::signal(SIGPIPE, SIG_IGN);
  auto [sender, receiver] = runtime::unbounded<protocol::Command>();
  auto pages = std::make_shared<Pages>();
  auto state = std::make_shared<State>();
  state->event = protocol::event::Connection{protocol::EngineState::Idle, std::nullopt, std::nullopt};
  auto inner = std::make_shared<Inner>(std::move(sender), pages, state);

  ConnectionInputs inputs{std::move(options.engine), std::move(options.environment), std::move(receiver),
                          std::move(pages), std::move(state)};
  runtime::RuntimeOptions runtime_options;
  runtime_options.worker_threads = 1;
  runtime_options.max_blocking_threads = 1;
  runtime_options.clock = std::move(options.clock);
  runtime_options.worker_name = "tavrolith-engine-client";
  // The loop runs on the runtime's one worker, which bears the thread's
  // name; this host thread only owns the runtime, so that the runtime is
  // shut down from outside its own threads when the loop ends. The host is
  // named too: a runtime that cannot be built is reported from it, and the
  // crash log names the connection thread.
  try {
    std::thread([inputs = std::move(inputs), runtime_options = std::move(runtime_options),
                 on_end = std::move(options.on_thread_end)]() mutable {
      set_thread_name("tavrolith-engine-client");
      {
        auto built = runtime::Runtime::create(std::move(runtime_options));
        if (!built) {
          report_panic("engine client runtime: " + built.error().message,
                       SourceLocation(__builtin_FILE(), __builtin_LINE(), 0));
        } else {
          try {
            (*built)->block_on(connection(std::move(inputs)));
          } catch (const Panic&) {
            // Reported where it was raised; the runtime goes all the same.
          }
          // Tasks still running (the standard-error copier) are dropped here.
          built->reset();
        }
      }
      if (on_end)
        on_end();
    }).detach();
  } catch (const std::system_error& error) {
    panic(fmt::format("engine connection thread: {}", error.what()));
  }
  return Client(std::move(inner));
}

Result<void> Client::send(protocol::Command command) const {
  std::lock_guard lock(m_inner->sent_mutex);
  if (const auto* message = std::get_if<command::Send>(&command)) {
    auto found = m_inner->sent_turns.find(message->chat);
    if (found != m_inner->sent_turns.end() && message->turn <= found->second)
      return {};
    m_inner->sent_turns[message->chat] = message->turn;
  }
  // Queued under the lock: the queue's order is the order of the callers.
  if (!m_inner->commands.send(std::move(command)))
    return failure(std::string(k_connection_closed));
  return {};
}

Page Client::subscribe() const {
  std::uint64_t number = g_next_page.fetch_add(1);
  auto queue = std::make_shared<EnvelopeQueue>();
  {
    // Holding the state across registration: a change made before it is in
    // the first envelope, one made after it is broadcast to the page.
    std::lock_guard state_lock(m_inner->state->mutex);
    (void)queue->push(protocol::Envelope{protocol::ChatId{number, 0}, 0, m_inner->state->event});
    std::lock_guard pages_lock(m_inner->pages->mutex);
    m_inner->pages->queues[number] = queue;
  }
  return Page(*this, number, PageEvents(std::move(queue)));
}

// ---- Page ------------------------------------------------------------------

Page::Page(Client client, std::uint64_t id, PageEvents events)
    : m_client(std::move(client)),
      m_id(id),
      m_closed(std::make_unique<std::atomic<bool>>(false)),
      m_events(std::move(events)) {}

Page& Page::operator=(Page&& other) noexcept {
  if (this != &other) {
    if (m_closed)
      close();
    m_client = std::move(other.m_client);
    m_id = other.m_id;
    m_closed = std::move(other.m_closed);
    m_events = std::move(other.m_events);
  }
  return *this;
}

Page::~Page() {
  if (m_closed)
    close();
}

Result<void> Page::send(protocol::Command command) const {
  if (m_closed->load())
    return failure(std::string(k_page_closed));
  return m_client.send(std::move(command));
}

void Page::close() {
  if (m_closed->exchange(true))
    return;
  std::shared_ptr<EnvelopeQueue> queue;
  {
    std::lock_guard lock(m_client.m_inner->pages->mutex);
    auto found = m_client.m_inner->pages->queues.find(m_id);
    if (found != m_client.m_inner->pages->queues.end()) {
      queue = std::move(found->second);
      m_client.m_inner->pages->queues.erase(found);
    }
  }
  if (queue)
    queue->close();
  (void)m_client.send(command::ClosePage{m_id});
}

// ---- engine_path -----------------------------------------------------------

static bool regular_file(const fs::path& path) {
  auto found = system::status(path);
  return found && fs::is_regular_file(*found);
}

Result<fs::path> engine_path_for(const fs::path& executable) {
  fs::path folder = executable.parent_path();
  if (folder.empty())
    return failure("Application has no directory");
  fs::path above = folder.has_relative_path() ? folder.parent_path() : folder;
  for (const fs::path& candidate : {folder / "tavrolith-engine", above / "tavrolith-engine"}) {
    if (regular_file(candidate))
      return candidate;
  }
  return failure(
      "The Tavrolith engine executable is missing. Run scripts/run, which builds the desktop and the engine "
      "together, or build the tavrolith-engine target next to tavrolith.");
}

Result<fs::path> engine_path() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error)
    return failure(error.message());
  return engine_path_for(executable);
}

}  // namespace engine::client
