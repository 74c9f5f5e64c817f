// The real program under a private X server (with a window manager) and a
// private accessibility stack, read and driven by screen readers that
// nobody on the project wrote: Debian's pyatspi, through the client script
// beside this file (one case a run), and Debian's Orca, whose debug log
// records each utterance. The program's standard error must stay free of
// GLib's criticals, which a client's call on a freed object shows as.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/atspi/atspi_session.h"
#include "fendrel/testing/child_process.h"
#include "fendrel/testing/tool_run.h"
#include "orca_run.h"
#include "reader_program.h"

namespace desktop {
namespace {

using fendrel::testing::AtspiSession;
using testing::joined;

constexpr std::string_view k_settings =
    R"({"theme": "tavrolith", "dark": false, "onboarding": {"step": "done", "outcome": "completed"}})";

// What GLib and ATK print when a client's call reaches a freed or wrong
// object.
std::vector<std::string> criticals(const std::string& err) {
  std::vector<std::string> found;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.find("CRITICAL") != std::string::npos || line.find("assertion '") != std::string::npos ||
        line.find("invalid unclassed pointer") != std::string::npos)
      found.push_back(line);
  return found;
}

// One accessibility stack per test, with the program on one project tab.
class ScreenReaderRun : public ::testing::Test {
 protected:
  // With `repository`, the project is a git repository on the branch
  // "main", with one commit.
  void start(std::string_view mode, bool repository = false, std::map<std::string, std::string> environment = {}) {
    base::Result<AtspiSession> started = AtspiSession::start(/*enabled=*/true);
    ASSERT_TRUE(started) << started.error().message;
    stack.emplace(std::move(*started));
    project = state.root() / "work/api";
    std::filesystem::create_directories(project / "src");
    testing::write_bytes(project / "README.md", "# api\n");
    testing::write_bytes(project / "src/main.cpp", "int main() {}\n");
    if (repository) {
      const std::string git = "git -C '" + project.string() + "' -c user.name=Reader -c user.email=reader@example.com";
      const fendrel::testing::ToolRun made =
          fendrel::testing::run_tool(git, "init -q -b main && " + git + " add -A && " + git + " commit -q -m start");
      ASSERT_EQ(made.status, 0) << made.output;
    }
    testing::write_bytes(state.data() / "projects.json",
                         "{\"tabs\": [{\"path\": \"" + project.string() + "\", \"mode\": \"" + std::string(mode) +
                             "\", \"sidebar_open\": true}], \"active\": 0, \"recent\": " + recent + "}");
    testing::write_bytes(state.data() / "settings.json", std::string(k_settings));
    base::Result<testing::ReaderProgram> program =
        testing::start_reader_program(TAVROLITH_PROGRAM, *stack, std::move(environment), "api · Tavrolith");
    ASSERT_TRUE(program) << program.error().message;
    run.emplace(std::move(program->run));
    window = program->window;
    x = run->client().value();
    x->focus(window);
  }

  // What a client on this stack needs: the X server and both buses.
  std::string client_environment() const {
    return "env -u WAYLAND_DISPLAY DISPLAY=" + run->display_name() +
           " DBUS_SESSION_BUS_ADDRESS=" + stack->session_address() +
           " AT_SPI_BUS_ADDRESS=" + stack->accessibility_address();
  }

  // Runs one case of the pyatspi client; it passes when the case does.
  // `extra` are the case's own arguments, after the window.
  void read_case(std::string_view name, std::string_view extra = "") {
    const fendrel::testing::ToolRun reader = fendrel::testing::run_tool(
        client_environment(), std::string("/usr/bin/python3 ") + TAVROLITH_READER_CLIENT + " " + std::string(name) +
                                  " " + std::to_string(window) + " " + std::string(extra));
    EXPECT_EQ(reader.status, 0) << "the reader's case " << name << " failed:\n" << reader.output;
    EXPECT_NE(reader.output.find("PASS"), std::string::npos) << reader.output;
  }

