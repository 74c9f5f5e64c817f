// The first window's record: its state files, its title and mode, the
// first-run decision, the forced setup's throw-away folder, and the save
// job's coalescing and its hold on a close.
#include "desktop/shell/desktop.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/shell/onboarding.h"
#include "desktop_fixture.h"

namespace desktop::shell {
namespace {

using desktop::testing::file_bytes;
using desktop::testing::file_mode;
using desktop::testing::snapshot;
using desktop::testing::write_bytes;

// Opens the first window on prepared state files, changes the desktop's record, and compares its
// fields with what reaches the disk. The files must be written before open(), which reads them. A
// change then follows one path: set the field, mark projects_dirty or settings_dirty, call
// save_state(), and run the executor until it parks so that the job has ended. Many tests seed a
// finished onboarding record, which keeps the first-run setup and its own save out of the way.
// tab_json() pastes the path in unescaped, so it must hold no quotes or backslashes.
std::string tab_json(const std::filesystem::path& path, const char* mode = "Ai", bool sidebar = true) {
  return "{\"path\": \"" + path.string() + "\", \"mode\": \"" + mode + "\", \"sidebar_open\": " +
         (sidebar ? "true" : "false") + "}";
}

// Restores TAVROLITH_ONBOARDING when a test is done with it.
struct OnboardingVariable {
  // Null unsets the variable while "" sets it to an empty value. The two must stay apart, because
  // forced_step() answers them differently.
  explicit OnboardingVariable(const char* value) {
    if (value)
      ::setenv("TAVROLITH_ONBOARDING", value, 1);
    else
      ::unsetenv("TAVROLITH_ONBOARDING");
  }
  ~OnboardingVariable() { ::unsetenv("TAVROLITH_ONBOARDING"); }
};

TEST_F(DesktopFixture, AFirstStartOpensTheSetupAtWelcomeWithNoTabs) {
  open();
  EXPECT_EQ(setup_log(), std::vector<std::string>{"welcome"});
  in_desktop([&](Desktop& d, fendrel::Window& w, auto&) {
    EXPECT_TRUE(d.projects.tabs.empty());
    // With no tab to take them from, the mode and the sidebar have their defaults, and the title
    // is the program's name alone.
    EXPECT_EQ(d.mode, Mode::Ai);
    EXPECT_TRUE(d.sidebar);
    EXPECT_TRUE(d.primary);
    EXPECT_EQ(d.projects_path, data() / "projects.json");
    EXPECT_EQ(d.settings_path, data() / "settings.json");
    EXPECT_EQ(d.database_path, data() / "conversations.sqlite3");
    EXPECT_EQ(w.platform_window().get_title(), "Tavrolith");
  });
  // The setup's first move is recorded, so that a closed window resumes
  // there.
  EXPECT_EQ(desktop::testing::read_settings(data()).onboarding,
            (settings::Onboarding{1, settings::SetupStep::Welcome, std::nullopt, std::nullopt}));
}

TEST_F(DesktopFixture, TheActiveTabGivesTitleModeAndSidebarAndTheZoomComesFromSettings) {
  const auto web = state.root() / "w/web";
  const auto api = state.root() / "w/api";
  std::filesystem::create_directories(web);
  std::filesystem::create_directories(api);
  // The active tab differs from the other one and from the defaults in every value. Index 1 is
  // web, so Git, a closed sidebar and the title "web · Tavrolith" are expected; a window that took
  // tab 0 would show Ai, an open sidebar and "api".
  write_bytes(data() / "projects.json", "{\"tabs\": [" + tab_json(api) + "," + tab_json(web, "Git", false) +
                                             "], \"active\": 1, \"recent\": [" + tab_json(web) + "]}");
  write_bytes(data() / "settings.json",
              R"({"zoom_percent": 150, "onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
  open();
  EXPECT_TRUE(setup_log().empty());
  in_desktop([&](Desktop& d, fendrel::Window& w, auto&) {
    EXPECT_EQ(d.mode, Mode::Git);
    EXPECT_FALSE(d.sidebar);
    // The merge base starts equal to what was read, so a freshly opened window has no difference
    // of its own to save.
    EXPECT_EQ(d.saved_projects, d.projects);
    EXPECT_EQ(w.platform_window().get_title(), "web · Tavrolith");
    // The percentage becomes a scale factor: 150 / 100 = 1.5.
    EXPECT_FLOAT_EQ(w.zoom(), 1.5f);
    EXPECT_TRUE(d.untested_tabs.empty());
  });
}

TEST_F(DesktopFixture, AnActiveIndexPastTheTabsTakesNothingFromAnyTab) {
  // Index 4 with no tabs at all: the window has to treat this like having no active tab and not
  // read past the list.
  write_bytes(data() / "projects.json", R"({"tabs": [], "active": 4, "recent": []})");
  write_bytes(data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "skipped"}})");
  open();
  in_desktop([&](Desktop& d, fendrel::Window& w, auto&) {
    EXPECT_EQ(d.mode, Mode::Ai);
    EXPECT_TRUE(d.sidebar);
    EXPECT_EQ(w.platform_window().get_title(), "Tavrolith");
  });
}

// The decision of the first-run setup, through the setup log.
TEST(DesktopOnboarding, TheRecordDecidesWhetherAndWhereTheSetupOpens) {
  struct Case {
    std::string settings;
    bool recent_entry;
    std::vector<std::string> opened;
    const char* why;
  };
  // An unfinished record reopens the setup at its step, except that "import" leads back to
  // "project". The "look" case also has a recent project, which shows that an unfinished record
  // wins over the signs of a returning user.
  const std::vector<Case> cases = {
      {"", false, {"welcome"}, "no record, no projects"},
      {R"({"onboarding": {"version": 1, "step": "import"}})", false, {"project"}, "an unfinished record at import"},
      {R"({"onboarding": {"version": 1, "step": "look"}})", true, {"look"}, "an unfinished record at its step"},
      {R"({"onboarding": {"version": 1, "step": "done", "completed_at": 5, "outcome": "completed"}})", false, {},
       "a finished record"},
  };
  for (const Case& c : cases) {
    // Every case gets its own fixture and so its own state folder; files left by one case would
    // otherwise decide the next.
    struct Run : DesktopFixture {
      void TestBody() override {}
    } run;
    // An empty string stands for no settings file at all, not for a file without content.
    if (!c.settings.empty())
      write_bytes(run.data() / "settings.json", c.settings);
    if (c.recent_entry)
      write_bytes(run.data() / "projects.json",
                  "{\"tabs\": [], \"recent\": [" + tab_json("/gone/web") + "]}");
    run.open();
    EXPECT_EQ(run.setup_log(), c.opened) << c.why;
  }
}

TEST_F(DesktopFixture, AReturningUserWithoutARecordGetsTheExistingOutcomeWritten) {
  // One recent project and no settings file are what mark a returning user here. The listed folder
  // does not have to exist.
  write_bytes(data() / "projects.json", "{\"tabs\": [], \"recent\": [" + tab_json("/gone/web") + "]}");
  const std::string projects_before = file_bytes(data() / "projects.json");
  const auto before = std::chrono::system_clock::now();
  open();
  EXPECT_TRUE(setup_log().empty());
  const settings::Settings written = desktop::testing::read_settings(data());
  ASSERT_TRUE(written.onboarding);
  EXPECT_EQ(written.onboarding->version, 1u);
  EXPECT_EQ(written.onboarding->step, settings::SetupStep::Done);
  EXPECT_EQ(written.onboarding->outcome, settings::SetupOutcome::Existing);
  ASSERT_TRUE(written.onboarding->completed_at);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  // Both times are in whole seconds, and one second of slack is allowed: a start at 1000.9 counts
  // as 1000, so a recorded 999 passes and 998 fails.
  EXPECT_GE(*written.onboarding->completed_at + 1, static_cast<std::uint64_t>(seconds));
  // Readable and writable by the owner alone.
  EXPECT_EQ(file_mode(data() / "settings.json"), 0600);
  EXPECT_EQ(file_bytes(data() / "projects.json"), projects_before) << "a settings-only save leaves projects.json";
}

TEST(DesktopOnboarding, ForcedStepReadsTheVariable) {
  // Names match exactly and in lower case. Other readable text, the empty string included, still
  // forces the setup but starts it at Welcome, while bytes that are not valid UTF-8 count as no
  // forced step, like an unset variable.
  const std::vector<std::pair<const char*, std::optional<settings::SetupStep>>> cases = {
      {nullptr, std::nullopt},
      {"look", settings::SetupStep::Look},
      {"import", settings::SetupStep::Import},
      {"done", settings::SetupStep::Done},
      {"Look", settings::SetupStep::Welcome},
      {"later", settings::SetupStep::Welcome},
      {"", settings::SetupStep::Welcome},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& [value, step] : cases) {
    // Lives for one round of the loop, so the variable is cleared before the next case sets its
    // own value.
    OnboardingVariable variable(value);
    EXPECT_EQ(onboarding::forced_step(), step) << (value ? value : "(unset)");
  }
}

// A forced setup runs on a throw-away folder of its own: the data folder
// stays as it was, and a folder or link someone planted under a fixed name
// in the temporary folders is left alone.
TEST_F(DesktopFixture, AForcedStepRunsOnAPrivateThrowAwayFolderAndTouchesNothingElse) {
  OnboardingVariable variable("agents");
  write_bytes(data() / "projects.json", "{\"tabs\": [], \"recent\": [" + tab_json("/gone/web") + "]}");
  // The seeded values differ from the defaults: a recent project, and dark turned off. If the
  // forced setup read this folder by mistake, the checks inside the window would show it.
  write_bytes(data() / "settings.json", R"({"dark": false})");
  const auto data_before = snapshot(data());
  const auto victim = state.root() / "victim";
  write_bytes(victim / "keep.txt", "keep");
  std::vector<std::filesystem::path> planted;
  for (const auto& folder : {state.runtime(), std::filesystem::temp_directory_path()}) {
    const auto fixed = folder / "tavrolith-onboarding";
    // symlink_status() does not follow links, so even a dangling one counts as present. An entry
    // that was already there is skipped, and only links made here are listed in `planted` and
    // removed at the end.
    if (std::filesystem::exists(std::filesystem::symlink_status(fixed)))
      continue;
    // Anything written or deleted through the fixed name would land in `victim`, where keep.txt
    // would tell.
    std::filesystem::create_directory_symlink(victim, fixed);
    planted.push_back(fixed);
  }
  open();
  EXPECT_EQ(setup_log(), std::vector<std::string>{"agents"});
  std::filesystem::path throw_away;
  in_desktop([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
    ASSERT_TRUE(d.projects_path);
    // The folder's name has a varying ending, so the test learns it from the desktop and not from
    // a constant.
    throw_away = d.projects_path->parent_path();
    EXPECT_TRUE(d.projects.recent.empty()) << "the user's projects are not read";
    EXPECT_TRUE(d.settings.dark) << "nor the user's settings";
    // A tab is added and both flags are set so that the job has to write both files; that they
    // turn up in the throw-away folder is checked below.
    d.projects.tabs.push_back({state.root(), Mode::Ai, true});
    d.projects.active = 0;
    d.projects_dirty = true;
    d.settings_dirty = true;
    d.save_state(w, dcx);
  });
  cx->run_until_parked();
  EXPECT_EQ(throw_away.parent_path(), state.runtime()) << "under XDG_RUNTIME_DIR";
  EXPECT_TRUE(throw_away.filename().string().starts_with("tavrolith-onboarding-"));
  EXPECT_EQ(file_mode(throw_away), 0700);
  EXPECT_TRUE(std::filesystem::exists(throw_away / "projects.json"));
  EXPECT_TRUE(std::filesystem::exists(throw_away / "settings.json"));
  // A link planted inside is removed itself, never followed.
  std::filesystem::create_directory_symlink(victim, throw_away / "planted");
  EXPECT_EQ(snapshot(data()), data_before) << "the data folder's files are byte-identical";

  // Destroys the app inside the test, because the removal of the folder at quit can only be
  // checked afterwards.
  cx.reset();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(throw_away))) << "gone after quit";
  EXPECT_EQ(file_bytes(victim / "keep.txt"), "keep");
  for (const auto& fixed : planted) {
    EXPECT_TRUE(std::filesystem::is_symlink(fixed)) << fixed;
    std::filesystem::remove(fixed);
  }
  // Compared once more after the quit, since the earlier check could not see a write made while
  // the app shuts down.
  EXPECT_EQ(snapshot(data()), data_before);
}

