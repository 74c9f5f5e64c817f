// The real program under a private X server, with a session bus of its own
// that has no desktop portal: the folder chooser fails, so two folders are
// opened by typing their paths into the project menu's field; a click on
// the first tab makes it active; after quitting and starting again both
// tabs are back with the first one active, as projects.json says; and a
// right-click on a tab opens its menu, which Escape closes, and "Close
// project" in it removes the tab; a
// right-click on the menu's path field, on its text or its padding, opens
// no second menu over it. With a fake portal on the bus, the folder chosen
// there opens.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/projects/projects.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/dbus/fake_file_chooser.h"
#include "fendrel/testing/dbus_session.h"
#include "fendrel/testing/x11/x_client.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

void tabs_run_click(fendrel::testing::XClient& x, int at_x, int at_y, int button = 1) {
  x.move_pointer(at_x, at_y);
  x.button(button, true);
  x.button(button, false);
}

// projects.json as it is now; nothing before the program first wrote it.
std::optional<projects::Projects> tabs_run_saved(const std::filesystem::path& data) {
  std::error_code error;
  if (!std::filesystem::exists(data / "projects.json", error))
    return std::nullopt;
  base::Result<projects::Projects> read = projects::Projects::parse(desktop::testing::file_bytes(data / "projects.json"));
  if (!read)
    return std::nullopt;
  return *read;
}

bool tabs_run_saved_as(const std::filesystem::path& data, const std::vector<std::filesystem::path>& tabs,
                       std::optional<std::uint64_t> active) {
  const std::optional<projects::Projects> saved = tabs_run_saved(data);
  if (!saved || saved->tabs.size() != tabs.size() || saved->active != active)
    return false;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (!projects::same_folder(saved->tabs[i].path, tabs[i]))
      return false;
  }
  return true;
}

