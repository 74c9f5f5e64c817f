// Opening folders in a window over the test platform: the chooser's
// options and every kind of answer, a second open while one runs, recent
// folders (a tab here without the disk, one that is gone), links and
// trailing separators reaching one tab, the path field where no chooser
// works, a check that never answers, and the desktop portal's answers
// through a fake file chooser on a private bus.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/shell/open_project.h"
#include "fendrel/dbus/connection.h"
#include "fendrel/dbus/file_chooser.h"
#include "fendrel/testing/dbus/fake_file_chooser.h"
#include "fendrel/testing/dbus_session.h"
#include "tabs_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::Window;
using Paths = std::vector<std::filesystem::path>;
using Checked = base::Result<std::filesystem::path>;

// Fixture for opening folders. The helpers below either drive the desktop or read one piece of its
// state, so a test goes: set up tabs, start an open, answer the chooser or the folder check, then
// look at the tabs, the notice and the opening flag.
class OpenProjectTest : public TabsFixture {
 public:
  // The folder check's calls, and the answers a held check waits for.
  struct Held {
    // Filled by both hold_checks and count_checks, in call order, so an empty list proves that no
    // check ran.
    std::vector<std::filesystem::path> asked;
    // Runs parallel to `asked` under hold_checks: waiting[i] answers the check for asked[i].
    // count_checks leaves it empty.
    std::vector<fendrel::OneshotSender<Checked>> waiting;
  };
  // Shared because the installed check copies the pointer into its lambda: the record stays valid
  // as long as either side holds it.
  std::shared_ptr<Held> held = std::make_shared<Held>();

  // Checks that answer only when the test says so.
  void hold_checks(fendrel::Duration limit = std::chrono::seconds(10)) {
    cx->update([&](fendrel::App& app) {
      FolderCheck check;
      check.limit = limit;
      // The init-capture copies the shared pointer instead of capturing the fixture, so the
      // callback doesn't depend on the fixture's lifetime.
      check.resolve = [held = held](std::filesystem::path folder, fendrel::BackgroundExecutor) {
        held->asked.push_back(folder);
        auto [sender, receiver] = fendrel::oneshot<Checked>();
        held->waiting.push_back(std::move(sender));
        // The receiver goes in as a parameter, not a capture. Parameters live in the coroutine's
        // frame, while captures would live in this temporary lambda, which is gone once the return
        // statement ends and before the answer comes.
        return [](fendrel::OneshotReceiver<Checked> answer) -> fendrel::Task<Checked> {
          std::optional<Checked> got = co_await answer;
          // An empty optional means the sender was destroyed without sending, which becomes an
          // ordinary failed check.
          if (!got)
            co_return base::failure("the test dropped the check");
          co_return std::move(*got);
        }(std::move(receiver));
      };
      app.set_global(std::move(check));
    });
  }
  // Checks that answer as the file system does, counted.
  void count_checks() {
    // The limit keeps its default here. Install this after open_tabs when only the checks of later
    // opens are to be counted.
    cx->update([&](fendrel::App& app) {
      FolderCheck check;
      check.resolve = [held = held](std::filesystem::path folder, fendrel::BackgroundExecutor) {
        held->asked.push_back(folder);
        // The folder is passed by value into the coroutine's frame for the same reason as in
        // hold_checks. The executor is not used: the file system is read wherever the task itself
        // runs.
        return [](std::filesystem::path f) -> fendrel::Task<Checked> { co_return projects::resolve_folder(f); }(folder);
      };
      app.set_global(std::move(check));
    });
  }
  // Creates the missing parents too, and a folder that already exists is fine, so a name can be
  // asked for twice.
  std::filesystem::path make_folder(const std::string& name) {
    const std::filesystem::path folder = state.root() / "work" / name;
    std::filesystem::create_directories(folder);
    return folder;
  }
  bool opening() {
    return in_desktop([](Desktop& d, Window&, auto&) { return d.opening; });
  }
  std::optional<std::string> notice() {
    return in_desktop([](Desktop& d, Window&, auto&) { return d.notice; });
  }
  bool menu_open() {
    return in_desktop([](Desktop& d, Window&, auto&) { return d.menu_open; });
  }
  std::optional<fendrel::FocusId> focused() {
    return in_desktop([](Desktop&, Window& w, auto&) { return w.focused(); });
  }
  fendrel::FocusId root_focus() {
    return in_desktop([](Desktop& d, Window&, auto&) { return d.focus.id(); });
  }
  void open_project() {
    act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.open_project(w, dcx); });
  }
  void open_recent(std::filesystem::path folder) {
    act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.open_recent(folder, w, dcx); });
  }
  // Needs a prompt that is waiting. A failed ASSERT here returns from this helper only; the
  // calling test carries on.
  void answer_chooser(fendrel::PathPromptAnswer answer) {
    ASSERT_TRUE(platform().answer_path_prompt(std::move(answer)));
    // The answer has to travel through the folder check before the frame is drawn, or the frame
    // would show the state from before the answer.
    cx->run_until_parked();
    frame();
  }
  // Types `text` into the path field and presses Enter there.
  void type_path(const std::string& text) {
    // Sets the whole text at once, replacing what was there, and then focuses the field so that
    // Enter is delivered to it. The field exists only after an open without a working chooser.
    act([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
      ASSERT_TRUE(d.path_input);
      d.path_input->update(dcx.app(), [&](PathInput& field, fendrel::Context<PathInput>& icx) {
        field.set_value(text, w, icx);
      });
      w.focus(d.path_input->read(dcx.app()).focus_handle());
    });
    keys("enter");
  }
};

