// Debian's Orca against the real program, for the tests that hear what it
// says: started on a test's private accessibility stack and X server, in a
// process namespace of its own, with its debug log read as it is written.
// The log records each utterance ("SPEECH OUTPUT: '...'") and each key that
// reached Orca. GoogleTest-free.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/child_process.h"

namespace desktop::testing {

// The quoted texts of the log's "SPEECH OUTPUT: '...'" entries, in order.
// A text ends at the quote before the voice's settings ("'{", "' {" or
// "'[{"); a quote inside the text is followed by none of them. A text that
// holds line feeds goes on over the next lines of the log, indented, which
// read back as its line feeds. An entry not written to its end yet is left
// for the next read.
inline std::vector<std::string> utterances(const std::string& log) {
  std::vector<std::string> spoken;
  constexpr std::string_view k_mark = "SPEECH OUTPUT: '";
  for (std::size_t at = log.find(k_mark); at != std::string::npos; at = log.find(k_mark, at)) {
    const std::size_t from = at + k_mark.size();
    std::size_t to = std::string::npos;
    for (std::string_view end : {"'{", "' {", "'[{", "' [{"})
      to = std::min(to, log.find(end, from));
    if (to == std::string::npos)
      break;
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
      text += log[i];
      if (log[i] == '\n')
        while (i + 1 < to && log[i + 1] == ' ')
          ++i;
    }
    spoken.push_back(std::move(text));
    at = to;
  }
  return spoken;
}

inline std::string joined(const std::vector<std::string>& spoken) {
  std::string out;
  for (const std::string& text : spoken)
    out += "  '" + text + "'\n";
  return out;
}

// Orca's debug log, written through a pseudo-terminal. Python buffers a
// file that is not a terminal in blocks of several kilobytes, so a log
// written to a plain file shows an utterance only once enough is logged
// after it: the echo of a last key may never reach the file while the test
// waits for it. To a terminal, each line is written as it ends. What arrives
// is read at once, so Orca never waits on a full terminal.
class OrcaLog {
 public:
  OrcaLog() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
      return;
    const char* name = ::ptsname(m_master);
    if (!name)
      return;
    m_path = name;
    // Held open here too, so that reading never meets a terminal without
    // a writer before Orca opens it.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
      return;
    termios raw{};
    if (::tcgetattr(m_slave, &raw) == 0) {
      ::cfmakeraw(&raw);
      ::tcsetattr(m_slave, TCSANOW, &raw);
    }
    m_reader = std::thread([this] { drain(); });
  }
  OrcaLog(const OrcaLog&) = delete;
  OrcaLog& operator=(const OrcaLog&) = delete;
  ~OrcaLog() {
    m_stop = true;
    if (m_reader.joinable())
      m_reader.join();
    if (m_slave >= 0)
      ::close(m_slave);
    if (m_master >= 0)
      ::close(m_master);
  }

  bool ready() const { return m_reader.joinable(); }
  const std::string& path() const { return m_path; }
  std::string text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
  }

 private:
  void drain() {
    std::array<char, 65536> buffer{};
    while (!m_stop) {
      pollfd wait{m_master, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0)
        continue;
      const ssize_t got = ::read(m_master, buffer.data(), buffer.size());
      if (got <= 0)
        continue;
      std::lock_guard lock(m_mutex);
      m_text.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }

  int m_master = -1;
  int m_slave = -1;
  std::string m_path;
  mutable std::mutex m_mutex;
  std::string m_text;
  std::atomic<bool> m_stop{false};
  std::thread m_reader;
};

// Where Orca runs: the test's X server and buses, and a folder for its
// home, settings and runtime files.
struct OrcaPlace {
  std::string display;
  std::string session_address;
  std::string accessibility_address;
  std::filesystem::path folder;
};

// One Orca, running until the object goes.
class OrcaRun {
 public:
  // Starts Orca with speech and no braille and waits until it says it is
  // on; the error carries what it printed and logged when it does not.
  static base::Result<std::unique_ptr<OrcaRun>> start(const OrcaPlace& place) {
    auto orca = std::unique_ptr<OrcaRun>(new OrcaRun());
    if (!orca->m_log.ready())
      return base::failure("no terminal for Orca's log");
    const std::filesystem::path home = place.folder / "orca-home";
    const std::filesystem::path runtime = place.folder / "orca-runtime";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::array<std::string, 9> set = {"DISPLAY=" + place.display,
                                            "DBUS_SESSION_BUS_ADDRESS=" + place.session_address,
                                            "AT_SPI_BUS_ADDRESS=" + place.accessibility_address,
                                            "HOME=" + home.string(),
                                            "XDG_RUNTIME_DIR=" + runtime.string(),
                                            "XDG_CONFIG_HOME=" + (home / "config").string(),
                                            "XDG_DATA_HOME=" + (home / "data").string(),
                                            "XDG_CACHE_HOME=" + (home / "cache").string(),
                                            "GSETTINGS_BACKEND=keyfile"};
    const std::array<std::string, 1> unset = {"WAYLAND_DISPLAY"};
    const std::filesystem::path printed = place.folder / "orca.out";
    const int out = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
      return base::failure("cannot write " + printed.string());
    // Orca refuses to start while another Orca of the same user runs on the
    // machine (and its --replace would kill every one of them), so it runs
    // in a process namespace of its own, where it sees only itself; it and
    // whatever it starts end when `unshare` does.
    const std::array<const char*, 1> unshare = {"/usr/bin/unshare"};
    base::Result<pid_t> started = fendrel::testing::start_server(
        {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "/usr/bin/orca", "-e", "speech", "-d",
         "braille", "--debug-file=" + orca->m_log.path()},
        unshare, out, set, unset);
    ::close(out);
    if (!started)
      return std::unexpected(started.error());
    orca->m_pid = *started;
    if (!wait_for([&] { return orca->said("Screen reader on"); }, std::chrono::seconds(60))) {
      std::ifstream in(printed);
      std::stringstream text;
      text << in.rdbuf();
      return base::failure("Orca did not start; its output:\n" + text.str() + "its log:\n" +
                           orca->m_log.text().substr(0, 6000));
    }
    return orca;
  }

  OrcaRun(const OrcaRun&) = delete;
  OrcaRun& operator=(const OrcaRun&) = delete;
  ~OrcaRun() {
    if (m_pid > 0)
      fendrel::testing::terminate_and_reap(m_pid);
  }

  std::string log() const { return m_log.text(); }
  std::vector<std::string> spoken() const { return utterances(m_log.text()); }
  // Runs `press` (one key), then answers the first thing Orca says past
  // that key's own echo `echo` ("tab "): what the key moved the focus to.
  // Orca echoes a key as it gets it, before the focus that the key moves
  // is reported, but it may still be speaking of the key before: what it
  // says ahead of this key's echo belongs to that one. Empty when Orca says
  // nothing more within 30 seconds.
  std::string hear_after(std::string_view echo, const std::function<void()>& press) const {
    const std::size_t before = spoken().size();
    press();
    std::string heard;
    wait_for(
        [&] {
          const std::vector<std::string> now = spoken();
          std::size_t i = before;
          while (i < now.size() && now[i] != echo)
            ++i;
          for (++i; i < now.size(); ++i)
            if (now[i] != echo) {
              heard = now[i];
              return true;
            }
          return false;
        },
        std::chrono::seconds(30));
    return heard;
  }
  // Whether an utterance so far holds `text`.
  bool said(std::string_view text) const {
    return std::ranges::any_of(spoken(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

 private:
  OrcaRun() = default;
  OrcaLog m_log;
  pid_t m_pid = -1;
};

}  // namespace desktop::testing