bool tabs_run_same(const fendrel::testing::ScreenColor& a, const fendrel::testing::ScreenColor& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Whether two captures of one region differ anywhere.
bool tabs_run_changed(const std::optional<fendrel::testing::ScreenImage>& a,
                      const std::optional<fendrel::testing::ScreenImage>& b) {
  if (!a || !b || a->pixels.size() != b->pixels.size())
    return false;
  for (std::size_t i = 0; i < a->pixels.size(); ++i) {
    if (!tabs_run_same(a->pixels[i], b->pixels[i]))
      return true;
  }
  return false;
}

// How many pixels of `now` are plainly red, as the danger colour's text is
// at its glyphs' cores, where `before` was not: red the page already showed
// (an engine notice, say) does not count.
std::size_t tabs_run_new_red(const std::optional<fendrel::testing::ScreenImage>& before,
                             const std::optional<fendrel::testing::ScreenImage>& now) {
  if (!before || !now || before->pixels.size() != now->pixels.size())
    return 0;
  const auto red = [](const fendrel::testing::ScreenColor& c) { return c.r > 140 && c.r - std::max(c.g, c.b) > 70; };
  std::size_t n = 0;
  for (std::size_t i = 0; i < now->pixels.size(); ++i)
    n += red(now->pixels[i]) && !red(before->pixels[i]) ? 1 : 0;
  return n;
}

// One run of the program on the test's state folder and bus.
struct TabsRun {
  std::optional<DesktopRun> run;
  unsigned long window = 0;
  desktop::testing::WindowFacts facts;
  fendrel::testing::XClient* x = nullptr;

  bool start(const std::string& bus) {
    DesktopRunOptions options;
    options.environment["DBUS_SESSION_BUS_ADDRESS"] = bus;
    base::Result<DesktopRun> started = DesktopRun::start(TAVROLITH_PROGRAM, options);
    EXPECT_TRUE(started) << started.error().message;
    if (!started)
      return false;
    run.emplace(std::move(*started));
    base::Result<unsigned long> found = run->find_window();
    EXPECT_TRUE(found) << found.error().message << "\n" << run->terminate().err;
    if (!found)
      return false;
    window = *found;
    x = run->client().value();
    return true;
  }
  // Waits until the window's title is `title`.
  bool titled(const std::string& title, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return desktop::testing::wait_for(
        [&] {
          base::Result<desktop::testing::WindowFacts> now = run->window_facts(window);
          if (!now)
            return false;
          facts = *now;
          return facts.title == title;
        },
        limit);
  }
  // The pixel at window coordinates (`at_x`, `at_y`).
  std::optional<fendrel::testing::ScreenColor> pixel(int at_x, int at_y) {
    base::Result<fendrel::testing::ScreenImage> image = x->capture(facts.x + at_x, facts.y + at_y, 1, 1);
    if (!image)
      return std::nullopt;
    return image->at(0, 0);
  }
  // A region of the window as it shows now.
  std::optional<fendrel::testing::ScreenImage> region(int at_x, int at_y, int width, int height) {
    base::Result<fendrel::testing::ScreenImage> image = x->capture(facts.x + at_x, facts.y + at_y, width, height);
    if (!image)
      return std::nullopt;
    return *image;
  }
  // The menu's area once it has stopped changing (it slides in).
  std::optional<fendrel::testing::ScreenImage> settled(int at_x, int at_y, int width, int height) {
    std::optional<fendrel::testing::ScreenImage> last;
    std::optional<fendrel::testing::ScreenImage> now;
    const bool still = desktop::testing::wait_for(
        [&] {
          last = std::move(now);
          now = region(at_x, at_y, width, height);
          return last && now && !tabs_run_changed(last, now);
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100));
    return still ? now : std::nullopt;
  }
  // Ctrl+O; the chooser fails on this bus, and the menu opens with its
  // path field, which takes what is typed once the window lets text in.
  bool open_by_path(const std::filesystem::path& folder) {
    // The menu is known by the chooser's error in the danger colour: the
    // page beneath may still be drawing what it loaded, and a change there
    // would pass for the menu, the path typed into the page before the
    // menu had opened (the chooser can take seconds to fail).
    const std::optional<fendrel::testing::ScreenImage> before = region(250, 50, 700, 300);
    desktop::testing::chord(*x, {"Control_L"}, "o");
    const bool shown =
        desktop::testing::wait_for([&] { return tabs_run_new_red(before, region(250, 50, 700, 300)) >= 20; });
    EXPECT_TRUE(shown) << "the project menu opens with the chooser's error";
    const std::optional<fendrel::testing::ScreenImage> open = settled(250, 50, 700, 300);
    EXPECT_TRUE(!shown || open) << "the menu stops changing";
    if (!shown || !open)
      return false;
    // The path goes in again until the field holds it: selected and copied,
    // it reads back as typed. (The first keys may come before the window
    // takes text.)
    bool typed = false;
    for (int attempt = 0; attempt < 5 && !typed; ++attempt) {
      desktop::testing::chord(*x, {"Control_L"}, "a");
      desktop::testing::chord(*x, {}, "BackSpace");
      desktop::testing::type_text(*x, folder.string());
      // Copied back, text typed elsewhere would read the same: the menu's
      // picture shows it too.
      typed = field_holds(folder.string()) && tabs_run_changed(open, region(250, 50, 700, 300));
    }
    EXPECT_TRUE(typed) << "the field holds the typed path";
    // The program checks the folder within a time limit, which a machine
    // busy with other tests can outlast; the menu then says so and keeps
    // the path, and Enter tries again. An open that went through empties
    // the field, and only its title is still to come.
    const std::string title = folder.filename().string() + " · Tavrolith";
    for (int attempt = 0; attempt < 3; ++attempt) {
      desktop::testing::chord(*x, {}, "Return");
      if (titled(title))
        return true;
      if (!field_holds(folder.string())) {
        const bool opened = titled(title, std::chrono::seconds(60));
        EXPECT_TRUE(opened) << "the field emptied, the title never came";
        return opened;
      }
    }
    ADD_FAILURE() << "Enter never opened the typed path";
    return false;
  }
  // Whether the focused field, selected and copied, reads `text`.
  bool field_holds(const std::string& text) {
    desktop::testing::chord(*x, {"Control_L"}, "a");
    desktop::testing::chord(*x, {"Control_L"}, "c");
    return desktop::testing::wait_for(
        [&] {
          x->request_selection("CLIPBOARD");
          std::optional<std::string> copied;
          desktop::testing::wait_for([&] { return (copied = x->take_selection()).has_value(); },
                                     std::chrono::seconds(5));
          return copied == text;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(100));
  }
  int quit() {
    x->request_close(window);
    return run->wait(std::chrono::seconds(60)).status;
  }
};

TEST(TabsRun, FoldersOpenedByTypedPathsComeBackAndTheTabMenuClosesOne) {
  desktop::testing::TempState state;
  const std::filesystem::path alpha = state.root() / "work/alpha";
  const std::filesystem::path beta = state.root() / "work/beta";
  std::filesystem::create_directories(alpha);
  std::filesystem::create_directories(beta);
  // Reduced motion: the menu does not slide and the caret does not blink,
  // so a changed picture means typed text.
  desktop::testing::write_bytes(state.data() / "settings.json",
                                R"({"reduce_motion": true, "onboarding": {"step": "done", "outcome": "completed"}})");
  base::Result<fendrel::testing::DbusSession> bus = fendrel::testing::DbusSession::start();
  ASSERT_TRUE(bus) << bus.error().message;

  {
    TabsRun first;
    ASSERT_TRUE(first.start(bus->address()));
    ASSERT_TRUE(first.titled("Tavrolith"));
    first.x->focus(first.window);
    ASSERT_TRUE(first.open_by_path(alpha)) << first.facts.title;
    ASSERT_TRUE(first.open_by_path(beta)) << first.facts.title;
    // The first tab, where the strip starts after the brand and its
    // sidebar's width.
    tabs_run_click(*first.x, first.facts.x + 300, first.facts.y + 22);
    EXPECT_TRUE(first.titled("alpha · Tavrolith")) << first.facts.title;
    EXPECT_TRUE(desktop::testing::wait_for([&] { return tabs_run_saved_as(state.data(), {alpha, beta}, 0); }))
        << desktop::testing::file_bytes(state.data() / "projects.json");
    EXPECT_EQ(first.quit(), 0);
  }

  TabsRun second;
  ASSERT_TRUE(second.start(bus->address()));
  ASSERT_TRUE(second.titled("alpha · Tavrolith")) << "the first tab is active again: " << second.facts.title;
  EXPECT_TRUE(tabs_run_saved_as(state.data(), {alpha, beta}, 0));
  // Under the tabs' row, the active tab reaches down to the page in the
  // page's colour; the other tab floats above it, the window's outer colour
  // (the free stretch's) beneath it.
  std::optional<fendrel::testing::ScreenColor> outer;
  std::optional<fendrel::testing::ScreenColor> under_first;
  std::optional<fendrel::testing::ScreenColor> under_second;
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    outer = second.pixel(1000, 22);
    under_first = second.pixel(300, 41);
    under_second = second.pixel(490, 41);
    return outer && under_first && under_second && tabs_run_same(*under_second, *outer) &&
           !tabs_run_same(*under_first, *outer);
  })) << "both tabs show, the first one active";

  second.x->focus(second.window);
  // The tab menu opens at the press; "Close project" is its second row.
  const std::optional<fendrel::testing::ScreenImage> before = second.region(310, 60, 200, 40);
  tabs_run_click(*second.x, second.facts.x + 300, second.facts.y + 22, 3);
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    return tabs_run_changed(before, second.region(310, 60, 200, 40));
  })) << "the tab menu opens";
  ASSERT_TRUE(second.settled(310, 60, 200, 40)) << "the tab menu is drawn whole";
  // Escape closes it as it closes every menu, with one press and with the
  // pointer at rest; a right-click opens it again.
  // The menu's card, beside its rows' text, is told from the page beyond
  // its right edge.
  const auto menu_shown = [&] {
    const std::optional<fendrel::testing::ScreenColor> card = second.pixel(505, 62);
    const std::optional<fendrel::testing::ScreenColor> page = second.pixel(600, 62);
    return card && page && !tabs_run_same(*card, *page);
  };
  // The region above can rest a moment before the card is drawn (the page
  // still loading its conversation draws meanwhile), so the card is waited
  // for.
  ASSERT_TRUE(desktop::testing::wait_for(menu_shown)) << "the tab menu's card is drawn";
  desktop::testing::chord(*second.x, {}, "Escape");
  EXPECT_TRUE(desktop::testing::wait_for([&] { return !menu_shown(); })) << "Escape closes the tab menu";
  tabs_run_click(*second.x, second.facts.x + 300, second.facts.y + 22, 3);
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    return tabs_run_changed(before, second.region(310, 60, 200, 40));
  })) << "the tab menu opens again";
  ASSERT_TRUE(second.settled(310, 60, 200, 40)) << "the tab menu is drawn whole again";
  ASSERT_TRUE(desktop::testing::wait_for(menu_shown)) << "the tab menu's card is drawn again";
  // A click that a busy machine's program took before its menu could be hit
  // leaves the menu open: it is clicked again, never once the menu is gone.
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    tabs_run_click(*second.x, second.facts.x + 360, second.facts.y + 22 + 57);
    closed = second.titled("beta · Tavrolith");
    if (!closed && !tabs_run_changed(before, second.region(310, 60, 200, 40)))
      closed = second.titled("beta · Tavrolith", std::chrono::seconds(60));
  }
  EXPECT_TRUE(closed) << second.facts.title;
  EXPECT_TRUE(desktop::testing::wait_for([&] { return tabs_run_saved_as(state.data(), {beta}, 0); }))
      << desktop::testing::file_bytes(state.data() / "projects.json");
  EXPECT_EQ(second.quit(), 0);
}