TEST_F(OpenProjectTest, TheChoosersAnswersOpenATabOrShowWhy) {
  struct Case {
    const char* what;
    // The answer: chosen folders (names under work/, "~rel" for a relative
    // path), nothing chosen, an error, or no answer at all.
    enum class Kind { Chosen, Nothing, Error, Closed } kind;
    // Usually folder names to create under work/; "~gone" is never created, and "~rel" stands for
    // the path "work/alpha" with no root.
    std::vector<std::string> chosen;
    std::optional<std::size_t> opened;  // index into `chosen`
    // Whether a notice is expected. The menu has to be open in exactly the same cases.
    bool message;
    bool field;
  };
  const Case cases[] = {
      {"one folder", Case::Kind::Chosen, {"alpha"}, 0, false, false},
      {"several folders: the first", Case::Kind::Chosen, {"alpha", "beta"}, 0, false, false},
      {"an empty list: nothing", Case::Kind::Chosen, {}, std::nullopt, false, false},
      {"cancelled: nothing", Case::Kind::Nothing, {}, std::nullopt, false, false},
      {"a folder that has gone", Case::Kind::Chosen, {"~gone"}, std::nullopt, true, false},
      {"a relative path", Case::Kind::Chosen, {"~rel"}, std::nullopt, true, false},
      {"the chooser failed", Case::Kind::Error, {}, std::nullopt, true, true},
      {"the chooser went away unanswered", Case::Kind::Closed, {}, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fixture for each row, since tabs, the notice and the path field would otherwise
    // carry over into the next one. TestBody is overridden only because gtest leaves it pure
    // virtual. gtest doesn't call SetUp on an object built by hand, so the fixture must be usable
    // from its constructor.
    struct Run : OpenProjectTest {
      void TestBody() override {}
    } run;
    // One tab to start with, so a row that opens a folder ends with two and any other row stays at
    // one.
    run.open_tabs(1, 0);
    Paths chosen;
    for (const std::string& name : c.chosen) {
      if (name == "~rel")
        chosen.emplace_back("work/alpha");
      else if (name == "~gone")
        chosen.push_back(run.state.root() / "work/gone");
      else
        chosen.push_back(run.make_folder(name));
    }
    run.open_project();
    ASSERT_EQ(run.platform().path_prompts().size(), 1u);
    // Compares the whole options value, so a change to any option or to the title fails here.
    EXPECT_EQ(run.platform().path_prompts()[0],
              (fendrel::PathPromptOptions{false, true, false, std::string("Open project")}));
    EXPECT_TRUE(run.opening()) << "the open controls are disabled meanwhile";
    EXPECT_FALSE(run.menu_open());
    switch (c.kind) {
      case Case::Kind::Chosen:
        // Also covers the empty list, which is a different answer from the empty optional below
        // but has to end the same way.
        run.answer_chooser(chosen);
        break;
      case Case::Kind::Nothing:
        run.answer_chooser(std::optional<Paths>());
        break;
      case Case::Kind::Error:
        run.answer_chooser(base::failure("no portal"));
        break;
      case Case::Kind::Closed:
        // Ends the prompt without any answer, so answer_chooser can't be used and its two
        // follow-up steps are repeated here.
        ASSERT_TRUE(run.platform().close_path_prompt());
        run.cx->run_until_parked();
        run.frame();
        break;
    }
    EXPECT_FALSE(run.opening());
    const std::vector<std::filesystem::path> tabs = run.tab_folders();
    ASSERT_EQ(tabs.size(), c.opened ? 2u : 1u);
    if (c.opened) {
      // With "alpha" and "beta" chosen, `opened` is 0, so alpha is the active tab and the count of
      // two above shows that beta got none.
      EXPECT_EQ(run.active_folder(), chosen[*c.opened]);
    }
    EXPECT_EQ(run.notice().has_value(), c.message);
    EXPECT_EQ(run.menu_open(), c.message) << "the menu opens again to show why";
    const bool field = run.in_desktop([](Desktop& d, Window&, auto&) { return d.path_input.has_value(); });
    EXPECT_EQ(field, c.field);
    if (c.kind == Case::Kind::Error || c.kind == Case::Kind::Closed) {
      // The failure's own words, and the path field shown with them, which
      // opens a folder where no chooser answers.
      EXPECT_EQ(run.notice(), std::optional<std::string>("Could not open the folder picker. Please try again."));
      EXPECT_TRUE(run.bounds_of(k_path_placeholder)) << "the path field shows in the menu";
    } else if (c.message) {
      // The message names the path as it was chosen: for "~rel" that is "work/alpha", not an
      // absolute form of it.
      EXPECT_EQ(run.notice(), std::optional<std::string>(projects::cannot_open(chosen[0])));
      // The menu that opens again takes the focus it tracks, so its keys
      // work at once.
      const fendrel::FocusId menu = run.in_desktop([](Desktop& d, Window&, auto&) { return d.menu_focus.id(); });
      EXPECT_EQ(run.focused(), std::optional<fendrel::FocusId>(menu));
    } else if (!c.opened) {
      // Nothing chosen and nothing to report: the focus goes back to the root, so it isn't left on
      // a closed menu.
      EXPECT_EQ(run.focused(), std::optional<fendrel::FocusId>(run.root_focus()));
    }
  }
}

TEST_F(OpenProjectTest, ASecondOpenWhileOneRunsIsIgnored) {
  open_tabs(1, 0);
  const std::filesystem::path other = make_folder("other");
  // The entry is put straight into the list, so the folder is a recent one without ever having
  // been a tab.
  in_desktop([&](Desktop& d, Window&, auto&) { d.projects.recent.push_back({other, Mode::Ai, true}); });
  open_project();
  open_project();
  // The shortcut is a third way in, and it has to meet the same guard as the two direct calls.
  keys("ctrl-o");
  EXPECT_EQ(platform().path_prompts().size(), 1u);
  open_recent(other);
  EXPECT_EQ(tab_folders().size(), 1u) << "a recent folder is dropped too";
  // So is a folder that is already a tab.
  open_recent(folders[0]);
  // Cancelling ends the running open and clears the flag; without that the last open below would
  // be dropped as well.
  answer_chooser(std::optional<Paths>());
  EXPECT_FALSE(opening());
  open_recent(other);
  EXPECT_EQ(tab_folders().size(), 2u) << "once the open is over, the next one runs";
}

TEST_F(OpenProjectTest, ARecentFolderThatIsATabHereIsShownWithoutTheDisk) {
  open_tabs(2, 0);
  count_checks();
  // With the folder gone, any path through the disk would fail and leave the first tab active.
  // Only a match against the open tabs can show the second one.
  std::filesystem::remove_all(folders[1]);
  open_recent(folders[1]);
  EXPECT_EQ(active_folder(), folders[1]);
  EXPECT_FALSE(opening());
  EXPECT_TRUE(held->asked.empty()) << "no check of the folder";
}

TEST_F(OpenProjectTest, ARecentFolderThatIsGoneSaysSoAndStaysInTheList) {
  open_tabs(1, 0);
  const std::filesystem::path gone = state.root() / "work/removed";
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.projects.recent.push_back({gone, Mode::Ai, true});
    // The menu is opened first, because the point is that a failed open leaves it open, rather
    // than opening it again.
    d.show_project_menu(w, dcx);
  });
  frame();
  open_recent(gone);
  EXPECT_EQ(notice(), std::optional<std::string>(projects::cannot_open(gone)));
  EXPECT_TRUE(menu_open()) << "the menu stays open with the message";
  EXPECT_TRUE(bounds_of("Open " + gone.string())) << "the entry stays listed";
  EXPECT_TRUE(in_desktop([&](Desktop& d, Window&, auto&) {
    return std::any_of(d.projects.recent.begin(), d.projects.recent.end(),
                       [&](const projects::Project& p) { return p.path == gone; });
  }));
  EXPECT_EQ(tab_folders().size(), 1u);
}

