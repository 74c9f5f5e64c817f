// fendrel-layout-dump prints every box of a fixture file named on its command
// line, and explains a bad file instead of crashing.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/tool_run.h"

namespace fendrel {
namespace {

using testing::ToolRun;

// Runs the tool with `arguments`, capturing standard output and error.
ToolRun run_dump(const std::string& arguments) { return testing::run_tool(FENDREL_LAYOUT_DUMP, arguments); }

TEST(LayoutDump, PrintsEveryBoxOfAFixture) {
  ToolRun run = run_dump(std::string(FENDREL_FIXTURES) + "/layout/flex-wrap.json");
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
      {"/dev/zero", "cannot open fixture '/dev/zero': not a regular file", "a device, read without end before"},
      {std::string(FENDREL_FIXTURES) + "/layout/README.md", "malformed fixture JSON", "not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ToolRun run = run_dump(c.arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace fendrel
