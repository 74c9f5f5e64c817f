// The gallery's "panel-core" view drawn headless from a recorded script:
// two threads, a reply streamed in pieces, a reasoning block the reply
// closed and a test step, against its reference; and the script reader's
// answers to lines it cannot read.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "panel_core.h"

namespace desktop::gallery::panel_core_tests {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

const std::filesystem::path k_panel_core_script =
    std::filesystem::path(TAVROLITH_DESKTOP_FIXTURES) / "ai" / "panel-core.jsonl";

fendrel::headless::Pixmap draw_panel_core(const std::filesystem::path& script) {
  GalleryShell shell = desktop_gallery_shell();
  const base::Result<bool> taken =
      shell.parse_option("--envelopes", [&]() -> base::Result<std::string_view> { return script.native(); });
  EXPECT_TRUE(taken && *taken);
  const base::Result<void> checked = shell.check_options();
  if (!checked)
    throw std::runtime_error(checked.error().message);
  ShellRunOptions options;
  // Frames go on a little, so that the panel's pump has applied the script
  // whatever order the loop ran its first tasks in.
  fendrel_base::gallery::ScriptStep settle;
  settle.wait = std::chrono::milliseconds(50);
  options.script.push_back(settle);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("panel-core"), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(PanelCoreView, ARecordedScriptMatchesItsReference) {
  fendrel::testing::use_test_fonts();
  fendrel::testing::expect_matches_reference(draw_panel_core(k_panel_core_script),
                                             {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             "panel-core-dark");
}

TEST(PanelCoreView, TheScriptReaderNamesTheLineItCannotRead) {
  testing::TempState state;
  const std::filesystem::path file = state.root() / "script.jsonl";
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> envelopes;
    std::string error;
  };
  const std::string woke = R"({"chat":{"page":1,"thread":0},"turn":1,"event":{"type":"woke"}})";
  const std::vector<Case> cases = {
      {"blank lines and line ends of either kind", "\n" + woke + "\r\n  \n" + woke + "\n", 2, ""},
      {"empty", "", 0, ""},
      {"a line that is not an envelope", woke + "\n{\"chat\":7}\n", std::nullopt, " line 2: "},
      {"not JSON at all", "\x01\xff\n", std::nullopt, " line 1: "},
  };
  for (const Case& c : cases) {
    testing::write_bytes(file, c.bytes);
    const base::Result<std::vector<engine::protocol::Envelope>> read = read_envelope_script(file);
    if (c.envelopes) {
      ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().message;
      EXPECT_EQ(read->size(), *c.envelopes) << c.name;
    } else {
      ASSERT_FALSE(read.has_value()) << c.name;
      EXPECT_NE(read.error().message.find(c.error), std::string::npos) << c.name << ": " << read.error().message;
    }
  }
  const base::Result<std::vector<engine::protocol::Envelope>> missing = read_envelope_script(state.root() / "none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("--envelopes cannot read"), std::string::npos);
}

}  // namespace desktop::gallery::panel_core_tests