TEST_F(OpenProjectTest, ALinkAndATrailingSeparatorReachOneTab) {
  open_tabs(0, std::nullopt);
  const std::filesystem::path real = make_folder("real");
  const std::filesystem::path link = state.root() / "work/link";
  std::filesystem::create_directory_symlink(real, link);
  open_recent(link);
  // The first open goes through the link, so the tab's path must already be the resolved one for
  // the later spellings to match it.
  ASSERT_EQ(tab_folders(), Paths{std::filesystem::canonical(real)}) << "the canonical folder";
  // As std::filesystem paths, "real/" and "real" compare unequal, so comparing the paths as given
  // would add a second tab.
  open_recent(real.string() + "/");
  open_project();
  answer_chooser(Paths{link});
  open_project();
  answer_chooser(Paths{real.string() + "//"});
  EXPECT_EQ(tab_folders().size(), 1u);
}

TEST_F(OpenProjectTest, WithoutAChooserTheTypedPathOpensFolders) {
  open_tabs(1, 0);
  open_project();
  // The failed chooser is what brings up the path field that the rest of the test types into.
  answer_chooser(base::failure("no portal on the bus"));
  ASSERT_TRUE(bounds_of(k_path_placeholder));
  const std::optional<fendrel::FocusId> field = in_desktop([](Desktop& d, Window&, Desktop::Cx& dcx) {
    return std::optional<fendrel::FocusId>(d.path_input->read(dcx.app()).focus_handle().id());
  });
  EXPECT_EQ(focused(), field) << "the field takes the focus";

  struct Case {
    const char* what;
    std::string typed;
    std::optional<std::string> message;
    // Total tabs after the row, not the number it adds: the rows run in order against one window.
    std::size_t tabs;
  };
  const std::filesystem::path typed = make_folder("typed by hand");
  const std::filesystem::path missing = state.root() / "work/nowhere";
  // Blank input does nothing and gives no message. The relative row is refused although a folder
  // with that name exists under the test's root. The last row is trimmed at its ends only, so the
  // blanks inside "typed by hand" stay.
  const Case cases[] = {
      {"empty", "", std::nullopt, 1},
      {"only blanks", "   \t ", std::nullopt, 1},
      {"relative", "work/typed by hand", projects::cannot_open("work/typed by hand"), 1},
      {"a folder that is not there", missing.string(), projects::cannot_open(missing), 1},
      {"a folder, with blanks around it", "  " + typed.string() + " ", std::nullopt, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The chooser's failure, or the row before, has left a notice that would be taken for this
    // row's result.
    act([](Desktop& d, Window&, auto&) { d.notice.reset(); });
    type_path(c.typed);
    EXPECT_FALSE(opening());
    EXPECT_EQ(notice(), c.message);
    EXPECT_EQ(tab_folders().size(), c.tabs);
  }
  EXPECT_EQ(active_folder(), typed);
  const std::string left = in_desktop(
      [](Desktop& d, Window&, Desktop::Cx& dcx) { return d.path_input->read(dcx.app()).text().to_string(); });
  EXPECT_EQ(left, "") << "the field is cleared once its folder opened";
}

TEST_F(OpenProjectTest, ACheckThatNeverAnswersGivesUpAfterTenSeconds) {
  open_tabs(1, 0);
  hold_checks();
  const std::filesystem::path mount = state.root() / "mnt/dead";
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_project_menu(w, dcx); });
  open_recent(mount);
  ASSERT_EQ(held->asked, Paths{mount});
  // 9,900 ms is just inside the ten-second limit; the next 200 ms bring the total to 10,100 ms,
  // just past it. The clock is the test's own, so no real time is spent waiting.
  cx->advance_clock(std::chrono::milliseconds(9900));
  cx->run_until_parked();
  EXPECT_TRUE(opening()) << "still waiting";
  cx->advance_clock(std::chrono::milliseconds(200));
  cx->run_until_parked();
  frame();
  EXPECT_FALSE(opening()) << "given up";
  EXPECT_EQ(notice(), std::optional<std::string>(projects::cannot_open(mount)));
  // The late answer is dropped: no tab for it.
  ASSERT_EQ(held->waiting.size(), 1u);
  // This folder does exist, so a missing tab can only mean that the answer was ignored, not that
  // the folder was refused.
  held->waiting[0].send(Checked(make_folder("late")));
  cx->run_until_parked();
  EXPECT_EQ(tab_folders().size(), 1u);
  // Opening works again.
  const std::filesystem::path next = make_folder("next");
  // The held check is still installed, so this open waits too and is answered by hand through the
  // second sender.
  open_recent(next);
  ASSERT_EQ(held->waiting.size(), 2u);
  held->waiting[1].send(Checked(next));
  cx->run_until_parked();
  frame();
  EXPECT_EQ(active_folder(), next);
}

