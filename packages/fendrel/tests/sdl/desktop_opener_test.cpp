// The SDL shell's URL opener: xdg-open found on the search path receives the
// URL as its one argument, whatever the URL holds, is reaped once it ends,
// and an opener that is missing is a logged warning. A fake xdg-open, a shell
// script written at test time, records what it was given.
#include "fendrel/sdl/desktop_opener.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/result.h"
#include "base/system.h"
#include "support/captured_log.h"
#include "support/scoped_variable.h"

namespace fendrel::sdl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of its own for each case, removed with everything in it.
class TempFolder {
 public:
  TempFolder() : m_path(MUST(base::system::mkdtemp(fs::temp_directory_path() / "fendrel-opener-XXXXXX"))) {}
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file)
    throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Waits, generously, until `done` holds; false when it never did.
template <class F>
bool eventually(F&& done) {
  for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
    if (done())
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Writes an xdg-open into `folder` that records its argument count and each
// argument in brackets into `folder`/arguments, written whole at once.
void write_fake_opener(const fs::path& folder) {
  const std::string record = (folder / "arguments").string();
  write_file(folder / "xdg-open", "#!/bin/sh\n"
                                              "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; "
                                              "done; } > '" +
                                                  record + ".part'\n"
                                                  "mv '" +
                                                  record + ".part' '" + record + "'\n");
  fs::permissions(folder / "xdg-open", fs::perms::owner_all);
}

TEST(DesktopOpener, TheUrlReachesXdgOpenAsExactlyOneArgumentAndTheOpenerIsReaped) {
  TempFolder folder;
  write_fake_opener(folder.path());
  const std::string marker = (folder.path() / "interpreted").string();
  const std::string urls[] = {
      "https://example.com/a b/c",
      "https://example.com/?q=\"quoted\"&single='x'",
      "$(touch " + marker + ")",
      "https://example.com/; touch " + marker,
      "`touch " + marker + "` | touch " + marker + " && touch " + marker,
      "-",
  };
  const fs::path record = folder.path() / "arguments";
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    fs::remove(record);
    // Empty and missing folders come first: the search moves past them.
    base::Result<pid_t> started = start_desktop_opener(url, "::/nonexistent-folder:" + folder.path().string());
    ASSERT_TRUE(started) << started.error().message;
    ASSERT_TRUE(eventually([&] { return fs::exists(record); })) << "the opener never ran";
    EXPECT_EQ(read_file(record), "1\n[" + url + "]\n");
    EXPECT_FALSE(fs::exists(marker)) << "nothing in the URL reached a shell";
    // Once reaped, the process is gone; a zombie would keep its entry.
    const fs::path entry = fs::path("/proc") / std::to_string(*started);
    EXPECT_TRUE(eventually([&] { return !fs::exists(entry); })) << "the ended opener was never reaped";
  }
}

TEST(DesktopOpener, WithoutAnOpenerToStartAWarningIsLoggedAndTheCallerIsTold) {
  TempFolder empty;
  TempFolder unrunnable;
  write_file(unrunnable.path() / "xdg-open", "#!/bin/sh\nexit 0\n");
  fs::permissions(unrunnable.path() / "xdg-open", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string search_path;
    const char* why;
  };
  const Case cases[] = {
      {empty.path().string(), "no xdg-open in the folder"},
      {unrunnable.path().string(), "an xdg-open that may not be run"},
      {"", "no folder at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(start_desktop_opener("https://example.com/", c.search_path));
    auto log = std::make_shared<test::CapturedLog>();
    std::shared_ptr<LogSink> previous = set_log_sink(log);
    const base::Result<void> opened = open_with_desktop("https://example.com/", c.search_path);
    set_log_sink(previous);
    ASSERT_FALSE(opened) << "the caller can show the address instead";
    EXPECT_TRUE(opened.error().message.starts_with("cannot start xdg-open")) << opened.error().message;
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_TRUE(log->lines[0].starts_with("WARN fendrel::sdl: cannot open https://example.com/: cannot start xdg-open"))
        << log->lines[0];
  }
}

// xdg-open exits 4 where it starts but no browser can open the address (the
// only browser refuses to run, say): the caller hears how it ended, and a
// failure is logged as a failure to start is.
TEST(DesktopOpener, HowTheOpenerEndedReachesTheCallerAndAFailureIsLogged) {
  struct Case {
    const char* script;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"exit 0", std::nullopt},
      {"exit 4", "xdg-open could not open the address (exit status 4)"},
      {"exit 3", "xdg-open could not open the address (exit status 3)"},
      {"kill -9 $$", "xdg-open ended by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TempFolder folder;
    write_file(folder.path() / "xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
    fs::permissions(folder.path() / "xdg-open", fs::perms::owner_all);
    auto log = std::make_shared<test::CapturedLog>();
    std::shared_ptr<LogSink> previous = set_log_sink(log);
    std::mutex lock;
    std::optional<base::Result<void>> ended;
    const base::Result<void> started =
        open_with_desktop("https://example.com/guide", folder.path().string(), [&](base::Result<void> outcome) {
          std::lock_guard guard(lock);
          ended = std::move(outcome);
        });
    ASSERT_TRUE(started) << started.error().message;
    ASSERT_TRUE(eventually([&] {
      std::lock_guard guard(lock);
      return ended.has_value();
    })) << "the caller heard nothing";
    set_log_sink(previous);
    std::lock_guard guard(lock);
    if (!c.failure) {
      EXPECT_TRUE(ended->has_value());
      EXPECT_TRUE(log->lines.empty());
      continue;
    }
    ASSERT_FALSE(ended->has_value());
    EXPECT_EQ(ended->error().message, *c.failure);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], "WARN fendrel::sdl: cannot open https://example.com/guide: " + *c.failure);
  }
}

// Where no session bus runs, the browser that xdg-open starts must not
// autolaunch one, which would outlive the program: the opener is given an
// address no library connects to. A bus that runs is passed on as it is.
TEST(DesktopOpener, WhereNoSessionBusRunsTheOpenerIsKeptFromStartingOne) {
  TempFolder folder;
  const fs::path record = folder.path() / "bus";
  write_file(folder.path() / "xdg-open", "#!/bin/sh\nprintf '%s' \"${DBUS_SESSION_BUS_ADDRESS-unset}\" > '" +
                                             record.string() + ".part'\nmv '" + record.string() + ".part' '" +
                                             record.string() + "'\n");
  fs::permissions(folder.path() / "xdg-open", fs::perms::owner_all);
  // A runtime folder without the user's bus socket, and one with it.
  TempFolder bare_runtime;
  TempFolder bus_runtime;
  const fs::path socket_path = bus_runtime.path() / "bus";
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.native().size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size() + 1);
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* address;
    fs::path runtime;
    std::string passed;
    const char* why;
  };
  const Case cases[] = {
      {nullptr, bare_runtime.path(), "disabled:", "no address and no bus socket"},
      {"", bare_runtime.path(), "disabled:", "an empty address and no bus socket"},
      {"unix:path=/run/user/1000/bus", bare_runtime.path(), "unix:path=/run/user/1000/bus", "an address"},
      {nullptr, bus_runtime.path(), "unset", "the user's bus socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", c.address);
    test::ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime.c_str());
    fs::remove(record);
    ASSERT_TRUE(start_desktop_opener("https://example.com/", folder.path().string()));
    ASSERT_TRUE(eventually([&] { return fs::exists(record); })) << "the opener never ran";
    EXPECT_EQ(read_file(record), c.passed);
  }
  ::close(socket_fd);
}

}  // namespace
}  // namespace fendrel::sdl
