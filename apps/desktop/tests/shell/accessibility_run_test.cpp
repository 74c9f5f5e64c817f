// The real program under a private X server with a private accessibility
// stack (session bus, AT-SPI bus launcher, registry), read and driven as a
// screen reader does, through libatspi: the application by its name, its
// window, the title bar's tab, the mode rail's buttons and the composer as
// an editable entry; a press on the rail's Files button shows the Files
// page, text set through EditableText reaches the composer, focus moved
// through AT-SPI sends a focus event, a popover shows as a dialog and an
// alert as a notification, and frames that change nothing send no event.
// With the accessibility switch off the program is not on the bus until the
// switch is turned on.
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/projects/projects.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/atspi/atspi_session.h"

namespace desktop {
namespace {

using fendrel::testing::AtspiEvents;
using fendrel::testing::AtspiRef;
using fendrel::testing::AtspiSession;
using fendrel::testing::dump_tree;
using fendrel::testing::find_descendant;
using fendrel::testing::pump_atspi;

// The frames the program's trace has presented so far.
std::size_t presented_frames(const testing::DesktopRun& run) {
  std::istringstream lines(run.err_so_far());
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("DEBUG fendrel::frames: "))
      ++count;
  return count;
}

bool role_and_name(const AtspiRef& node, std::string_view role, std::string_view name) {
  return node.role_name() == role && node.name() == name;
}

bool rail_button(const AtspiRef& node, std::string_view name) {
  return node.role_name() == "page tab" && node.name().starts_with(name);
}

// One stack for the whole suite (libatspi keeps the first bus it was
// pointed at), one program per test.
class AccessibilityRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base::Result<AtspiSession> started = AtspiSession::start(/*enabled=*/true);
    ASSERT_TRUE(started) << started.error().message;
    s_stack = new AtspiSession(std::move(*started));
    base::Result<void> client = s_stack->connect_client();
    ASSERT_TRUE(client) << client.error().message;
  }
  static void TearDownTestSuite() {
    delete s_stack;
    s_stack = nullptr;
  }

  // Starts the program on one project tab showing `mode`, with the
  // accessibility switch as `enabled` says.
  void start(std::string_view mode, bool enabled = true,
             std::string_view settings =
                 R"({"theme": "tavrolith", "dark": false, "onboarding": {"step": "done", "outcome": "completed"}})") {
    ASSERT_NE(s_stack, nullptr);
    ASSERT_TRUE(s_stack->set_enabled(enabled));
    project = state.root() / "work/api";
    std::filesystem::create_directories(project);
    testing::write_bytes(state.data() / "projects.json",
                         "{\"tabs\": [{\"path\": \"" + project.string() + "\", \"mode\": \"" + std::string(mode) +
                             "\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
    testing::write_bytes(state.data() / "settings.json", std::string(settings));
    testing::DesktopRunOptions options;
    options.window_manager = true;
    options.environment = {{"TZ", "UTC0"}, {"FENDREL_FRAME_TRACE", "1"}};
    for (const auto& [name, value] : s_stack->environment())
      options.environment[name] = value;
    options.unset = {"AT_SPI_BUS_ADDRESS"};
    auto started = testing::DesktopRun::start(TAVROLITH_PROGRAM, std::move(options));
    ASSERT_TRUE(started) << started.error().message;
    run.emplace(std::move(*started));
    base::Result<unsigned long> found = run->find_window();
    ASSERT_TRUE(found) << found.error().message << "\n" << run->terminate().err;
    window = *found;
    std::optional<testing::WindowFacts> shown = testing::wait_for_facts(
        *run, window, [](const testing::WindowFacts& now) { return now.width > 0 && now.title == "api · Tavrolith"; });
    ASSERT_TRUE(shown) << "the window never showed\n" << run->terminate().err;
    facts = *shown;
    run->client().value()->focus(window);
  }

  // The program's window frame on the desktop, once it is there.
  AtspiRef frame() {
    AtspiRef found;
    testing::wait_for([&] {
      pump_atspi();
      AtspiRef application = fendrel::testing::find_application("tavrolith");
      found = application ? application.child(0) : AtspiRef();
      return static_cast<bool>(found);
    });
    return found;
  }

  // The first node under `root` that `match` accepts, once there is one.
  AtspiRef wait_for_node(const AtspiRef& root, const std::function<bool(const AtspiRef&)>& match) {
    AtspiRef found;
    testing::wait_for([&] {
      pump_atspi();
      found = find_descendant(root, match);
      return static_cast<bool>(found);
    });
    return found;
  }

  AtspiRef composer(const AtspiRef& root) {
    return wait_for_node(root, [](const AtspiRef& node) { return role_and_name(node, "entry", "Message"); });
  }

  // Waits until the frames presented so far have reached the client:
  // their updates were handed to the bridge before the frames were traced,
  // and two calls answered by the bridge after that come back behind
  // whatever those updates sent.
  void settle(const AtspiRef& node) {
    for (int i = 0; i < 2; ++i)
      static_cast<void>(node.name());
    pump_atspi();
  }

  void TearDown() override {
    if (run && run->pid() > 0) {
      run->client().value()->request_close(window);
      EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0) << run->err_so_far();
    }
  }

  static AtspiSession* s_stack;
  testing::TempState state;
  std::filesystem::path project;
  std::optional<testing::DesktopRun> run;
  unsigned long window = 0;
  testing::WindowFacts facts;
};