TEST_F(OpenProjectTest, TwentyRecentFoldersThatAreAllGoneNeverOpenATab) {
  open_tabs(0, std::nullopt);
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    for (std::size_t i = 0; i < 20; ++i)
      d.projects.recent.push_back({state.root() / ("gone/f" + std::to_string(i)), Mode::Ai, true});
    d.show_project_menu(w, dcx);
  });
  frame();
  for (std::size_t i = 0; i < 20; ++i) {
    const std::filesystem::path folder = state.root() / ("gone/f" + std::to_string(i));
    // Each open must finish before the next, since one started during another is ignored. The
    // notice naming this very folder shows that its own open ran.
    open_recent(folder);
    EXPECT_FALSE(opening());
    EXPECT_EQ(notice(), std::optional<std::string>(projects::cannot_open(folder)));
  }
  EXPECT_TRUE(tab_folders().empty());
  // Failed opens don't shorten the list: all twenty entries remain.
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.projects.recent.size(); }), 20u);
}

TEST_F(OpenProjectTest, AChooserAnsweredAfterItsWindowClosedChangesNothing) {
  open_tabs(1, 0);
  open_project();
  const std::filesystem::path folder = make_folder("late");
  in_desktop([](Desktop&, Window& w, auto&) { w.remove_window(); });
  // Lets the removal take effect, so that the answer below really comes after the window is gone.
  cx->run_until_parked();
  EXPECT_TRUE(cx->update([](fendrel::App& app) { return app.windows().empty(); }));
  // The prompt is still there without its window and accepts the answer; what follows must cope
  // with a desktop that has gone.
  EXPECT_TRUE(platform().answer_path_prompt(Paths{folder}));
  cx->run_until_parked();
  // There is no window left to ask for its tabs, so the saved projects file is read instead.
  const projects::Projects saved = desktop::testing::read_projects_file(data());
  EXPECT_TRUE(std::none_of(saved.tabs.begin(), saved.tabs.end(),
                           [&](const projects::Project& p) { return projects::same_folder(p.path, folder); }))
      << "no tab was added for it";
}

