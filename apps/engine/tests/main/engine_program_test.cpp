// The engine program's command line, run as the real program in a child process.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/result.h"
#include "engine/base/system.h"
#include "support/temp_folder.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
struct ProgramEnd {
  int status = 0;  // as from waitpid
  std::string output;
  std::string error_output;
};
}  // namespace

// Runs the engine with `arguments` and the environment `environment` alone
// (so the developer's HOME and data folder are never seen), standard input
// already at its end, and both output streams captured.
static ProgramEnd run_engine(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  std::string program = TAVROLITH_ENGINE_PROGRAM;
  std::vector<char*> argv{program.data()};
  std::vector<std::string> argument_copies = arguments;
  for (std::string& argument : argument_copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_copies = environment;
  std::vector<char*> envp;
  for (std::string& entry : environment_copies)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  system::Pipe input = MUST(system::pipe2());
  system::Pipe output = MUST(system::pipe2());
  system::Pipe error_output = MUST(system::pipe2());
  pid_t pid = MUST(system::fork());
  if (pid == 0) {
    // Only calls that are safe between fork and exec: the pipes' other ends
    // close on exec.
    if (!system::dup2(input.read.get(), STDIN_FILENO) || !system::dup2(output.write.get(), STDOUT_FILENO) ||
        !system::dup2(error_output.write.get(), STDERR_FILENO))
      std::_Exit(126);
    (void)system::execve(program, argv.data(), envp.data());
    std::_Exit(127);
  }
  input = {};
  output.write.reset();
  error_output.write.reset();

  ProgramEnd end;
  pollfd fds[] = {{output.read.get(), POLLIN, 0}, {error_output.read.get(), POLLIN, 0}};
  std::string* sinks[] = {&end.output, &end.error_output};
  int open_streams = 2;
  char buffer[4096];
  while (open_streams > 0) {
    MUST(system::poll(fds, -1));
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      std::size_t got = MUST(system::read(fds[i].fd, buffer));
      if (got == 0) {
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      sinks[i]->append(buffer, got);
    }
  }
  end.status = MUST(system::waitpid(pid)).status;
  return end;
}

// A minimal environment around a temp HOME and data folder, keeping what the
// sanitizers read so that a report from the child is not lost.
static std::vector<std::string> engine_environment(const fs::path& home, const fs::path& data) {
  std::vector<std::string> environment{"HOME=" + home.native(), "TAVROLITH_DATA_DIR=" + data.native()};
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

static bool is_empty_folder(const fs::path& folder) { return fs::is_directory(folder) && fs::is_empty(folder); }

TEST(EngineProgram, OnlyTheFirstArgumentIsExamined) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> exact_output;  // nothing: the engine ran, whatever it wrote on its streams
    const char* why;
  };
  const Case cases[] = {
      {{"--version", "extra"}, "Tavrolith engine 0.1.0\n", "the version, later arguments ignored"},
      {{"--noop-browser", "https://x"}, "", "the browser stand-in says nothing"},
      {{"other", "--version"}, std::nullopt, "a later --version is not looked at"},
      {{}, std::nullopt, "no argument, and standard input already ended"},
      {{"\xff\xfe"}, std::nullopt, "an argument that is not UTF-8 is just another text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    MUST(system::create_directories(temp / "home"));
    // A data folder that does not exist yet shows any file the run creates.
    ProgramEnd end = run_engine(c.arguments, engine_environment(temp / "home", temp / "data"));

    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status << "\n" << end.error_output;
    if (c.exact_output) {
      EXPECT_EQ(end.output, *c.exact_output);
      EXPECT_EQ(end.error_output, "");
    } else {
      EXPECT_EQ(end.output.find("Tavrolith engine"), std::string::npos) << end.output;
      EXPECT_EQ(end.error_output.find("Tavrolith engine:"), std::string::npos) << end.error_output;
    }
    EXPECT_FALSE(fs::exists(temp / "data")) << "nothing is created at start";
    EXPECT_TRUE(is_empty_folder(temp / "home"));
  }
}

}  // namespace engine