// An empty HOME, with no earlier rule, still names a data folder: one below
// the working folder, where the window reads and saves its state.
TEST_F(DesktopFixture, AnEmptyHomeKeepsTheStateBelowTheWorkingFolder) {
  // The working folder and XDG_DATA_HOME belong to the whole process and would leak into later
  // tests. The optional keeps an unset variable apart from an empty one, so that each is put back
  // as it was.
  struct Restore {
    std::filesystem::path folder = std::filesystem::current_path();
    std::optional<std::string> xdg;
    Restore() {
      if (const char* value = std::getenv("XDG_DATA_HOME"))
        xdg = value;
    }
    ~Restore() {
      std::filesystem::current_path(folder);
      if (xdg)
        ::setenv("XDG_DATA_HOME", xdg->c_str(), 1);
      else
        ::unsetenv("XDG_DATA_HOME");
    }
  } restore;
  ::setenv("TAVROLITH_DATA_DIR", "", 1);
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "", 1);
  const std::filesystem::path folder = state.root() / ".local/share/tavrolith";
  write_bytes(folder / "projects.json", "{\"tabs\": [], \"recent\": [" + tab_json("/gone/web") + "]}");
  // Has to come before open(): the data folder is a relative path here, and it resolves against
  // the working folder of the moment. The seeding above used the absolute path and did not depend
  // on it.
  std::filesystem::current_path(state.root());
  open();
  in_desktop([&](Desktop& d, auto&, auto&) {
    // The path stays relative, with no leading slash; an empty HOME simply joined in front would
    // have pointed at the root of the file system.
    EXPECT_EQ(d.projects_path, std::filesystem::path(".local/share/tavrolith/projects.json"));
    ASSERT_EQ(d.projects.recent.size(), 1u) << "the user's projects are read";
  });
  EXPECT_TRUE(setup_log().empty()) << "a returning user gets no setup";
  // The first-run decision is saved there.
  const settings::Settings written = desktop::testing::read_settings(folder);
  ASSERT_TRUE(written.onboarding);
  EXPECT_EQ(written.onboarding->outcome, settings::SetupOutcome::Existing);
  // Nothing may save below another working folder.
  cx.reset();
}