// The desktop portal's chooser through the platform, against a fake portal
// on a private bus.
TEST_F(OpenProjectTest, ThePortalsAnswersReachTheWindow) {
  base::Result<fendrel::testing::DbusSession> session = fendrel::testing::DbusSession::start();
  ASSERT_TRUE(session) << session.error().message;
  base::Result<fendrel::testing::FakeFileChooser> portal = fendrel::testing::FakeFileChooser::start(session->address());
  ASSERT_TRUE(portal) << portal.error().message;
  // Held in an optional so that the connection can be ended at a chosen point, after the service
  // that uses it has been removed.
  std::optional<fendrel::dbus::ConnectionThread> bus(std::in_place,
                                                     fendrel::dbus::BusOptions{session->address(), std::chrono::seconds(10)});
  open_tabs(1, 0);
  cx->update([&](fendrel::App& app) {
    app.platform()->set_path_prompt_service(
        std::make_shared<fendrel::dbus::DesktopFileChooser>(bus->connection(), app.foreground_executor()));
  });
  const std::filesystem::path chosen = make_folder("from portal");
  std::string uri = "file://";
  for (const char c : chosen.string())
    uri += c == ' ' ? std::string("%20") : std::string(1, c);
  using Kind = fendrel::testing::FakeFileChooser::Answer::Kind;
  struct Case {
    const char* what;
    fendrel::testing::FakeFileChooser::Answer answer;
    std::size_t tabs;
    std::optional<std::string> message;
  };
  // The number is the portal's response code: 0 for success, 1 for cancelled by the user, 2 for
  // ended in some other way. A success whose only URI is not a file counts as nothing chosen. The
  // row that opens a tab comes last, because its tab would stay for the rows after it.
  const Case cases[] = {
      {"cancelled", {Kind::Respond, 1, std::nullopt}, 1, std::nullopt},
      {"a foreign scheme only", {Kind::Respond, 0, std::vector<std::string>{"https://example.com/x"}}, 1, std::nullopt},
      {"ended with an error", {Kind::Respond, 2, std::nullopt}, 1, std::string(k_picker_failed)},
      {"chosen", {Kind::Respond, 0, std::vector<std::string>{uri}}, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    act([](Desktop& d, Window&, auto&) { d.notice.reset(); });
    portal->set_answer(c.answer);
    open_project();
    // The answer comes over a real bus connection, so the test has to wait in real time, up to 20
    // seconds, rather than just run the work that is ready.
    ASSERT_TRUE(cx->dispatcher()->run_until([&] { return !opening(); }, std::chrono::seconds(20)));
    frame();
    EXPECT_EQ(tab_folders().size(), c.tabs);
    EXPECT_EQ(notice(), c.message);
  }
  EXPECT_EQ(active_folder(), chosen) << "the URI's escapes are decoded";

  // A portal that goes away without answering is no portal: the message
  // and the typed path's field.
  portal->set_answer({Kind::Silent, 0, std::nullopt});
  // Earlier rows have made calls too, so the new one is recognised by the count rising above this.
  const std::size_t asked = portal->calls().size();
  act([](Desktop& d, Window&, auto&) { d.notice.reset(); });
  open_project();
  // Waits until the request has arrived, so the portal disappears in the middle of a request and
  // not before it.
  ASSERT_TRUE(cx->dispatcher()->run_until([&] { return portal->calls().size() > asked; }, std::chrono::seconds(20)));
  EXPECT_TRUE(opening());
  // Assigning a failure destroys the fake chooser held in the result, which takes the portal off
  // the bus while the request is open.
  portal = base::failure("gone");
  ASSERT_TRUE(cx->dispatcher()->run_until([&] { return !opening(); }, std::chrono::seconds(20)))
      << "the chooser still waits";
  frame();
  EXPECT_EQ(notice(), std::string(k_picker_failed));
  EXPECT_TRUE(bounds_of(k_path_placeholder)) << "the typed path's field";
  // The service uses the bus connection, so it is removed first and the connection ended after it.
  // The last run lets any remaining work finish while the fixture still exists.
  cx->update([](fendrel::App& app) { app.platform()->set_path_prompt_service(nullptr); });
  bus.reset();
  cx->run_until_parked();
}

}  // namespace
}  // namespace desktop::shell
