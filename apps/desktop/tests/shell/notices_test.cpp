// The first window's notices of the last run (a crash marker, the
// watchdog's record) and the attention notices: when one is raised, what it
// says, and what its button does.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop/ai/events.h"
#include "desktop/shell/look.h"
#include "desktop/shell/notices.h"
#include "desktop_testing/state_files.h"
#include "fendrel/dbus/connection.h"
#include "fendrel/dbus/file_manager.h"
#include "fendrel/testing/dbus/fake_file_manager.h"
#include "fendrel/testing/dbus_session.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/root/window_state.h"
#include "windows_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::Window;
using fendrel_component::notification::Notification;
using fendrel_component::notification::NotificationType;

// What a shown notice says. Plain value.
struct NoticesShown {
  std::string title;
  std::string message;
  // Empty when the notice was raised without a type, as the watchdog's is.
  std::optional<NotificationType> type;
  bool autohides = false;
  // Whether the notice has a builder for a button. It does not show that the button was drawn;
  // tests that care look for its label on the page.
  bool action = false;
  // The notice's own id as text. The attention tests search it for a type name or a thread's key.
  std::string id;
};

// Opens windows on a prepared data folder and reads their notices from the window's notification
// list, not from what was drawn. A test writes its files first and opens the window after, since
// the start is what reads them.
struct NoticesTest : WindowsFixture {
  // The clocks of the first window's watchdog: its sleeps wait for ever, so
  // it never ticks.
  std::shared_ptr<std::mutex> watchdog_gate = std::make_shared<std::mutex>();

  // Use this in place of `open_tabs` when the test looks at hang.json. The clocks are set as a
  // global before the window opens, so they are in place by the time its start looks for them.
  void open_watched(std::size_t tabs) {
    cx->update([&](fendrel::App& app) {
      watchdog::Clocks clocks = watchdog::Clocks::system();
      // Locked here and not unlocked afterwards, so the first sleep blocks on the gate instead of
      // returning.
      watchdog_gate->lock();
      // The closure holds its own share of the mutex, so a thread still waiting on it does not
      // depend on the fixture being alive.
      clocks.sleep = [gate = watchdog_gate](std::chrono::nanoseconds) { std::lock_guard wait(*gate); };
      app.set_global(WatchdogClocks{std::move(clocks)});
    });
    open_tabs(tabs);
  }
  std::vector<NoticesShown> shown() { return shown_in(*window); }
  std::vector<NoticesShown> shown_in(fendrel::AnyWindowHandle handle) {
    return fendrel::testing::in_window(*cx, handle, [](Window& w, fendrel::App& app) {
      std::vector<NoticesShown> out;
      const auto& list = fendrel_component::root::WindowState::read(w, app).notifications();
      // The list hands out its entries in groups. They are flattened here, so a size counts
      // notices, not groups.
      for (const auto& group : list.read(app).visible_groups(app)) {
        for (const auto& entry : group.entries) {
          const Notification& n = entry.second.read(app);
          // A missing title or message becomes an empty string, so a test cannot tell "none" from
          // "empty" by these two fields.
          out.push_back({n.title() ? std::string(n.title()->view()) : "", n.message() ? std::string(n.message()->view()) : "",
                         n.notification_type(), n.autohides(), static_cast<bool>(n.action_builder()), n.id().text()});
        }
      }
      return out;
    });
  }
  // Until the notices come from the background (a real thread reads hang.json).
  bool wait_for_notices(std::size_t count) {
    // Waits for at least `count`, so a surplus notice ends the wait too. The tests therefore check
    // the exact size afterwards.
    return cx->dispatcher()->run_until([&] { return shown().size() >= count; });
  }
};

TEST_F(NoticesTest, ACrashMarkerGivesOneNoticeWhoseButtonRevealsTheCrashLog) {
  // An empty marker is enough: its being there raises the notice. It must exist before the window
  // opens.
  desktop::testing::write_bytes(data() / "logs/app.crashed", "");
  open_tabs(1);
  ASSERT_TRUE(wait_for_notices(1));
  std::vector<NoticesShown> notices = shown();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, k_crash_title);
  EXPECT_EQ(notices[0].message, k_crash_message);
  EXPECT_EQ(notices[0].type, std::optional(NotificationType::Warning));
  EXPECT_FALSE(notices[0].autohides);
  EXPECT_FALSE(std::filesystem::exists(data() / "logs/app.crashed")) << "the marker is consumed";
  ASSERT_TRUE(click(k_crash_show_label));
  EXPECT_EQ(platform().revealed_paths(), std::vector<std::filesystem::path>{data() / "logs/crash.log"});
  // A dismissed notice leaves the list after its closing animation, which runs on the test clock.
  // Without the advance it could still be counted.
  cx->advance_clock(std::chrono::seconds(1));
  frame();
  EXPECT_TRUE(shown().empty()) << "the button dismisses its notice";
}

