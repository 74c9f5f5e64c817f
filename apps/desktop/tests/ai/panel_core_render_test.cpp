// The gallery's "panel-core" view drawn headless from a recorded script:
// two threads, a reply streamed in pieces, a reasoning block the reply
// closed and a test step, against its reference; emphasis in a reply drawn
// as emphasis; and the script reader's answers to lines it cannot read.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/ink.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_script.h"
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

// The view over `script` after `steps` ("click 300,66; wait 400"), with its
// accessibility tree.
HeadlessRunResult run_panel_core(const std::filesystem::path& script, const std::string& steps) {
  GalleryShell shell = desktop_gallery_shell();
  const base::Result<bool> taken =
      shell.parse_option("--envelopes", [&]() -> base::Result<std::string_view> { return script.native(); });
  EXPECT_TRUE(taken && *taken);
  const base::Result<void> checked = shell.check_options();
  if (!checked)
    throw std::runtime_error(checked.error().message);
  ShellRunOptions options;
  options.a11y = true;
  // The pictures compare the resting frame: the loaders and the working
  // text of a running turn stand still instead of moving with the clock.
  options.reduce_motion = true;
  base::Result<std::vector<fendrel_base::gallery::ScriptStep>> parsed = fendrel_base::gallery::parse_script(steps);
  if (!parsed)
    throw std::runtime_error(parsed.error().message);
  options.script = std::move(*parsed);
  base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("panel-core"), options);
  if (!drawn || !drawn->a11y)
    throw std::runtime_error(drawn ? "no accessibility tree" : drawn.error().message);
  return std::move(*drawn);
}

// The middle of the element labelled `label`, as a script's position.
std::optional<std::string> panel_core_point(const HeadlessRunResult& drawn, std::string_view label) {
  for (const auto& [id, node] : drawn.a11y->nodes)
    if (node.label == label && node.bounds)
      return std::to_string(static_cast<int>((node.bounds->x0 + node.bounds->x1) / 2)) + "," +
             std::to_string(static_cast<int>((node.bounds->y0 + node.bounds->y1) / 2));
  return std::nullopt;
}

std::string panel_core_labels(const HeadlessRunResult& drawn) {
  std::string labels;
  for (const auto& [id, node] : drawn.a11y->nodes)
    if (node.label && !node.label->empty())
      labels += "\n  " + *node.label;
  return labels;
}

// A running turn that edited a file: the pointer resting on the file step
// of its work row opens the step's hover card, which shows the first lines
// of the edit's diff, each drawn by its kind.
TEST(PanelCoreView, ThePointerOnAFileStepShowsItsEditPreview) {
  fendrel::testing::use_test_fonts();
  const std::filesystem::path script = std::filesystem::path(TAVROLITH_DESKTOP_FIXTURES) / "ai" / "edit-preview.jsonl";
  const HeadlessRunResult steps = run_panel_core(script, "wait 50");
  const std::optional<std::string> step = panel_core_point(steps, "File · Edit src/parser.rs · Completed");
  ASSERT_TRUE(step) << "the running turn's work row shows the file step" << panel_core_labels(steps);
  const HeadlessRunResult shown = run_panel_core(script, "wait 50; move " + *step + "; wait 600");
  fendrel::testing::expect_matches_reference(shown.pixels, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             "panel-core-edit-preview-dark");
}

TEST(PanelCoreView, ARecordedScriptMatchesItsReference) {
  fendrel::testing::use_test_fonts();
  fendrel::testing::expect_matches_reference(draw_panel_core(k_panel_core_script),
                                             {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             "panel-core-dark");
}

// A reply's emphasis in the program's own look, whose Inter has no italic
// face: an italic word still leans right, a bold one holds more ink, and
// both at once do both. Each reply is one word of I's, whose rows are all
// alike but for a slant.
TEST(PanelCoreView, AReplysItalicLeansAndItsBoldHoldsMoreInk) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const auto draw = [&](std::string_view word) {
    const std::filesystem::path script = state.root() / "reply.jsonl";
    testing::write_bytes(
        script,
        R"({"chat":{"page":1,"thread":0},"turn":0,"event":{"type":"connection","state":"connected","error":null,"pid":4242}})"
        "\n"
        R"({"chat":{"page":1,"thread":0},"turn":1,"event":{"type":"session","id":"session-words","model":"gpt-5","pid":5150}})"
        "\n"
        R"({"chat":{"page":1,"thread":0},"turn":1,"event":{"type":"text","id":"m1","text":")" +
            std::string(word) + R"(","append":true}})" "\n"
        R"({"chat":{"page":1,"thread":0},"turn":1,"event":{"type":"done","status":"completed","error":null}})" "\n");
    return run_panel_core(script, "wait 50").pixels;
  };
  const fendrel::headless::Pixmap regular = draw("IIIIIIII");
  const fendrel::headless::Pixmap italic = draw("*IIIIIIII*");
  const fendrel::headless::Pixmap bold = draw("**IIIIIIII**");
  const fendrel::headless::Pixmap bold_italic = draw("***IIIIIIII***");
  const std::optional<fendrel::Bounds<fendrel::DevicePixels>> word =
      fendrel::testing::styled_area(regular, {&italic, &bold, &bold_italic});
  ASSERT_TRUE(word) << "an emphasised word is drawn like the plain one";
  EXPECT_LT(word->size.height.value(), 40) << "only the word differs";
  const fendrel::Bounds<fendrel::DevicePixels> around = *word;
  const std::span<const std::uint8_t, 4> beside = regular.pixel(around.origin.x.value(), around.origin.y.value());
  const std::array<std::uint8_t, 3> background{beside[0], beside[1], beside[2]};
  const auto ink = [&](const fendrel::headless::Pixmap& picture) {
    return fendrel::testing::measure_ink(picture, around, background);
  };
  const fendrel::testing::Ink plain = ink(regular);
  EXPECT_NEAR(plain.lean, 0, 0.03);
  EXPECT_GT(ink(italic).lean, 0.1) << "italic leans right";
  EXPECT_GT(ink(bold).amount, plain.amount * 1.15) << "bold holds more ink";
  EXPECT_NEAR(ink(bold).lean, 0, 0.03);
  EXPECT_GT(ink(bold_italic).lean, 0.1);
  EXPECT_GT(ink(bold_italic).amount, plain.amount * 1.15);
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
