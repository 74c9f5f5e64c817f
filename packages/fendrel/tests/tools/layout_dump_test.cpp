// fendrel-layout-dump prints every box of a fixture file named on its command
// line, and explains a bad file instead of crashing.
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

struct DumpRun {
  std::string output;
  int status = -1;
};

// Runs the tool with `arguments`, capturing standard output and error.
DumpRun run_dump(const std::string& arguments) {
  std::string command = std::string(FENDREL_LAYOUT_DUMP) + " " + arguments + " 2>&1";
  DumpRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char buffer[4096];
  std::size_t read;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.output.append(buffer, read);
  run.status = pclose(pipe);
  return run;
}

TEST(LayoutDump, PrintsEveryBoxOfAFixture) {
  DumpRun run = run_dump(std::string(FENDREL_FIXTURES) + "/layout/flex-wrap.json");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("# Wrapping rows and columns"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("w4                       x      110 y       35 w      140 h       10"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("differ"), std::string::npos) << "the engine matches the browser here:\n" << run.output;
}

TEST(LayoutDump, ExplainsBadInput) {
  struct Case {
    std::string arguments;
    std::string expected;
    const char* why;
  } cases[] = {
      {"", "usage: fendrel-layout-dump", "no file"},
      {"/nonexistent/fixture.json", "cannot open fixture '/nonexistent/fixture.json'", "missing file"},
      {std::string(FENDREL_FIXTURES) + "/layout/README.md", "malformed fixture JSON", "not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DumpRun run = run_dump(c.arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace fendrel
