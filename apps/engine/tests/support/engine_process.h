// The real engine program as a child process with all three streams piped,
// for tests that talk to it line by line.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "support/processes.h"

namespace engine::testing {

// This process's PATH and what the sanitizers read, as NAME=value entries:
// a child started with an environment built from nothing still finds its
// tools, and a sanitizer report from it is not lost.
inline std::vector<std::string> inherited_environment() {
  std::vector<std::string> entries;
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      entries.push_back(std::string(name) + "=" + value);
  }
  return entries;
}

// The environment of the engine alone, for a test that runs a stand-in agent
// as Claude Code: HOME and the data folder inside `folder`, `agent` with the
// `script` it follows, and the inherited entries.
inline std::vector<std::string> engine_environment(const std::filesystem::path& folder, const std::string& agent,
                                                   const std::filesystem::path& script) {
  std::vector<std::string> environment{
      "HOME=" + (folder / "home").native(),
      "TAVROLITH_DATA_DIR=" + (folder / "data").native(),
      "TAVROLITH_CLAUDE=" + agent,
      "TAVROLITH_FAKE_AGENT_SCRIPT=" + script.native(),
  };
  for (std::string& entry : inherited_environment())
    environment.push_back(std::move(entry));
  return environment;
}

class EngineProcess {
 public:
  // Starts the engine with the given environment entries only (NAME=value),
  // so the developer's own HOME and data folder are never seen. With
  // `input_file`, standard input is that file instead of a pipe.
  // `program` replaces the engine's path, for a copy of it elsewhere.
  explicit EngineProcess(const std::vector<std::string>& environment, const char* input_file = nullptr,
                         const std::vector<std::string>& arguments = {},
                         std::string program = TAVROLITH_ENGINE_PROGRAM) {
    std::vector<std::string> environment_copies = environment;
    std::vector<char*> envp;
    for (std::string& entry : environment_copies)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argument_copies = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : argument_copies)
      argv.push_back(argument.data());
    argv.push_back(nullptr);

    system::Pipe input = MUST(system::pipe2());
    system::Pipe output = MUST(system::pipe2());
    system::Pipe error_output = MUST(system::pipe2());
    system::Fd file;
    if (input_file)
      file = MUST(system::open(input_file, O_RDONLY));
    m_pid = MUST(system::fork());
    if (m_pid == 0) {
      int in = input_file ? file.get() : input.read.get();
      if (!system::dup2(in, STDIN_FILENO) || !system::dup2(output.write.get(), STDOUT_FILENO) ||
          !system::dup2(error_output.write.get(), STDERR_FILENO))
        std::_Exit(126);
      (void)system::execve(program, argv.data(), envp.data());
      std::_Exit(127);
    }
    if (!input_file)
      m_input = std::move(input.write);
    m_output = std::move(output.read);
    m_errors = std::move(error_output.read);
  }

  // Kills the engine, as a crash would, and waits until the agents it had
  // started have ended too. Their groups end on their own once the engine
  // has (each group's watcher sees the engine's end and gives it half a
  // second after SIGTERM), but an agent is still writing its state then, and
  // a test that went on to remove its folders would race that agent.
  ~EngineProcess() {
    if (m_pid <= 0)
      return;
    // Held still while its children are read, so that it starts no agent in
    // between.
    std::vector<pid_t> agents;
    if (::kill(m_pid, SIGSTOP) == 0 && stopped())
      agents = test::children_of(m_pid);
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      (void)wait();
    }
    if (!test::wait_until_groups_ended(agents, std::chrono::seconds(20))) {
      ADD_FAILURE() << "an agent of the killed engine was still running 20 seconds after it";
      for (pid_t agent : agents) {
        if (agent > 1)
          ::kill(-agent, SIGKILL);
      }
    }
  }

  pid_t pid() const { return m_pid; }

  void write(std::string_view text) { MUST(system::write_all(m_input.get(), text)); }
  void close_input() { m_input.reset(); }

  // The next line of standard output, or nothing when none comes within the
  // limit (a guard against hangs, not a measured time) or the stream ended.
  std::optional<std::string> next_line(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return next_line_from(m_output, m_output_buffer, limit);
  }
  std::optional<std::string> next_error_line(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return next_line_from(m_errors, m_error_buffer, limit);
  }

  // Reads both streams to their end and waits for the exit status.
  struct End {
    int status = -1;
    std::string output;
    std::string errors;
  };
  End finish() {
    End end;
    end.output = read_rest(m_output, m_output_buffer);
    end.errors = read_rest(m_errors, m_error_buffer);
    end.status = wait();
    return end;
  }

  // The same, when the engine ends within `limit` (a guard against hangs, not
  // a measured time); nothing when it is still running then, and it is left
  // running for the destructor to kill. Its output is read meanwhile, so a
  // full pipe cannot hold it up.
  std::optional<End> finish_within(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = -1;
      pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
      if (ended == m_pid) {
        m_pid = -1;
        End end;
        end.output = read_rest(m_output, m_output_buffer);
        end.errors = read_rest(m_errors, m_error_buffer);
        end.status = status;
        return end;
      }
      if (std::chrono::steady_clock::now() >= deadline)
        return std::nullopt;
      read_available(m_output, m_output_buffer);
      read_available(m_errors, m_error_buffer);
    }
  }

  // Only the exit status of `finish_within`.
  std::optional<int> exit_within(std::chrono::milliseconds limit) {
    std::optional<End> end = finish_within(limit);
    if (!end)
      return std::nullopt;
    return end->status;
  }

 private:
  static std::optional<std::string> next_line_from(system::Fd& fd, std::string& buffer,
                                                   std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto newline = buffer.find('\n'); newline != std::string::npos) {
        std::string line = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !fd.valid())
        return std::nullopt;
      pollfd one{fd.get(), POLLIN, 0};
      if (::poll(&one, 1, static_cast<int>(left.count())) <= 0)
        continue;
      char chunk[4096];
      ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
      if (got <= 0) {
        fd.reset();
        return std::nullopt;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Whatever `fd` holds now, waiting a few milliseconds at most.
  static void read_available(system::Fd& fd, std::string& buffer) {
    if (!fd.valid()) {
      ::usleep(10'000);
      return;
    }
    pollfd one{fd.get(), POLLIN, 0};
    if (::poll(&one, 1, 10) <= 0)
      return;
    char chunk[4096];
    ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got <= 0) {
      fd.reset();
      return;
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
  }

  static std::string read_rest(system::Fd& fd, std::string& buffer) {
    std::string all = std::move(buffer);
    buffer.clear();
    if (!fd.valid())
      return all;
    auto rest = system::read_all(fd.get());
    if (rest)
      all += *rest;
    fd.reset();
    return all;
  }

  // Whether the engine has stopped on SIGSTOP; false when it ended instead
  // (it is collected then) or cannot be waited for.
  bool stopped() {
    int status = -1;
    pid_t changed;
    while ((changed = ::waitpid(m_pid, &status, WUNTRACED)) < 0 && errno == EINTR) {
    }
    if (changed == m_pid && WIFSTOPPED(status))
      return true;
    if (changed == m_pid)
      m_pid = -1;
    return false;
  }

  int wait() {
    int status = -1;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
  }

  pid_t m_pid = -1;
  system::Fd m_input;
  system::Fd m_output;
  system::Fd m_errors;
  std::string m_output_buffer;
  std::string m_error_buffer;
};

}  // namespace engine::testing