// Another process holding `folder` as a started program does, until the
// object goes: a real second holder, so what the start sees is what a
// second program sees.
struct NoticesOtherHolder {
  pid_t pid = -1;
  int release = -1;
  // Returns after the child has reported, so the lock is settled before the test goes on. One pipe
  // carries the child's one-byte answer, the other keeps the child alive. When a step fails `pid`
  // stays or becomes -1, which the test checks before it opens a window.
  explicit NoticesOtherHolder(const std::filesystem::path& folder) {
    // Close-on-exec, so that no program the window starts holds the pipe
    // that ends the holder.
    int ready[2];
    int hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0)
      return;
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      // The child opens the folder itself: an flock belongs to the open file description, and a
      // descriptor inherited over the fork would share its parent's lock rather than compete with
      // it.
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      const char answer = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      static_cast<void>(::write(ready[1], &answer, 1));
      char ignored = 0;
      // Blocks until the parent closes its end, when the read returns 0. This is why the child
      // closed its own copy of `hold[1]` first: with that copy open the end of the pipe would
      // never come. The lock is dropped when the child exits.
      static_cast<void>(::read(hold[0], &ignored, 1));
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    release = hold[1];
    char answer = 0;
    // Since the parent has closed its copy of `ready[1]`, a child that dies without answering
    // makes this read return 0 instead of hanging.
    if (::read(ready[0], &answer, 1) != 1 || answer != 'y')
      pid = -1;
    ::close(ready[0]);
  }
  ~NoticesOtherHolder() {
    // The pipe must close before the wait below. The other way round, the child would sit in its
    // read and `waitpid` would not return.
    if (release >= 0)
      ::close(release);
    // The child we forked ends once its pipe closes; reaping it by its own pid.
    if (pid > 0)
      ::waitpid(pid, nullptr, 0);
  }
};

TEST_F(NoticesTest, ASecondProgramOnTheSameDataFolderIsSaidAtStart) {
  // Declared before the window opens and alive to the end of the test, so the folder is held by
  // the other process during the start and at the last check as well.
  NoticesOtherHolder other(data());
  ASSERT_GT(other.pid, 0) << "the other holder took the folder";
  open_tabs(1);
  ASSERT_TRUE(wait_for_notices(1));
  std::vector<NoticesShown> notices = shown();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, k_shared_title);
  EXPECT_EQ(notices[0].message, "Another Tavrolith uses " + data().string() + ". " + k_shared_kept);
  EXPECT_EQ(notices[0].type, std::optional(NotificationType::Warning));
  EXPECT_FALSE(notices[0].autohides) << "it stays until read";
  // This program holds nothing of its own then: asking again finds the
  // folder held still.
  EXPECT_TRUE(take_data_folder(data()).shared);
}