// The bounding box (left, top, right, bottom) of the pixels that differ
// between two captures of one region; none when they are alike.
std::optional<std::array<int, 4>> tabs_run_changed_box(const std::optional<fendrel::testing::ScreenImage>& a,
                                                       const std::optional<fendrel::testing::ScreenImage>& b) {
  if (!a || !b || a->pixels.size() != b->pixels.size())
    return std::nullopt;
  std::optional<std::array<int, 4>> box;
  for (int y = 0; y < a->height; ++y)
    for (int x = 0; x < a->width; ++x) {
      if (tabs_run_same(a->at(x, y), b->at(x, y)))
        continue;
      if (!box)
        box = std::array<int, 4>{x, y, x, y};
      (*box)[0] = std::min((*box)[0], x);
      (*box)[1] = std::min((*box)[1], y);
      (*box)[2] = std::max((*box)[2], x);
      (*box)[3] = std::max((*box)[3], y);
    }
  return box;
}

std::size_t tabs_run_changed_count(const std::optional<fendrel::testing::ScreenImage>& a,
                                   const std::optional<fendrel::testing::ScreenImage>& b) {
  if (!a || !b || a->pixels.size() != b->pixels.size())
    return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a->pixels.size(); ++i)
    n += tabs_run_same(a->pixels[i], b->pixels[i]) ? 0 : 1;
  return n;
}

