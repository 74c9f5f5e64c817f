// The loopback fake model server that the real agent programs talk to in
// integration tests: it answers every turn with a fixed text, and asks for one
// shell-tool call when the conversation holds USE_TOOL. Started on a free
// port of 127.0.0.1 for one test and killed with it.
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
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace engine::test {

// The fake server's script: from the folder TAVROLITH_SHARED_TOOLS names when
// it is set, else from the shared tools beside the checkout (the build passes
// that folder in). Nothing when neither has it.
inline std::optional<std::filesystem::path> fake_model_server_script() {
  std::vector<std::filesystem::path> folders;
  if (const char* chosen = std::getenv("TAVROLITH_SHARED_TOOLS"); chosen && *chosen)
    folders.emplace_back(chosen);
  folders.emplace_back(TAVROLITH_SHARED_TOOLS);
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / "fake-model-server.py", error))
      return folder / "fake-model-server.py";
  }
  return std::nullopt;
}

// What a test against a real agent says when it cannot run here.
inline constexpr const char* k_no_fake_model_server =
    "the fake model server (fake-model-server.py) is neither in the folder TAVROLITH_SHARED_TOOLS names nor in "
    "../shared/tools beside the checkout; set TAVROLITH_SHARED_TOOLS to the folder that holds it";

// The folder the set-up script installs the pinned agent programs into.
inline std::filesystem::path agent_programs() { return std::filesystem::path(TAVROLITH_AGENTS_DIR) / "node_modules/.bin"; }

class FakeModelServer {
 public:
  // Starts the server and waits until it accepts connections. `log` receives
  // one line per request the agent made.
  explicit FakeModelServer(std::filesystem::path log, std::string tool_command = "echo mock-tool-ran")
      : m_log(std::move(log)) {
    m_port = free_port();
    std::string port = std::to_string(m_port);
    std::filesystem::path script = fake_model_server_script().value_or("fake-model-server.py");
    m_pid = ::fork();
    if (m_pid == 0) {
      ::setpgid(0, 0);
      ::setenv("MOCK_PORT", port.c_str(), 1);
      ::setenv("MOCK_LOG", m_log.c_str(), 1);
      ::setenv("MOCK_TOOL_CMD", tool_command.c_str(), 1);
      ::execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!accepts() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
  // a message that names the script.
  bool running() const { return m_pid > 0 && accepts(); }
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
  static int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    ::close(fd);
    return port;
  }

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

  std::filesystem::path m_log;
  int m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace engine::test