// Two halves: first the lock as seen from this process and from another one, then a folder that
// cannot be written, tried in a child process.
TEST_F(NoticesTest, TheFirstProgramHoldsTheFolderAndAReadOnlyFolderIsSaid) {
  open_tabs(1);
  frame();
  EXPECT_TRUE(shown().empty()) << "a program alone on a writable folder says nothing";
  // Taking the folder a second time within the same process must not count as a second program.
  EXPECT_FALSE(take_data_folder(data()).shared) << "this process's own hold";
  {
    // Another process now finds the folder held.
    const pid_t child = ::fork();
    // The forked child inherits the parent's descriptors, but its fresh `open` makes a new file
    // description, so its lock attempt conflicts as a separate program's would. It exits with 0
    // just when the lock was refused because somebody has it.
    if (child == 0) {
      const int fd = ::open(data().c_str(), O_RDONLY | O_DIRECTORY);
      ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the folder is held while the program runs";
  }

  // A folder that cannot be written: its bits, or for the superuser, who
  // writes through them, a read-only mount in a child's own namespace.
  const std::filesystem::path folder = state.root() / "read-only";
  std::filesystem::create_directories(folder);
  const bool superuser = ::geteuid() == 0;
  // Read and search bits stay, so the folder can still be opened and locked; what is missing is
  // the right to create anything in it.
  if (!superuser)
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const pid_t child = ::fork();
  if (child == 0) {
    // The order matters. A new mount namespace comes first, then every mount is made private so
    // that nothing spreads back to the parent's namespace. The folder is bound onto itself to
    // become a mount of its own, and that mount is then made read-only; a plain bind ignores the
    // read-only flag, hence the separate remount. Status 2 tells a failed setup from status 1, a
    // wrong finding.
    if (superuser && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                      ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                      ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
      ::_exit(2);
    // Asked in the child because the read-only mount exists in its namespace alone. A lock taken
    // here ends with the child.
    const DataFolderState found = take_data_folder(folder);
    ::_exit(found.read_only && !found.shared ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (!superuser)
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the folder is found read-only, status " << status;
  // The state found in the child comes back as no more than an exit status, so the wording is
  // checked on a state built by hand.
  const std::vector<Notification> notices = data_folder_notices(folder, DataFolderState{true, false});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title()->view(), k_read_only_title);
  EXPECT_EQ(notices[0].message()->view(), folder.string() + ": " + k_read_only_kept);
  EXPECT_FALSE(notices[0].autohides());
}

// Whether another process finds `folder` held: its own try at the hold
// fails because someone has it.
bool notices_held_by_another(const std::filesystem::path& folder) {
  // The child tries a lock of its own and exits with 0 when it is refused. False covers both a
  // free folder and one that could not be opened. If the child does get the lock, it loses it
  // again on exit, so asking leaves the folder as it was.
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
  }
  int status = -1;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first start of all: no data folder yet, nor the folder above it. The
// window says nothing of a folder that cannot be written, the folder is made
// and held, so a second program on it is told.
TEST_F(NoticesTest, AFirstStartWithoutADataFolderMakesItSaysNothingAndHoldsIt) {
  // Undoes what the fixture had prepared, so the start has to make more than one level of folders.
  std::filesystem::remove_all(state.root() / "data");
  ASSERT_FALSE(std::filesystem::exists(data()));
  cx->update([&](fendrel::App& app) {
    fendrel_component::init(app);
    app.register_actions(&commands::register_actions);
    commands::shortcuts::bind({}, app);
    app.set_global(PanelEngine{engine});
    // The components, actions, shortcuts and engine are registered above, before this call creates
    // the desktop.
    auto opened = app_windows::open({{}, {fendrel::Pixels(1360), fendrel::Pixels(860)}}, &Desktop::create, app);
    ASSERT_TRUE(opened);
    window = opened->first;
    desktop = opened->second;
  });
  cx->run_until_parked();
  frame();
  frame();
  // Looks for the read-only notice by name first, so a failure prints its message; the check after
  // the loop then rules out other notices too.
  for (const NoticesShown& notice : shown())
    EXPECT_NE(notice.title, k_read_only_title) << notice.message;
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(std::filesystem::is_directory(data()));
  // Being there is not enough: the hold must have been taken after the folder was made, on the new
  // folder itself.
  EXPECT_TRUE(notices_held_by_another(data())) << "the first program holds the folder it made";
}

// "Show log" through the desktop's file manager on a private bus.
TEST_F(NoticesTest, TheCrashLogIsShownByTheFileManagerOnTheBus) {
  base::Result<fendrel::testing::DbusSession> session = fendrel::testing::DbusSession::start();
  ASSERT_TRUE(session) << session.error().message;
  base::Result<fendrel::testing::FakeFileManager> manager = fendrel::testing::FakeFileManager::start(session->address());
  ASSERT_TRUE(manager) << manager.error().message;
  // Kept in an optional so that the test can end the connection at a chosen point, before the
  // function's other locals go.
  std::optional<fendrel::dbus::ConnectionThread> bus(std::in_place,
                                                     fendrel::dbus::BusOptions{session->address(), std::chrono::seconds(10)});
  desktop::testing::write_bytes(data() / "logs/app.crashed", "panicked at main.cpp:1:1");
  open_tabs(1);
  // The service is put in place before the click, so the button's request goes to the bus and the
  // fake manager records it.
  cx->update([&](fendrel::App& app) {
    app.platform()->set_file_manager_service(
        std::make_shared<fendrel::dbus::DesktopFileManager>(bus->connection(), app.foreground_executor()));
  });
  ASSERT_TRUE(wait_for_notices(1));
  ASSERT_TRUE(click(k_crash_show_label));
  // The call crosses to another thread and over the bus, so its arrival has to be waited for.
  ASSERT_TRUE(cx->dispatcher()->run_until([&] { return !manager->shown().empty(); }));
  EXPECT_EQ(manager->shown().front(),
            std::vector<std::string>{fendrel::dbus::file_uri_of_path(data() / "logs/crash.log")});
  // Slashes stay and other bytes are percent-encoded one by one: the space gives %20, é is two
  // bytes in UTF-8 and gives %C3%A9, and a literal % gives %25.
  EXPECT_EQ(fendrel::dbus::file_uri_of_path("/a b/é%.log"), "file:///a%20b/%C3%A9%25.log");
  // The service was built on the connection, so the platform lets go of it before the connection
  // ends.
  cx->update([](fendrel::App& app) { app.platform()->set_file_manager_service(nullptr); });
  bus.reset();
}

TEST_F(NoticesTest, AnUnreadableCrashMarkerGivesNoNotice) {
  // A folder in the marker's place: the path exists, but reading it as a file fails. It must also
  // survive the start.
  std::filesystem::create_directories(data() / "logs/app.crashed");
  open_tabs(1);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(std::filesystem::is_directory(data() / "logs/app.crashed"));

  // A second fixture with its own window for the other case. `TestBody` is pure virtual in gtest's
  // base class, so it needs a body here; gtest does not run this object, so its constructor and
  // destructor are all the setup and cleanup it gets.
  struct Invalid : NoticesTest {
    void TestBody() override {}
  } invalid;
  // The bytes 0xFF and 0xFE occur in no valid UTF-8 text.
  desktop::testing::write_bytes(invalid.data() / "logs/app.crashed", "\xff\xfe");
  invalid.open_tabs(1);
  EXPECT_TRUE(invalid.shown().empty()) << "not UTF-8";
}

// A tab whose folder went away since the last run is simply not reopened:
// no notice, and the other tabs come back.
TEST_F(NoticesTest, ATabWhoseFolderIsGoneAtStartIsDroppedWithoutANotice) {
  const std::filesystem::path kept = state.root() / "work/kept";
  // Never created on disk. Its name has a space and a non-ASCII letter, so the path also has to
  // come through the JSON intact.
  const std::filesystem::path gone = state.root() / "work/gone \xce\xb1";
  std::filesystem::create_directories(kept);
  // The missing folder is the active tab, at index 0, so dropping it also takes away the tab the
  // window was to show.
  desktop::testing::write_bytes(data() / "projects.json", "{\"tabs\": [" + root_view_tab(gone, "Terminal") + "," +
                                                              root_view_tab(kept, "Ai") +
                                                              "], \"active\": 0, \"recent\": []}");
  open_written();
  catch_prompts();
  frame();
  frame();
  EXPECT_TRUE(shown().empty()) << "no notice names the folder: " << (shown().empty() ? "" : shown()[0].title);
  in_desktop([&](Desktop& d, Window&, auto&) {
    ASSERT_EQ(d.projects.tabs.size(), 1u);
    EXPECT_EQ(d.projects.tabs[0].path, kept);
  });
}

// An unreadable projects.json is said at start, not only in the project
// menu; "Move aside" keeps its bytes beside it, never over an earlier one,
// and the window's tabs are saved from then on.
TEST_F(NoticesTest, AnUnreadableProjectsFileIsSaidAndCanBeMovedAside) {
  const std::string broken = "{\"tabs\": [";
  desktop::testing::write_bytes(data() / "projects.json", broken);
  // Occupies the first name the file could be moved to, which forces the move to pick the next
  // one, ending in "-2".
  desktop::testing::write_bytes(data() / "projects.json.unreadable", "an earlier one");
  open_written();
  catch_prompts();
  ASSERT_TRUE(wait_for_notices(1));
  std::vector<NoticesShown> notices = shown();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Could not read saved projects");
  EXPECT_EQ(notices[0].message,
            "projects.json has been left unchanged. Tabs and recent folders will not be saved until it is mended or "
            "moved aside.");
  EXPECT_EQ(notices[0].type, std::optional(NotificationType::Error));
  EXPECT_TRUE(notices[0].action);

  const std::filesystem::path folder = state.root() / "work/after";
  std::filesystem::create_directories(folder);
  // Changes the tabs while the file is still unreadable, a moment at which they would normally be
  // saved.
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_project(folder, w, dcx); });
  EXPECT_EQ(desktop::testing::file_bytes(data() / "projects.json"), broken) << "never written over unasked";

  ASSERT_TRUE(click(k_projects_aside_label));
  EXPECT_EQ(desktop::testing::file_bytes(data() / "projects.json.unreadable"), "an earlier one");
  EXPECT_EQ(desktop::testing::file_bytes(data() / "projects.json.unreadable-2"), broken);
  // The save after the move happens in the background. "after" is the name of the new project's
  // folder, so finding it shows that the tabs were written.
  ASSERT_TRUE(cx->dispatcher()->run_until([&] {
    return desktop::testing::file_bytes(data() / "projects.json").find("after") != std::string::npos;
  }));
  // Read back through the program's own loader, which shows the new file is whole and not just
  // that it contains the name.
  base::Result<projects::Projects> saved = projects::Projects::load(data() / "projects.json");
  ASSERT_TRUE(saved) << saved.error().message;
  ASSERT_EQ(saved->tabs.size(), 1u);
  EXPECT_EQ(saved->tabs[0].path, folder);
  in_desktop([](Desktop& d, Window&, auto&) { EXPECT_FALSE(d.projects_error); });
}

// A settings.json that cannot be read, here neither JSON nor UTF-8, is said
// at start and in the log; a change that is then not saved says so again,
// and the file stays as it was.
struct UnreadableSettings : NoticesTest {
  // With a project tab, or on a first start, whose setup screen opens.
  void check(bool with_tab);
};

// Follows one unreadable file through a start, a change in the first window and a change in a
// second one. The file's bytes are compared after both changes.
void UnreadableSettings::check(bool with_tab) {
  // Broken in two ways: the string and its objects are never closed, and two bytes are not UTF-8.
  // The readable part already says that the setup is done, which must not be taken from it.
  const std::string broken = "{\"onboarding\": {\"step\": \"done\", \"outcome\": \"compl\xff\xfe garbage";
  if (with_tab) {
    const std::filesystem::path folder = state.root() / "work/site";
    std::filesystem::create_directories(folder);
    desktop::testing::write_bytes(data() / "projects.json",
                                  "{\"tabs\": [" + root_view_tab(folder, "Files") + "], \"active\": 0, \"recent\": []}");
  }
  desktop::testing::write_bytes(data() / "settings.json", broken);
  cx->update([&](fendrel::App& app) {
    fendrel_component::init(app);
    // As the program's start does before its first window.
    apply_look(built_in_look(), app);
    app.register_actions(&commands::register_actions);
    commands::shortcuts::bind({}, app);
    app.set_global(PanelEngine{engine});
    auto opened = app_windows::open({{}, {fendrel::Pixels(1360), fendrel::Pixels(860)}}, &Desktop::create, app);
    ASSERT_TRUE(opened);
    window = opened->first;
    desktop = opened->second;
  });
  cx->run_until_parked();
  frame();
  // Picks notices by title, so others that the start may raise do not disturb the counts. Without
  // an argument it reads the first window.
  const auto settings_notices = [&](std::optional<fendrel::AnyWindowHandle> in = std::nullopt) {
    std::vector<NoticesShown> found;
    for (const NoticesShown& notice : shown_in(in.value_or(*window)))
      if (notice.title == k_settings_title)
        found.push_back(notice);
    return found;
  };
  ASSERT_TRUE(cx->dispatcher()->run_until([&] { return !settings_notices().empty(); })) << "said at start";
  EXPECT_EQ(settings_notices()[0].message, k_settings_kept);
  EXPECT_EQ(settings_notices()[0].type, std::optional(NotificationType::Error));
  frame();
  // An entry in the list could exist without being painted, so the title is looked for on the page
  // as well.
  EXPECT_TRUE(bounds_starting(k_settings_title)) << "drawn over the window";
  bool logged = false;
  for (const std::string& line : cx->logs().messages(fendrel::LogLevel::Warn, k_log_target))
    logged = logged || line.find("settings.json") != std::string::npos;
  EXPECT_TRUE(logged) << "the log says which file could not be read";

  // Dismissed, the notice comes back when a change cannot be saved.
  act([](Desktop&, Window& w, Desktop::Cx& dcx) {
    fendrel_component::root::WindowExt::remove_notification<SettingsFileNotice>(w, dcx.app());
  });
  // Its leaving animation runs on the clock.
  cx->advance_clock(std::chrono::seconds(2));
  cx->run_until_parked();
  // Must hold before the zoom changes; otherwise the old notice would satisfy the wait below and
  // prove nothing.
  ASSERT_TRUE(settings_notices().empty());
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_zoom(120, w, dcx); });
  ASSERT_TRUE(cx->dispatcher()->run_until([&] { return !settings_notices().empty(); })) << "the zoom is not saved";
  EXPECT_EQ(settings_notices()[0].message, k_settings_kept);
  EXPECT_EQ(desktop::testing::file_bytes(data() / "settings.json"), broken) << "left as it was";

  // A window opened from this one cannot save its changes either, and says so.
  const WindowDesktop second = open_second();
  // The change is made in the second window, and the notice is then looked for in that window's
  // own list, not in the first one's.
  act_in(second, [](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_zoom(130, w, dcx); });
  ASSERT_TRUE(cx->dispatcher()->run_until([&] { return !settings_notices(second.first).empty(); }))
      << "the second window's zoom is not saved";
  EXPECT_EQ(settings_notices(second.first)[0].message, k_settings_kept);
  EXPECT_EQ(desktop::testing::file_bytes(data() / "settings.json"), broken) << "still left as it was";
}