// The project menu's path field, offered when no folder chooser answers,
// lies inside an open popover: a right-click on its text or on its padding
// opens no text menu over the project menu, and the field keeps its path
// and its keys.
TEST(TabsRun, TheMenusPathFieldOpensNoTextMenuWhileTheProjectMenuIsOpen) {
  desktop::testing::TempState state;
  desktop::testing::write_bytes(state.data() / "settings.json",
                                R"({"reduce_motion": true, "onboarding": {"step": "done", "outcome": "completed"}})");
  base::Result<fendrel::testing::DbusSession> bus = fendrel::testing::DbusSession::start();
  ASSERT_TRUE(bus) << bus.error().message;
  TabsRun run;
  ASSERT_TRUE(run.start(bus->address()));
  ASSERT_TRUE(run.titled("Tavrolith"));
  run.x->focus(run.window);
  const auto menu = [&] { return run.region(250, 50, 700, 300); };
  const std::optional<fendrel::testing::ScreenImage> page = menu();
  desktop::testing::chord(*run.x, {"Control_L"}, "o");
  ASSERT_TRUE(desktop::testing::wait_for([&] { return tabs_run_new_red(page, menu()) >= 20; }))
      << "the project menu opens with the chooser's error";
  const std::optional<fendrel::testing::ScreenImage> empty = run.settled(250, 50, 700, 300);
  ASSERT_TRUE(empty);
  // Typed into the field, which has the keys: where the text lies.
  const std::string typed = "/nowhere/typed-path";
  desktop::testing::type_text(*run.x, typed);
  ASSERT_TRUE(run.field_holds(typed));
  const std::optional<fendrel::testing::ScreenImage> filled = run.settled(250, 50, 700, 300);
  const std::optional<std::array<int, 4>> text = tabs_run_changed_box(empty, filled);
  ASSERT_TRUE(text) << "the typed text shows";
  const int middle = 50 + ((*text)[1] + (*text)[3]) / 2;
  struct Case {
    const char* what;
    int x;
  };
  const std::vector<Case> cases = {
      {"on its text", 250 + ((*text)[0] + (*text)[2]) / 2},
      {"on its padding", 250 + (*text)[0] - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A text menu would lie over the project menu below the press: far
    // more changes there than a caret's.
    const std::optional<fendrel::testing::ScreenImage> quiet = run.settled(c.x - 8, middle + 12, 200, 150);
    ASSERT_TRUE(quiet);
    tabs_run_click(*run.x, run.facts.x + c.x, run.facts.y + middle, 3);
    // The keys that follow the press reach the field, so the press has been
    // handled by the time the field answers them.
    ASSERT_TRUE(run.field_holds(typed)) << "the field keeps the path and the keys";
    const std::optional<fendrel::testing::ScreenImage> after = run.settled(c.x - 8, middle + 12, 200, 150);
    ASSERT_TRUE(after);
    EXPECT_LT(tabs_run_changed_count(quiet, after), 200) << "no text menu opens over the project menu";
    EXPECT_GE(tabs_run_new_red(page, menu()), 20) << "the project menu stays open";
  }
  EXPECT_EQ(run.quit(), 0);
}

// With a portal on the bus the program's chooser is the portal's: the
// folder chosen there opens.
TEST(TabsRun, TheDesktopPortalsChooserOpensTheChosenFolder) {
  desktop::testing::TempState state;
  const std::filesystem::path gamma = state.root() / "work/gamma";
  std::filesystem::create_directories(gamma);
  desktop::testing::write_bytes(state.data() / "settings.json",
                                R"({"reduce_motion": true, "onboarding": {"step": "done", "outcome": "completed"}})");
  base::Result<fendrel::testing::DbusSession> bus = fendrel::testing::DbusSession::start();
  ASSERT_TRUE(bus) << bus.error().message;
  base::Result<fendrel::testing::FakeFileChooser> portal = fendrel::testing::FakeFileChooser::start(bus->address());
  ASSERT_TRUE(portal) << portal.error().message;
  portal->set_answer({fendrel::testing::FakeFileChooser::Answer::Kind::Respond, 0,
                      std::vector<std::string>{"file://" + gamma.string()}});
  TabsRun run;
  ASSERT_TRUE(run.start(bus->address()));
  ASSERT_TRUE(run.titled("Tavrolith"));
  run.x->focus(run.window);
  desktop::testing::chord(*run.x, {"Control_L"}, "o");
  EXPECT_TRUE(run.titled("gamma · Tavrolith")) << run.facts.title;
  const std::vector<fendrel::testing::FakeFileChooser::Call> calls = portal->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Open project");
  EXPECT_TRUE(desktop::testing::wait_for([&] { return tabs_run_saved_as(state.data(), {gamma}, 0); }));
  EXPECT_EQ(run.quit(), 0);
}

// While the chooser of an open is still showing (a portal that never
// answers), the project menu opens by its key and takes its keys: Enter on
// a recent row reaches the open, which starts nothing while one runs; the
// chooser's late answer then opens its folder.
TEST(TabsRun, WhileTheChooserShowsTheMenusEnterStartsNoSecondOpen) {
  desktop::testing::TempState state;
  std::vector<std::filesystem::path> recent;
  std::string listed;
  for (const char* name : {"alpha", "beta", "gamma"}) {
    recent.push_back(state.root() / "work" / name);
    std::filesystem::create_directories(recent.back());
    listed += std::string(listed.empty() ? "" : ", ") + "{\"path\": \"" + recent.back().string() + "\"}";
  }
  desktop::testing::write_bytes(state.data() / "projects.json", "{\"tabs\": [], \"recent\": [" + listed + "]}");
  desktop::testing::write_bytes(state.data() / "settings.json",
                                R"({"reduce_motion": true, "onboarding": {"step": "done", "outcome": "completed"}})");
  base::Result<fendrel::testing::DbusSession> bus = fendrel::testing::DbusSession::start();
  ASSERT_TRUE(bus) << bus.error().message;
  base::Result<fendrel::testing::FakeFileChooser> portal = fendrel::testing::FakeFileChooser::start(bus->address());
  ASSERT_TRUE(portal) << portal.error().message;
  portal->set_answer({fendrel::testing::FakeFileChooser::Answer::Kind::Silent, 0, std::nullopt});
  TabsRun run;
  ASSERT_TRUE(run.start(bus->address()));
  ASSERT_TRUE(run.titled("Tavrolith"));
  run.x->focus(run.window);
  desktop::testing::chord(*run.x, {"Control_L"}, "o");
  ASSERT_TRUE(desktop::testing::wait_for([&] { return portal->calls().size() == 1; })) << "the chooser was asked";
  const std::optional<fendrel::testing::ScreenImage> closed = run.settled(0, 40, 700, 400);
  desktop::testing::chord(*run.x, {"Control_L"}, "t");
  ASSERT_TRUE(desktop::testing::wait_for([&] { return tabs_run_changed(closed, run.region(0, 40, 700, 400)); }))
      << "the menu opens while the chooser shows";
  ASSERT_TRUE(run.settled(0, 40, 700, 400));
  // (A row that is off while the open runs does not draw its highlight:
  // where Down moved it is the key table's, which the menu's own test reads.)
  desktop::testing::chord(*run.x, {}, "Down");
  desktop::testing::chord(*run.x, {}, "Return");
  // Enter reached the open, which an open already running ignores: no
  // second chooser, no tab.
  const std::optional<fendrel::testing::ScreenImage> after = run.settled(0, 40, 700, 400);
  EXPECT_TRUE(after);
  EXPECT_EQ(portal->calls().size(), 1u);
  EXPECT_FALSE(run.titled("beta \u00b7 Tavrolith", std::chrono::seconds(2))) << "the highlighted row was not opened";
  // The chooser answers at last: its folder opens.
  const std::vector<fendrel::testing::FakeFileChooser::Call> calls = portal->calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(portal->emit_response(calls[0].request, 0, std::vector<std::string>{"file://" + recent[2].string()}));
  EXPECT_TRUE(run.titled("gamma \u00b7 Tavrolith")) << run.facts.title;
  EXPECT_EQ(run.quit(), 0);
}

}  // namespace
}  // namespace desktop