  void TearDown() override {
    if (run && run->pid() > 0) {
      EXPECT_EQ(criticals(run->err_so_far()), std::vector<std::string>{}) << run->err_so_far();
      x->request_close(window);
      EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0) << run->err_so_far();
    }
  }

  testing::TempState state;
  // The projects file's recent folders, as JSON.
  std::string recent = "[]";
  std::optional<AtspiSession> stack;
  std::filesystem::path project;
  std::optional<testing::DesktopRun> run;
  unsigned long window = 0;
  fendrel::testing::XClient* x = nullptr;
};

// The frame's active state and the window events follow the X window's
// activation: Orca keeps no focus in a frame that is not active.
TEST_F(ScreenReaderRun, TheFrameIsActiveWhileItsWindowIs) {
  start("Ai");
  read_case("activation");
}

// The Files page with its tree shown, the sidebar hidden and shown again:
// the application's frame stays one live object throughout.
TEST_F(ScreenReaderRun, TheFrameOutlivesTheFilesTreeComingAndGoing) {
  start("Files");
  read_case("files-tree");
}

// The Files tree's rows read with their level, their place among their
// folder's rows and a folder's expanded state.
TEST_F(ScreenReaderRun, FilesRowsReadWithTheirLevelAndPlace) {
  start("Files");
  read_case("files-places");
}

// Edits through EditableText apply in order on the text they leave, the
// text reads by boundary, and the caret and selection are set.
TEST_F(ScreenReaderRun, TheComposerTakesEditsInOrderAndReadsByBoundary) {
  start("Ai");
  read_case("text");
}

// The composer's characters have their drawn boxes, and a point gives the
// character under it.
TEST_F(ScreenReaderRun, TheComposersCharactersHaveTheirBoxes) {
  start("Ai");
  read_case("text-geometry");
}

// Copy, cut and paste through the reader use the desktop's clipboard.
TEST_F(ScreenReaderRun, TheComposerCopiesCutsAndPastesThroughTheClipboard) {
  start("Ai");
  read_case("clipboard");
}

// Edits asked for in a row, pastes among them, apply in their order on the
// text each leaves.
TEST_F(ScreenReaderRun, EditsAfterAPasteApplyInOrder) {
  start("Ai");
  read_case("edits-after-paste");
}

// The Files page's and the settings page's controls are named without
// their keys, which are their presses' key bindings.
TEST_F(ScreenReaderRun, FilesAndSettingsControlsCarryTheirKeysApart) {
  start("Files");
  read_case("names-and-keys");
}

// A value a reader sets on a settings slider becomes the slider's value.
TEST_F(ScreenReaderRun, ASliderTakesTheValueAReaderSets) {
  start("Ai");
  read_case("slider-value");
}

// The composer's and the sidebar's menu buttons open when pressed.
TEST_F(ScreenReaderRun, MenuButtonsOpenWhenPressed) {
  start("Ai");
  read_case("menus");
}

// A thread's menu (its button shown only under the pointer), the branch
// button and the agent and model picker open when pressed, and close when
// pressed again.
TEST_F(ScreenReaderRun, TheThreadBranchAndModelMenusOpenWhenPressed) {
  start("Ai", /*repository=*/true);
  read_case("thread-menus", "main Codex");
}

// "Delete…" in a thread's menu asks its question with the keys on it, read
// as a dialog; Tab reaches its answers and Escape closes it unanswered.
TEST_F(ScreenReaderRun, TheDeleteQuestionTakesTheKeysAsItOpens) {
  start("Ai");
  read_case("delete-question");
}

// Two notices at once are each announced once; the one that stays when
// the other leaves is the same object and is not announced again.
TEST_F(ScreenReaderRun, ANoticeIsAnnouncedOnceWhenAnotherLeaves) {
  start("Ai");
  read_case("notices-once");
}