TEST_F(UnreadableSettings, WithAProjectTab) { check(true); }
TEST_F(UnreadableSettings, OnAFirstStart) { check(false); }

TEST_F(NoticesTest, TheWatchdogsRecordOfTheLastRunIsShownOnceAndRemoved) {
  desktop::testing::write_bytes(data() / "hang.json", R"({"at":1,"seconds":12,"recovered":true})");
  // Opened with the blocked clocks, so this run's watchdog does not tick while the test looks at
  // the last run's record.
  open_watched(1);
  ASSERT_TRUE(wait_for_notices(1));
  std::vector<NoticesShown> notices = shown();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, "Tavrolith stopped responding for 12 s in your last session.");
  // This notice is a bare message: no title, no type and no need to close it by hand.
  EXPECT_EQ(notices[0].title, "");
  EXPECT_FALSE(notices[0].type);
  EXPECT_TRUE(notices[0].autohides);
  EXPECT_FALSE(std::filesystem::exists(data() / "hang.json"));
  // A second window of the run shows neither notice.
  const WindowDesktop second = open_second();
  cx->run_until_parked();
  // Counts groups, not entries; no group at all means no notice.
  const std::size_t there = fendrel::testing::in_window(*cx, second.first, [](Window& w, fendrel::App& app) {
    return fendrel_component::root::WindowState::read(w, app).notifications().read(app).visible_groups(app).size();
  });
  EXPECT_EQ(there, 0u);
}

