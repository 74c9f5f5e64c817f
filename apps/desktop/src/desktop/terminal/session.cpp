#include "desktop/terminal/session.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "base/panic.h"
#include "base/system.h"
#include "base/text.h"
#include "desktop/terminal/pty.h"

namespace desktop::terminal::session {

namespace {

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto point = base::unicode::decode(text, at);
    if (!point)
      return false;
    at += point->length;
  }
  return true;
}

struct WriteBytes {
  std::string bytes;
};
struct Resize {
  Size size;
};
struct ShutDown {};
using Message = std::variant<WriteBytes, Resize, ShutDown>;

pty::WindowSize window_size(Size size) {
  // Pixel sizes in 16 bits, as the kernel keeps them.
  return pty::WindowSize{size.lines, size.columns, static_cast<std::uint16_t>(size.columns * size.cell_width),
                         static_cast<std::uint16_t>(size.lines * size.cell_height)};
}

}  // namespace

Shell shell_from(std::optional<std::string_view> value) {
  Shell shell;
  if (value && !value->empty() && value->front() == '/' && valid_utf8(*value))
    shell.program = std::string(*value);
  else
    shell.program = "/bin/sh";
  std::filesystem::path path(shell.program);
  std::string last = path.filename().string();
  shell.name = (last.empty() || last == "." || last == "..") ? "Shell" : base::unicode::lossy(last);
  shell.args = {"-l"};
  return shell;
}

const Shell& shell() {
  static const Shell chosen = [] {
    const char* value = ::getenv("SHELL");
    return shell_from(value == nullptr ? std::nullopt : std::optional<std::string_view>(value));
  }();
  return chosen;
}

void Listener::send_event(core::Event event) const {
  if (std::holds_alternative<core::event::Wakeup>(event) && wakeup_pending->exchange(true))
    return;
  (void)events.send(std::move(event));
}

// The messages for the reader thread, and the descriptor that wakes it.
struct Session::Mailbox {
  std::mutex mutex;
  std::deque<Message> messages;
  bool closed = false;
  base::system::Fd wake;

  bool post(Message message) {
    {
      std::lock_guard lock(mutex);
      if (closed)
        return false;
      messages.push_back(std::move(message));
    }
    std::uint64_t one = 1;
    ssize_t written = ::write(wake.get(), &one, sizeof one);
    (void)written;
    return true;
  }
};

namespace {

// Budgets read after the shell ended: what it printed last, but never
// forever when a program it left behind keeps printing (16 MiB).
constexpr std::size_t k_exit_drain_turns = 256;

// Everything the reader thread owns.
struct Reader {
  explicit Reader(Listener sink) : listener(std::move(sink)) {}

  std::shared_ptr<Session::Mailbox> mailbox;
  std::shared_ptr<core::Term> term;
  Listener listener;
  base::system::Fd master;
  base::system::Fd pidfd;
  pid_t pid = 0;
  std::string pending;  // input not yet written
  std::vector<char> buffer = std::vector<char>(k_parse_budget);