// The first Ctrl+3, which starts the project's first shell, gives a reader
// the terminal with its prompt in it, and no insertion of the prompt after,
// even from a shell that takes a moment to start (as one with a slow
// start-up file does).
TEST_F(ScreenReaderRun, TheFirstTerminalTakesTheFocusWithItsPrompt) {
  const std::filesystem::path shell = state.root() / "slow-shell";
  testing::write_bytes(shell, "#!/bin/sh\nsleep 1\nexec /bin/sh \"$@\"\n");
  std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
  start("Ai", /*repository=*/false, {{"SHELL", shell.string()}});
  read_case("first-terminal");
}

// The question asked before a project with an unsaved file closes reads
// as a dialog of push buttons, the safe answer focused, takes its keys and a
// reader's press.
TEST_F(ScreenReaderRun, TheUnsavedFilesQuestionReadsAsADialogOfItsAnswers) {
  start("Files");
  read_case("close-question");
}

// The settings page's row titles and the zoom's value read as drawn.
TEST_F(ScreenReaderRun, SettingsTitlesAndTheZoomValueRead) {
  start("Ai");
  read_case("settings-texts");
}

// The agent and model picker's tiles read their values, and its agents
// read as choices with the current one checked.
TEST_F(ScreenReaderRun, ThePickerReadsItsValuesAndTheCurrentAgent) {
  start("Ai");
  read_case("picker-values", "Codex");
}

// States a reader relies on: a greyed button is not enabled, tool tips are
// named, names carry no shortcut text.
TEST_F(ScreenReaderRun, ControlsReadWithTheirStates) {
  start("Ai");
  read_case("states");
}

// Controls are named without their keys, which are the press's key binding
// and the node's shortcut attribute.
TEST_F(ScreenReaderRun, KeysAreTheKeyBindingNotPartOfTheName) {
  start("Ai");
  read_case("keys");
}

// The thread list's rows are focusable items of the list with their place
// in it, the current one selected; focusing another row through the reader
// makes it current and focused.
TEST_F(ScreenReaderRun, TheThreadListsRowsAreFocusableItemsWithTheirPlace) {
  start("Ai");
  read_case("thread-list");
}

// A control scrolled out of the settings page is not showing; pressed
// through the reader it is pressed where it is, and nothing offers to
// scroll itself into view.
TEST_F(ScreenReaderRun, AScrolledOutControlIsPressedWhereItIs) {
  start("Ai");
  read_case("scrolled");
}

// The settings page's sections select through Selection, and the current
// theme reads as the checked radio button.
TEST_F(ScreenReaderRun, SettingsSectionsSelectAndTheCurrentThemeIsChecked) {
  start("Ai");
  read_case("settings");
}

// Escape on the project menu gives the focus to the window itself, not to
// what opened it (its button, or the composer for its key).
TEST_F(ScreenReaderRun, EscapeOnTheProjectMenuGivesTheFocusToTheWindow) {
  start("Ai");
  read_case("menu-focus-back");
}

// Each menu and popover of the agent page that the keys opened from its
// button gives the focus back to that button when Escape closes it.
TEST_F(ScreenReaderRun, EscapeOnAPopoverGivesTheFocusBackToItsButton) {
  start("Ai", /*repository=*/true);
  read_case("popovers-focus-back", "main Codex");
}

// The file palette opened by Ctrl+P and closed by Escape leaves the keys on
// the Files tree, a named stop in the Tab order.
TEST_F(ScreenReaderRun, EscapeOnTheFilePaletteLeavesTheKeysOnTheFilesTree) {
  start("Ai");
  read_case("palette-focus-back");
}

// The page keys still reach their pages once the settings page opened over
// the agents' settings has been left with Escape.
TEST_F(ScreenReaderRun, PageKeysWorkAfterLeavingTheSettingsPage) {
  start("Ai", /*repository=*/true);
  read_case("mode-keys-after-settings");
}

// The Files tree, by the keys alone: one Tab stop whose current row shows a
// ring, read as a tree of items, moved and opened by the arrows, Home, End
// and Enter.
TEST_F(ScreenReaderRun, TheFilesTreeIsOneTabStopDrivenByItsKeys) {
  start("Ai");
  read_case("files-tree-keys");
}