TEST_F(NoticesTest, AHangNoticeAfterItsWindowClosedIsDropped) {
  desktop::testing::write_bytes(data() / "hang.json", R"({"at":1,"seconds":12,"recovered":false})");
  open_watched(1);
  // The window goes before the watchdog's text can reach it.
  in_desktop([](Desktop&, Window& w, auto&) { w.remove_window(); });
  cx->run_until_parked();
  // The record is removed even though there is no window left to show it in.
  EXPECT_TRUE(cx->dispatcher()->run_until([&] { return !std::filesystem::exists(data() / "hang.json"); }));
  // Gives the late text its chance to arrive, with the window already gone.
  cx->run_until_parked();
  EXPECT_FALSE(first_open());
}

// Each case puts the user somewhere, lets the first tab's panel report a thread, and counts the
// attention notices. Looking at the reported thread itself gives none, and neither does a key that
// no thread has.
TEST_F(NoticesTest, AttentionIsRaisedUnlessTheUserLooksAtThatVeryThread) {
  open_tabs(2, 0);
  const std::uint64_t current = add_thread(0, "current", TabsThread::Completed);
  in_panel([&](ai::Ai& a, Window& w, auto& acx) { a.select_thread(*a.thread_index(current), w, acx); }, 0);
  const std::uint64_t other = add_thread(0, "other", TabsThread::Completed);
  enum class Where { Looking, OtherMode, Settings, AgentSettings, OtherTab, OtherThread, Unknown };
  struct Case {
    Where where;
    std::size_t notices;
  };
  const Case cases[] = {{Where::Looking, 0},  {Where::OtherMode, 1},   {Where::Settings, 1}, {Where::AgentSettings, 1},
                        {Where::OtherTab, 1}, {Where::OtherThread, 1}, {Where::Unknown, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.where));
    // Sets everything a former case may have changed, the notice, tab, mode and settings page, so
    // the cases do not depend on their order.
    act([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
      fendrel_component::root::WindowExt::remove_notification<ThreadAttention>(w, dcx.app());
      d.activate_tab(c.where == Where::OtherTab ? 1 : 0, w, dcx);
      d.set_mode(c.where == Where::OtherMode ? Mode::Files : Mode::Ai, w, dcx);
      d.settings_open = c.where == Where::Settings;
    });
    // The agent's settings page is a flag of the panel, apart from the desktop's own
    // `settings_open` set above.
    in_panel([&](ai::Ai& a, Window&, auto&) { a.settings_open = c.where == Where::AgentSettings; }, 0);
    // Lets the notice removed above finish leaving; it would otherwise be counted for this case.
    cx->advance_clock(std::chrono::seconds(1));
    const std::uint64_t key = c.where == Where::OtherThread ? other : c.where == Where::Unknown ? 9999 : current;
    emit_from_panel(0, ai::Attention{key});
    frame();
    std::size_t attention = 0;
    // Counts by type name in the id, so notices of other kinds do not matter here.
    for (const NoticesShown& n : shown())
      attention += n.id.find("ThreadAttention") != std::string::npos;
    EXPECT_EQ(attention, c.notices);
  }
}