// Save jobs: one at a time, changes meanwhile gathered into one more.
TEST_F(DesktopFixture, ThreeQuickChangesGiveAtMostTwoJobsAndTheFileHoldsTheLast) {
  // The finished record also matters for the count below: a first start would save its own
  // onboarding step and add a job.
  write_bytes(data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  const auto a = state.root() / "w/a", b = state.root() / "w/b", c = state.root() / "w/c";
  for (const auto& folder : {a, b, c})
    std::filesystem::create_directories(folder);
  open();
  in_desktop([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
    // All three changes fall into one update. The first starts a job; the other two find `saving`
    // set and only leave projects_dirty behind, so one more job takes b and c together: three
    // changes, two jobs.
    for (const auto& folder : {a, b, c}) {
      d.projects.tabs.push_back({folder, Mode::Ai, true});
      d.projects.active = d.projects.tabs.size() - 1;
      projects::Projects::remember(d.projects, {folder, Mode::Ai, true});
      d.projects_dirty = true;
      d.save_state(w, dcx);
    }
    EXPECT_TRUE(d.saving);
    EXPECT_TRUE(d.projects_dirty) << "gathered for the next job";
  });
  cx->run_until_parked();
  in_desktop([&](Desktop& d, auto&, auto&) {
    EXPECT_EQ(d.save_jobs, 2u);
    EXPECT_FALSE(d.saving);
    EXPECT_EQ(d.saved_projects, d.projects);
    EXPECT_FALSE(d.projects_error);
  });
  const projects::Projects disk = desktop::testing::read_projects_file(data());
  ASSERT_EQ(disk.tabs.size(), 3u);
  // The last round set the active index to 3 - 1 = 2 and remembered c last, so c is at the front
  // of the recent list.
  EXPECT_EQ(disk.active, 2u);
  EXPECT_EQ(disk.recent.front().path, c);
  EXPECT_FALSE(std::filesystem::exists(data() / "settings.json.tmp"));
}

TEST_F(DesktopFixture, ASettingsOnlyChangeLeavesProjectsJsonByteForByte) {
  write_bytes(data() / "projects.json", "{\"tabs\": [], \"recent\": [" + tab_json("/gone/a") + "]}");
  write_bytes(data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  const std::string before = file_bytes(data() / "projects.json");
  open();
  in_desktop([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
    d.settings.zoom_percent = 120;
    // Only this flag is set. projects_dirty stays false, which keeps projects.json out of the job.
    d.settings_dirty = true;
    d.save_state(w, dcx);
  });
  cx->run_until_parked();
  EXPECT_EQ(desktop::testing::read_settings(data()).zoom_percent, 120);
  // Comparing bytes also catches a rewrite that holds the same entries in another layout.
  EXPECT_EQ(file_bytes(data() / "projects.json"), before);
}

TEST_F(DesktopFixture, AnUnreadableProjectsFileIsShownAndNeverWritten) {
  write_bytes(data() / "projects.json", "{not json");
  write_bytes(data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  open();
  in_desktop([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
    EXPECT_EQ(d.projects_error, std::string(projects::k_invalid));
    // Dropping the path is what protects the file: the tab marked as changed below has nowhere to
    // be written, so the user's broken but perhaps repairable text stays.
    EXPECT_FALSE(d.projects_path);
    d.projects.tabs.push_back({state.root(), Mode::Ai, true});
    d.projects_dirty = true;
    d.save_state(w, dcx);
  });
  cx->run_until_parked();
  EXPECT_EQ(file_bytes(data() / "projects.json"), "{not json");
}

TEST_F(DesktopFixture, ACloseRequestedWhileAJobRunsClosesAfterTheJob) {
  write_bytes(data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  open();
  in_desktop([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
    d.settings.dark = false;
    d.settings_dirty = true;
    d.save_state(w, dcx);
    ASSERT_TRUE(d.saving);
  });
  // The answer is no while the job runs, and the window is still there right after it. The request
  // is kept in `closing` and carried out when the job ends, with no second press.
  EXPECT_FALSE(fendrel::testing::test_window(*cx, *window).simulate_close()) << "the running save holds the close";
  EXPECT_NE(cx->platform()->window(window->id), nullptr);
  in_desktop([&](Desktop& d, auto&, auto&) { EXPECT_TRUE(d.closing); });
  cx->run_until_parked();
  EXPECT_EQ(cx->platform()->window(window->id), nullptr) << "closed once the job ended";
  // Dark is on by default, so reading false back proves that this job reached the disk.
  EXPECT_FALSE(desktop::testing::read_settings(data()).dark) << "and the save was not cut off";
}

TEST_F(DesktopFixture, WithoutARunningSaveTheWindowClosesAtOnce) {
  write_bytes(data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  open();
  // With no job to wait for, the platform gets its yes at once; the window's removal is checked
  // after the executor has parked.
  EXPECT_TRUE(fendrel::testing::test_window(*cx, *window).simulate_close());
  cx->run_until_parked();
  EXPECT_EQ(cx->platform()->window(window->id), nullptr);
}

TEST_F(DesktopFixture, AFailedProjectsWriteKeepsTheBaseAndALaterOneClearsTheError) {
  write_bytes(data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  const auto a = state.root() / "w/a", b = state.root() / "w/b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  open();
  // A lock file that is a folder makes the write fail.
  std::filesystem::create_directories(data() / "projects.json.lock");
  in_desktop([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
    d.projects.tabs = {{a, Mode::Ai, true}, {b, Mode::Ai, true}};
    d.projects.active = 0;
    d.projects_dirty = true;
    d.save_state(w, dcx);
  });
  cx->run_until_parked();
  in_desktop([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
    EXPECT_EQ(d.projects_error, std::string(projects::k_save_error));
    // If the base moved on although nothing was written, the next merge would take a and b for
    // tabs already on disk.
    EXPECT_TRUE(d.saved_projects.tabs.empty()) << "the base stays at the last good write";
    std::filesystem::remove(data() / "projects.json.lock");
    d.projects_dirty = true;
    // The job starts with both tabs in its list, and b is reported as moved only after that. The
    // file therefore still gets two tabs, while the end of the job has to take b out of the base.
    d.save_state(w, dcx);
    // b moves to another window while this job runs.
    d.moved_out.push_back(b);
  });
  cx->run_until_parked();
  in_desktop([&](Desktop& d, auto&, auto&) {
    EXPECT_FALSE(d.projects_error);
    ASSERT_EQ(d.saved_projects.tabs.size(), 1u) << "the moved tab is out of the next merge's base";
    EXPECT_EQ(d.saved_projects.tabs[0].path, a);
    // The list is used up by the job that applied it; a leftover entry would strike b from a later
    // base too.
    EXPECT_TRUE(d.moved_out.empty());
  });
  // Two tabs on disk against one in the base: b stays listed for the window that took it.
  EXPECT_EQ(desktop::testing::read_projects_file(data()).tabs.size(), 2u);
}

TEST_F(DesktopFixture, TakingSettingsAppliesTheirZoomUnlessItIsZero) {
  write_bytes(data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  open();
  in_desktop([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
    settings::Settings next = d.settings;
    next.zoom_percent = 125;
    d.take_settings(next, w, dcx);
    EXPECT_FLOAT_EQ(w.zoom(), 1.25f);
    // A zero is stored as given but not applied, since a scale of 0 / 100 would leave nothing to
    // draw. The window keeps the 1.25 that came from 125.
    next.zoom_percent = 0;
    d.take_settings(next, w, dcx);
    EXPECT_FLOAT_EQ(w.zoom(), 1.25f);
    EXPECT_EQ(d.settings.zoom_percent, 0);
    EXPECT_FALSE(d.settings_dirty) << "the settings came from a window that saves them";
  });
}

}  // namespace
}  // namespace desktop::shell
