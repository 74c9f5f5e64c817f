// The BROWSER value of Antigravity's children, run through a real /bin/sh
// with engine paths full of characters that a shell would otherwise act on.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/antigravity/scratch.h"
#include "engine/process/owned_child.h"
#include "engine/providers/launch.h"
#include "support/temp_folder.h"

namespace engine::providers {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

// Runs `script` with /bin/sh -c and gives the lines that the fake engine
// wrote: one per argument it received.
std::vector<std::string> run_shell(const std::string& script, const fs::path& out) {
  process::Command command;
  command.program = "/bin/sh";
  command.arg("-c").arg(script);
  command.set_env("OUT", out.native());
  auto child = process::OwnedChild::spawn(command);
  EXPECT_TRUE(child.has_value());
  if (!child)
    return {};
  auto status = child->wait();
  EXPECT_TRUE(status.has_value() && status->success());
  std::vector<std::string> lines;
  std::istringstream text(read(out));
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  return lines;
}

TEST(BrowserCommand, QuotedPathsRunThroughAShell) {
  const std::vector<std::string> folders = {
      "plain",
      "with spaces",
      R"(it's "quoted")",
      "$HOME and ${PATH} and $(false)",
      "semi;colon && amp | pipe",
      "back`echo tick`quote",
      R"(back\slash\n and \'x)",
      "star * question ? tilde ~ brace {a,b} <in >out",
      "line\nbreak",
      "'",
  };
  for (const auto& name : folders) {
    SCOPED_TRACE(name);
    test::TempFolder temp;
    fs::path engine = temp / name / "tavrolith-engine";
    fs::create_directories(engine.parent_path());
    std::ofstream(engine) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"\n";
    fs::permissions(engine, fs::perms(0755), fs::perm_options::replace);

    std::optional<std::string> browser = browser_command(engine);
    ASSERT_TRUE(browser.has_value());
    ASSERT_TRUE(browser->ends_with(" --noop-browser %s")) << *browser;

    // A program that appends the address, as `$BROWSER url` does.
    EXPECT_EQ(run_shell(*browser + " http://x", temp / "appended"),
              (std::vector<std::string>{"--noop-browser", "%s", "http://x"}));

    // A program that puts the address in place of "%s".
    std::string substituted = *browser;
    substituted.replace(substituted.rfind("%s"), 2, "http://x");
    EXPECT_EQ(run_shell(substituted, temp / "substituted"), (std::vector<std::string>{"--noop-browser", "http://x"}));
  }
}

TEST(BrowserCommand, QuotesOnlyTheQuote) {
  EXPECT_EQ(browser_command("/opt/it's/engine"), R"('/opt/it'\''s/engine' --noop-browser %s)");
  EXPECT_EQ(browser_command("/a b/c\\d\"e"), "'/a b/c\\d\"e' --noop-browser %s");
}

TEST(BrowserCommand, PathsThatCannotBeGivenSafelyGiveNone) {
  struct Case {
    const char* why;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"a percent sign would meet the %s substitution", "/opt/100%s/engine"},
      {"a lone percent sign", "/opt/100%/engine"},
      {"a colon splits the list of browsers", "/opt/a:b/engine"},
      {"bytes that are not UTF-8 would name another file", "/opt/\xff/engine"},
      {"no path at all", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(browser_command(c.path), std::nullopt);
  }
}

// The refusal that the user reads when Antigravity cannot be given the no-op
// browser names the characters that cause it, not those the quoting handles.
TEST(BrowserCommand, TheRefusalNamesWhatIsRefused) {
  const std::string_view message = antigravity::k_no_safe_browser;
  for (std::string_view refused : {": or %", "not UTF-8"})
    EXPECT_NE(message.find(refused), std::string_view::npos) << refused;
  for (std::string_view handled : {";", "\""}) {
    EXPECT_EQ(message.find(handled), std::string_view::npos) << handled;
    EXPECT_TRUE(browser_command(std::string("/opt/a") + std::string(handled) + "b/engine").has_value()) << handled;
  }
}

}  // namespace
}  // namespace engine::providers