TEST_F(NoticesTest, AThreadsNoticeSaysItsStateAndALaterOneReplacesIt) {
  open_tabs(1);
  const std::uint64_t thread = add_thread(0, "the thread", TabsThread::Waiting);
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Files, w, dcx); });
  emit_from_panel(0, ai::Attention{thread});
  // Turns the waiting thread into a failed one: nothing pending, not busy, and a last turn that
  // failed. The second event then has a new state to report.
  change_thread(0, thread, [](ai::Thread& t) {
    t.busy = false;
    t.pending.clear();
    t.last_outcome = engine::protocol::TurnStatus::Failed;
  });
  emit_from_panel(0, ai::Attention{thread});
  frame();
  std::vector<NoticesShown> notices = shown();
  // Two events for one thread leave a single notice, and it shows the later state.
  ASSERT_EQ(notices.size(), 1u) << "one notice per thread";
  EXPECT_EQ(notices[0].title, "the thread");
  EXPECT_EQ(notices[0].message, "Failed");
  EXPECT_EQ(notices[0].type, std::optional(NotificationType::Error));
  EXPECT_TRUE(notices[0].autohides) << "it hides by itself despite its button";
  EXPECT_TRUE(notices[0].action);
  // The key is made from the project's folder as well as the thread's number.
  EXPECT_NE(notices[0].id.find(attention_key(folders[0], thread)), std::string::npos) << notices[0].id;
  EXPECT_TRUE(bounds_of(k_attention_open_label)) << "its button is drawn";

  struct Row {
    ai::RunState state;
    const char* message;
    NotificationType type;
  };
  const Row rows[] = {{ai::RunState::Idle, "Ready", NotificationType::Info},
                      {ai::RunState::Working, "Running", NotificationType::Info},
                      {ai::RunState::Waiting, "Waiting for you", NotificationType::Warning},
                      {ai::RunState::Stopping, "Stopping", NotificationType::Info},
                      {ai::RunState::Completed, "Completed", NotificationType::Success},
                      {ai::RunState::Failed, "Failed", NotificationType::Error},
                      {ai::RunState::Stopped, "Stopped", NotificationType::Info}};
  for (const Row& row : rows) {
    EXPECT_STREQ(attention_message(row.state), row.message);
    EXPECT_EQ(attention_type(row.state), row.type);
  }
  EXPECT_EQ(attention_open_id(7), "ai-attention-open-7");
}

