/*
 * Starts a program with its output on a pipe and hands that output over in blocks. `split_command`
 * makes the words, `start` spawns them, and the returned object owns both the process id and the
 * read end until its destructor closes the pipe and collects the child.
 */
#include "command_stream.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <span>
#include <utility>

#include <fmt/format.h>

extern char** environ;

namespace fendrel_base::gallery {

std::vector<std::string> split_command(std::string_view command) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < command.size()) {
    if (command[at] == ' ') {
      ++at;
      continue;
    }
    // Without a further space `find` gives `npos`, which the minimum cuts to the end.
    const std::size_t end = std::min(command.find(' ', at), command.size());
    words.emplace_back(command.substr(at, end - at));
    at = end;
  }
  return words;
}

base::Result<CommandStream> CommandStream::start(const std::vector<std::string>& words) {
  if (words.empty())
    return base::failure("the command is empty");
  // Close-on-exec keeps both pipe ends out of the child; the copy made as its standard output
  // stays open.
  base::system::Pipe pipe = TRY(base::system::pipe2(O_CLOEXEC));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  // The list must end in null.
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The error comes back as the result, not through `errno`.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0)
    return base::failure(fmt::format("cannot start {}: {}", words.front(), base::system::errno_error("posix_spawnp", failed).message));
  return CommandStream(pid, std::move(pipe.read));
}

CommandStream::CommandStream(CommandStream&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_output(std::move(other.m_output)) {}

CommandStream::~CommandStream() {
  if (m_pid <= 0)
    return;
  // Closing first lets a child blocked on a full pipe see its reader gone.
  m_output = base::system::Fd();
  // A pid of 0 means the child is still running.
  base::Result<base::system::WaitStatus> ended = base::system::waitpid(m_pid, WNOHANG);
  if (ended && ended->pid == 0) {
    ::kill(m_pid, SIGTERM);
    static_cast<void>(base::system::waitpid(m_pid));
  }
}

base::Result<std::string> CommandStream::read() {
  std::array<char, 64 * 1024> buffer;
  const std::size_t got = TRY(base::system::read(m_output.get(), std::span<char>(buffer)));
  return std::string(buffer.data(), got);
}

}  // namespace fendrel_base::gallery
