// Starting and stopping a private Xvfb server.
#include "fendrel/testing/xvfb_server.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/system.h"
#include "fendrel/testing/child_process.h"

namespace fendrel::testing {

base::Result<XvfbServer> XvfbServer::start(const XvfbOptions& options) {
  // Xvfb writes the display number and a newline to this pipe once it accepts
  // connections; that is the readiness signal, no polling of sockets needed.
  auto ready = TRY(base::system::pipe2());

  std::string screen = fmt::format("{}x{}x{}", options.width, options.height, options.depth);
  // The server's end of the pipe becomes its standard output. Auto-repeat is
  // off ("-r"): on a busy machine a test can be held up for longer than the
  // repeat delay between a synthetic key's press and its release, and the
  // server would type the key again.
  std::array<const char*, 3> candidates = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb", "/bin/Xvfb"};
  const pid_t pid = TRY(start_server(
      {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "-r"}, candidates,
      ready.write.get()));
  ready.write.reset();
  XvfbServer server(pid, {});

  std::string number = TRY(read_ready_line(ready.read.get(), options.start_timeout, "Xvfb"));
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
  // The server leads its own process group; nothing else lives in it.
  terminate_and_reap(m_pid);
  m_pid = -1;
}

base::Result<void> XvfbServer::make_default_display() const {
  TRY(base::system::setenv("DISPLAY", m_display_name));
  TRY(base::system::unsetenv("WAYLAND_DISPLAY"));
  TRY(base::system::setenv("SDL_VIDEODRIVER", "x11"));
  return {};
}

}  // namespace fendrel::testing