// The notice's button, clicked while the thread's own tab or another one
// shows its files: the thread's tab becomes active on its agent page with
// that thread selected. The notice slides in from above the window, so the
// click waits until it has settled where the user sees it.
TEST_F(NoticesTest, TheNoticesOpenButtonShowsItsThreadOnTheAgentPage) {
  open_tabs(2, 1, "Files");
  add_thread(0, "first", TabsThread::Seen);
  const std::uint64_t thread = add_thread(0, "the thread", TabsThread::Completed);
  // Starts once from the other tab and once from the thread's own, so the click must switch the
  // tab in the first round and just the page in the second.
  for (const std::size_t from : {std::size_t(1), std::size_t(0)}) {
    SCOPED_TRACE(from);
    act([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
      d.activate_tab(from, w, dcx);
      d.set_mode(Mode::Files, w, dcx);
    });
    // Selects another thread beforehand. Without this the second round would begin with the wanted
    // thread already selected and the check would prove nothing.
    in_panel([](ai::Ai& a, Window& w, auto& acx) { a.select_thread(0, w, acx); }, 0);
    emit_from_panel(0, ai::Attention{thread});
    frame();
    ASSERT_EQ(shown().size(), 1u);
    cx->advance_clock(std::chrono::seconds(1));
    frame();
    const std::optional<fendrel::A11yRect> button = bounds_of(k_attention_open_label);
    ASSERT_TRUE(button);
    EXPECT_GE(button->y0, 0) << "the notice has come into the window";
    ASSERT_TRUE(click(k_attention_open_label));
    cx->advance_clock(std::chrono::seconds(1));
    frame();
    EXPECT_EQ(mode(), Mode::Ai);
    EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.projects.active == 0u; })) << "its tab is active";
    std::optional<std::size_t> selected;
    std::optional<std::size_t> wanted;
    in_panel([&](ai::Ai& a, Window&, auto&) {
      selected = a.selected;
      wanted = a.thread_index(thread);
    }, 0);
    // Checked first, because two empty optionals compare equal and would let the next check pass.
    ASSERT_TRUE(wanted);
    EXPECT_EQ(selected, wanted) << "its thread is selected";
    EXPECT_TRUE(shown().empty()) << "the button dismisses its notice";
  }
}