AtspiSession* AccessibilityRun::s_stack = nullptr;

TEST_F(AccessibilityRun, TheWindowIsReadWithItsTabsRailButtonsAndComposer) {
  start("Ai");
  AtspiRef window_frame = frame();
  ASSERT_TRUE(window_frame) << "the program never showed on the accessibility bus\n" << run->err_so_far();
  EXPECT_EQ(window_frame.role_name(), "frame");
  EXPECT_EQ(window_frame.parent().name(), "tavrolith");
  EXPECT_EQ(window_frame.parent().role_name(), "application");
  // Named by the window's title from the first whole tree on.
  EXPECT_TRUE(testing::wait_for([&] { return window_frame.name() == "api · Tavrolith"; })) << window_frame.name();

  AtspiRef tab = wait_for_node(window_frame, [](const AtspiRef& node) { return role_and_name(node, "page tab", "api"); });
  ASSERT_TRUE(tab) << dump_tree(window_frame);
  EXPECT_TRUE(tab.has_state("selected"));
  EXPECT_EQ(tab.parent().role_name(), "page tab list");
  for (std::string_view mode : {"AI", "Files", "Terminal", "Git", "AI settings"}) {
    AtspiRef button = find_descendant(window_frame, [&](const AtspiRef& node) { return rail_button(node, mode); });
    EXPECT_TRUE(button) << "the rail's " << mode << " button\n" << dump_tree(window_frame);
    const std::vector<std::string> actions = button.action_names();
    EXPECT_NE(std::ranges::find(actions, "click"), actions.end()) << mode;
  }
  AtspiRef entry = composer(window_frame);
  ASSERT_TRUE(entry) << dump_tree(window_frame);
  for (std::string_view state_name : {"editable", "multi-line", "focusable", "enabled", "showing"})
    EXPECT_TRUE(entry.has_state(state_name)) << state_name;

  // Extents on the screen: the frame covers the window's content, and the
  // rail's buttons lie inside it, at its right edge.
  const std::optional<std::array<int, 4>> frame_box = window_frame.screen_extents();
  ASSERT_TRUE(frame_box);
  EXPECT_EQ(*frame_box, (std::array<int, 4>{facts.x, facts.y, facts.width, facts.height}));
  AtspiRef files = find_descendant(window_frame, [](const AtspiRef& node) { return rail_button(node, "Files"); });
  ASSERT_TRUE(files);
  const std::optional<std::array<int, 4>> files_box = files.screen_extents();
  ASSERT_TRUE(files_box);
  EXPECT_GT((*files_box)[0], facts.x + facts.width - 80);
  EXPECT_LE((*files_box)[0] + (*files_box)[2], facts.x + facts.width);
  EXPECT_GT((*files_box)[1], facts.y);
  EXPECT_GT((*files_box)[2], 0);
  EXPECT_GT((*files_box)[3], 0);
}

TEST_F(AccessibilityRun, TheSwitchPublishesAndWithdrawsTheApplication) {
  start("Ai", /*enabled=*/false);
  // The program read the switch, and stays off the bus.
  ASSERT_TRUE(testing::wait_for(
      [&] { return run->err_so_far().find("Accessibility is switched off") != std::string::npos; }))
      << run->err_so_far();
  pump_atspi();
  EXPECT_FALSE(fendrel::testing::find_application("tavrolith"));

  ASSERT_TRUE(s_stack->set_enabled(true));
  AtspiRef window_frame = frame();
  ASSERT_TRUE(window_frame) << "the switch did not publish the program\n" << run->err_so_far();
  EXPECT_TRUE(composer(window_frame)) << dump_tree(window_frame);

  ASSERT_TRUE(s_stack->set_enabled(false));
  EXPECT_TRUE(testing::wait_for([] {
    pump_atspi();
    return !fendrel::testing::find_application("tavrolith");
  })) << "the program stayed on the bus with the switch off";
}

