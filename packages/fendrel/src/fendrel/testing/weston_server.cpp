// Starting and stopping a private Weston.
#include "fendrel/testing/weston_server.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "base/system.h"
#include "fendrel/testing/child_process.h"

namespace fendrel::testing {

namespace {

// No panel and no animations: a window shows at once, with nothing but the
// plain background around it.
constexpr std::string_view k_configuration = R"([core]
idle-time=0

[shell]
panel-position=none
background-color=0xff204060
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none

[keyboard]
keymap_layout=us
)";

// A datagram socket bound at `path`, where Weston's notification module sends
// "READY=1" once its shell runs and clients are served.
base::Result<base::system::Fd> notification_socket(const std::filesystem::path& path) {
  // Zero-filled, so the path copied in below is followed by a NUL.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // `>=` keeps a byte for that NUL: Linux gives sun_path 108 bytes, so 107 characters fit and 108
  // are refused.
  if (text.size() >= sizeof address.sun_path)
    return base::failure(fmt::format("the notification socket's path is too long: {}", text));
  std::memcpy(address.sun_path, text.data(), text.size());
  auto socket = TRY(base::system::socket(AF_UNIX, SOCK_DGRAM, 0));
  // Must come before Weston is started: from the bind on, datagrams queue here until they are
  // read, so an early "READY=1" is not lost.
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return base::failure(fmt::format("cannot bind {}: {}", text, std::strerror(errno)));
  return socket;
}

// A message holds NAME=value lines, and one of them must match as a whole. "STATUS=up\nREADY=1" is
// cut at 9, then the rest, with no newline left, is compared entire; "READY=10" does not match.
bool says_ready(std::string_view message) {
  while (!message.empty()) {
    const std::size_t end = message.find('\n');
    if (message.substr(0, end) == "READY=1")
      return true;
    // The last line needs its own case: npos + 1 wraps to 0, and substr(0) would give the same
    // text again for ever.
    message = end == std::string_view::npos ? std::string_view() : message.substr(end + 1);
  }
  return false;
}

}  // namespace

// Prepares the folder, the configuration and the notification socket, starts Weston, then waits
// for whichever comes first: its ready message, its end or the deadline.
base::Result<WestonServer> WestonServer::start(const WestonOptions& options) {
  if (options.backend == WestonBackend::nested_x11 && options.x_display.empty())
    return base::failure("a nested Weston needs the X server to nest in");
  // Made before anything that can fail: each later failure return destroys this handle, and stop()
  // then removes the folder and ends a Weston already started.
  WestonServer server;
  server.m_folder = TRY(base::system::mkdtemp(std::filesystem::temp_directory_path() / "fendrel-weston-XXXXXX"));
  server.m_socket_name = "wayland-test";
  const std::filesystem::path configuration = server.m_folder / "weston.ini";
  {
    auto file = TRY(base::system::open(configuration, O_WRONLY | O_CREAT | O_TRUNC, 0600));
    TRY(base::system::write_all(file.get(), k_configuration));
  }
  const std::filesystem::path notify = server.m_folder / "notify";
  base::system::Fd ready = TRY(notification_socket(notify));

  std::vector<std::string> words = {
      "weston",
      options.backend == WestonBackend::headless ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
      "--socket=" + server.m_socket_name,
      "--config=" + configuration.string(),
      "--modules=systemd-notify.so",
      "--idle-time=0",
      // Weston's GL renderer on Mesa's software driver shows a window with
      // libdecor's frame all black here; the pixman renderer shows what the
      // clients drew (theirs still draw with EGL, into shared memory).
      "--use-pixman",
      fmt::format("--width={}", options.width),
      fmt::format("--height={}", options.height),
      fmt::format("--scale={}", options.scale),
      "--log=" + (server.m_folder / "weston.log").string(),
  };
  // Weston makes its socket under XDG_RUNTIME_DIR, so the name given with --socket lands in the
  // private folder. The Wayland variables of the calling session are removed, and DISPLAY is
  // passed on only to nest.
  std::vector<std::string> set = {"XDG_RUNTIME_DIR=" + server.m_folder.string(), "NOTIFY_SOCKET=" + notify.string()};
  std::vector<std::string> unset = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
  if (options.backend == WestonBackend::nested_x11)
    set.push_back("DISPLAY=" + options.x_display);
  else
    unset.push_back("DISPLAY");
  auto null = TRY(base::system::open("/dev/null", O_WRONLY));
  std::array<const char*, 2> candidates = {"/usr/bin/weston", "/usr/local/bin/weston"};
  // Stored in the handle at once, so a failure in any step below still ends the process.
  server.m_pid = TRY(start_server(std::move(words), candidates, null.get(), set, unset));
  // A pidfd turns readable when its process ends, so one poll can watch for that and for the
  // message. It does not reap the child; that is left to stop().
  const base::system::Fd ended = TRY(base::system::pidfd_open(server.m_pid));

  // A fixed point in time: the time left is worked out afresh on each pass, so messages other than
  // the ready one do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + options.start_timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so 0.7 ms left counts as 0 and ends the wait.
    if (left.count() <= 0)
      return base::failure("Weston did not report that it was ready in time; its log:\n" + server.log());
    std::array<pollfd, 2> fds = {pollfd{ready.get(), POLLIN, 0}, pollfd{ended.get(), POLLIN, 0}};
    // 0 means the poll timed out; the next pass then finds no time left and reports it.
    if (TRY(base::system::poll(fds, static_cast<int>(left.count()))) == 0)
      continue;
    // Read before the end of the process is looked at, so messages Weston queued before ending are
    // all read first. Any message without the ready line leads back to the poll.
    if (fds[0].revents & POLLIN) {
      std::array<char, 512> message{};
      const ssize_t got = ::recv(ready.get(), message.data(), message.size(), 0);
      if (got > 0 && says_ready(std::string_view(message.data(), static_cast<std::size_t>(got))))
        return server;
      continue;
    }
    if (fds[1].revents & POLLIN)
      return base::failure("Weston ended before it was ready; its log:\n" + server.log());
  }
}