  void run();
  // Reads and parses up to one budget (less when the terminal runs dry);
  // false when the master has nothing more (would block, hung up).
  bool read_once(bool& hung_up);
  void flush_writes();
  void finish_after_exit();
  void hang_up();
  void close_mailbox() {
    std::lock_guard lock(mailbox->mutex);
    mailbox->closed = true;
    mailbox->messages.clear();
  }
};

bool Reader::read_once(bool& hung_up) {
  // A pseudo-terminal hands over a few kilobytes a read. Each read is parsed
  // at once, in its own turn of the lock, while the kernel moves the next
  // few kilobytes along; the view hears of it once per budget, not per read.
  std::size_t parsed = 0;
  bool more = true;
  while (parsed < k_parse_budget) {
    ssize_t got = ::read(master.get(), buffer.data(), k_parse_budget - parsed);
    if (got > 0) {
      term->lock().lock();
      term->feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      term->lock().unlock();
      parsed += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    if (got == 0 || errno != EAGAIN)
      hung_up = true;
    more = false;
    break;
  }
  if (parsed == 0)
    return false;
  listener.send_event(core::event::Wakeup{});
  return more;
}

void Reader::flush_writes() {
  while (!pending.empty()) {
    ssize_t done = ::write(master.get(), pending.data(), pending.size());
    if (done < 0 && errno == EINTR)
      continue;
    if (done < 0) {
      if (errno != EAGAIN)
        pending.clear();  // the terminal is gone: the input goes nowhere
      return;
    }
    pending.erase(0, static_cast<std::size_t>(done));
  }
}

void Reader::finish_after_exit() {
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid)
    listener.send_event(core::event::ChildExit{status});
  // What the shell printed last is still in the terminal.
  bool hung_up = false;
  for (std::size_t turns = 0; turns < k_exit_drain_turns && read_once(hung_up);)
    ++turns;
  listener.send_event(core::event::Exit{});
  // The last wake-up always follows the exit, even when an earlier one is
  // still queued: the order at the end is part of what the view relies on.
  listener.wakeup_pending->store(true);
  (void)listener.events.send(core::event::Wakeup{});
}

void Reader::hang_up() {
  // Closing the master hangs the terminal up, which sends the session SIGHUP;
  // the shell gets one of its own too, in case it left the terminal.
  master.reset();
  (void)::kill(pid, SIGHUP);
  pollfd wait{pidfd.get(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&wait, 1, k_hangup_grace_ms);
  } while (ready < 0 && errno == EINTR);
  // Whatever is left of the group goes, the shell too when it ignored the
  // hang-up. The shell is not reaped yet, so its group id cannot be reused.
  (void)::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void Reader::run() {
  (void)::pthread_setname_np(::pthread_self(), "PTY reader");
  bool master_open = true;
  for (;;) {
    pollfd fds[3] = {
        {mailbox->wake.get(), POLLIN, 0},
        {pidfd.get(), POLLIN, 0},
        {master_open ? master.get() : -1, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
    };
    int ready = ::poll(fds, 3, -1);
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      ssize_t got = ::read(mailbox->wake.get(), &count, sizeof count);
      (void)got;
      std::deque<Message> messages;
      {
        std::lock_guard lock(mailbox->mutex);
        std::swap(messages, mailbox->messages);
      }
      for (Message& message : messages) {
        if (auto* bytes = std::get_if<WriteBytes>(&message)) {
          pending += bytes->bytes;
        } else if (auto* resize = std::get_if<Resize>(&message)) {
          if (master_open)
            (void)pty::resize(master.get(), window_size(resize->size));
        } else {
          close_mailbox();
          hang_up();
          return;
        }
      }
      if (master_open)
        flush_writes();
    }
    if (master_open && (fds[2].revents & POLLOUT))
      flush_writes();
    if (master_open && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      bool hung_up = false;
      // One budget per wake-up, then the messages get their turn.
      (void)read_once(hung_up);
      if (hung_up)
        master_open = false;  // the rest is read once the shell has ended
    }
    if (fds[1].revents & POLLIN) {
      close_mailbox();
      finish_after_exit();
      return;
    }
  }
  close_mailbox();
  (void)::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

base::Result<Spawned> Session::spawn(const std::filesystem::path& cwd, Size size) {
  return spawn_shell(shell(), cwd, size);
}

base::Result<Spawned> Session::spawn_shell(const Shell& chosen, const std::filesystem::path& cwd, Size size) {
  auto [sender, receiver] = fendrel::channel<core::Event>();
  Listener listener{std::move(sender), std::make_shared<std::atomic<bool>>(false)};

  pty::Command command;
  command.program = chosen.program;
  command.args = chosen.args;
  command.folder = cwd;
  command.environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"TERM_PROGRAM", "Tavrolith"}};

  auto pair = TRY(pty::open(window_size(size)));
  const pid_t pid = TRY(pty::start(command, pair.slave.get()));
  pair.slave.reset();

  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    int failed = errno;
    (void)::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(base::system::errno_error("pidfd_open", failed));
  }
  base::system::Fd pid_descriptor(pidfd);
  (void)::fcntl(pidfd, F_SETFD, FD_CLOEXEC);

  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    int failed = errno;
    (void)::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(base::system::errno_error("eventfd", failed));
  }

  Session session;
  session.m_mailbox = std::make_shared<Mailbox>();
  session.m_mailbox->wake = base::system::Fd(wake);
  session.m_wakeup_pending = listener.wakeup_pending;
  session.m_term = std::make_shared<core::Term>(size.lines, size.columns,
                                                [listener](core::Event event) { listener.send_event(std::move(event)); });
  session.m_size = size;
  session.m_pid = pid;

  auto reader = std::make_unique<Reader>(listener);
  reader->mailbox = session.m_mailbox;
  reader->term = session.m_term;
  reader->master = std::move(pair.master);
  reader->pidfd = std::move(pid_descriptor);
  reader->pid = pid;
  try {
    std::thread([owned = std::move(reader)] { owned->run(); }).detach();
  } catch (const std::system_error& error) {
    base::panic(fmt::format("the terminal's reader thread could not start: {}", error.what()));
  }
  return Spawned{std::move(session), std::move(receiver)};
}

Spawned Session::unattached(Size size) {
  auto [sender, receiver] = fendrel::channel<core::Event>();
  Listener listener{std::move(sender), std::make_shared<std::atomic<bool>>(false)};
  Session session;
  session.m_wakeup_pending = listener.wakeup_pending;
  session.m_term = std::make_shared<core::Term>(size.lines, size.columns,
                                                [listener](core::Event event) { listener.send_event(std::move(event)); });
  session.m_size = size;
  return Spawned{std::move(session), std::move(receiver)};
}

Session::Session(Session&& other) noexcept
    : m_mailbox(std::move(other.m_mailbox)),
      m_term(std::move(other.m_term)),
      m_wakeup_pending(std::move(other.m_wakeup_pending)),
      m_size(other.m_size),
      m_pid(other.m_pid),
      m_resize_messages(other.m_resize_messages) {}

Session& Session::operator=(Session&& other) noexcept {
  if (this != &other) {
    shut_down();
    m_mailbox = std::move(other.m_mailbox);
    m_term = std::move(other.m_term);
    m_wakeup_pending = std::move(other.m_wakeup_pending);
    m_size = other.m_size;
    m_pid = other.m_pid;
    m_resize_messages = other.m_resize_messages;
  }
  return *this;
}

Session::~Session() { shut_down(); }

void Session::shut_down() {
  if (m_mailbox)
    (void)m_mailbox->post(ShutDown{});
  m_mailbox.reset();
}

void Session::resize(Size size) {
  if (size == m_size)
    return;
  m_size = size;
  m_term->lock().lock();
  m_term->resize(size.lines, size.columns);
  m_term->lock().unlock();
  ++m_resize_messages;
  if (m_mailbox)
    (void)m_mailbox->post(Resize{size});
}

bool Session::write(std::string bytes) const {
  return m_mailbox && m_mailbox->post(WriteBytes{std::move(bytes)});
}

}  // namespace desktop::terminal::session