TEST_F(AccessibilityRun, RequestsThroughAtspiReachTheWindow) {
  start("Ai");
  AtspiRef window_frame = frame();
  ASSERT_TRUE(window_frame) << run->err_so_far();
  AtspiRef entry = composer(window_frame);
  ASSERT_TRUE(entry) << dump_tree(window_frame);

  // Focus moved through AT-SPI: the composer takes it and says so. It has
  // the keyboard from the start, so a request finds it focused already or
  // (while the window still settles) makes it so with an event.
  AtspiEvents focus_events({"object:state-changed:focused"});
  ASSERT_TRUE(entry.grab_focus());
  EXPECT_TRUE(testing::wait_for([&] {
    pump_atspi();
    if (entry.has_state("focused"))
      return true;
    return std::ranges::any_of(focus_events.events(), [](const AtspiEvents::Event& event) {
      return event.detail1 == 1 && event.source_role == "entry" && event.source_name == "Message";
    });
  })) << "no focus event for the composer";
  EXPECT_TRUE(entry.has_state("focused"));

  // Text set through EditableText reaches the composer's draft, and comes
  // back as the entry's text.
  AtspiEvents text_events({"object:text-changed"});
  ASSERT_TRUE(entry.set_text("hello from a screen reader"));
  EXPECT_TRUE(testing::wait_for([&] { return entry.text() == "hello from a screen reader"; }))
      << "the composer holds \"" << entry.text().value_or("(no text)") << "\"";
  EXPECT_TRUE(testing::wait_for([&] {
    pump_atspi();
    return std::ranges::any_of(text_events.events(), [](const AtspiEvents::Event& event) {
      return event.type == "object:text-changed:insert" && event.source_role == "entry";
    });
  })) << "no text event for the composer";

  // A press on the rail's Files button shows the Files page.
  AtspiRef files = find_descendant(window_frame, [](const AtspiRef& node) { return rail_button(node, "Files"); });
  ASSERT_TRUE(files) << dump_tree(window_frame);
  ASSERT_TRUE(files.do_action("click")) << "the Files button's actions: " << files.action_names().size();
  EXPECT_TRUE(testing::wait_for([&] { return testing::first_tab_mode(state.data()) == projects::Mode::Files; }))
      << "the press through AT-SPI did not show the Files page";
  // The composer's entry left the view with the AI page; it keeps its
  // object for the page's return, no longer showing.
  EXPECT_TRUE(testing::wait_for([&] { return !entry.has_state("showing"); }));
  EXPECT_FALSE(entry.has_state("defunct"));
}

TEST_F(AccessibilityRun, FramesThatChangeNothingSendNoEvent) {
  start("Ai");
  AtspiRef window_frame = frame();
  ASSERT_TRUE(window_frame) << run->err_so_far();
  AtspiRef entry = composer(window_frame);
  ASSERT_TRUE(entry) << dump_tree(window_frame);
  // The footer shows that the project is no repository once git has
  // answered, which under load comes after the first frames: from then on
  // nothing is left to change.
  ASSERT_TRUE(wait_for_node(window_frame, [](const AtspiRef& node) { return node.accessible_id() == "ai-no-git"; }))
      << dump_tree(window_frame);
  AtspiEvents events({"object:", "focus:", "window:"});
  ASSERT_TRUE(entry.grab_focus());
  ASSERT_TRUE(testing::wait_for([&] { return entry.has_state("focused"); }));

  // The caret blinks in the focused composer: frames are presented, and
  // each hands the bridge a tree equal to the last.
  settle(window_frame);
  events.clear();
  const std::size_t frames_before = presented_frames(*run);
  ASSERT_TRUE(testing::wait_for([&] {
    pump_atspi();
    return presented_frames(*run) >= frames_before + 3;
  })) << "the caret's blink presented no frames";
  settle(window_frame);
  std::string sent;
  for (const AtspiEvents::Event& event : events.events())
    sent += event.type + " from " + event.source_role + " \"" + event.source_name + "\"" +
            (event.child_role.empty() ? "" : " naming " + event.child_role + " \"" + event.child_name + "\" #" + event.child_id) + "\n";
  EXPECT_TRUE(events.events().empty()) << "frames that changed nothing sent:\n" << sent << dump_tree(window_frame);

  // A change does send, so the listener was heard.
  ASSERT_TRUE(entry.set_text("quiet"));
  EXPECT_TRUE(testing::wait_for([&] {
    pump_atspi();
    return std::ranges::any_of(events.events(), [](const AtspiEvents::Event& event) {
      return event.type.starts_with("object:text-changed");
    });
  })) << "the change sent no text event";
}