// The exchanges leave `other` with no process and an empty folder, so its destructor ends and
// removes nothing. A plain move would not promise an empty path. The socket name owns nothing and
// may simply be moved.
WestonServer::WestonServer(WestonServer&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_folder(std::exchange(other.m_folder, {})),
      m_socket_name(std::move(other.m_socket_name)) {}

WestonServer& WestonServer::operator=(WestonServer&& other) noexcept {
  if (this != &other) {
    // This handle's own Weston goes first, as its pid and folder are overwritten next.
    stop();
    m_pid = std::exchange(other.m_pid, -1);
    m_folder = std::exchange(other.m_folder, {});
    m_socket_name = std::move(other.m_socket_name);
  }
  return *this;
}

WestonServer::~WestonServer() { stop(); }

// Weston ends before its folder goes, since its socket and log lie there. Both members are reset,
// so a second call does nothing. Errors in removing are dropped, as this also runs in the
// destructor.
void WestonServer::stop() {
  if (m_pid > 0)
    terminate_and_reap(m_pid);
  m_pid = -1;
  if (!m_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
  }
}

// Gives a text in every case, so failure messages can append it directly. Call it before stop(),
// which deletes the log with the folder.
std::string WestonServer::log() const {
  auto file = base::system::open(m_folder / "weston.log", O_RDONLY);
  if (!file)
    return "(no log)";
  auto text = base::system::read_all(file->get());
  return text ? *text : "(no log)";
}

// The display name is relative to the runtime folder, so a client needs both entries together.
std::vector<std::string> WestonServer::environment() const {
  return {"WAYLAND_DISPLAY=" + m_socket_name, "XDG_RUNTIME_DIR=" + m_folder.string()};
}

// Stops at the first change that fails and leaves the earlier ones in place.
base::Result<void> WestonServer::make_default_display() const {
  TRY(base::system::setenv("WAYLAND_DISPLAY", m_socket_name));
  TRY(base::system::setenv("XDG_RUNTIME_DIR", m_folder.string()));
  TRY(base::system::unsetenv("DISPLAY"));
  TRY(base::system::unsetenv("SDL_VIDEODRIVER"));
  return {};
}

}  // namespace fendrel::testing
