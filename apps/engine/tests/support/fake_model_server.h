// The loopback model server that the real agent programs talk to in
// integration tests (tests/fixtures/loopback_model_server.py): it answers
// every turn with a fixed text, and asks for one shell-tool call when the
// conversation holds USE_TOOL. Started on a free port of 127.0.0.1 for one
// test and killed with it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace engine::test {

// The loopback model server's script, a fixture of these tests (the build
// passes its path in); nothing when it is missing.
inline std::optional<std::filesystem::path> fake_model_server_script() {
  std::error_code error;
  if (std::filesystem::is_regular_file(TAVROLITH_MODEL_SERVER, error))
    return std::filesystem::path(TAVROLITH_MODEL_SERVER);
  return std::nullopt;
}

// The folder the set-up script installs the pinned agent programs into.
inline std::filesystem::path agent_programs() { return std::filesystem::path(TAVROLITH_AGENTS_DIR) / "node_modules/.bin"; }

// Whether a test that cannot find what it runs fails rather than skips. CI
// sets CI: there a missing agent program is lost coverage, not a local
// machine that has not run scripts/setup.
inline bool missing_programs_fail() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr)
    return false;
  const std::string_view value(ci);
  return !value.empty() && value != "0" && value != "false";
}

inline std::string missing_program_message(const std::filesystem::path& program) {
  std::string message = program.native() + " is not installed; run scripts/setup";
  if (missing_programs_fail())
    message += " (CI is set, so a missing program fails the test)";
  return message;
}

}  // namespace engine::test

// Skips the test when `program` is missing, or fails it when CI is set.
// Returns from the calling function either way, so a fixture helper that
// uses it needs its caller to check IsSkipped() || HasFatalFailure().
#define TAVROLITH_NEED_PROGRAM(program)                                                   \
  do {                                                                                   \
    const std::filesystem::path need_program_ = (program);                               \
    if (!std::filesystem::exists(need_program_)) {                                       \
      if (::engine::test::missing_programs_fail()) {                                     \
        GTEST_FAIL() << ::engine::test::missing_program_message(need_program_);          \
      } else {                                                                           \
        GTEST_SKIP() << ::engine::test::missing_program_message(need_program_);          \
      }                                                                                  \
    }                                                                                    \
  } while (false)

// The same for the loopback model server the real agents talk to.
#define TAVROLITH_NEED_MODEL_SERVER() TAVROLITH_NEED_PROGRAM(TAVROLITH_MODEL_SERVER)

namespace engine::test {

class FakeModelServer {
 public:
  // Starts the server and waits until it accepts connections. `log` receives
  // one line per request the agent made.
  explicit FakeModelServer(std::filesystem::path log, std::string tool_command = "echo mock-tool-ran")
      : m_log(std::move(log)) {
    const std::filesystem::path port_file = m_log.string() + ".port";
    std::filesystem::remove(port_file);
    std::filesystem::path script = fake_model_server_script().value_or("loopback_model_server.py");
    // Everything the child needs is made here: the test process has threads
    // (the runtime's), and between fork and exec only calls that take no lock
    // are safe. A setenv or a PATH search there can wait forever on a lock
    // another thread held at the fork, most often the allocator's under the
    // sanitizers.
    const std::filesystem::path python = find_python();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("MODEL_SERVER_PORT_FILE=") && !text.starts_with("MODEL_SERVER_LOG=") &&
          !text.starts_with("MODEL_SERVER_TOOL_CMD="))
        environment.emplace_back(text);
    }
    environment.push_back("MODEL_SERVER_PORT_FILE=" + port_file.string());
    environment.push_back("MODEL_SERVER_LOG=" + m_log.string());
    environment.push_back("MODEL_SERVER_TOOL_CMD=" + tool_command);
    std::vector<char*> envp;
    for (std::string& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string python_arg = python.string();
    std::string script_arg = script.string();
    char* argv[] = {python_arg.data(), script_arg.data(), nullptr};
    m_pid = ::fork();
    if (m_pid == 0) {
      ::setpgid(0, 0);
      ::execve(python_arg.c_str(), argv, envp.data());
      std::_Exit(127);
    }
    if (m_pid < 0) {
      m_failure = "fork failed";
      return;
    }
    // The server binds a free port itself and names it in the port file.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_port == 0 && std::chrono::steady_clock::now() < give_up) {
      std::ifstream in(port_file);
      if (!(in >> m_port))
        m_port = 0;
      if (m_port != 0)
        break;
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        m_failure = "the loopback model server (" + script_arg + ") ended before it listened, status " +
                    std::to_string(status);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_port == 0)
      m_failure = "the loopback model server (" + script_arg + ") named no port within a minute";
  }

  FakeModelServer(const FakeModelServer&) = delete;
  FakeModelServer& operator=(const FakeModelServer&) = delete;

  ~FakeModelServer() {
    if (m_pid > 0) {
      ::kill(-m_pid, SIGKILL);
      ::kill(m_pid, SIGKILL);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
  }

  // False when the script is missing or did not start; tests then fail with
  // a message that names the script, and `failure()` says what happened.
  bool running() const { return m_pid > 0 && m_port != 0 && accepts(); }
  const std::string& failure() const { return m_failure; }
  int port() const { return m_port; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  // The requests the server saw so far.
  std::string requests() const {
    std::ifstream in(m_log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  bool accepts() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(m_port));
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
  }

  // python3 as the PATH names it, found before the fork.
  static std::filesystem::path find_python() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
      const std::size_t colon = folders.find(':');
      const std::string_view folder = folders.substr(0, colon);
      folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
      const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / "python3";
      if (::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    return "/usr/bin/python3";
  }

  std::filesystem::path m_log;
  std::string m_failure;
  int m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace engine::test
