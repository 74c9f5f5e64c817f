// The window registry: front-most first, activation, the lazy pruning of
// siblings, and the options every window is opened with.
#include "desktop/app_windows/app_windows.h"

#include <gtest/gtest.h>

#include "../shell/desktop_fixture.h"

namespace desktop::app_windows {
namespace {

using fendrel::AnyWindowHandle;
using fendrel::App;
using fendrel::Entity;
using shell::Desktop;

// Adds to the shared fixture a way to open further windows and to read the registry back as window
// ids, so the tests can compare plain id lists instead of handles and weak entities.
struct Registry : shell::DesktopFixture {
  // A second window whose desktop is built without a projects path, as a
  // window opened beside another is.
  std::pair<AnyWindowHandle, Entity<Desktop>> open_sibling() {
    return cx->update([&](App& app) {
      auto opened = app_windows::open(
          {{}, {fendrel::Pixels(900), fendrel::Pixels(600)}},
          [](fendrel::Window& window, fendrel::Context<Desktop>& dcx) {
            // front runs inside the build callback, so the window has its entry by the time open
            // returns. It is given a weak entity, so the entry does not keep the desktop alive.
            Desktop d = Desktop::with_state(std::nullopt, window, dcx);
            front(window.handle(), dcx.weak_entity(), dcx.app());
            return d;
          },
          app);
      EXPECT_TRUE(opened);
      return *opened;
    });
  }
  // Reads the entries as they stand, without calling siblings, so stale entries still show up
  // here.
  std::vector<fendrel::WindowId> order() {
    return cx->update([](App& app) {
      std::vector<fendrel::WindowId> ids;
      for (const auto& [handle, weak] : app.default_global<Windows>().entries)
        ids.push_back(handle.id);
      return ids;
    });
  }
  // Goes through siblings, which may drop entries as it runs. A test that wants the unpruned list
  // has to call order() first.
  std::vector<fendrel::WindowId> siblings_of(AnyWindowHandle window) {
    return cx->update([&](App& app) {
      std::vector<fendrel::WindowId> ids;
      for (const auto& [handle, desktop] : siblings(window, app))
        ids.push_back(handle.id);
      return ids;
    });
  }
};

TEST_F(Registry, FrontActivatedAndSiblingsFollowTheWindows) {
  open();
  const AnyWindowHandle a = *window;
  const AnyWindowHandle b = open_sibling().first;
  // The later window registered itself last, so it stands ahead of the first one.
  EXPECT_EQ(order(), (std::vector{b.id, a.id}));
  // Moves an existing entry: [b, a] becomes [a, b].
  cx->update([&](App& app) { activated(a, app); });
  EXPECT_EQ(order(), (std::vector{a.id, b.id}));
  // The window asked about is left out of its own answer, so [a, b] gives [a] for b.
  EXPECT_EQ(siblings_of(b), std::vector{a.id});
  cx->update([&](App& app) { front(a, desktop->downgrade(), app); });
  EXPECT_EQ(order(), (std::vector{a.id, b.id})) << "front twice leaves one entry";

  // The activation observer moves a window to the front.
  fendrel::testing::test_window(*cx, b).simulate_active_status_change(true);
  // Lets the observer's work finish before the order is read; this time activated is not called by
  // the test itself.
  cx->run_until_parked();
  EXPECT_EQ(order(), (std::vector{b.id, a.id}));

  fendrel::testing::test_window(*cx, a).simulate_close();
  cx->run_until_parked();
  // This check has to come before siblings_of(b), because that call is what shortens the list from
  // two entries to one.
  EXPECT_EQ(order().size(), 2u) << "nothing removes the entry of a closed window";
  EXPECT_TRUE(siblings_of(b).empty());
  EXPECT_EQ(order(), std::vector{b.id}) << "siblings pruned it";
}

TEST_F(Registry, AWindowWithoutAnEntryHasNoSiblingsAndActivatingItDoesNothing) {
  open();
  const AnyWindowHandle b = cx->update([&](App& app) {
    return app_windows::open({{}, {fendrel::Pixels(900), fendrel::Pixels(600)}},
                             [](fendrel::Window& window, fendrel::Context<Desktop>& dcx) {
                               // Unlike open_sibling, this callback never calls front, so b is an
                               // open window the registry does not know.
                               return Desktop::with_state(std::nullopt, window, dcx);
                             },
                             app)
        ->first;
  });
  // The first window is registered and open, yet b gets an empty list because b has no entry of
  // its own.
  EXPECT_TRUE(siblings_of(b).empty());
  cx->update([&](App& app) { activated(b, app); });
  // activated reorders entries but does not create them, so the first window is still the sole
  // entry.
  EXPECT_EQ(order(), std::vector{window->id});
}

TEST_F(Registry, AWindowWhoseDesktopIsGoneIsSkippedButKept) {
  open();
  // The second window registers a desktop that is released at once while
  // its platform window stays open.
  const AnyWindowHandle b = cx->update([&](App& app) {
    return app_windows::open({{}, {fendrel::Pixels(900), fendrel::Pixels(600)}},
                             [](fendrel::Window& window, fendrel::Context<Desktop>& dcx) {
                               // ghost is the one strong handle kept here and it ends with the
                               // callback, so the weak handle passed to front has nothing left to
                               // upgrade to. The window itself is given a different desktop,
                               // returned below.
                               Entity<Desktop> ghost = dcx.app().new_entity<Desktop>(
                                   [&](fendrel::Context<Desktop>& gcx) {
                                     return Desktop::with_state(std::nullopt, window, gcx);
                                   });
                               front(window.handle(), ghost.downgrade(), dcx.app());
                               return Desktop::with_state(std::nullopt, window, dcx);
                             },
                             app)
        ->first;
  });
  cx->run_until_parked();
  EXPECT_TRUE(siblings_of(*window).empty());
  // A closed window's entry is pruned by siblings, but one whose window is open and whose desktop
  // is gone is passed over and left in place.
  EXPECT_EQ(order().size(), 2u) << "the entry stays";
  // Confirms that b's platform window still exists, which is what sets this case apart from a
  // closed window.
  EXPECT_NE(cx->platform()->window(b.id), nullptr);
}

TEST_F(Registry, EveryWindowHasTheProgramsOptions) {
  open();
  fendrel::testing::TestWindow& test = fendrel::testing::test_window(*cx, *window);
  // The title is set on the window itself, while the titlebar options below carry none.
  EXPECT_EQ(test.get_title(), "Tavrolith");
  EXPECT_EQ(test.params().app_id, std::optional<std::string>("tavrolith"));
  EXPECT_EQ(test.params().window_min_size, k_min_size);
  // A fatal check, because the lines after it dereference the optional.
  ASSERT_TRUE(test.params().titlebar);
  EXPECT_EQ(test.params().titlebar->title, std::nullopt);
  EXPECT_TRUE(test.params().titlebar->appears_transparent);
  EXPECT_EQ(test.params().titlebar->traffic_light_position,
            (fendrel::Point<fendrel::Pixels>{fendrel::Pixels(15), fendrel::Pixels(15)}));
}

}  // namespace
}  // namespace desktop::app_windows