// The composer's text is one attribute run, whatever offset is asked.
TEST_F(ScreenReaderRun, TheComposersAttributeRunIsTheWholeText) {
  start("Ai");
  read_case("attribute-runs");
}

// A mode switched by its key or the rail leaves a reader on the panel of
// the page shown, named by it, or on the terminal or the composer of their
// pages, with the focus event.
TEST_F(ScreenReaderRun, AModeSwitchLeavesAReaderOnThePageOrItsTerminalOrComposer) {
  start("Ai", /*repository=*/true);
  read_case("mode-focus");
}

// The rail's current page reads as the one selected tab of its tab list,
// through every switch by key and on the settings page.
TEST_F(ScreenReaderRun, TheRailsCurrentPageIsItsSelectedTab) {
  start("Ai", /*repository=*/true);
  read_case("rail-current");
}

// The offer to import a chat Claude Code keeps for the project is a
// notification named by its words.
TEST_F(ScreenReaderRun, TheOfferToImportPastChatsIsANotification) {
  // Claude Code's transcript of one chat in the project's folder, named by
  // the folder with every other character a hyphen.
  const std::filesystem::path folder = state.root() / "work/api";
  std::string key;
  for (const char c : folder.string())
    key += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  const std::string id = "0000c4a7-0000-4000-8000-000000000001";
  const std::string prompt = R"({"type":"user","uuid":"u-1","parentUuid":null,"cwd":")" + folder.string() +
                             R"(","message":{"role":"user","content":"Walrus migration plan"}})";
  const std::string reply = R"({"type":"assistant","uuid":"a-1","parentUuid":"u-1","message":)"
                            R"({"role":"assistant","content":[{"type":"text","text":"Plan ready"}]}})";
  testing::write_bytes(state.home() / ".claude/projects" / key / (id + ".jsonl"), prompt + "\n" + reply + "\n");
  start("Ai");
  read_case("import-banner", "'1 recent chat from Claude Code and Codex in api. '");
}

// A minimised window's frame is iconified and not showing; restored, it
// shows again.
TEST_F(ScreenReaderRun, AMinimisedWindowIsIconifiedAndNotShowing) {
  start("Ai");
  read_case("minimised");
}

// The sidebar's status, grouping and order, the settings page's colour
// mode, surface colours, border styles and pictures are sets of radio
// buttons with the choice in force checked; a reader's press on another
// makes it the checked one.
TEST_F(ScreenReaderRun, ChoicesReadAsRadioButtonsWithTheOneInForceChecked) {
  start("Ai");
  read_case("choices");
}

// Tab alone walks the settings page round to where it began: each stop is
// scrolled into view whole and shows a focus ring, and the 24 pictures are
// stops.
TEST_F(ScreenReaderRun, TabWalksTheSettingsPageInViewWithAFocusRingAtEachStop) {
  start("Ai");
  read_case("settings-walk");
}

// Space on the focused Dark and on a picture, Enter on a border style:
// each is chosen, and what was chosen is saved.
TEST_F(ScreenReaderRun, SpaceAndEnterChooseTheFocusedChoice) {
  start("Ai");
  read_case("settings-keys");
  EXPECT_TRUE(testing::wait_for([&] {
    const settings::Settings saved = testing::read_settings(state.data());
    return saved.dark && saved.background && saved.background->filename() == "ascii-03.jpg" &&
           saved.surfaces.border_style == tavrolith_ui::theme::RimStyle::Glow;
  })) << testing::file_bytes(state.data() / "settings.json");
}

// The Terminal page's terminal reads as a terminal node: focused while it
// has the keys, its text the lines it shows with what a command printed,
// and the caret past that line.
TEST_F(ScreenReaderRun, TheTerminalReadsAsItsShownLinesWithTheCaret) {
  start("Terminal");
  read_case("terminal", "reader");
}