TEST_F(NoticesTest, OpeningTheWorkingListRemovesEveryAttentionNoticeAndOnlyThose) {
  open_tabs(1);
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Files, w, dcx); });
  for (int i = 0; i < 3; ++i)
    emit_from_panel(0, ai::Attention{add_thread(0, "t" + std::to_string(i), TabsThread::Completed)});
  // A notice of another kind, which must stay. It does not hide by itself, so the clock's advance
  // below cannot be what removes a notice it should have kept.
  act([](Desktop&, Window& w, Desktop::Cx& dcx) {
    fendrel_component::root::WindowExt::push_notification(w, dcx.app(),
                                                          Notification().message("kept").autohide(false));
  });
  frame();
  // Three threads with one notice each, and the plain one.
  ASSERT_EQ(shown().size(), 4u);
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.working_menu(true, w, dcx); });
  cx->advance_clock(std::chrono::seconds(1));
  frame();
  std::vector<NoticesShown> left = shown();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].message, "kept");
}

TEST_F(NoticesTest, TheArchiveToastLeavesTheModeRailUncovered) {
  open_tabs(1);
  const std::uint64_t archived = add_thread(0, "an old thread", TabsThread::Seen);
  add_thread(0, "a kept thread", TabsThread::Seen);
  in_panel([&](ai::Ai& a, Window& w, auto& acx) { a.archive_thread({archived}, w, acx); }, 0);
  frame();
  std::optional<fendrel::A11yRect> undo;
  std::optional<fendrel::A11yRect> first_mode;
  // Finds both buttons by label. The rail's may be "AI" alone or "AI" followed by a middle dot and
  // more text; other labels that merely begin with "AI" are not taken.
  for (const auto& [label, rect] : root_view_labelled(*cx, *window)) {
    if (label == "Undo")
      undo = rect;
    if (label == "AI" || std::string_view(label).starts_with("AI \u00b7"))
      first_mode = rect;
  }
  ASSERT_TRUE(undo) << "the toast's Undo is shown";
  ASSERT_TRUE(first_mode) << "the rail's first button is shown";
  // The right edge of Undo must end at or before the left edge of the rail's button, which places
  // the toast to the left of the rail.
  EXPECT_LE(undo->x1, first_mode->x0) << "the toast lies over the mode rail";
}

}  // namespace
}  // namespace desktop::shell
