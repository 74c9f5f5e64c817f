// fendrel-base-gallery from the command line: its list of views, the one
// line and the usage that bad input gets, the accessibility tree it writes,
// the scripts of input it runs before the last frame, and the desktop's
// reduced-motion setting that it follows over a private session bus; the
// text input views' boxes and the --text file they are preset with.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/bounded_file.h"
#include "base/json/value.h"
#include "base/text.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/dbus/fake_settings_portal.h"
#include "fendrel/testing/dbus_session.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"
#include "command_stream.h"
#include "gallery_a11y.h"
#include "gallery_script.h"
#include "input_state_view.h"
#include "text_input_views.h"
#include "token_lines_view.h"

namespace fendrel_base::gallery {
namespace {

namespace fs = std::filesystem;
using fendrel::testing::run_tool;
using fendrel::testing::ToolRun;

// Every gallery the tests start, in this process or as a program, gets no
// session bus unless a test gives it one, so the desktop's own setting never
// changes what they draw.
[[maybe_unused]] const int k_no_session_bus =
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fendrel-base-gallery/bus", 1);

// The gallery's trees are a few kilobytes.
constexpr std::uint64_t k_file_limit = 1 << 20;

int exit_status(const ToolRun& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

// A fresh folder of the build for one test's files.
fs::path output_folder(std::string_view test) {
  fs::path folder = fs::path(FENDREL_BASE_GALLERY_OUTPUT) / test;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Runs the gallery headless on `view`, with the tree's own fonts, and reads
// the accessibility tree it wrote; `bus` is the session bus it is given.
base::json::Value a11y_after(const fs::path& folder, const std::string& script = "",
                             std::string_view view = "controls", std::string* output = nullptr,
                             const std::string& bus = "", const std::string& more_arguments = "") {
  fendrel::testing::use_test_fonts();
  const fs::path json = folder / "a11y.json";
  std::string arguments = fmt::format("--headless --view {} --a11y '{}'", view, json.string());
  if (!more_arguments.empty())
    arguments += " " + more_arguments;
  if (!script.empty())
    arguments += fmt::format(" --script '{}'", script);
  const std::string program =
      bus.empty() ? std::string(FENDREL_BASE_GALLERY)
                  : fmt::format("DBUS_SESSION_BUS_ADDRESS='{}' {}", bus, FENDREL_BASE_GALLERY);
  const ToolRun run = run_tool(program, arguments);
  if (output)
    *output = run.output;
  EXPECT_EQ(exit_status(run), 0) << run.output;
  base::Result<std::string> text = base::read_whole_file(json, k_file_limit);
  if (!text) {
    ADD_FAILURE() << text.error().message;
    return base::json::Value::object();
  }
  base::Result<base::json::Value> tree = base::json::parse(*text);
  if (!tree) {
    ADD_FAILURE() << tree.error().message;
    return base::json::Value::object();
  }
  return *tree;
}

// The node labelled `label`; fails the test and answers an empty object
// when there is none.
base::json::Value node(const base::json::Value& tree, std::string_view label) {
  for (const base::json::Value& candidate : tree["nodes"]) {
    if (candidate.contains("label") && candidate["label"] == label)
      return candidate;
  }
  ADD_FAILURE() << "no node is labelled " << label;
  return base::json::Value::object();
}

// The middle of a node's bounds, as "X,Y" for a script (scale 1, so device
// pixels are logical pixels).
std::string centre_of(const base::json::Value& node) {
  const base::json::Value& b = node["bounds"];
  return fmt::format("{},{}", (b["x0"].get<double>() + b["x1"].get<double>()) / 2,
                     (b["y0"].get<double>() + b["y1"].get<double>()) / 2);
}

// Every node but the window's has a label, which is how an assistive
// technology names it.
void expect_every_node_labelled(const base::json::Value& tree) {
  ASSERT_TRUE(tree.contains("nodes"));
  for (const base::json::Value& each : tree["nodes"]) {
    if (each["role"] != "Window") {
      EXPECT_TRUE(each.contains("label")) << each.dump();
    }
  }
}

std::string focused_label(const base::json::Value& tree) {
  for (const base::json::Value& candidate : tree["nodes"]) {
    if (candidate["focused"] == true)
      return candidate.value("label", "(unlabelled)");
  }
  return "(none)";
}

// The stream view's command: split on spaces and run without a shell, its
// output read piece by piece until it ends; a program that cannot start is
// named in the error.
TEST(GalleryCommandStream, ReadsAChildsOutputInPiecesUntilItEnds) {
  EXPECT_EQ(split_command("  a  b c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(split_command("   ").empty());

  const fs::path reply = fs::path(FENDREL_BASE_FIXTURES) / "text" / "reply.md";
  base::Result<std::string> expected = base::read_whole_file(reply, 1 << 20);
  ASSERT_TRUE(expected) << expected.error().message;
  base::Result<CommandStream> stream =
      CommandStream::start(split_command(fmt::format("{} {} 512 1", FENDREL_BASE_REPLY_STREAMER, reply.string())));
  ASSERT_TRUE(stream) << stream.error().message;
  std::string got;
  for (;;) {
    base::Result<std::string> piece = stream->read();
    ASSERT_TRUE(piece) << piece.error().message;
    if (piece->empty())
      break;
    got += *piece;
  }
  EXPECT_EQ(got, *expected);

  // A shell would expand this; here it is one word naming no program.
  base::Result<CommandStream> missing = CommandStream::start({"no-such-program-$(true)"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("cannot start no-such-program-$(true)"), std::string::npos)
      << missing.error().message;
  EXPECT_FALSE(CommandStream::start({}));
}

// The text-input kinds that an assistive technology tells apart each have
// their own name in the accessibility dump.
TEST(GalleryA11y, EveryTextInputRoleHasItsName) {
  const std::pair<fendrel::A11yRole, std::string_view> roles[] = {
      {fendrel::A11yRole::TextInput, "TextInput"},
      {fendrel::A11yRole::MultilineTextInput, "MultilineTextInput"},
      {fendrel::A11yRole::PasswordInput, "PasswordInput"},
      {fendrel::A11yRole::EmailInput, "EmailInput"},
      {fendrel::A11yRole::PhoneNumberInput, "PhoneNumberInput"},
      {fendrel::A11yRole::UrlInput, "UrlInput"},
      {fendrel::A11yRole::DateInput, "DateInput"},
      {fendrel::A11yRole::DateTimeInput, "DateTimeInput"},
      {fendrel::A11yRole::Window, "Window"},
  };
  for (const auto& [role, name] : roles)
    EXPECT_EQ(fendrel_base::gallery::a11y_role_name(role), name);
  EXPECT_EQ(fendrel_base::gallery::a11y_role_name(static_cast<fendrel::A11yRole>(200)), "Unknown");
}

TEST(GalleryTool, ListsItsViewsOnePerLine) {
  const ToolRun run = run_tool(FENDREL_BASE_GALLERY, "--list");
  EXPECT_EQ(exit_status(run), 0) << run.output;
  EXPECT_EQ(run.output, "controls\nmotion\narcs\nscrolling\nmodal\noverlays\ndisplay-map\ntoken-lines\ninput-state\n"
                        "single-line\ntext-area\ncode-editor\nform\ndocument-outline\nmarkdown-fixture\nmarkdown-mixed\nmarkdown-select\nlinks\n"
                        "stream\nselection\n");
}

// Each bad command line gets one line naming the problem, then the usage,
// and status 1, before any window opens or any file is written.
TEST(GalleryTool, BadInputGetsOneLineAndTheUsage) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--frobnicate", "unknown argument --frobnicate"},
      {"--headless --png OUT/x.png --size 10by10", "--size wants WxH in logical pixels (each above 0, at most 8192), not 10by10"},
      {"--headless --png OUT/x.png --size 0x10", "--size wants WxH in logical pixels (each above 0, at most 8192), not 0x10"},
      {"--headless --png OUT/x.png --scale 0", "--scale wants a factor above 0 and at most 8, not 0"},
      {"--headless --png OUT/x.png --scale much", "--scale wants a factor above 0 and at most 8, not much"},
      {"--headless --png OUT/x.png --view nosuch", "no gallery view is called nosuch (--list names them)"},
      {"--headless --png", "--png needs a value"},
      {"--headless", "--headless needs --png OUT.png or --a11y OUT.json"},
      {"--script 'move 1,2'", "--script runs only with --headless"},
      {"--headless --a11y OUT/x.json --script 'clack 1,2'",
       "script step 1 `clack 1,2`: no step is called clack (move, click, drag, key, type, compose, paste, wait, "
       "settle)"},
      {"--headless --a11y OUT/x.json --script 'settle 100'", "script step 1 `settle 100`: settle takes nothing after it"},
      {"--headless --a11y OUT/x.json --script 'compose = \u304b'",
       "script step 1 `compose = \u304b`: compose wants the words of a composition before = and the text it commits "
       "after it"},
      {"--headless --a11y OUT/x.json --script 'paste a\\tb'",
       "script step 1 `paste a\\tb`: in the text to paste a backslash comes before n (a line feed) or another "
       "backslash"},
      {"--headless --a11y OUT/x.json --script 'move 1,2; click 1'", "script step 2 `click 1`: 1 is no position X,Y"},
      {"--headless --a11y OUT/x.json --script 'click 1,2 9'",
       "script step 1 `click 1,2 9`: a click count is 1 to 3 and comes right after X,Y, not 9"},
      {"--headless --a11y OUT/x.json --script 'click 1,2 2 hyper'",
       "script step 1 `click 1,2 2 hyper`: hyper is no modifier (shift, ctrl, alt, super, fn)"},
      {"--headless --a11y OUT/x.json --script 'drag 1,2'", "script step 1 `drag 1,2`: drag wants two positions, X,Y X,Y"},
      {"--headless --a11y OUT/x.json --script 'wait soon'", "script step 1 `wait soon`: wait wants milliseconds from 0 to 60000"},
      {"--headless --a11y OUT/x.json --script 'key'", "script step 1 `key`: key wants keystrokes, such as tab or ctrl-a"},
      {"--headless --a11y OUT/x.json --script 'type'", "script step 1 `type`: type wants the text to type"},
      {"--headless --png OUT/x.png --text", "--text needs a value"},
      {"--headless --png OUT/x.png --view controls --text OUT/none.txt",
       "--text is read by the token-lines, single-line, text-area and code-editor views only, not by controls"},
      {"--headless --png OUT/x.png --view input-state --text OUT/none.txt",
       "--text is read by the token-lines, single-line, text-area and code-editor views only, not by input-state"},
      {"--headless --png OUT/x.png --view token-lines --text OUT/none.txt",
       "cannot read the --text file DIR/none.txt: open: No such file or directory"},
      {"--headless --png OUT/x.png --view token-lines --text OUT/",
       "cannot read the --text file DIR/: not a regular file"},
      {"--headless --png OUT/x.png --view text-area --text OUT/none.txt",
       "cannot read the --text file DIR/none.txt: open: No such file or directory"},
      {"--headless --png OUT/x.png --view form --focus button", "--focus names single, area, editor or masked, not button"},
      {"--headless --png OUT/x.png --view text-area --focus area",
       "--text NAME=FILE and --focus are read by the form view only, not by text-area"},
      {"--headless --png OUT/x.png --view form --text editor=OUT/none.txt",
       "cannot read the --text file DIR/none.txt: open: No such file or directory"},
      {"--headless --png OUT/x.png --view form --html OUT/none.html",
       "--html is read by the document-outline view only, not by form"},
      {"--headless --png OUT/x.png --view document-outline --html OUT/none.html",
       "cannot read the --html file DIR/none.html: open: No such file or directory"},
      {"--headless --png OUT/x.png --view form --markdown OUT/none.md",
       "--markdown is read by the document-outline and markdown-fixture views only, not by form"},
      {"--headless --png OUT/x.png --view form --dark", "--dark is read by the markdown-fixture view only, not by form"},
      {"--headless --png OUT/x.png --view form --stream-command true",
       "--stream-command is read by the stream view only, not by form"},
      {"--headless --png OUT/x.png --view form --find lantern",
       "--find is read by the markdown-select and input-state views only, not by form"},
      {"--headless --png OUT/x.png --view markdown-select --find", "--find needs a value"},
      {"--headless --png OUT/x.png --view input-state --find", "--find needs a value"},
      {"--headless --png OUT/x.png --view controls --stream OUT/none.md",
       "--stream is read by the document-outline view only, not by controls"},
      {"--headless --png OUT/x.png --view document-outline --markdown OUT/none.md",
       "cannot read the --markdown file DIR/none.md: open: No such file or directory"},
      {"--headless --png OUT/x.png --view document-outline --stream OUT/",
       "cannot read the --stream file DIR/: not a regular file"},
      {"--headless --png OUT/x.png --view document-outline --html OUT/a.html --stream OUT/b.md",
       "--html, --markdown and --stream each give the document-outline view its document; give one"},
      {"--headless --png OUT/x.png --view document-outline --piece 4",
       "--piece and --every go with --stream"},
      {"--headless --png OUT/x.png --view document-outline --stream OUT/b.md --piece 0",
       "--piece wants a count of bytes from 1 to 1048576, not 0"},
      {"--headless --png OUT/x.png --view document-outline --stream OUT/b.md --piece -3",
       "--piece wants a count of bytes from 1 to 1048576, not -3"},
      {"--headless --png OUT/x.png --view document-outline --stream OUT/b.md --every 99999999999999999999",
       "--every wants milliseconds from 0 to 60000, not 99999999999999999999"},
      {"--headless --png OUT/x.png --view document-outline --stream OUT/b.md --every", "--every needs a value"},
  };
  const fs::path folder = output_folder("bad-input");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string arguments = c.arguments;
    for (std::size_t at = arguments.find("OUT/"); at != std::string::npos; at = arguments.find("OUT/"))
      arguments.replace(at, 3, folder.string());
    std::string message = c.message;
    for (std::size_t at = message.find("DIR/"); at != std::string::npos; at = message.find("DIR/"))
      message.replace(at, 3, folder.string());
    const ToolRun run = run_tool(FENDREL_BASE_GALLERY, arguments);
    EXPECT_EQ(exit_status(run), 1) << run.output;
    const std::size_t line_end = run.output.find('\n');
    ASSERT_NE(line_end, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(0, line_end), "fendrel-base-gallery: " + message);
    EXPECT_EQ(run.output.substr(line_end + 1, 27), "usage: fendrel-base-gallery") << run.output;
    EXPECT_NE(run.output.find("click X,Y [COUNT] [MODIFIERS]"), std::string::npos) << "the usage names the steps";
    EXPECT_NE(run.output.find("compose WORD... [= COMMIT]"), std::string::npos) << run.output;
  }
  EXPECT_TRUE(fs::is_empty(folder)) << "bad input writes nothing";
}

// `--find` reaches the markdown-select view through the command line: a
// text found twice names the first of the two beside "Next", and an empty
// text or one found nowhere runs as well and finds nothing.
TEST(GalleryTool, FindInTheMarkdownSelectViewComesFromTheCommandLine) {
  struct Case {
    const char* arguments;
    const char* status;
  };
  const Case cases[] = {
      {"--find lantern", "Match 1 of 2"},
      {"--find ''", "No match"},
      {"--find 'not in the text'", "No match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const base::json::Value tree =
        a11y_after(output_folder("markdown-select-find"), "", "markdown-select", nullptr, "", c.arguments);
    EXPECT_EQ(node(tree, "Next").value("role", ""), "Button");
    EXPECT_EQ(node(tree, "Find").value("value", ""), c.status);
  }
}

// An input method's steps become its calls on the focused input's handler
// in order, a paste its clipboard text then ctrl-v; each malformed one gets
// a message that names what is wrong.
TEST(GalleryTool, ComposeAndPasteStepsBecomePlatformCalls) {
  struct Parsed {
    const char* step;
    std::vector<PlatformCall> calls;
    // The keystroke the step presses after its calls; none when null.
    const char* pressed = nullptr;
  };
  const Parsed parsed[] = {
      {"compose k ka = \u304b",
       {ComposeText{"k"}, ComposeText{"ka"}, CommitText{"\u304b"}}},
      {"compose k ka", {ComposeText{"k"}, ComposeText{"ka"}, EndComposition{}}},
      {"compose  ni   hon = \u65e5\u672c \u8a9e", {ComposeText{"ni"}, ComposeText{"hon"}, CommitText{"\u65e5\u672c \u8a9e"}}},
      {"compose a=b", {ComposeText{"a=b"}, EndComposition{}}},
      {"paste one\\ntwo", {WriteClipboard{"one\ntwo"}}, "ctrl-v"},
      {"paste  a\\\\n b ", {WriteClipboard{"a\\n b"}}, "ctrl-v"},
  };
  for (const Parsed& c : parsed) {
    SCOPED_TRACE(c.step);
    base::Result<std::vector<ScriptStep>> steps = parse_script(c.step);
    ASSERT_TRUE(steps) << steps.error().message;
    ASSERT_EQ(steps->size(), 1u);
    EXPECT_EQ((*steps)[0].calls, c.calls);
    if (!c.pressed) {
      EXPECT_TRUE((*steps)[0].inputs.empty());
      continue;
    }
    base::Result<std::vector<ScriptStep>> key = parse_script(std::string("key ") + c.pressed);
    ASSERT_TRUE(key);
    EXPECT_EQ((*steps)[0].inputs, (*key)[0].inputs);
  }

  struct Bad {
    std::string step;
    const char* message;
  };
  const Bad bad[] = {
      {"compose", "compose wants the words of a composition, then optionally = and the text it commits"},
      {"compose =", "compose wants the words of a composition before = and the text it commits after it"},
      {"compose = x", "compose wants the words of a composition before = and the text it commits after it"},
      {"compose k =", "compose wants the words of a composition before = and the text it commits after it"},
      {"compose k\xff", "the text to compose is not UTF-8"},
      {"compose k = \xe3\x81", "the text to compose is not UTF-8"},
      {"paste", "paste wants the text to paste"},
      {"paste a\xc3", "the text to paste is not UTF-8"},
      {"paste a\\", "in the text to paste a backslash comes before n (a line feed) or another backslash"},
      {"paste a\\tb", "in the text to paste a backslash comes before n (a line feed) or another backslash"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.step);
    base::Result<std::vector<ScriptStep>> steps = parse_script(c.step);
    ASSERT_FALSE(steps);
    EXPECT_EQ(steps.error().message, fmt::format("script step 1 `{}`: {}", base::unicode::escape_controls(c.step),
                                                 c.message));
  }
}

// The tree as an assistive technology receives it: every control with its
// role, label and state, the slider's value, range, step and actions, and
// progress values (none while indeterminate).
TEST(GalleryTool, AccessibilityTreeAnnouncesEveryControlAndItsState) {
  const base::json::Value tree = a11y_after(output_folder("a11y"));
  expect_every_node_labelled(tree);
  struct Expected {
    const char* label;
    const char* role;
    const char* toggled;  // none when null
  };
  const Expected controls[] = {
      {"Normal button", "Button", nullptr},       {"Selected button", "Button", "true"},
      {"Disabled button", "Button", nullptr},     {"Option A", "CheckBox", "false"},
      {"Option B", "CheckBox", "true"},           {"Option C", "CheckBox", "mixed"},
      {"Disabled checkbox", "CheckBox", "true"},  {"Switch A", "Switch", "false"},
      {"Switch B", "Switch", "true"},             {"Disabled switch", "Switch", "true"},
      {"Disabled controls", "Group", nullptr},    {"Single value", "Slider", nullptr},
      {"Span", "Slider", nullptr},                {"Vertical", "Slider", nullptr},
      {"Logarithmic, 1 to 1000", "Slider", nullptr}, {"Progress at 42.5", "ProgressIndicator", nullptr},
      {"Progress, indeterminate", "ProgressIndicator", nullptr},
  };
  for (const Expected& expected : controls) {
    SCOPED_TRACE(expected.label);
    const base::json::Value found = node(tree, expected.label);
    EXPECT_EQ(found.value("role", ""), expected.role);
    if (expected.toggled) {
      EXPECT_EQ(found.value("toggled", ""), expected.toggled);
    } else {
      EXPECT_FALSE(found.contains("toggled"));
    }
  }
  // Only enabled controls can be clicked and focused.
  EXPECT_EQ(node(tree, "Option A")["actions"], base::json::Value({"Click", "Focus"}));
  EXPECT_EQ(node(tree, "Disabled switch")["actions"], base::json::Value::array());

  const base::json::Value single = node(tree, "Single value");
  EXPECT_EQ(single.value("numeric_value", -1.0), 40);
  EXPECT_EQ(single.value("min_numeric_value", -1.0), 0);
  EXPECT_EQ(single.value("max_numeric_value", -1.0), 100);
  EXPECT_EQ(single.value("numeric_value_step", -1.0), 1);
  EXPECT_EQ(single.value("orientation", ""), "horizontal");
  EXPECT_EQ(single["actions"], base::json::Value({"Decrement", "Increment", "SetValue"}));
  EXPECT_EQ(node(tree, "Vertical").value("orientation", ""), "vertical");
  EXPECT_EQ(node(tree, "Logarithmic, 1 to 1000").value("min_numeric_value", -1.0), 1);

  const base::json::Value progress = node(tree, "Progress at 42.5");
  EXPECT_EQ(progress.value("numeric_value", -1.0), 42.5);
  EXPECT_EQ(progress.value("max_numeric_value", -1.0), 100);
  const base::json::Value busy = node(tree, "Progress, indeterminate");
  EXPECT_FALSE(busy.contains("numeric_value")) << busy.dump();
  EXPECT_EQ(busy.value("max_numeric_value", -1.0), 100);
  EXPECT_EQ(node(tree, "Disabled controls").value("value", ""), "presses: 0");
  EXPECT_EQ(focused_label(tree), "Normal button") << "the first button starts with the focus";
}

// A click on the unchecked box checks it and changes no other box.
TEST(GalleryTool, ScriptClickChecksTheUncheckedBox) {
  const fs::path folder = output_folder("script-click");
  const std::string target = centre_of(node(a11y_after(folder), "Option A"));
  const base::json::Value tree = a11y_after(folder, "click " + target);
  EXPECT_EQ(node(tree, "Option A").value("toggled", ""), "true");
  EXPECT_EQ(node(tree, "Option B").value("toggled", ""), "true");
  EXPECT_EQ(node(tree, "Option C").value("toggled", ""), "mixed");
}

// Tab walks the enabled controls in order, shift-tab walks back, and Space
// clicks the focused control.
TEST(GalleryTool, ScriptKeysMoveTheFocusAndSpaceClicks) {
  struct Case {
    const char* script;
    const char* focused;
  };
  const Case cases[] = {
      {"key tab", "Selected button"},
      {"key tab tab", "Option A"},
      {"key tab shift-tab", "Normal button"},
      {"key tab; wait 20; key tab tab tab tab", "Switch A"},
  };
  const fs::path folder = output_folder("script-keys");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(focused_label(a11y_after(folder, c.script)), c.focused);
  }
  const base::json::Value pressed = a11y_after(folder, "key tab tab space");
  EXPECT_EQ(node(pressed, "Option A").value("toggled", ""), "true");
  EXPECT_EQ(focused_label(pressed), "Option A");
}

// The motion view announces each of its parts, at rest at first: the spring
// box at the start of its track, the transition idle, the enter effect not
// played, the reduce-motion switch off.
TEST(GalleryTool, MotionViewAnnouncesItsPartsAtRest) {
  const base::json::Value tree = a11y_after(output_folder("motion-a11y"), "", "motion");
  expect_every_node_labelled(tree);
  struct Expected {
    const char* label;
    const char* role;
    const char* value;  // none when null
    bool clickable;
  };
  const Expected parts[] = {
      {"Spring track", "Group", "target 0 px", false}, {"Spring box", "Image", "0 px", false},
      {"Toggle transition", "Button", nullptr, true},  {"Transition", "Group", "idle", false},
      {"Replay enter effect", "Button", nullptr, true}, {"Enter effect", "Group", "plays: 0", false},
      {"Reduce motion", "Switch", nullptr, true},
  };
  for (const Expected& expected : parts) {
    SCOPED_TRACE(expected.label);
    const base::json::Value found = node(tree, expected.label);
    EXPECT_EQ(found.value("role", ""), expected.role);
    if (expected.value) {
      EXPECT_EQ(found.value("value", ""), expected.value);
    } else {
      EXPECT_FALSE(found.contains("value"));
    }
    EXPECT_EQ(found["actions"], expected.clickable ? base::json::Value({"Click", "Focus"}) : base::json::Value::array());
  }
  EXPECT_EQ(node(tree, "Reduce motion").value("toggled", ""), "false");
  const base::json::Value track = node(tree, "Spring track")["bounds"];
  const base::json::Value box = node(tree, "Spring box")["bounds"];
  EXPECT_EQ(box.value("x0", -1.0), track.value("x0", -2.0) + 2) << "the box starts at the track's start";
}

// A press on the spring's track sends the box there (its middle under the
// pointer), the toggle runs the transition to its end and the replay plays
// the enter effect again; the wait outlasts every motion, so each has come
// to rest when the last frame is taken.
TEST(GalleryTool, MotionScriptClicksMoveTheSpringFlipTheTransitionAndReplay) {
  const fs::path folder = output_folder("motion-script");
  const base::json::Value still = a11y_after(folder, "", "motion");
  const base::json::Value track = node(still, "Spring track")["bounds"];
  const double press_x = track.value("x0", 0.0) + 200;
  const double press_y = (track.value("y0", 0.0) + track.value("y1", 0.0)) / 2;
  const std::string script = fmt::format("click {},{}; click {}; click {}; wait 1500", press_x, press_y,
                                         centre_of(node(still, "Toggle transition")),
                                         centre_of(node(still, "Replay enter effect")));
  const base::json::Value moved = a11y_after(folder, script, "motion");
  // The track's inner edge is 2 px in, the box 24 px wide.
  const double target = 200 - 2 - 12;
  EXPECT_EQ(node(moved, "Spring track").value("value", ""), fmt::format("target {} px", target));
  EXPECT_EQ(node(moved, "Spring box").value("value", ""), fmt::format("{} px", target));
  EXPECT_NEAR(node(moved, "Spring box")["bounds"].value("x0", -1.0), track.value("x0", 0.0) + 2 + target, 0.5);
  EXPECT_EQ(node(moved, "Transition").value("value", ""), "finished");
  EXPECT_EQ(node(moved, "Enter effect").value("value", ""), "plays: 1");
}

// With the reduce-motion switch on, every motion shows its end in the frame
// right after the click: no wait, yet the box stands at its target and the
// transition has finished.
TEST(GalleryTool, MotionScriptReducedMotionSnapsEveryMotionToItsEnd) {
  const fs::path folder = output_folder("motion-reduced");
  const base::json::Value still = a11y_after(folder, "", "motion");
  const base::json::Value track = node(still, "Spring track")["bounds"];
  const std::string script =
      fmt::format("click {}; click {},{}; click {}", centre_of(node(still, "Reduce motion")),
                  track.value("x0", 0.0) + 100, (track.value("y0", 0.0) + track.value("y1", 0.0)) / 2,
                  centre_of(node(still, "Toggle transition")));
  const base::json::Value snapped = a11y_after(folder, script, "motion");
  EXPECT_EQ(node(snapped, "Reduce motion").value("toggled", ""), "true");
  const double target = 100 - 2 - 12;
  EXPECT_EQ(node(snapped, "Spring box").value("value", ""), fmt::format("{} px", target));
  EXPECT_EQ(node(snapped, "Transition").value("value", ""), "finished");
}

// The gallery follows the desktop's setting from start-up: a portal that
// says 1 turns reduced motion on (the switch shows it), and the change is
// logged. The wait is a generous bound on one round trip over the bus.
TEST(GalleryTool, APortalAskingForReducedMotionTurnsItOnAtStartUp) {
  base::Result<fendrel::testing::DbusSession> session = fendrel::testing::DbusSession::start();
  ASSERT_TRUE(session) << session.error().message;
  base::Result<fendrel::testing::FakeSettingsPortal> portal =
      fendrel::testing::FakeSettingsPortal::start(session->address());
  ASSERT_TRUE(portal) << portal.error().message;
  portal->set("org.freedesktop.appearance", "reduced-motion", fendrel::dbus::Value(std::uint32_t{1}));

  std::string output;
  const base::json::Value tree =
      a11y_after(output_folder("motion-portal"), "wait 3000", "motion", &output, session->address());
  EXPECT_EQ(node(tree, "Reduce motion").value("toggled", ""), "true");
  EXPECT_NE(output.find("reduce-motion: on\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("reduce-motion: off"), std::string::npos) << output;
  EXPECT_EQ(portal->read_count(), 1u);

  // Without a bus the flag stays off and nothing is logged.
  const base::json::Value alone = a11y_after(output_folder("motion-no-bus"), "", "motion", &output);
  EXPECT_EQ(node(alone, "Reduce motion").value("toggled", ""), "false");
  EXPECT_EQ(output.find("reduce-motion:"), std::string::npos) << output;
}

// The scrolling view announces its scrolled parts at rest: each at its
// start, the virtual list showing its first ten rows, nothing picked.
TEST(GalleryTool, ScrollingViewAnnouncesItsPartsAtRest) {
  const base::json::Value tree = a11y_after(output_folder("scrolling-a11y"), "", "scrolling");
  expect_every_node_labelled(tree);
  struct Expected {
    const char* label;
    const char* role;
    const char* value;  // none when null
  };
  const Expected parts[] = {
      {"WhileScrolling", "ScrollView", nullptr},
      {"OnHover", "ScrollView", nullptr},
      {"Always", "ScrollView", nullptr},
      {"Page", "ScrollView", "scrolled 0 px"},
      {"Wide table", "ScrollView", "scrolled 0 px"},
      {"Virtual list", "List", "Row 1 to Row 10"},
      {"Jump to 50,000", "Button", nullptr},
      {"Drag to pick", "ListBox", "none picked"},
  };
  for (const Expected& expected : parts) {
    SCOPED_TRACE(expected.label);
    const base::json::Value found = node(tree, expected.label);
    EXPECT_EQ(found.value("role", ""), expected.role);
    if (expected.value) {
      EXPECT_EQ(found.value("value", ""), expected.value);
    } else {
      EXPECT_FALSE(found.contains("value"));
    }
  }
  EXPECT_EQ(node(tree, "Jump to 50,000")["actions"], base::json::Value({"Click", "Focus"}));
  // The table lies inside the page, which is narrower than the table's
  // twelve columns.
  const base::json::Value page = node(tree, "Page")["bounds"];
  const base::json::Value table = node(tree, "Wide table")["bounds"];
  EXPECT_EQ(table.value("x0", -1.0), page.value("x0", -2.0));
  EXPECT_EQ(table.value("x1", -1.0), page.value("x1", -2.0));
  EXPECT_GT(table.value("y0", -1.0), page.value("y0", 0.0));
}

// The jump centres row 50,000 in the virtual list: the rows from 49,995 to
// 50,005 meet its 200 px, ten rows' worth, with row 50,000 in the middle.
TEST(GalleryTool, ScrollingScriptJumpShowsRow50000) {
  const fs::path folder = output_folder("scrolling-jump");
  const base::json::Value still = a11y_after(folder, "", "scrolling");
  const base::json::Value jumped =
      a11y_after(folder, "click " + centre_of(node(still, "Jump to 50,000")), "scrolling");
  EXPECT_EQ(node(jumped, "Virtual list").value("value", ""), "Row 49,995 to Row 50,005");
  // Nothing else moved.
  EXPECT_EQ(node(jumped, "Page").value("value", ""), "scrolled 0 px");
  EXPECT_EQ(node(jumped, "Drag to pick").value("value", ""), "none picked");
}

// A drag over the pick list picks the rows from the one pressed to the one
// released over, whichever way it goes; a click picks one row. Every drag
// stays inside the list, so it never scrolls.
TEST(GalleryTool, ScrollingScriptDragPicksTheRowsBetween) {
  const fs::path folder = output_folder("scrolling-drag");
  const base::json::Value still = a11y_after(folder, "", "scrolling");
  const base::json::Value list = node(still, "Drag to pick")["bounds"];
  const double x = (list.value("x0", 0.0) + list.value("x1", 0.0)) / 2;
  const double top = list.value("y0", 0.0);
  // Rows are 20 px tall; a row's middle is 10 px below its top.
  auto row_y = [&](int row) { return top + 20 * (row - 1) + 10; };
  struct Case {
    std::string script;
    const char* picked;
  };
  const Case cases[] = {
      {fmt::format("drag {},{} {},{}", x, row_y(2), x, row_y(5)), "Items 2 to 5"},
      {fmt::format("drag {},{} {},{}", x, row_y(8), x, row_y(3)), "Items 3 to 8"},
      {fmt::format("click {},{}", x, row_y(4)), "Items 4 to 4"},
      {fmt::format("drag {},{} {},{}; click {},{}", x, row_y(1), x, row_y(9), x, row_y(6)), "Items 6 to 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(node(a11y_after(folder, c.script, "scrolling"), "Drag to pick").value("value", ""), c.picked);
  }
}

// ---------------------------------------------------------------------------
// The modal view

bool has_role(const base::json::Value& tree, std::string_view role) {
  for (const base::json::Value& candidate : tree["nodes"]) {
    if (candidate["role"] == role)
      return true;
  }
  return false;
}

std::string focused_role(const base::json::Value& tree) {
  for (const base::json::Value& candidate : tree["nodes"]) {
    if (candidate["focused"] == true)
      return candidate.value("role", "");
  }
  return "(none)";
}

bool has_label(const base::json::Value& tree, std::string_view label) {
  for (const base::json::Value& candidate : tree["nodes"]) {
    if (candidate.contains("label") && candidate["label"] == label)
      return true;
  }
  return false;
}

// At rest the modal view shows its band and its two openers, no layer is
// open and nothing has the focus.
TEST(GalleryTool, ModalViewAnnouncesItsOpenersAtRest) {
  const base::json::Value tree = a11y_after(output_folder("modal-a11y"), "", "modal");
  expect_every_node_labelled(tree);
  for (const char* label : {"Title band button", "Open dialog", "Open sheet"}) {
    SCOPED_TRACE(label);
    const base::json::Value found = node(tree, label);
    EXPECT_EQ(found.value("role", ""), "Button");
    EXPECT_EQ(found["actions"], base::json::Value({"Click", "Focus"}));
  }
  EXPECT_EQ(node(tree, "Band presses").value("value", ""), "0");
  // The band is the window's top 34 px.
  EXPECT_LE(node(tree, "Title band button")["bounds"].value("y1", 99.0), 34);
  EXPECT_FALSE(has_role(tree, "Dialog"));
  EXPECT_FALSE(has_label(tree, "Side sheet"));
  EXPECT_EQ(focused_role(tree), "Window") << "no control has the focus";
}

// What follows a press on the dialog's trigger. The opener focuses the box;
// Tab and Shift-Tab stay among the dialog's four controls; OK is refused
// while the box is clear; every way of closing gives the focus back to the
// opener; the band's button takes presses while the dialog is open.
TEST(GalleryTool, ModalScriptsOpenTheDialogRefuseOkUntilTheBoxIsCheckedAndClose) {
  const fs::path folder = output_folder("modal-dialog");
  const base::json::Value still = a11y_after(folder, "", "modal");
  const std::string open = "click " + centre_of(node(still, "Open dialog"));
  const base::json::Value opened = a11y_after(folder, open, "modal");
  ASSERT_TRUE(has_role(opened, "Dialog"));
  auto click = [&](const char* label) { return "; click " + centre_of(node(opened, label)); };
  struct Case {
    std::string script;
    bool open;
    const char* focused;  // none: the dialog itself
    const char* status;   // the dialog's status while open
    const char* band;
  };
  const Case cases[] = {
      {open, true, "I agree", "OK waits for the box", "0"},
      {open + "; key tab", true, "Cancel", "OK waits for the box", "0"},
      {open + "; key tab tab tab", true, "Close", "OK waits for the box", "0"},
      {open + "; key tab tab tab tab", true, "I agree", "OK waits for the box", "0"},
      {open + "; key shift-tab", true, "Close", "OK waits for the box", "0"},
      {open + click("OK"), true, "OK", "OK refused 1: check the box first", "0"},
      {open + click("I agree") + click("OK"), false, "Open dialog", nullptr, "0"},
      {open + "; key escape", false, "Open dialog", nullptr, "0"},
      {open + click("Cancel"), false, "Open dialog", nullptr, "0"},
      {open + click("Close"), false, "Open dialog", nullptr, "0"},
      {open + "; click 300,380", false, "Open dialog", nullptr, "0"},
      // The press reaches the band's button; the focus stays in the dialog.
      {open + click("Title band button"), true, nullptr, "OK waits for the box", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const base::json::Value tree = a11y_after(folder, c.script, "modal");
    EXPECT_EQ(has_role(tree, "Dialog"), c.open);
    if (c.focused) {
      EXPECT_EQ(focused_label(tree), c.focused);
    } else {
      EXPECT_EQ(focused_role(tree), "Dialog");
    }
    if (c.status) {
      EXPECT_EQ(node(tree, "Dialog status").value("value", ""), c.status);
    }
    EXPECT_EQ(node(tree, "Band presses").value("value", ""), c.band);
  }
}

// The sheet: its opener focuses its first button; Escape or a press beside
// it closes it. The dialog opened inside it draws over it and keeps Tab to
// itself; Escape there closes that dialog alone.
TEST(GalleryTool, ModalScriptsOpenTheSheetAndTheDialogInsideIt) {
  const fs::path folder = output_folder("modal-sheet");
  const base::json::Value still = a11y_after(folder, "", "modal");
  const std::string open = "click " + centre_of(node(still, "Open sheet"));
  const base::json::Value opened = a11y_after(folder, open, "modal");
  ASSERT_TRUE(has_label(opened, "Side sheet"));
  const std::string inner = open + "; click " + centre_of(node(opened, "Open dialog in sheet"));
  struct Case {
    std::string script;
    bool sheet;
    bool dialog;
    const char* focused;
  };
  const Case cases[] = {
      {open, true, false, "Close sheet"},
      {open + "; key tab", true, false, "Open dialog in sheet"},
      {open + "; key tab tab", true, false, "Close sheet"},
      {open + "; key escape", false, false, "Open sheet"},
      {open + "; click " + centre_of(node(opened, "Close sheet")), false, false, "Open sheet"},
      {open + "; click 100,300", false, false, "Open sheet"},
      {inner, true, true, "Done"},
      {inner + "; key tab", true, true, "Close"},
      {inner + "; key tab tab", true, true, "Done"},
      {inner + "; key escape", true, false, "Open dialog in sheet"},
      {inner + "; key escape; key escape", false, false, "Open sheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const base::json::Value tree = a11y_after(folder, c.script, "modal");
    EXPECT_EQ(has_label(tree, "Side sheet"), c.sheet);
    EXPECT_EQ(has_role(tree, "Dialog"), c.dialog);
    EXPECT_EQ(focused_label(tree), c.focused);
  }
}

// Presses outside the window reach it and hit nothing: the picture and the
// tree are those of a run without them.
// ---------------------------------------------------------------------------
// The overlays view

std::size_t count_role(const base::json::Value& tree, std::string_view role) {
  std::size_t count = 0;
  for (const base::json::Value& candidate : tree["nodes"]) {
    if (candidate["role"] == role)
      ++count;
  }
  return count;
}

// The node of `role`; an empty object when there is none.
base::json::Value with_role(const base::json::Value& tree, std::string_view role) {
  for (const base::json::Value& candidate : tree["nodes"]) {
    if (candidate["role"] == role)
      return candidate;
  }
  return base::json::Value::object();
}

// At rest every trigger is announced with its label, and no tooltip,
// popover panel or toast shows.
TEST(GalleryTool, OverlaysViewAnnouncesItsTriggersAtRest) {
  const base::json::Value tree = a11y_after(output_folder("overlays-a11y"), "", "overlays");
  expect_every_node_labelled(tree);
  for (const char* label : {"Cut", "Copy", "Paste", "Undo", "Redo", "Top popover", "Right popover", "Bottom popover",
                            "Left popover", "Toast at top right", "Toast at bottom left", "Timed toast",
                            "Dismiss newest toast"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(node(tree, label).value("role", ""), "Button");
  }
  EXPECT_EQ(node(tree, "Details").value("role", ""), "Group");
  EXPECT_EQ(count_role(tree, "Tooltip"), 0u);
  EXPECT_EQ(count_role(tree, "Dialog"), 0u);
  EXPECT_EQ(count_role(tree, "Alert"), 0u);
}

// Each edge's popover opens beside its trigger and inside the window (760 ×
// 460, 8 px margin), takes the focus, and closes on Escape, on its own
// Close button (a dismiss request) and on a press outside, each time giving
// the focus back to its trigger.
TEST(GalleryTool, OverlaysScriptsOpenThePopoversInsideTheWindowAndCloseThem) {
  const fs::path folder = output_folder("overlays-popovers");
  const base::json::Value still = a11y_after(folder, "", "overlays");
  for (const char* edge : {"Top", "Right", "Bottom", "Left"}) {
    SCOPED_TRACE(edge);
    const std::string trigger = fmt::format("{} popover", edge);
    const std::string open = "click " + centre_of(node(still, trigger));
    const base::json::Value opened = a11y_after(folder, open, "overlays");
    ASSERT_EQ(count_role(opened, "Dialog"), 1u);
    const base::json::Value panel = with_role(opened, "Dialog");
    const base::json::Value& b = panel["bounds"];
    EXPECT_GE(b.value("x0", -1.0), 8);
    EXPECT_GE(b.value("y0", -1.0), 8);
    EXPECT_LE(b.value("x1", 9999.0), 752);
    EXPECT_LE(b.value("y1", 9999.0), 452);
    EXPECT_EQ(focused_role(opened), "Dialog");
    const std::string close = "; click " + centre_of(node(opened, trigger + " close"));
    for (const std::string& closing : {std::string("; key escape"), close, std::string("; click 600,150")}) {
      SCOPED_TRACE(closing);
      const base::json::Value closed = a11y_after(folder, open + closing, "overlays");
      EXPECT_EQ(count_role(closed, "Dialog"), 0u);
      EXPECT_EQ(focused_label(closed), trigger);
    }
  }
}

// A rest on a tool shows its tooltip after the delay; sliding onto the
// neighbour switches to the neighbour's at once.
TEST(GalleryTool, OverlaysScriptsShowATooltipAfterARestAndTheNeighboursAtOnce) {
  const fs::path folder = output_folder("overlays-tooltips");
  const base::json::Value still = a11y_after(folder, "", "overlays");
  const std::string rest = "move " + centre_of(node(still, "Cut"));
  const base::json::Value early = a11y_after(folder, rest + "; wait 200", "overlays");
  EXPECT_EQ(count_role(early, "Tooltip"), 0u) << "no tooltip before the delay";
  const base::json::Value shown = a11y_after(folder, rest + "; wait 1500", "overlays");
  ASSERT_EQ(count_role(shown, "Tooltip"), 1u);
  EXPECT_EQ(with_role(shown, "Tooltip").value("label", ""), "Cut");
  const base::json::Value moved =
      a11y_after(folder, rest + "; wait 1500; move " + centre_of(node(still, "Copy")) + "; wait 200", "overlays");
  ASSERT_EQ(count_role(moved, "Tooltip"), 1u);
  EXPECT_EQ(with_role(moved, "Tooltip").value("label", ""), "Copy");
}

// Pushed toasts are announced as alerts, in their two stacks; dismissing
// one takes it away once it has left.
TEST(GalleryTool, OverlaysScriptsPushAndDismissToasts) {
  const fs::path folder = output_folder("overlays-toasts");
  const base::json::Value still = a11y_after(folder, "", "overlays");
  auto click = [&](const char* label) { return "click " + centre_of(node(still, label)) + "; "; };
  const std::string pushed =
      click("Toast at top right") + click("Toast at top right") + click("Toast at bottom left") + "wait 600";
  const base::json::Value three = a11y_after(folder, pushed, "overlays");
  EXPECT_EQ(count_role(three, "Alert"), 3u);
  const base::json::Value two = a11y_after(folder, pushed + "; " + click("Dismiss newest toast") + "wait 600", "overlays");
  EXPECT_EQ(count_role(two, "Alert"), 2u);
}

// ---------------------------------------------------------------------------
// The display-map view

// The text area's row count, read from its value "top line N, R rows".
std::optional<std::pair<long, long>> top_and_rows(const base::json::Value& tree) {
  const std::string value = node(tree, "Generated text").value("value", "");
  long top = 0;
  long rows = 0;
  if (std::sscanf(value.c_str(), "top line %ld, %ld rows", &top, &rows) != 2) {
    ADD_FAILURE() << "the text area's value reads " << value;
    return std::nullopt;
  }
  return std::pair(top, rows);
}

// At rest the text area stands at the first line with the first block (a
// header on line 2) folded: its button offers to unfold, the next blocks'
// buttons to fold, each on its header's row, 18 px apart per display row.
// The 5,000 lines make more rows than lines, since long lines wrap.
TEST(GalleryTool, DisplayMapViewAnnouncesItsTextAreaAndFoldButtonsAtRest) {
  const base::json::Value tree = a11y_after(output_folder("display-map-a11y"), "", "display-map");
  expect_every_node_labelled(tree);
  EXPECT_EQ(node(tree, "Generated text").value("role", ""), "Document");
  const std::optional<std::pair<long, long>> state = top_and_rows(tree);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->first, 1);
  EXPECT_GT(state->second, 5'000);
  const base::json::Value area = node(tree, "Generated text")["bounds"];
  struct Expected {
    const char* label;
    double row;  // display row from the top
  };
  // Lines 1 and 2, the folded block's closing line 6 and blank 7, then the
  // header on line 8; its body (4 lines, one of them wrapped to three
  // rows) and closing line put the next header 8 rows further down.
  const Expected buttons[] = {{"Unfold line 2", 1}, {"Fold line 8", 4}, {"Fold line 15", 13}};
  for (const Expected& expected : buttons) {
    SCOPED_TRACE(expected.label);
    const base::json::Value found = node(tree, expected.label);
    EXPECT_EQ(found.value("role", ""), "Button");
    // Drawn by the view, not focusable controls: a click is their action.
    EXPECT_EQ(found["actions"], base::json::Value({"Click"}));
    EXPECT_EQ(found["bounds"].value("y0", -1.0), area.value("y0", 0.0) + 18 * expected.row + 2);
  }
}

// A click on a block's fold button takes its body's rows away (the next
// block's button moves up by them) and turns it into an unfold button; a
// click on that brings the rows back to where they were.
TEST(GalleryTool, DisplayMapScriptFoldsABlockAndUnfoldsIt) {
  const fs::path folder = output_folder("display-map-fold");
  const base::json::Value still = a11y_after(folder, "", "display-map");
  const std::string press = "click " + centre_of(node(still, "Fold line 8"));
  const base::json::Value folded = a11y_after(folder, press, "display-map");
  const base::json::Value unfolded = a11y_after(folder, press + "; " + press, "display-map");
  const std::optional<std::pair<long, long>> before = top_and_rows(still);
  const std::optional<std::pair<long, long>> after_fold = top_and_rows(folded);
  const std::optional<std::pair<long, long>> after_unfold = top_and_rows(unfolded);
  ASSERT_TRUE(before && after_fold && after_unfold);

  const long hidden = before->second - after_fold->second;
  // The body of lines 9 to 12, one of which wraps to three rows.
  EXPECT_EQ(hidden, 6);
  EXPECT_FALSE(has_label(folded, "Fold line 8"));
  EXPECT_EQ(node(folded, "Unfold line 8").value("role", ""), "Button");
  const double next_before = node(still, "Fold line 15")["bounds"].value("y0", 0.0);
  EXPECT_EQ(node(folded, "Fold line 15")["bounds"].value("y0", 0.0), next_before - 18 * hidden);

  EXPECT_EQ(after_unfold->second, before->second);
  EXPECT_FALSE(has_label(unfolded, "Unfold line 8"));
  EXPECT_EQ(node(unfolded, "Fold line 15")["bounds"].value("y0", 0.0), next_before);
  EXPECT_EQ(after_unfold->first, 1) << "folding below the top moves no top line";
}

// ---------------------------------------------------------------------------
// The token-lines view and its --text file

// Mentions start the text or follow white space, run to the next white
// space, and stay text when they would make no valid token.
TEST(GalleryTool, MentionsBecomeTokensUpToTheNextWhiteSpace) {
  struct Case {
    const char* why;
    std::string text;
    // Each token as "start-end label".
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"a mention, then text", "@ana says hi", {"0-4 ana"}},
      {"after a tab and a line break", "x\t@ana\n@bo", {"2-6 ana", "7-10 bo"}},
      {"an at sign alone is text", "@ @\n", {}},
      {"inside a word, as in an address, it is text", "me@example.com (@not)", {}},
      {"a second at sign belongs to the label", "@@ana", {"0-5 @ana"}},
      {"a no-break space ends a mention", "@ana\u00a0b", {"0-4 ana"}},
      {"a combining mark stays with its letter", "@jose\u0301 ok", {"0-7 jose\u0301"}},
      {"a control character makes no token", "@a\x01" "b @c", {"5-7 c"}},
      {"U+FFFD from bytes that were not UTF-8 is a character", "@b\ufffd", {"0-5 b\ufffd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TokenText out = mention_tokens(c.text);
    EXPECT_EQ(out.text, c.text) << "the text is kept as it is";
    std::vector<std::string> got;
    for (const input::InlineTokenSpan& span : out.spans) {
      got.push_back(fmt::format("{}-{} {}", span.range.start, span.range.end, span.token.label().view()));
      EXPECT_EQ(span.token.id().view(), fmt::format("mention:{}", span.token.label().view()));
      EXPECT_EQ(span.token.text().view(), out.text.substr(span.range.start, span.range.end - span.range.start));
    }
    EXPECT_EQ(got, c.tokens);
  }
}

// The view announces each line with its text and each chip with the row it
// sits on; the sample's long last line wraps, and its chips lie on the rows
// the wrap gave them.
TEST(GalleryTool, TokenLinesAnnounceEachChipWithItsRow) {
  const base::json::Value tree = a11y_after(output_folder("token-lines-a11y"), "", "token-lines");
  expect_every_node_labelled(tree);
  const struct {
    const char* label;
    const char* value;
  } expected[] = {
      {"chip reviewer", "row 1"},  {"chip main.cpp", "row 1"},     {"chip maria-lopez", "row 2"},
      {"chip chips.md", "row 2"},  {"chip wrap_test.cpp", "row 2"}, {"chip build-bot", "row 4"},
      {"chip qa", "row 5"},        {"chip design", "row 5"},
      {"line 1", "Ask @reviewer to read src/app/main.cpp before the release."},
      {"line 3", ""},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.label);
    const base::json::Value found = node(tree, e.label);
    EXPECT_EQ(found.value("value", "(none)"), e.value);
    if (std::string_view(e.label).starts_with("chip")) {
      EXPECT_EQ(found.value("role", ""), "Label");
      const base::json::Value& b = found["bounds"];
      EXPECT_EQ(b.value("y1", 0.0) - b.value("y0", 0.0), 24) << "one row high";
    }
  }
}

// A --text file's mentions become chips; bytes that are not UTF-8 are shown
// as U+FFFD, in the text and in a chip's label, and every kind of line break
// ends a line. A FIFO named there is
// refused at once instead of waiting for a writer.
TEST(GalleryTool, TextFileShowsItsMentionsAndReplacesBytesThatAreNotUtf8) {
  const fs::path folder = output_folder("token-lines-text");
  const fs::path text = folder / "message.txt";
  {
    std::FILE* file = std::fopen(text.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string bytes = "Hi @ana and @bo\xff mail me@example.com\r\n\xfe\xfe end @\rlast";
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
  }
  const base::json::Value tree =
      a11y_after(folder, "", "token-lines", nullptr, "", fmt::format("--text '{}'", text.string()));
  EXPECT_EQ(node(tree, "line 1").value("value", ""), "Hi @ana and @bo\ufffd mail me@example.com");
  EXPECT_EQ(node(tree, "line 2").value("value", ""), "\ufffd\ufffd end @");
  EXPECT_EQ(node(tree, "line 3").value("value", ""), "last") << "CR LF and CR end lines as LF does";
  EXPECT_EQ(node(tree, "chip ana").value("value", ""), "row 1");
  EXPECT_EQ(node(tree, "chip bo\ufffd").value("value", ""), "row 1");
  EXPECT_EQ(count_role(tree, "Label"), 2u) << "no chip for the address or the lone @";

  const fs::path fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ToolRun run =
      run_tool(FENDREL_BASE_GALLERY, fmt::format("--headless --view token-lines --png '{}/x.png' --text '{}'",
                                                 folder.string(), fifo.string()));
  EXPECT_EQ(exit_status(run), 1) << run.output;
  EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
            fmt::format("fendrel-base-gallery: cannot read the --text file {}: not a regular file", fifo.string()));
}

// ---------------------------------------------------------------------------
// The text input views

// The four boxes' values, top to bottom, as the view announces them.
std::vector<std::string> text_box_values(const base::json::Value& tree, std::string_view title) {
  std::vector<std::string> values;
  for (const char* row : {"empty", "filled", "masked", "disabled"})
    values.push_back(node(tree, fmt::format("{} {} text", title, row)).value("value", ""));
  return values;
}

// Writes `bytes` to `path` as they are.
void write_bytes(const fs::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

// Each view announces its four boxes as text inputs: the empty one focused
// from the first frame, the filled one with its whole text (the composition
// is part of it), the masked one as the bullets it shows rather than its
// secret, the disabled one empty and not focusable.
TEST(GalleryTool, TextInputViewsAnnounceTheirFourBoxes) {
  const fs::path folder = output_folder("text-inputs-a11y");
  const std::string filled(k_filled_text);
  std::string bullets;
  for (std::size_t i = 0; i < k_masked_text.size(); ++i)
    bullets += "\u2022";
  for (const auto& [view, title] : {std::pair("single-line", "Single-line"), std::pair("text-area", "Text area"),
                                    std::pair("code-editor", "Code editor")}) {
    SCOPED_TRACE(view);
    const base::json::Value tree = a11y_after(folder, "", view);
    expect_every_node_labelled(tree);
    EXPECT_EQ(text_box_values(tree, title), (std::vector<std::string>{"", filled, bullets, ""}));
    EXPECT_EQ(focused_label(tree), fmt::format("{} empty text", title));
    for (const char* row : {"empty", "filled", "masked", "disabled"})
      EXPECT_EQ(node(tree, fmt::format("{} {} text", title, row)).value("role", ""), "TextInput") << row;
    EXPECT_EQ(node(tree, fmt::format("{} disabled text", title))["actions"], base::json::Value::array())
        << "a disabled input takes no focus";
  }
}

// A press on a box focuses its input and typing follows the focus; a press
// on the disabled box leaves the focus where it was, so that input never
// receives text. The masked box counts what it took in bullets.
TEST(GalleryTool, TextAreaPressesMoveTheFocusAndTypingFollowsIt) {
  const fs::path folder = output_folder("text-area-focus");
  const base::json::Value still = a11y_after(folder, "", "text-area");
  const std::string script = "click " + centre_of(node(still, "Text area masked text")) + "; type xy; click " +
                             centre_of(node(still, "Text area disabled text")) + "; type z";
  const base::json::Value tree = a11y_after(folder, script, "text-area");
  EXPECT_EQ(focused_label(tree), "Text area masked text");
  std::string bullets;
  for (std::size_t i = 0; i < k_masked_text.size() + 3; ++i)
    bullets += "\u2022";
  EXPECT_EQ(text_box_values(tree, "Text area"), (std::vector<std::string>{"", std::string(k_filled_text), bullets, ""}));
}

// A --text file presets the empty input of the text area, caret at its end,
// so text typed next follows it; bytes that are not UTF-8 show as U+FFFD and
// the other boxes keep their own texts.
TEST(GalleryTool, TextFilePresetsTheTextAreasEmptyInput) {
  const fs::path folder = output_folder("text-area-text");
  struct Case {
    const char* file;
    std::string bytes;
    const char* shown;
  };
  const Case cases[] = {
      {"utf8.txt", "Gr\u00fc\u00dfe, caf\u00e9 \u2615\nsecond line", "Gr\u00fc\u00dfe, caf\u00e9 \u2615\nsecond line"},
      {"bytes.txt", "ab\xff" "cd\xe3\x81 end", "ab\ufffd" "cd\ufffd end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path text = folder / c.file;
    write_bytes(text, c.bytes);
    const base::json::Value tree =
        a11y_after(folder, "type !", "text-area", nullptr, "", fmt::format("--text '{}'", text.string()));
    const std::vector<std::string> values = text_box_values(tree, "Text area");
    EXPECT_EQ(values[0], std::string(c.shown) + "!") << "typed at the end of the preset text";
    EXPECT_EQ(values[1], k_filled_text);
    EXPECT_EQ(values[3], "");
  }
}

// ---------------------------------------------------------------------------
// The input-state view

// Carets become "|", selections "[" and "]", whichever way they point, a
// composition "_" at either side; ends past the text are held at its end.
TEST(GalleryTool, MarkedTextShowsEveryCaretAndSelection) {
  struct Case {
    const char* why;
    std::string_view text;
    std::vector<input::CursorSelection> selections;
    const char* marked;
    std::optional<fendrel::ByteRange> composition = std::nullopt;
  };
  auto span = [](std::size_t start, std::size_t end, bool reversed = false) {
    input::CursorSelection selection;
    selection.start = start;
    selection.end = end;
    selection.reversed = reversed;
    return selection;
  };
  const Case cases[] = {
      {"an empty text with its caret", "", {span(0, 0)}, "|"},
      {"a caret inside the text", "abc", {span(1, 1)}, "a|bc"},
      {"a selection", "abcd", {span(1, 3)}, "a[bc]d"},
      {"a reversed selection reads the same", "abcd", {span(1, 3, true)}, "a[bc]d"},
      {"the primary is not first in the text", "abcd", {span(3, 3), span(0, 1)}, "[a]bc|d"},
      {"neighbouring selections", "ab", {span(0, 1), span(1, 2)}, "[a][b]"},
      {"a caret at a selection's end", "ab", {span(0, 1), span(1, 1)}, "[a]|b"},
      {"offsets are bytes, so a caret after a two-byte letter", "\u00e9t\u00e9", {span(2, 2)}, "\u00e9|t\u00e9"},
      {"ends past the text stop at its end", "ab", {span(1, 9)}, "a[b]"},
      {"a composition with the caret at its end", "aka", {span(3, 3)}, "a_ka_|", fendrel::ByteRange{1, 3}},
      {"a caret inside a composition", "ka", {span(1, 1)}, "_k|a_", fendrel::ByteRange{0, 2}},
      {"a composition of a three-byte letter", "\u304b", {span(3, 3)}, "_\u304b_|", fendrel::ByteRange{0, 3}},
      {"an empty composition is not shown", "ab", {span(1, 1)}, "a|b", fendrel::ByteRange{1, 1}},
      {"a composition past the text is not shown", "ab", {span(2, 2)}, "ab|", fendrel::ByteRange{1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(marked_text(c.text, input::Selections(c.selections), c.composition), c.marked);
  }
}

// What an input's read-out announces.
struct InputReadout {
  std::string text;
  std::string history;
  std::string last_event;
  std::string caret;

  friend bool operator==(const InputReadout&, const InputReadout&) = default;
  friend std::ostream& operator<<(std::ostream& out, const InputReadout& r) {
    return out << "{" << r.text << " | " << r.history << " | " << r.last_event << " | " << r.caret << "}";
  }
};

InputReadout readout_of(const base::json::Value& tree, std::string_view title) {
  auto value = [&](std::string_view what) { return node(tree, fmt::format("{} {}", title, what)).value("value", ""); };
  return {value("text"), value("history"), value("last event"), value("caret")};
}

// At rest every input is empty with its caret at 0, has no history, has
// sent nothing and, unfocused, hides its caret; each has its four buttons.
TEST(GalleryTool, InputStateViewAnnouncesItsInputsAtRest) {
  const base::json::Value tree = a11y_after(output_folder("input-state-a11y"), "", "input-state");
  expect_every_node_labelled(tree);
  for (const auto& [title, noun] :
       {std::pair("Single-line input", "single-line input"), std::pair("Text area", "text area"),
        std::pair("Code editor", "code editor"), std::pair("Number field", "number field")}) {
    SCOPED_TRACE(title);
    EXPECT_EQ(readout_of(tree, title), (InputReadout{"|", "undo 0, redo 0", "none", "hidden"}));
    for (const std::string& label : {fmt::format("Type into {}", noun), fmt::format("Paste into {}", noun),
                                     fmt::format("Undo {}", noun), fmt::format("Redo {}", noun)}) {
      EXPECT_EQ(node(tree, label).value("role", ""), "Button") << label;
    }
  }
  EXPECT_EQ(focused_label(tree), "fendrel-base-gallery: input-state") << "the window holds the focus itself";
}

// The code editor's find field takes --find; "Replace" replaces the current
// match and the next becomes current, "Replace all" the rest in one undo
// step with one Changed, and one undo brings those matches back.
TEST(GalleryTool, InputStateReplacesTheCodeEditorsFindMatches) {
  const fs::path folder = output_folder("input-state-replace");
  const base::json::Value still = a11y_after(folder, "", "input-state", nullptr, "", "--find text");
  auto value = [](const base::json::Value& tree, std::string_view label) { return node(tree, label).value("value", ""); };
  EXPECT_EQ(value(still, "Code editor find"), "text");
  EXPECT_EQ(value(still, "Code editor matches"), "no matches");
  EXPECT_EQ(node(still, "Replace in code editor").value("role", ""), "Button");
  EXPECT_EQ(node(still, "Replace all in code editor").value("role", ""), "Button");
  const std::string paste = "click " + centre_of(node(still, "Paste into code editor"));
  const std::string filled = paste + "; " + paste + "; " + paste;
  const base::json::Value three = a11y_after(folder, filled, "input-state", nullptr, "", "--find text");
  EXPECT_EQ(value(three, "Code editor matches"), "match 1 of 3");

  const std::string replace = "click " + centre_of(node(still, "Replace in code editor"));
  const base::json::Value one = a11y_after(folder, filled + "; " + replace, "input-state", nullptr, "", "--find text");
  EXPECT_EQ(readout_of(one, "Code editor"),
            (InputReadout{"pasted\nwords|pasted\ntextpasted\ntext", "undo 4, redo 0", "Changed, 4 in all", "hidden"}));
  EXPECT_EQ(value(one, "Code editor matches"), "match 1 of 2");

  const std::string all = "click " + centre_of(node(still, "Replace all in code editor"));
  const base::json::Value every =
      a11y_after(folder, filled + "; " + replace + "; " + all, "input-state", nullptr, "", "--find text");
  EXPECT_EQ(readout_of(every, "Code editor"),
            (InputReadout{"pasted\nwords|pasted\nwordspasted\nwords", "undo 5, redo 0", "Changed, 5 in all", "hidden"}));
  EXPECT_EQ(value(every, "Code editor matches"), "no matches");

  const std::string undo = "click " + centre_of(node(still, "Undo code editor"));
  const base::json::Value undone =
      a11y_after(folder, filled + "; " + replace + "; " + all + "; " + undo, "input-state", nullptr, "", "--find text");
  EXPECT_EQ(readout_of(undone, "Code editor").text, "pasted\nwords|pasted\ntextpasted\ntext");
  EXPECT_EQ(value(undone, "Code editor matches"), "match 1 of 2");
}

// The buttons edit through each input's pipeline and history: two letters
// typed in a row are one undo step, a paste is a step of its own, an undo
// puts the caret back where the step found it, an undo with nothing left
// does nothing, a redo brings the step back and an edit after it starts a
// step of its own; every edit and every replay sends one Changed. Each step
// runs in all three inputs, so one run checks the three modes; the
// single-line input joins the pasted lines.
TEST(GalleryTool, InputStateScriptsTypePasteUndoAndRedo) {
  const fs::path folder = output_folder("input-state-edits");
  const base::json::Value still = a11y_after(folder, "", "input-state");
  struct Step {
    const char* button;  // before the input's name: "Type into", "Undo", ...
    InputReadout after;
    // Each run of the gallery takes a while under the sanitizers, so the
    // steps whose outcome the next one shows are not looked at alone.
    bool checked = true;
  };
  const std::string pasted = std::string(k_pasted_text);
  const Step steps[] = {
      {"Type into", {"x|", "undo 1, redo 0", "Changed, 1 in all", "hidden"}, false},
      {"Type into", {"xx|", "undo 1, redo 0", "Changed, 2 in all", "hidden"}},
      {"Paste into", {"xx" + pasted + "|", "undo 2, redo 0", "Changed, 3 in all", "hidden"}},
      {"Undo", {"xx|", "undo 1, redo 1", "Changed, 4 in all", "hidden"}},
      {"Undo", {"|", "undo 0, redo 2", "Changed, 5 in all", "hidden"}, false},
      {"Undo", {"|", "undo 0, redo 2", "Changed, 5 in all", "hidden"}},
      {"Redo", {"xx|", "undo 1, redo 1", "Changed, 6 in all", "hidden"}},
      {"Type into", {"xxx|", "undo 2, redo 0", "Changed, 7 in all", "hidden"}},
  };
  const std::pair<const char*, const char*> inputs[] = {
      {"Single-line input", "single-line input"}, {"Text area", "text area"}, {"Code editor", "code editor"}};
  std::string script;
  for (const Step& step : steps) {
    for (const auto& [title, noun] : inputs)
      script += fmt::format("click {}; ", centre_of(node(still, fmt::format("{} {}", step.button, noun))));
    if (!step.checked)
      continue;
    SCOPED_TRACE(script);
    const base::json::Value tree = a11y_after(folder, script, "input-state");
    for (const auto& [title, noun] : inputs) {
      InputReadout expected = step.after;
      if (std::string_view(title) == "Single-line input")
        std::erase(expected.text, '\n');
      EXPECT_EQ(readout_of(tree, title), expected) << title;
    }
  }

  // One input's buttons act on that input alone.
  const base::json::Value one =
      a11y_after(folder, "click " + centre_of(node(still, "Paste into text area")), "input-state");
  EXPECT_EQ(readout_of(one, "Text area").text, pasted + "|");
  const InputReadout untouched{"|", "undo 0, redo 0", "none", "hidden"};
  EXPECT_EQ(readout_of(one, "Single-line input"), untouched);
  EXPECT_EQ(readout_of(one, "Code editor"), untouched);
  EXPECT_EQ(readout_of(one, "Number field"), untouched);
}

// A focused read-out is where the platform's text input goes: typed keys,
// an input method's composition and ctrl-v, each through its input's own
// pipeline. The number field groups what is typed by thousands and reads
// full-width digits; a committed composition is one undo step in all and
// one ended without a commit keeps its last text; a paste of two lines
// into a single-line input joins them; escape leaves the read-out. The
// inputs that were not focused at the time receive nothing.
TEST(GalleryTool, InputStateScriptsTypeComposeAndPasteIntoTheFocusedReadout) {
  const fs::path folder = output_folder("input-state-text-input");
  const base::json::Value still = a11y_after(folder, "", "input-state");
  auto press = [&](const char* title) { return "click " + centre_of(node(still, fmt::format("{} text", title))); };
  const std::string script = press("Number field") + "; type 1234; compose \uff15 = \uff15; " +
                             press("Text area") + "; compose k ka = \u304b; " +
                             press("Single-line input") + "; paste one\\ntwo; compose a ab; key escape; type zz";
  const base::json::Value tree = a11y_after(folder, script, "input-state");
  EXPECT_EQ(readout_of(tree, "Number field").text, "12,345|");
  EXPECT_EQ(readout_of(tree, "Text area").text, "\u304b|");
  EXPECT_EQ(readout_of(tree, "Text area").history, "undo 1, redo 0") << "the composition is one step";
  const InputReadout line = readout_of(tree, "Single-line input");
  EXPECT_EQ(line.text, "onetwoab|");
  EXPECT_EQ(line.history, "undo 2, redo 0") << "the paste and the composition are a step each";
  EXPECT_TRUE(line.last_event.starts_with("Blurred")) << line.last_event;
  EXPECT_EQ(line.caret, "hidden");
  EXPECT_EQ(focused_label(tree), "fendrel-base-gallery: input-state") << "typing after escape reaches no input";
  EXPECT_EQ(readout_of(tree, "Code editor"), (InputReadout{"|", "undo 0, redo 0", "none", "hidden"}));

  // With no read-out focused no input has registered for the platform's
  // text input, so typing, a composition and a paste reach nothing.
  const base::json::Value unfocused =
      a11y_after(folder, "type abc; compose k ka = \u304b; compose n; paste x\\ny", "input-state");
  const InputReadout untouched{"|", "undo 0, redo 0", "none", "hidden"};
  for (const char* title : {"Single-line input", "Text area", "Code editor", "Number field"})
    EXPECT_EQ(readout_of(unfocused, title), untouched) << title;
}

// The code editor's typing aid reaches the platform's typed text too: "("
// typed into the focused read-out closes its pair, the caret between.
TEST(GalleryTool, InputStateCodeEditorClosesAPairTypedIntoItsReadout) {
  const fs::path folder = output_folder("input-state-pair");
  const base::json::Value still = a11y_after(folder, "", "input-state");
  const base::json::Value tree =
      a11y_after(folder, "click " + centre_of(node(still, "Code editor text")) + "; type (", "input-state");
  EXPECT_EQ(readout_of(tree, "Code editor").text, "(|)");
  EXPECT_EQ(readout_of(tree, "Code editor").history, "undo 1, redo 0");
}

// A focused read-out moves its cursors by keys: up a row keeping the x, a
// cursor added below, both selecting left; and by words.
TEST(GalleryTool, InputStateReadoutsMoveTheirCursorsByKeys) {
  const fs::path folder = output_folder("input-state-moves");
  const base::json::Value still = a11y_after(folder, "", "input-state");
  const std::string focus = "click " + centre_of(node(still, "Text area text"));
  const base::json::Value moved =
      a11y_after(folder, focus + "; type ab; paste cd\\nefg; key up; key ctrl-alt-down; key shift-left", "input-state");
  EXPECT_EQ(readout_of(moved, "Text area").text, "ab[c]d\nef[g]");
  EXPECT_EQ(node(moved, "Text area cursors").value("value", ""), "2..3 (x 16), 7..8 (x 16)")
      << "the added cursor keeps the x of the one it came from";
  const base::json::Value words = a11y_after(folder, focus + "; type one two; key ctrl-left; key left", "input-state");
  EXPECT_EQ(readout_of(words, "Text area").text, "one| two");
}

// A press on a read-out focuses its input, which says so; the buttons
// leave the focus there while they edit, and a press on another read-out
// moves the focus, the first input saying it lost it.
TEST(GalleryTool, InputStateReadoutsTakeTheFocusAndTheButtonsLeaveIt) {
  const fs::path folder = output_folder("input-state-focus");
  const base::json::Value still = a11y_after(folder, "", "input-state");
  const std::string focus_area = "click " + centre_of(node(still, "Text area text"));
  const base::json::Value focused = a11y_after(folder, focus_area, "input-state");
  EXPECT_EQ(focused_label(focused), "Text area text");
  EXPECT_EQ(readout_of(focused, "Text area").last_event, "Focused, 1 in all");

  const std::string typed = focus_area + "; click " + centre_of(node(still, "Type into text area"));
  const base::json::Value after_typing = a11y_after(folder, typed, "input-state");
  EXPECT_EQ(focused_label(after_typing), "Text area text");
  EXPECT_EQ(readout_of(after_typing, "Text area").last_event, "Changed, 2 in all") << "no blur between";
  EXPECT_EQ(readout_of(after_typing, "Text area").text, "x|");

  const base::json::Value moved =
      a11y_after(folder, typed + "; click " + centre_of(node(still, "Code editor text")), "input-state");
  EXPECT_EQ(focused_label(moved), "Code editor text");
  EXPECT_EQ(readout_of(moved, "Text area").last_event, "Blurred, 3 in all");
  EXPECT_EQ(readout_of(moved, "Text area").caret, "hidden") << "a blurred input hides its caret";
  EXPECT_EQ(readout_of(moved, "Code editor").last_event, "Focused, 1 in all");
}

TEST(GalleryTool, ScriptInputOutsideTheWindowChangesNothing) {
  const fs::path folder = output_folder("script-outside");
  fendrel::testing::use_test_fonts();
  auto run = [&](const std::string& name, const std::string& script) {
    std::string arguments = fmt::format("--headless --png '{0}/{1}.png' --a11y '{0}/{1}.json'", folder.string(), name);
    if (!script.empty())
      arguments += fmt::format(" --script '{}'", script);
    const ToolRun ran = run_tool(FENDREL_BASE_GALLERY, arguments);
    EXPECT_EQ(exit_status(ran), 0) << ran.output;
  };
  run("still", "");
  run("outside", "click 5000,5000; click -20,-20 2 shift; drag -5,-5 -50,900; move 900,10; type hi");
  base::Result<std::string> still = base::read_whole_file(folder / "still.json", k_file_limit);
  base::Result<std::string> outside = base::read_whole_file(folder / "outside.json", k_file_limit);
  ASSERT_TRUE(still && outside);
  EXPECT_EQ(*still, *outside);
  base::Result<fendrel::headless::Pixmap> before = fendrel::headless::read_png(folder / "still.png");
  base::Result<fendrel::headless::Pixmap> after = fendrel::headless::read_png(folder / "outside.png");
  ASSERT_TRUE(before && after);
  EXPECT_TRUE(before->rgba == after->rgba);
}

}  // namespace
}  // namespace fendrel_base::gallery
