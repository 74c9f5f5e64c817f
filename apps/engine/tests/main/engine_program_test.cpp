// The engine program's command line, run as the real program in a child process.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "support/engine_process.h"
#include "support/temp_folder.h"

namespace engine {

namespace fs = std::filesystem;

// Runs the engine with `arguments` and the environment `environment` alone
// (so the developer's HOME and data folder are never seen), standard input
// already at its end, and both output streams captured.
static testing::EngineProcess::End run_engine(const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& environment) {
  testing::EngineProcess engine(environment, nullptr, arguments);
  engine.close_input();
  return engine.finish();
}

// A minimal environment around a temp HOME and data folder, keeping what the
// sanitizers read so that a report from the child is not lost.
static std::vector<std::string> engine_environment(const fs::path& home, const fs::path& data) {
  std::vector<std::string> environment{"HOME=" + home.native(), "TAVROLITH_DATA_DIR=" + data.native()};
  for (std::string& entry : engine::testing::inherited_environment())
    environment.push_back(std::move(entry));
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
    auto end = run_engine(c.arguments, engine_environment(temp / "home", temp / "data"));

    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status << "\n" << end.errors;
    if (c.exact_output) {
      EXPECT_EQ(end.output, *c.exact_output);
      EXPECT_EQ(end.errors, "");
    } else {
      EXPECT_EQ(end.output.find("Tavrolith engine"), std::string::npos) << end.output;
      EXPECT_EQ(end.errors.find("Tavrolith engine:"), std::string::npos) << end.errors;
    }
    EXPECT_FALSE(fs::exists(temp / "data")) << "nothing is created at start";
    EXPECT_TRUE(is_empty_folder(temp / "home"));
  }
}

}  // namespace engine
