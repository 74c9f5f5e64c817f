// Starting and stopping a private Xvfb server.
#include "fendrel/testing/xvfb_server.h"

#include <array>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include "base/system.h"

namespace fendrel::testing {

base::Result<XvfbServer> XvfbServer::start(const XvfbOptions& options) {
  // Xvfb writes the display number and a newline to this pipe once it accepts
  // connections; that is the readiness signal, no polling of sockets needed.
  auto ready = TRY(base::system::pipe2());
  auto null = TRY(base::system::open("/dev/null", O_RDWR));

  std::string screen = fmt::format("{}x{}x{}", options.width, options.height, options.depth);
  // The server's end of the pipe becomes its standard output.
  std::vector<std::string> words = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};

  std::vector<char*> argv;
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  auto environment = base::system::environment_entries();
  std::vector<char*> envp;
  for (auto& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::array<const char*, 3> candidates = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb", "/bin/Xvfb"};
  base::system::ChildSetup setup;
  setup.candidates = candidates;
  setup.argv = argv.data();
  setup.envp = envp.data();
  setup.stdin_fd = null.get();
  setup.stdout_fd = ready.write.get();
  setup.stderr_fd = null.get();
  setup.new_process_group = true;
  setup.parent_death_signal = SIGTERM;
  auto started = base::system::fork_exec(setup);
  if (!started)
    return base::failure(fmt::format("cannot start Xvfb: {}", started.error().error.message));
  ready.write.reset();
  XvfbServer server(started->pid, {});

  std::string number;
  auto deadline = std::chrono::steady_clock::now() + options.start_timeout;
  while (number.empty() || number.back() != '\n') {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return base::failure("Xvfb did not report its display in time");
    std::array<pollfd, 1> fds = {pollfd{ready.read.get(), POLLIN, 0}};
    int events = TRY(base::system::poll(fds, static_cast<int>(left.count())));
    if (events == 0)
      continue;
    std::array<char, 32> buffer{};
    auto got = TRY(base::system::read(ready.read.get(), buffer));
    if (got == 0)
      return base::failure("Xvfb ended before it reported its display");
    number.append(buffer.data(), got);
  }
  number.pop_back();
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    return base::failure(fmt::format("Xvfb reported a display that is not a number: \"{}\"", number));
  server.m_display_name = ":" + number;
  return server;
}

XvfbServer::XvfbServer(XvfbServer&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_display_name(std::move(other.m_display_name)) {}

XvfbServer& XvfbServer::operator=(XvfbServer&& other) noexcept {
  if (this != &other) {
    stop();
    m_pid = std::exchange(other.m_pid, -1);
    m_display_name = std::move(other.m_display_name);
  }
  return *this;
}

XvfbServer::~XvfbServer() { stop(); }

void XvfbServer::stop() {
  if (m_pid <= 0)
    return;
  // The server leads its own process group; nothing else lives in it. A
  // server that has not gone within five seconds (a client still holding it
  // up) is killed, so a test's teardown never hangs on it.
  (void)base::system::kill(m_pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    base::Result<base::system::WaitStatus> ended = base::system::waitpid(m_pid, WNOHANG);
    if (!ended || ended->pid != 0)
      break;
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)base::system::kill(m_pid, SIGKILL);
      (void)base::system::waitpid(m_pid);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_pid = -1;
}

base::Result<void> XvfbServer::make_default_display() const {
  TRY(base::system::setenv("DISPLAY", m_display_name));
  TRY(base::system::unsetenv("WAYLAND_DISPLAY"));
  TRY(base::system::setenv("SDL_VIDEODRIVER", "x11"));
  return {};
}

}  // namespace fendrel::testing