// Orca on the Terminal page: what a command prints is spoken as it
// arrives.
TEST_F(ScreenReaderRun, OrcaSpeaksWhatATerminalCommandPrints) {
  start("Terminal");
  base::Result<std::unique_ptr<testing::OrcaRun>> orca = testing::OrcaRun::start(
      {run->display_name(), stack->session_address(), stack->accessibility_address(), state.root()});
  ASSERT_TRUE(orca) << orca.error().message;
  x->focus(window);
  // Orca reads a terminal that takes the focus by its line, which holds
  // the shell's prompt; its log names the object it follows.
  ASSERT_TRUE(testing::wait_for(
      [&] { return (*orca)->log().find("locusOfFocus from") != std::string::npos &&
                   (*orca)->log().find(" to [terminal | Terminal]") != std::string::npos; },
      std::chrono::seconds(60)))
      << "Orca never followed the focus into the terminal:\n"
      << joined((*orca)->spoken());
  testing::type_text(*x, "echo terminal-output");
  ASSERT_TRUE(x->key("Return", true));
  ASSERT_TRUE(x->key("Return", false));
  EXPECT_TRUE(testing::wait_for([&] { return (*orca)->said("terminal-output"); }, std::chrono::seconds(60)))
      << "Orca did not speak the printed line:\n"
      << joined((*orca)->spoken());
}

