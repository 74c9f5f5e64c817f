/*
 * Runs one thread that alternates between posted commands and the D-Bus connection's own traffic,
 * sleeping in `poll` on both. Posters and the thread share a mutex-guarded queue and an eventfd
 * that interrupts the sleep. A lost connection does not end the thread: later commands still run
 * and find a null connection with the reason.
 */
#include "fendrel/dbus/loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include <sdbus-c++/IConnection.h>

namespace fendrel::dbus {

// `mutex` guards `commands` and `stopped`; `wake_fd` is fixed from construction to destruction, so
// it is read without the lock.
struct LoopQueue::State {
  std::mutex mutex;
  std::deque<LoopCommand> commands;
  bool stopped = false;
  // Readable while commands wait or a stop was asked for.
  int wake_fd = -1;
};

LoopQueue::LoopQueue() : m_state(std::make_unique<State>()) {
  // Non-blocking, so that `run` can read it until empty without getting stuck. On failure it stays
  // negative, and `post` refuses everything.
  m_state->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

LoopQueue::~LoopQueue() {
  if (m_state->wake_fd >= 0)
    ::close(m_state->wake_fd);
}

bool LoopQueue::post(LoopCommand command) {
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopped || m_state->wake_fd < 0)
      return false;
    m_state->commands.push_back(std::move(command));
  }
  // Written after the push: the loop empties the eventfd before it takes the queue, so a command
  // is either taken on that pass or leaves the descriptor readable for the next `poll`.
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(m_state->wake_fd, &one, sizeof one);
  return true;
}

BusLoop::BusLoop(Connect connect) : m_queue(std::make_shared<LoopQueue>()) {
  m_thread = std::thread([this, connect = std::move(connect)]() mutable { run(std::move(connect)); });
}

BusLoop::~BusLoop() {
  LoopQueue::State& state = *m_queue->m_state;
  {
    std::lock_guard lock(state.mutex);
    state.stopped = true;
  }
  const std::uint64_t one = 1;
  if (state.wake_fd >= 0)
    [[maybe_unused]] ssize_t written = ::write(state.wake_fd, &one, sizeof one);
  // Waits for a command that is already running to return; handles may keep the queue afterwards,
  // but `post` then gives false.
  m_thread.join();
}

namespace {

// Drops what hangs on the connection, then the connection itself: proxies
// and slots must not outlive it.
void disconnect(LoopContext& context, std::unique_ptr<sdbus::IConnection>& connection, std::string why) {
  context.attachments.clear();
  context.connection = nullptr;
  connection.reset();
  context.failure = std::move(why);
}

}  // namespace

void BusLoop::run(Connect connect) {
  LoopQueue::State& state = *m_queue->m_state;
  LoopContext context;
  std::unique_ptr<sdbus::IConnection> connection;
  if (state.wake_fd < 0) {
    // Without a way to be woken the loop could not be stopped: it refuses
    // every command instead.
    std::lock_guard lock(state.mutex);
    state.stopped = true;
    state.commands.clear();
    return;
  }
  try {
    connection = connect();
    context.connection = connection.get();
  } catch (const std::exception& error) {
    // Not fatal: the loop goes on so that commands can report this text to their callers.
    context.failure = error.what();
  }

  while (true) {
    std::deque<LoopCommand> commands;
    bool stopping;
    {
      std::lock_guard lock(state.mutex);
      // Taken in one swap and run unlocked, so a command may itself post without deadlock.
      std::swap(commands, state.commands);
      stopping = state.stopped;
    }
    if (stopping)
      break;
    for (LoopCommand& command : commands) {
      try {
        command(context);
      } catch (const std::exception& error) {
        // A command's failure that leaves the connection unusable.
        if (connection)
          disconnect(context, connection, error.what());
      }
    }
    // Frees what the commands captured before the thread sleeps, which may be for long.
    commands.clear();

    pollfd fds[2] = {{state.wake_fd, POLLIN, 0}, {-1, 0, 0}};
    int timeout = -1;
    if (connection) {
      try {
        // Messages already buffered would not make the descriptor readable, so they are handled
        // before sleeping.
        while (connection->processPendingRequest()) {
        }
        const sdbus::IConnection::PollData poll_data = connection->getEventLoopPollData();
        fds[1] = {poll_data.fd, poll_data.events, 0};
        timeout = poll_data.getPollTimeout();
      } catch (const std::exception& error) {
        disconnect(context, connection, std::string("the connection was lost: ") + error.what());
      }
    }
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR)
      break;
    std::uint64_t count;
    while (::read(state.wake_fd, &count, sizeof count) > 0) {
    }
  }

  // Stopped: later posts are refused; what was queued is dropped here.
  std::deque<LoopCommand> dropped;
  {
    std::lock_guard lock(state.mutex);
    // Set here too, since a failed `poll` gets here without the destructor having asked for a
    // stop.
    state.stopped = true;
    std::swap(dropped, state.commands);
  }
  dropped.clear();
  disconnect(context, connection, "the connection closed");
}

}  // namespace fendrel::dbus