TEST_F(AccessibilityRun, APopoverShowsAsADialog) {
  start("Ai");
  AtspiRef window_frame = frame();
  ASSERT_TRUE(window_frame) << run->err_so_far();
  AtspiRef open = wait_for_node(window_frame, [](const AtspiRef& node) {
    return node.role_name() == "push button" && node.name().starts_with("Open a project tab");
  });
  ASSERT_TRUE(open) << dump_tree(window_frame);
  EXPECT_FALSE(find_descendant(window_frame, [](const AtspiRef& node) { return node.role_name() == "dialog"; }));
  // The popover opens on the press of its trigger, not on a click, so the
  // button offers no click; a screen reader's user moves the focus onto it
  // and presses Enter, as here.
  ASSERT_TRUE(open.grab_focus());
  ASSERT_TRUE(testing::wait_for([&] { return open.has_state("focused"); })) << "the trigger never took the focus";
  testing::chord(*run->client().value(), {}, "Return");
  AtspiRef dialog = wait_for_node(window_frame, [](const AtspiRef& node) { return node.role_name() == "dialog"; });
  ASSERT_TRUE(dialog) << "the project menu did not show as a dialog\n" << dump_tree(window_frame);
  EXPECT_TRUE(dialog.has_state("showing"));
  // A popover leaves the window usable: it is no modal dialog.
  EXPECT_FALSE(dialog.has_state("modal"));
}

// The start notice about an unreadable settings file, by the words a
// screen reader announces.
bool settings_notice(const AtspiRef& node) {
  return node.role_name() == "notification" && node.name().starts_with("Could not read settings. settings.json");
}

// A settings file that cannot be read: the settings page says so in an
// alert, which a screen reader hears as a notification, beside the notice
// that said it at start.
TEST_F(AccessibilityRun, AnAlertShowsAsANotification) {
  start("Ai", /*enabled=*/true, "{ not json");
  AtspiRef window_frame = frame();
  ASSERT_TRUE(window_frame) << run->err_so_far();
  AtspiRef settings = wait_for_node(window_frame, [](const AtspiRef& node) { return rail_button(node, "Settings"); });
  ASSERT_TRUE(settings) << dump_tree(window_frame);
  ASSERT_TRUE(wait_for_node(window_frame, settings_notice)) << dump_tree(window_frame);
  const auto page_alert = [](const AtspiRef& node) { return node.role_name() == "notification" && !settings_notice(node); };
  EXPECT_FALSE(find_descendant(window_frame, page_alert));
  ASSERT_TRUE(settings.do_action("click"));
  AtspiRef alert = wait_for_node(window_frame, page_alert);
  ASSERT_TRUE(alert) << "the settings file's error did not show as a notification\n" << dump_tree(window_frame);
  EXPECT_NE(alert.name(), "");
  EXPECT_TRUE(alert.has_state("showing"));
}

// A settings file that cannot be read is said at start, not only on the
// settings page, and the file is left as it was: the default look would
// otherwise pass for lost settings.
TEST_F(AccessibilityRun, AnUnreadableSettingsFileIsSaidAtStart) {
  const std::string broken = R"({"theme": "tavrolith", "dark": fals)";
  start("Ai", /*enabled=*/true, broken);
  AtspiRef window_frame = frame();
  ASSERT_TRUE(window_frame) << run->err_so_far();
  AtspiRef notice = wait_for_node(window_frame, settings_notice);
  ASSERT_TRUE(notice) << "no notice at start\n" << dump_tree(window_frame);
  EXPECT_EQ(notice.name(),
            "Could not read settings. settings.json has been left unchanged. The default settings are used, and "
            "changes made in this window will not be saved.");
  EXPECT_TRUE(notice.has_state("showing"));
  run->client().value()->request_close(window);
  const testing::DesktopExit exit = run->wait(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
  run.reset();
  EXPECT_EQ(testing::read_bytes(state.data() / "settings.json"), broken);
}

}  // namespace
}  // namespace desktop

// libatspi, the AT-SPI client this test reads the program with, now and then
// loses the copy of an application's name it keeps (a 10-byte g_strdup of
// "tavrolith" per program run, inside libatspi). That is the client
// library's own, not the program's: the program is leak-checked in its own
// process. Its leaks are suppressed by module, as the other system
// libraries' are, for this test program only. glib has no frame pointers,
// so only the slow unwinder carries the stack past g_malloc into libatspi,
// where the module can be matched; flags set in ASAN_OPTIONS still win.
extern "C" const char* __lsan_default_suppressions() { return "leak:libatspi.so\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