// Orca against the program: the rail's buttons with their keys and the
// composer are spoken as the keyboard reaches them, and a key typed into
// the composer is echoed.
TEST_F(ScreenReaderRun, OrcaSpeaksTheRailTheComposerAndATypedKey) {
  start("Ai");
  base::Result<std::unique_ptr<testing::OrcaRun>> orca = testing::OrcaRun::start(
      {run->display_name(), stack->session_address(), stack->accessibility_address(), state.root()});
  ASSERT_TRUE(orca) << orca.error().message;
  auto spoken = [&] { return (*orca)->spoken(); };
  auto key = [&](std::string_view name) {
    ASSERT_TRUE(x->key(name, true));
    ASSERT_TRUE(x->key(name, false));
  };
  x->focus(window);

  auto press_and_hear = [&](std::string_view name, std::string_view echo) {
    return (*orca)->hear_after(echo, [&] { key(name); });
  };
  // Tab walks the window's controls in their order, along the rail to its
  // last mode and round to the composer (which has the keyboard from the
  // start); each is named as it takes the focus, a rail page as a tab, and
  // its keys are said after it, as the shortcut of its press.
  const std::vector<std::string_view> controls = {"Message entry", "AI page tab.", "Files page tab.",
                                                  "Terminal page tab.", "Git page tab.", "AI settings page tab."};
  const std::vector<std::string_view> keys = {"", "Ctrl+1.", "Ctrl+2.", "Ctrl+3.", "Ctrl+4.", "Ctrl+5."};
  const auto named = [&](std::string_view control) {
    return std::ranges::any_of(spoken(), [&](const std::string& line) { return line.starts_with(control); });
  };
  for (int i = 0; i < 40 && !std::ranges::all_of(controls, named); ++i)
    press_and_hear("Tab", "tab ");
  const std::vector<std::string> said = spoken();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const auto at = std::ranges::find_if(said, [&](const std::string& line) { return line.starts_with(controls[i]); });
    EXPECT_NE(at, said.end()) << "Orca never named '" << controls[i] << "'; along the Tab order it said:\n"
                              << joined(said);
    if (at != said.end() && !keys[i].empty()) {
      EXPECT_TRUE(at + 1 != said.end() && *(at + 1) == keys[i])
          << "Orca did not say " << keys[i] << " after '" << controls[i] << "':\n" << joined(said);
    }
  }
  // On round to the composer, then typing: the key is echoed.
  std::string last;
  for (int i = 0; i < 40 && !last.starts_with("Message entry"); ++i)
    last = press_and_hear("Tab", "tab ");
  ASSERT_TRUE(last.starts_with("Message entry")) << joined(spoken());
  const std::size_t typed = spoken().size();
  key("h");
  const bool echoed = testing::wait_for(
      [&] {
        const std::vector<std::string> now = spoken();
        return std::find(now.begin() + static_cast<std::ptrdiff_t>(std::min(typed, now.size())), now.end(), "h ") !=
               now.end();
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(echoed) << "Orca did not echo the key typed into the composer:\n" << joined(spoken());
}

// ---------------------------------------------------------------------------
// What a reader hears of a control's name, place and state.

// A switch flipped by Space tells one change, checked, as a GtkSwitch does:
// a pressed state beside it had Orca say "pressed" twice.
TEST_F(ScreenReaderRun, ASwitchFlippedBySpaceTellsOneChange) {
  start("Ai");
  read_case("switch-once");
}

// Two threads read as the first and the second of two: the rows' own
// "Thread actions" buttons beside them are no items of the list.
TEST_F(ScreenReaderRun, ThreadsReadTheirPlaceAmongTheThreadsAlone) {
  start("Ai");
  read_case("thread-places");
}

// Each set of choices (the Arrange menu's, the settings page's) reads in a
// group named by its title, the pictures by what they show, and the branch
// and agent buttons tell what they choose beside their label.
TEST_F(ScreenReaderRun, ChoicesReadInTheirNamedGroups) {
  start("Ai", /*repository=*/true);
  read_case("choice-groups");
}

// The composer reads by character, word and sentence as a GtkTextView with
// the same text does, at every offset, by the three calls of each unit.
TEST_F(ScreenReaderRun, TheComposerReadsByUnitAsAGtkTextViewDoes) {
  start("Ai");
  read_case("gtk-boundaries");
}

// ---------------------------------------------------------------------------
// The settings page and the project menu by keys alone, and the agent
// page's buttons kept across page switches.

// Tab brings each control of the settings page into view clear of the
// fades over the page's ends, not only to the page's edge beneath them.
TEST_F(ScreenReaderRun, TabBringsEachSettingsControlClearOfTheFades) {
  start("Ai");
  read_case("settings-clear-of-fades");
}

// "Color strength" takes no input while the surface keeps the theme's
// colour: a reader hears it greyed and Tab passes it by; with a colour
// chosen it is the Tab stop after "Surface brightness".
TEST_F(ScreenReaderRun, ColorStrengthIsGreyedWithoutAColourAndAStopWithOne) {
  start("Ai");
  read_case("color-strength");
}

// The arrows walk the settings page's sets of radio buttons (the colour
// mode, the border styles, the surface colours, the themes) as GTK's,
// round past the ends, checking each choice they reach; the last choices
// reached are the ones saved.
TEST_F(ScreenReaderRun, TheArrowsMoveAndCheckWithinASetOfRadioButtons) {
  start("Ai");
  read_case("radio-arrows");
  EXPECT_TRUE(testing::wait_for([&] {
    const settings::Settings saved = testing::read_settings(state.data());
    return saved.dark && saved.theme == settings::ThemeChoice::Tavrolith &&
           saved.surfaces.border_style == tavrolith_ui::theme::RimStyle::Soft;
  })) << testing::file_bytes(state.data() / "settings.json");
}

// As the settings page opens the reader hears where the focus is, and the
// first Tab goes on from there, not from the top of the window.
TEST_F(ScreenReaderRun, TheFirstTabOnTheSettingsPageGoesOnFromWhereTheReaderWasTold) {
  start("Ai");
  read_case("settings-opening-focus");
}

// Orca, as the settings page opens, names the page, which has the keys,
// and no control inside it: the first Tab then reaches the page's first
// control, the one Orca speaks next.
TEST_F(ScreenReaderRun, OrcaHearsTheSettingsPageOpenWhereTheKeysAre) {
  start("Ai");
  base::Result<std::unique_ptr<testing::OrcaRun>> orca = testing::OrcaRun::start(
      {run->display_name(), stack->session_address(), stack->accessibility_address(), state.root()});
  ASSERT_TRUE(orca) << orca.error().message;
  x->focus(window);
  ASSERT_TRUE(testing::wait_for([&] { return (*orca)->said("Message entry"); }, std::chrono::seconds(60)))
      << joined((*orca)->spoken());
  const std::size_t before = (*orca)->spoken().size();
  const std::size_t logged = (*orca)->log().size();
  ASSERT_TRUE(x->key("Control_L", true));
  ASSERT_TRUE(x->key("comma", true));
  ASSERT_TRUE(x->key("comma", false));
  ASSERT_TRUE(x->key("Control_L", false));
  ASSERT_TRUE(testing::wait_for([&] { return (*orca)->said("Settings page panel"); }, std::chrono::seconds(60)))
      << joined((*orca)->spoken());
  const std::string tab = (*orca)->hear_after("tab ", [&] {
    ASSERT_TRUE(x->key("Tab", true));
    ASSERT_TRUE(x->key("Tab", false));
  });
  const std::vector<std::string> said = (*orca)->spoken();
  const std::string log = (*orca)->log();
  std::string opening;
  for (std::size_t i = before; i < said.size() && said[i] != "tab "; ++i)
    opening += said[i] + "\n";
  EXPECT_EQ(opening.find("radio button"), std::string::npos)
      << "Orca was told of a control as the page opened:\n" << opening;
  EXPECT_EQ(log.find("to [radio button", std::min(logged, log.size())), std::string::npos)
      << "Orca moved its focus to a radio button of the page:\n" << opening;
  EXPECT_TRUE(tab.starts_with("Appearance page tab")) << "the first Tab reached '" << tab << "':\n" << joined(said);
}

// The project menu opened by its key: the highlighted row has the
// reader's focus, and Up and Down move it row by row, round past the
// ends, each with its focus event.
TEST_F(ScreenReaderRun, TheProjectMenusHighlightedRowHasTheReadersFocus) {
  std::string folders;
  for (const char* name : {"r0", "r1"}) {
    const std::filesystem::path folder = state.root() / "work" / name;
    std::filesystem::create_directories(folder);
    folders += std::string(folders.empty() ? "" : ", ") + "{\"path\": \"" + folder.string() +
               "\", \"mode\": \"Ai\", \"sidebar_open\": true}";
  }
  recent = "[" + folders + "]";
  start("Ai");
  read_case("project-menu-rows", "work/r0 work/r1");
}

// The agent page's "New thread", "Search threads" and "Arrange threads"
// are the same live objects to a reader after Ctrl+2 and Ctrl+1.
TEST_F(ScreenReaderRun, TheAgentPagesButtonsKeepTheirObjectsAcrossPageSwitches) {
  start("Ai");
  read_case("buttons-kept");
}

// Every object of the agent page a reader held is live again once its
// control is back after Ctrl+2 and Ctrl+1, with or without an id of its
// own.
TEST_F(ScreenReaderRun, EveryObjectOfTheAgentPageIsLiveAgainAfterAPageSwitch) {
  start("Ai");
  read_case("objects-kept");
}

// After Ctrl+1 and after Escape from the settings page the last event a
// reader gets is the composer's focus, which has the keys; the rail counts
// its six pages as its tabs.
TEST_F(ScreenReaderRun, TheLastEventAfterAPageKeyNamesTheControlWithTheKeys) {
  start("Ai");
  read_case("focus-named-last");
}

// The Files tree's rows name their folders, through which a reader counts
// their levels.
TEST_F(ScreenReaderRun, TheFilesTreesRowsNameTheirFolders) {
  start("Files");
  read_case("tree-levels");
}

// The radio sets of the Arrange menu and of the settings page, the themes
// among them, sit in panels named for the sets.
TEST_F(ScreenReaderRun, EveryRadioSetSitsInAPanelNamedForIt) {
  start("Ai");
  read_case("group-names");
}

}  // namespace
}  // namespace desktop
