// The window's component state on the test platform: dialogs giving focus
// back, at once and after a deferred close, the sheet, the focused input,
// the registration as a root plugin, and a window without a state.
#include "fendrel_component/root/window_state.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/touch/window_overlay.h"
#include "window_state_fixture.h"

namespace fendrel_component::root::testing {
namespace {

using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::InputMode;
using fendrel_base::input::TextareaMode;
using input::AnyInputState;
using input::InputKind;

// Opening alone must leave all of this in place: the test opens no dialog or sheet and registers
// no input before it reads the state.
TEST_F(ComponentWindowTest, AWindowStartsWithAnEmptyStateAndAnEnabledTooltipOverlay) {
  open();
  read([](const WindowState& s) {
    EXPECT_FALSE(s.focused_input());
    EXPECT_TRUE(s.active_dialogs().empty());
    EXPECT_FALSE(s.sheet_size());
    EXPECT_FALSE(s.active_sheet());
    // The notification list fills its slot, empty.
    ASSERT_TRUE(s.notification_list());
    EXPECT_EQ(s.notification_list()->entity(), s.notifications().any());
    // The touch-selection overlay fills its slot with its own view.
    ASSERT_TRUE(s.touch_selection_overlay());
    EXPECT_TRUE(s.touch_selection_overlay()->entity().entity_type() == TypeId::of<touch::WindowTouchSelectionOverlay>());
    // A focus is pending between a deferred close and the flush that restores it, so a fresh
    // window has none.
    EXPECT_FALSE(s.pending_focus());
  });
  // Both overlays are looked up in two ways, by window and through the state, and the two must
  // name the same entity. A lookup that made a new overlay on demand would pass the first checks
  // and fail the comparison.
  in_window(cx, window, [](Window& w, App& app) {
    std::optional<Entity<fendrel_base::tooltip::TooltipOverlay>> overlay = WindowState::tooltip_overlay(w, app);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(app.read_entity(*overlay).is_enabled());
    EXPECT_FALSE(app.read_entity(*overlay).current());
    EXPECT_EQ(*overlay, WindowState::read(w, app).tooltip_overlay());
    std::optional<Entity<native_menu::fallback::FallbackMenuOverlay>> menu = WindowState::native_menu_overlay(w, app);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(app.read_entity(*menu).open());
    EXPECT_EQ(*menu, WindowState::read(w, app).native_menu_overlay());
  });
}

// The root draws again whenever the state notifies: the observation that
// the factory set up once the root was made.
TEST_F(ComponentWindowTest, EveryNotificationOfTheStateRedrawsTheRoot) {
  open();
  const Entity<WindowState> entity = state();
  // The downcast is dereferenced unchecked. That holds because open() builds the window around a
  // base Root; a window with another root view would give an empty result here.
  const Entity<fendrel_base::root::Root> root = in_window(cx, window, [](Window& w, App&) {
    return *w.root_view()->entity().downcast<fendrel_base::root::Root>();
  });
  // The counter is shared because the observer is detached and may still be held after this scope
  // is left.
  auto redraws = std::make_shared<int>(0);
  cx.update([&](App& app) {
    app.observe(root, [redraws](Entity<fendrel_base::root::Root>, App&) { ++*redraws; }).detach();
  });
  // Every round notifies once and then lets the effects settle, so the count has to equal the
  // round number. A missing observation stays at 0, and one set up twice already gives 2 in the
  // first round.
  for (int i = 1; i <= 2; ++i) {
    cx.update([&](App& app) { app.update_entity(entity, [](WindowState&, WindowState::Cx& scx) { scx.notify(); }); });
    cx.run_until_parked();
    EXPECT_EQ(*redraws, i);
  }
}

// Focus as a dialog closes at once: back to what had it when the dialog
// opened, or, with nothing alive to go back to, off the closed dialog.
TEST_F(ComponentWindowTest, ClosingGivesFocusBackToWhatHadItWhenTheDialogOpened) {
  open();
  struct Case {
    const char* what;
    // The stop focused before the first dialog, none to blur.
    std::optional<std::size_t> before;
    // A stop inside the first dialog, focused before the second opens.
    std::optional<std::size_t> inside;
    // How many dialogs are stacked; they are closed again from the top down.
    int dialogs;
  };
  // In the last case stop 0 has focus, dialog 0 opens, stop 2 is focused and dialog 1 opens.
  // Closing dialog 1 must then return to stop 2, and closing dialog 0 to stop 0. In the case
  // before it nothing is focused between the two opens, so dialog 1 must return to dialog 0's own
  // handle.
  const Case cases[] = {
      {"the only dialog", 0, std::nullopt, 1},
      {"nothing focused before", std::nullopt, std::nullopt, 1},
      {"two stacked, the lower dialog's own focus", 1, std::nullopt, 2},
      {"two stacked, an element inside the lower dialog", 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::optional<FocusId>> expected;
    // The focus changes and the opens share one call with no frame between them, so a dialog has
    // to remember the focus as it stands at that moment, not the focus of the last drawn frame.
    in_window(cx, window, [&](Window& w, App& app) {
      if (c.before)
        w.focus(stops->stops[*c.before]);
      else
        w.blur();
      for (int d = 0; d < c.dialogs; ++d) {
        if (d == 1 && c.inside)
          w.focus(stops->stops[*c.inside]);
        // Recorded just before the open, so expected[d] is what closing dialog d has to give back;
        // it is empty when nothing had focus.
        expected.push_back(w.focused());
        WindowExt::open_dialog(w, app, plain_dialog());
        // Opening moves the focus at once, without waiting for a frame. The next dialog in the
        // stack depends on this, since it records this handle as the focus to return to.
        EXPECT_EQ(w.focused(), WindowState::read(w, app).active_dialogs().back().focus_handle.id());
      }
    });
    frame();
    for (int d = c.dialogs - 1; d >= 0; --d) {
      // Read before the close, because closing removes the entry that holds this handle.
      const FocusId closing = read([](const WindowState& s) { return s.active_dialogs().back().focus_handle.id(); });
      close_dialog();
      // Without a recorded focus there is no particular place to land. The check then asks just
      // that the focus has left the closed dialog, whose handle no longer stands for anything on
      // screen.
      if (expected[static_cast<std::size_t>(d)])
        EXPECT_EQ(focused(), expected[static_cast<std::size_t>(d)]) << "after closing dialog " << d;
      else
        EXPECT_NE(focused(), std::optional(closing)) << "the closed dialog keeps the focus";
    }
    read([](const WindowState& s) { EXPECT_TRUE(s.active_dialogs().empty()); });
    // With nothing to go back to, the root takes the focus at the next
    // frame, so keys still reach the window.
    frame();
    EXPECT_TRUE(focused());
  }
}

// A dialog the program opens by itself leaves the keys where they go while
// it opens, and takes them once it has opened, unless the user was typing:
// a key while it opened, or just before it was asked, keeps them where they
// went for good.
TEST_F(ComponentWindowTest, ADialogTheProgramOpensTakesTheKeysOnceOpenedUnlessTheUserTypes) {
  struct Case {
    const char* what;
    // A key typed this long before the dialog is asked, when set.
    std::optional<Duration> before;
    // Whether a key is pressed about 100 ms after the dialog is shown, before it has opened.
    bool while_opening;
    // Whether the dialog ends up with the focus; otherwise it stays on stop 0.
    bool takes;
  };
  const Case cases[] = {
      {"nobody types: it takes the keys once it has opened", std::nullopt, false, true},
      {"a key while it opens: the keys stay where they went", std::nullopt, true, false},
      {"a key just before it was asked: the keys stay", std::chrono::milliseconds(20), false, false},
      {"a key long before it was asked: it takes the keys", std::chrono::seconds(2), false, true},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Well past the keys of the case before.
    cx.advance_clock(std::chrono::seconds(5));
    focus(0);
    // This key reaches stop 0 and is counted there, so the baseline below is read after it. The
    // clock then moves on by the case's gap: 20 ms still counts as typing, 2 s does not.
    if (c.before) {
      press("down");
      cx.advance_clock(*c.before);
    }
    const int downs = stops->downs[0];
    // This takes the path for dialogs the program opens, unlike WindowExt::open_dialog, which
    // focuses the dialog before it returns.
    with_state([](WindowState& s, Window& w, WindowState::Cx& scx) { s.open_dialog_when_shown(plain_dialog(), w, scx); });
    frame();
    EXPECT_EQ(focused(), std::optional(stop_id(0))) << "shown, it has not opened yet";
    if (c.while_opening) {
      cx.advance_clock(std::chrono::milliseconds(100));
      frame();
      press("down");
      EXPECT_EQ(stops->downs[0], downs + 1) << "the key typed as it opens reaches the stop";
    }
    // Twenty steps of 30 ms make 600 ms, enough for the dialog to finish opening. A frame is drawn
    // after every step, so work that waits for the clock and work that runs per frame both get
    // their turn.
    for (int step = 0; step < 20; ++step) {
      cx.advance_clock(std::chrono::milliseconds(30));
      frame();
    }
    const FocusId dialog = read([](const WindowState& s) { return s.active_dialogs().back().focus_handle.id(); });
    EXPECT_EQ(focused(), std::optional(c.takes ? dialog : stop_id(0)));
    press("down");
    // The last key shows where keys really go, beyond what the focus id says. With nobody typing
    // the dialog has the focus and the count stays at downs. With a key while opening it is downs
    // + 2: that key and this one. With a key 20 ms before it is downs + 1, as the early key is
    // already in the baseline.
    EXPECT_EQ(stops->downs[0], downs + (c.while_opening ? 1 : 0) + (c.takes ? 0 : 1));
    close_dialog();
    // Stop 0 is the answer for both outcomes: either the dialog gives the focus back to it, or the
    // focus never left it.
    EXPECT_EQ(focused(), std::optional(stop_id(0)));
  }
}

TEST_F(ComponentWindowTest, AFocusWhoseElementIsGoneIsNotRestored) {
  open();
  // This handle is kept apart from the fixture's stops, which hold theirs for the whole test, so
  // that dropping it below can end its life.
  std::optional<FocusHandle> gone = cx.with_app([](App& app) { return FocusHandle(app.focus_handles()); });
  in_window(cx, window, [&](Window& w, App& app) {
    w.focus(*gone);
    WindowExt::open_dialog(w, app, plain_dialog());
  });
  const FocusId dialog = read([](const WindowState& s) { return s.active_dialogs().back().focus_handle.id(); });
  // The order matters: the handle is alive while the dialog records it and gone by the time the
  // dialog closes. A dialog that kept it alive itself would hide the case under test.
  gone.reset();
  close_dialog();
  EXPECT_NE(focused(), std::optional(dialog));
  frame();
  const std::optional<FocusId> now = focused();
  ASSERT_TRUE(now);
  // That some id is focused proves little, since it could be the dropped one. Looking it up among
  // the live handles shows that the focus rests on something that still exists.
  EXPECT_TRUE(cx.with_app([&](App& app) { return FocusHandle::for_id(*now, app.focus_handles()).has_value(); }));
}

TEST_F(ComponentWindowTest, ADialogOpenedBeforeADeferredCloseRestoresTakesItsFocus) {
  open();
  focus(0);
  open_dialog();
  frame();
  // The close and the next dialog within one event: the restore finds a
  // different number of dialogs and moves no focus.
  in_window(cx, window, [&](Window& w, App& app) {
    WindowState::update(w, app, [](WindowState& s, Window& w, WindowState::Cx& scx) { s.defer_close_dialog(w, scx); });
    ASSERT_TRUE(WindowState::read(w, app).pending_focus());
    // The first dialog was opened from stop 0, so that is the focus its deferred close leaves
    // waiting.
    EXPECT_EQ(WindowState::read(w, app).pending_focus()->id(), stop_id(0));
    WindowExt::open_dialog(w, app, plain_dialog());
    // The new dialog takes over the waiting focus as its own previous focus and clears it. Had it
    // recorded the current focus instead, it could later return to the dialog that was just
    // closed.
    EXPECT_FALSE(WindowState::read(w, app).pending_focus());
  });
  cx.run_until_parked();
  const std::optional<FocusId> now = focused();
  read([&](const WindowState& s) {
    ASSERT_EQ(s.active_dialogs().size(), 1u);
    // The close removed the first dialog and the open added one, so index 0 is the new dialog, and
    // it must lead back to stop 0 as if the first had never been there.
    ASSERT_TRUE(s.active_dialogs()[0].previous_focus);
    EXPECT_EQ(s.active_dialogs()[0].previous_focus->id(), stop_id(0));
    EXPECT_EQ(now, std::optional(s.active_dialogs()[0].focus_handle.id()));
    EXPECT_FALSE(s.pending_focus());
  });
  close_dialog();
  EXPECT_EQ(focused(), std::optional(stop_id(0)));
}

TEST_F(ComponentWindowTest, OfTwoDeferredClosesOnlyTheLastRestores) {
  open();
  // The lower dialog is opened from stop 0 and the upper one from stop 1, so the two closes have
  // different places to return to and the final focus tells which restore won.
  focus(0);
  open_dialog();
  focus(1);
  open_dialog();
  frame();
  // Both closes run inside one call, so no flush comes between them. The first takes the upper
  // dialog and leaves stop 1 pending; the second takes the lower one and replaces that with stop
  // 0. If the first restore still acted afterwards, the focus could end on stop 1.
  in_window(cx, window, [&](Window& w, App& app) {
    auto defer = [](WindowState& s, Window& w, WindowState::Cx& scx) { s.defer_close_dialog(w, scx); };
    WindowState::update(w, app, defer);
    EXPECT_EQ(WindowState::read(w, app).pending_focus()->id(), stop_id(1));
    WindowState::update(w, app, defer);
    EXPECT_EQ(WindowState::read(w, app).pending_focus()->id(), stop_id(0));
  });
  cx.run_until_parked();
  EXPECT_EQ(focused(), std::optional(stop_id(0)));
  read([](const WindowState& s) {
    EXPECT_TRUE(s.active_dialogs().empty());
    EXPECT_FALSE(s.pending_focus());
  });
}

// Closing after the animation used to give focus back a quarter second
// later; a key typed in between reached no element.
TEST_F(ComponentWindowTest, AKeyTypedRightAfterADeferredCloseReachesTheRestoredElement) {
  open();
  focus(1);
  open_dialog();
  frame();
  defer_close_dialog();
  // No frame is drawn and the clock is not advanced after the close, so the key arrives as early
  // as it can. Stop 1 must already have the focus by then, which is why it alone counts a key.
  press("down");
  EXPECT_EQ(stops->downs, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(focused(), std::optional(stop_id(1)));
  read([](const WindowState& s) { EXPECT_FALSE(s.pending_focus()); });
  // Nothing is left waiting to move the focus later.
  cx.advance_clock(std::chrono::seconds(1));
  EXPECT_EQ(focused(), std::optional(stop_id(1)));
}

TEST_F(ComponentWindowTest, ADeferredCloseInAWindowClosedBeforeTheNextFlushDoesNothing) {
  open();
  focus(0);
  open_dialog();
  frame();
  // The window is removed in the same call that defers the close, so the restore is still
  // outstanding when its window goes away. It has to cope with that without a failure, both at the
  // flush and a second later.
  in_window(cx, window, [&](Window& w, App& app) {
    WindowState::update(w, app, [](WindowState& s, Window& w, WindowState::Cx& scx) { s.defer_close_dialog(w, scx); });
    w.remove_window();
  });
  cx.run_until_parked();
  cx.advance_clock(std::chrono::seconds(1));
  // The platform is asked directly because the window helpers of the fixture need a window that is
  // still open.
  EXPECT_EQ(cx.platform()->window(window.id), nullptr);
}

TEST_F(ComponentWindowTest, ClosingWithNothingOpenClearsAndNotifiesOnceAndMovesNoFocus) {
  open();
  focus(2);
  // Observed through the state's own entity, so this counts notifications of the state and not
  // redraws of the root.
  auto notified = std::make_shared<int>(0);
  const Entity<WindowState> entity = state();
  cx.update([&](App& app) { app.observe(entity, [notified](Entity<WindowState>, App&) { ++*notified; }).detach(); });
  struct Case {
    const char* what;
    bool sheet;
  };
  for (const Case& c : {Case{"close_dialog", false}, Case{"close_sheet", true}}) {
    SCOPED_TRACE(c.what);
    *notified = 0;
    in_window(cx, window, [&](Window& w, App& app) {
      // A registered input is forgotten by every close.
      WindowState::update(w, app, [&](WindowState& s, Window& w, WindowState::Cx& scx) {
        // The state is handed a weak handle and the strong one ends with this closure. The close
        // must therefore forget the registration itself, whether or not the input is still alive.
        Entity<InputBaseState<InputMode>> input = app.new_entity<InputBaseState<InputMode>>(
            [&](Context<InputBaseState<InputMode>>& icx) { return InputBaseState<InputMode>::make(w, icx); });
        s.sync_focused_input(true, AnyInputState(input.downgrade()), scx);
      });
      if (c.sheet)
        WindowExt::close_sheet(w, app);
      else
        WindowExt::close_dialog(w, app);
    });
    cx.run_until_parked();
    // Registering the input and closing happen in one call, and observers may hear of the pair
    // just once.
    EXPECT_EQ(*notified, 1);
    // With no dialog or sheet there is no remembered focus, so the close must leave stop 2 focused
    // instead of blurring it.
    EXPECT_EQ(focused(), std::optional(stop_id(2)));
    read([](const WindowState& s) {
      EXPECT_FALSE(s.focused_input());
      EXPECT_TRUE(s.active_dialogs().empty());
      EXPECT_FALSE(s.active_sheet());
    });
  }
}

TEST_F(ComponentWindowTest, TheSheetGivesFocusBackAndKeepsItsRecordedSize) {
  open();
  focus(1);
  in_window(cx, window, [&](Window& w, App& app) {
    WindowExt::open_sheet(w, app, plain_sheet(), sheet::SheetPlacement::Left);
    EXPECT_EQ(w.focused(), WindowState::read(w, app).active_sheet()->focus_handle.id());
  });
  frame();
  read([](const WindowState& s) {
    ASSERT_TRUE(s.sheet_size());
    // The test passes no size, so 350 px is what an opened sheet records by default.
    EXPECT_EQ(*s.sheet_size(), DefiniteLength(px(350)));
  });
  in_window(cx, window, [](Window& w, App& app) { WindowExt::close_sheet(w, app); });
  EXPECT_EQ(focused(), std::optional(stop_id(1)));
  read([](const WindowState& s) {
    EXPECT_FALSE(s.active_sheet());
    // The recorded size outlives the sheet. A size being present therefore does not mean that a
    // sheet is open; active_sheet() answers that.
    EXPECT_TRUE(s.sheet_size());
  });
}

// What an input reports of its focus, as the input element's focus sync
// hands it over.
TEST_F(ComponentWindowTest, TheFocusedInputFollowsReportsAndLosingFocusForgetsOnlyItself) {
  open();
  in_window(cx, window, [&](Window& w, App& app) {
    auto make_input = [&] {
      return app.new_entity<InputBaseState<InputMode>>(
          [&](Context<InputBaseState<InputMode>>& icx) { return InputBaseState<InputMode>::make(w, icx); });
    };
    // The strong handles stay in scope through all the steps, so an input is forgotten because of
    // a report and not because its entity died.
    Entity<InputBaseState<InputMode>> a = make_input();
    Entity<InputBaseState<InputMode>> b = make_input();
    Entity<InputBaseState<TextareaMode>> area = app.new_entity<InputBaseState<TextareaMode>>(
        [&](Context<InputBaseState<TextareaMode>>& icx) { return InputBaseState<TextareaMode>::make(w, icx); });
    const AnyInputState first(a.downgrade());
    const AnyInputState second(b.downgrade());
    const AnyInputState text_area(area.downgrade());
    EXPECT_EQ(first.kind(), InputKind::Input);
    EXPECT_EQ(text_area.kind(), InputKind::Textarea);
    // Two handles made separately for one entity compare equal. The state needs this to recognise
    // the input that reports losing focus, as the report may carry a different handle object.
    EXPECT_EQ(first, AnyInputState(a.downgrade()));
    EXPECT_NE(first, second);
    // The typed view is given for the matching mode and is empty for another, so callers have to
    // check it.
    EXPECT_TRUE(text_area.as<TextareaMode>());
    EXPECT_FALSE(text_area.as<InputMode>());

    struct Step {
      const char* what;
      bool focused;
      const AnyInputState* input;
      // The input the state must hold after the step, null for none.
      const AnyInputState* kept;
    };
    // The steps build on each other. Gaining focus replaces whatever was kept; losing it clears
    // the entry just when the reporter is the one kept. So when focus moves from a to b and a's
    // report comes second, b stays. The last step repeats a loss with nothing kept and must change
    // nothing.
    const Step steps[] = {
        {"a takes focus", true, &first, &first},
        {"b takes focus from a", true, &second, &second},
        {"a reports losing focus while b is kept", false, &first, &second},
        {"the text area takes focus", true, &text_area, &text_area},
        {"the text area loses it", false, &text_area, nullptr},
        {"b loses focus with nothing kept", false, &second, nullptr},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      const bool ran = WindowState::try_update(w, app, [&](WindowState& s, Window&, WindowState::Cx& scx) {
        s.sync_focused_input(step.focused, *step.input, scx);
      });
      EXPECT_TRUE(ran);
      const std::optional<AnyInputState>& kept = WindowState::read(w, app).focused_input();
      if (step.kept) {
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, *step.kept);
      } else {
        EXPECT_FALSE(kept);
      }
    }
  });
}

TEST_F(ComponentWindowTest, AWindowWithoutAStateAnswersNoneAndItsOperationsStop) {
  open();
  // A window whose root is not the base library's root has no state.
  const AnyWindowHandle bare = fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
  // There are two ways to answer. The lookups and try_update report the absence to the caller,
  // while read, update and the WindowExt calls treat it as a fatal error with one common message.
  // Code that may run in such a window has to use the first kind.
  in_window(cx, bare, [](Window& w, App& app) {
    EXPECT_FALSE(WindowState::entity(w, app));
    EXPECT_FALSE(WindowState::tooltip_overlay(w, app));
    EXPECT_FALSE(WindowState::native_menu_overlay(w, app));
    bool called = false;
    EXPECT_FALSE(WindowState::try_update(w, app, [&](WindowState&, Window&, WindowState::Cx&) { called = true; }));
    // A false result must also mean that the callback was never entered, not that it ran and
    // failed.
    EXPECT_FALSE(called);
    const std::string message(k_missing_window_state);
    EXPECT_FATAL(static_cast<void>(WindowState::read(w, app)), message);
    EXPECT_FATAL(WindowState::update(w, app, [](WindowState&, Window&, WindowState::Cx&) {}), message);
    EXPECT_FATAL(WindowExt::open_dialog(w, app, plain_dialog()), message);
    EXPECT_FATAL(WindowExt::close_dialog(w, app), message);
    EXPECT_FATAL(WindowExt::close_sheet(w, app), message);
  });
}

// A window whose root was built before the start-up has no state.
TEST(WindowStateRegistration, ARootBuiltBeforeInitHasNoStateAndASecondRegistrationKeepsOneEntry) {
  // This test uses its own context and not the fixture, whose constructor already runs the
  // component start-up and would leave no time before it.
  fendrel::testing::TestAppContext cx;
  // The root is built inside open_window, so the plugins registered at the moment of this call
  // decide whether the window gets a state.
  auto make_root = [&] {
    return cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(200), px(100)}});
      return *app.open_window(std::move(options), [&](Window& w, App& app) {
        AnyView content(app.new_entity<fendrel::testing::Blank>(
            [](Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; }));
        return AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(content, w, rcx); }));
      });
    });
  };
  // The base library alone is started here, enough to build a Root but without a factory for
  // WindowState.
  cx.update([](App& app) { fendrel_base::init(app); });
  const AnyWindowHandle early = make_root();
  in_window(cx, early, [](Window& w, App& app) {
    EXPECT_FALSE(WindowState::entity(w, app));
    EXPECT_FATAL(static_cast<void>(WindowState::read(w, app)), std::string(k_missing_window_state));
  });

  // A newer factory takes the place of the first.
  static int made_by_newer = 0;
  // A static keeps its value when the test is repeated in one process, so it is set back before
  // use.
  made_by_newer = 0;
  cx.update([](App& app) {
    fendrel_component::init(app);
    // The component start-up has already registered a factory for this type. Registering again
    // must replace that entry: with two entries a new root could build two states.
    fendrel_base::root::Root::register_plugin<WindowState>(app, [](Window& w, WindowState::Cx& scx) {
      ++made_by_newer;
      return WindowState::make(w, scx);
    });
    const auto& factories = app.global<fendrel_base::root::PluginRegistry>().factories;
    EXPECT_EQ(std::count_if(factories.begin(), factories.end(),
                            [](const auto& entry) { return entry.first == TypeId::of<WindowState>(); }),
              1);
  });
  const AnyWindowHandle late = make_root();
  in_window(cx, late, [](Window& w, App& app) { EXPECT_TRUE(WindowState::entity(w, app)); });
  // Exactly one call shows that the newer factory made the late window's state, and that the early
  // window was not given one afterwards by it.
  EXPECT_EQ(made_by_newer, 1);
}

}  // namespace
}  // namespace fendrel_component::root::testing
