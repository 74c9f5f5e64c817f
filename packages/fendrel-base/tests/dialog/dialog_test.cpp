// The base dialog in a window on the test platform: every closing request
// (Escape, Enter, backdrop presses of each button above, at and below the
// title band, a close element) with the callbacks it calls, the open flag it
// leaves and whether the input got past the dialog; the shared open flag;
// triggers; drawing order by id; the host following the viewport; and
// settings that make no sense.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/modal_fixture.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel_base/dialog/dialog.h"
#include "fendrel_base/focus_trap/focus_trap.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/root/root.h"

namespace fendrel_base::dialog {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;
using fendrel_base::testing::Beneath;
using fendrel_base::testing::ModalInput;

using fendrel_base::testing::k_backdrop;
using fendrel_base::testing::k_panel;

// Opens a dialog in a test window, sends it an input and compares one log of what followed. build
// makes the dialog from a Config and an Owner on each render; its callbacks and the window beneath
// append to the same log, so the order across both is checked. Harness binds the keys and focuses
// the dialog, and run delivers a Step and draws a frame, so that the window shows the new open
// flag. Tests that need several dialogs, a trigger or tab stops build their own window and look at
// the handle, the deferred draws or the focus directly.
std::string reason_name(DialogChangeReason reason) {
  switch (reason) {
    case DialogChangeReason::TriggerPress:
      return "trigger";
    case DialogChangeReason::BackdropPress:
      return "backdrop";
    case DialogChangeReason::CancelAction:
      return "cancel";
    case DialogChangeReason::ConfirmAction:
      return "confirm";
  }
  return "?";
}

// The defaults describe a dialog that Escape, Enter and a backdrop press can each close; a case
// names just the fields it changes, in declaration order as designated initializers require.
struct Config {
  bool handle = true;
  // Without a handle: an open-change callback through which the owner
  // closes the dialog.
  bool open_change = true;
  bool backdrop = true;
  bool refuse_ok = false;
  bool refuse_cancel = false;
  bool keyboard = true;
  // Two separate switches: either one set to false is enough to keep a backdrop press from
  // closing.
  bool close_on_backdrop = true;
  bool backdrop_closable = true;
  std::uint64_t id = 0;
  // Height from the window's top, in pixels, within which presses on the backdrop go through to
  // the window.
  float band = 34;
};

// The dialog's owner: what it keeps between frames, and one log of the
// dialog's callbacks and of what reached the window beneath.
struct Owner {
  explicit Owner(Config setup) : setup(setup) {}

  Config setup;
  DialogHandle handle{true};
  bool open = true;  // without a handle
  // Made in the first build, which has the app it needs; Harness dereferences it, so a build must
  // have run by then.
  std::optional<FocusHandle> focus;
  std::shared_ptr<Beneath> seen = std::make_shared<Beneath>();
  CloseTarget inside;   // the close element in the panel
  CloseTarget outside;  // one beneath the dialog, in no dialog

  std::vector<std::string>& log() { return seen->log; }
  bool is_open() const { return setup.handle ? handle.open() : open; }
};

// The dialog: a full-window backdrop; a 100 × 60 panel in the middle of the
// 400 × 300 window, at (150, 120), that blocks the mouse and holds a close
// element at its top-left corner (20 × 20). Beneath it a close element of
// the window's own at (10, 260).
AnyElement build(const std::shared_ptr<Owner>& owner, Window&, App& app) {
  Owner& o = *owner;
  const Config& s = o.setup;
  // Runs ahead of dialog(app), here and in the other builds, since each dialog enters its focus
  // trap in that register.
  fendrel_base::testing::ensure_trap_register(app);
  if (!o.focus)
    o.focus.emplace(app.focus_handles());

  Dialog d = dialog(app)
                 .focus_handle(*o.focus)
                 .id(s.id)
                 .pass_through_height(px(s.band))
                 .keyboard(s.keyboard)
                 .close_on_backdrop(s.close_on_backdrop)
                 .backdrop_closable(s.backdrop_closable)
                 .open(o.open)
                 .on_ok([owner](const ClickEvent&, Window&, App&) {
                   owner->log().push_back("ok");
                   // The return value is a veto: false stops the sequence here, so the change,
                   // dismiss and close callbacks are not called and the dialog stays open.
                   return !owner->setup.refuse_ok;
                 })
                 .on_cancel([owner](const ClickEvent&, Window&, App&) {
                   owner->log().push_back("cancel");
                   return !owner->setup.refuse_cancel;
                 })
                 .on_dismiss([owner](bool confirmed, Window&, App&) {
                   owner->log().push_back(confirmed ? "dismiss:confirmed" : "dismiss:cancelled");
                 })
                 .on_close([owner](const ClickEvent& click, Window&, App&) {
                   // No real click caused any closing request here.
                   owner->log().push_back(fendrel_base::testing::close_entry(click));
                 });
  // A handle takes the place of open: with one, o.open stays true, yet the dialog goes away when
  // the handle turns false. With neither a handle nor the open-change callback, nothing changes
  // o.open and the dialog stays.
  if (s.handle) {
    d = auto(std::move(d)).handle(o.handle);
  } else if (s.open_change) {
    d = auto(std::move(d)).on_open_change([owner](bool open, DialogChangeReason reason, Window&, App&) {
      owner->log().push_back("change:" + std::string(open ? "open:" : "closed:") + reason_name(reason));
      // Without a handle the dialog is drawn from this flag at the next build, so leaving out this
      // line would keep it on screen.
      owner->open = open;
    });
  }
  if (s.backdrop) {
    Div backdrop = fendrel_base::testing::full_size(k_backdrop);
    d = auto(std::move(d)).backdrop(std::move(backdrop));
  }
  DialogClose inside;
  o.inside = inside.target();
  // (400 - 100) / 2 = 150 and (300 - 60) / 2 = 120 give the panel's corner. The panel spans 150 to
  // 250 by 120 to 180 and its close element 150 to 170 by 120 to 140; the press points in the
  // cases follow from these limits.
  d = auto(std::move(d)).content(div()
                               .occlude()
                               .background(Fill(k_panel))
                               .size(Size<Length>{Length(px(100)), Length(px(60))})
                               .child(std::move(inside).size(Size<Length>{Length(px(20)), Length(px(20))})));

  DialogClose outside;
  // The target is taken before the element is moved into the tree, and again in each build, so the
  // Owner refers to the element made last.
  o.outside = outside.target();
  outside.style().position = Position::Absolute;
  outside.style().inset.top = Length(px(260));
  outside.style().inset.left = Length(px(10));

  std::vector<AnyElement> children;
  children.push_back(into_any_element(std::move(outside)));
  children.push_back(into_any_element(std::move(d)));
  return fendrel_base::testing::beneath(o.seen, std::move(children));
}

struct Harness {
  explicit Harness(Config setup)
      : owner(std::make_shared<Owner>(setup)),
        window([o = owner](Window& window, App& app) { return build(o, window, app); }) {
    window.cx.update([](App& app) { fendrel_base::testing::bind_modal_keys(app); });
    // Captures a raw pointer because the handle, and with it this callback, belongs to the Owner:
    // a shared pointer would make a cycle, and the Owner would not be freed.
    owner->handle.set_on_change([o = owner.get()](bool open, DialogChangeReason reason, Window&, App&) {
      o->log().push_back("change:" + std::string(open ? "open:" : "closed:") + reason_name(reason));
    });
    // The opener focuses the dialog.
    window.with_window([&](Window& w, App&) { w.focus(*owner->focus); });
  }

  std::shared_ptr<Owner> owner;
  PointerWindow window;
};

// One step of a case.
struct Step {
  enum class Kind { Input, ActivateNeverRendered, ActivateOutside };
  Kind kind = Kind::Input;
  // Read for Kind::Input alone; the other two kinds leave the empty keystroke in place.
  ModalInput input = ModalInput::keys("");

  static Step of(ModalInput input) { return {Kind::Input, std::move(input)}; }
  std::string describe() const {
    switch (kind) {
      case Kind::Input:
        return input.describe();
      case Kind::ActivateNeverRendered:
        return "activate of a close element never rendered";
      case Kind::ActivateOutside:
        return "activate of a close element outside the dialog";
    }
    return "?";
  }
};

void run(Harness& h, const Step& step) {
  switch (step.kind) {
    case Step::Kind::Input:
      fendrel_base::testing::deliver(h.window, step.input);
      break;
    case Step::Kind::ActivateNeverRendered: {
      DialogClose never;
      // This element is not put in any tree, so its target has no place in the window and the
      // request has to find its dialog from the focus.
      h.window.with_window([&](Window& w, App& app) { DialogClose::activate(never.target(), w, app); });
      break;
    }
    case Step::Kind::ActivateOutside:
      h.window.with_window([&](Window& w, App& app) { DialogClose::activate(h.owner->outside, w, app); });
      break;
  }
  h.window.frame();
}

TEST(DialogTest, ClosingRequestsCallTheirCallbacksInOrderOrAreRefused) {
  // The order is fixed: the callback that may refuse, then the open flag with its reason, then
  // dismiss with whether it was confirmed, then close. A backdrop press runs the same cancel
  // callbacks and differs from Escape just in the reason.
  const std::vector<std::string> cancelled = {"cancel", "change:closed:cancel", "dismiss:cancelled", "close"};
  const std::vector<std::string> confirmed = {"ok", "change:closed:confirm", "dismiss:confirmed", "close"};
  const std::vector<std::string> backdrop = {"cancel", "change:closed:backdrop", "dismiss:cancelled", "close"};
  const std::vector<std::string> none = {};
  // x = 300 lies right of the panel, which ends at 250, so y alone decides between the band and
  // the rest of the backdrop.
  const auto left = [](float y) { return Step::of(ModalInput::press(300, y)); };
  const auto right = [](float y) { return Step::of(ModalInput::press(300, y, MouseButton::Right)); };
  const auto middle = [](float y) { return Step::of(ModalInput::press(300, y, MouseButton::Middle)); };
  const Step escape = Step::of(ModalInput::keys("escape"));
  const Step enter = Step::of(ModalInput::keys("enter"));
  const Step click_inside_close = Step::of(ModalInput::press(160, 130));

  struct Case {
    const char* why;
    Config setup;
    Step step;
    std::vector<std::string> log;
    bool open;
    // What got past the dialog to the window: empty for nothing, else the name that went_on()
    // gives.
    const char* went_on;
  };
  // The band is 34 high and its lower edge belongs to the backdrop: y = 10 passes and is logged as
  // \"band\", y = 34 closes. Below the band, backdrop presses that do not close are still
  // consumed, so went_on is empty; with no backdrop the same press goes on. A refusal counts for
  // its own request alone, so refuse_ok does not hold back Escape. Without a handle and an
  // open-change callback the dialog stays open, yet dismiss and close are still called.
  const Case cases[] = {
      {"Escape cancels", {}, escape, cancelled, false, ""},
      {"Enter confirms", {}, enter, confirmed, false, ""},
      {"a left press below the band closes, and the window beneath is hovered again",
       {},
       left(250),
       {"cancel", "change:closed:backdrop", "dismiss:cancelled", "close", "hovered"},
       false,
       ""},
      {"a left press at the band's edge counts", {}, left(34), backdrop, false, ""},
      {"a left press in the band reaches the title bar", {}, left(10), {"band"}, true, "press"},
      {"a right press is consumed", {}, right(250), none, true, ""},
      {"a middle press is consumed", {}, middle(250), none, true, ""},
      {"a right press in the band reaches the title bar", {}, right(10), {"band"}, true, "press"},
      {"a middle press in the band reaches the title bar", {}, middle(20), {"band"}, true, "press"},
      {"a press on the content is not a backdrop press",
       {},
       Step::of(ModalInput::press(200, 170)),
       none,
       true,
       "press"},
      {"on_cancel refuses Escape", {.refuse_cancel = true}, escape, {"cancel"}, true, ""},
      {"on_cancel refuses a backdrop press", {.refuse_cancel = true}, left(250), {"cancel"}, true, ""},
      {"on_ok refuses Enter", {.refuse_ok = true}, enter, {"ok"}, true, ""},
      {"on_ok does not decide a cancel", {.refuse_ok = true}, escape, cancelled, false, ""},
      {"on_cancel does not decide a confirm", {.refuse_cancel = true}, enter, confirmed, false, ""},
      {"close_on_backdrop off: consumed, stays open", {.close_on_backdrop = false}, left(250), none, true, ""},
      {"backdrop_closable off: consumed, stays open", {.backdrop_closable = false}, left(250), none, true, ""},
      {"no backdrop: presses outside the content are not seen",
       {.backdrop = false},
       left(250),
       {"hovered"},
       true,
       "press"},
      {"no band: a press near the top closes", {.band = 0}, left(2), backdrop, false, ""},
      {"no handle: the open-change callback is told",
       {.handle = false},
       escape,
       {"cancel", "change:closed:cancel", "dismiss:cancelled", "close"},
       false,
       ""},
      {"no handle and no open-change callback: the owner keeps it open",
       {.handle = false, .open_change = false},
       enter,
       {"ok", "dismiss:confirmed", "close"},
       true,
       ""},
      {"keyboard off: Escape does nothing", {.keyboard = false}, escape, none, true, ""},
      {"keyboard off: Enter does nothing", {.keyboard = false}, enter, none, true, ""},
      {"keyboard off: the close element still closes",
       {.keyboard = false},
       click_inside_close,
       cancelled,
       false,
       "press"},
      {"the close element closes; the press on the panel goes on, its Cancel does not",
       {},
       click_inside_close,
       cancelled,
       false,
       "press"},
      {"a close element never rendered cancels from the focus",
       {},
       {Step::Kind::ActivateNeverRendered},
       cancelled,
       false,
       ""},
      {"a close element outside the dialog closes nothing", {}, {Step::Kind::ActivateOutside}, none, true, "action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + " (" + c.step.describe() + ")");
    Harness h(c.setup);
    run(h, c.step);
    EXPECT_EQ(h.owner->log(), c.log);
    EXPECT_EQ(h.owner->is_open(), c.open);
    EXPECT_EQ(h.owner->seen->went_on(), c.went_on);
    // A dialog that closed is gone from the window with the next frame.
    EXPECT_EQ(h.window.shows(k_panel), c.open);
  }
}

TEST(DialogTest, AClosedDialogDrawsNothingAndHearsNothing) {
  Harness h(Config{});
  h.window.with_window(
      [&](Window& w, App& app) { h.owner->handle.set_open(false, DialogChangeReason::CancelAction, w, app); });
  // Closing through the handle ran its callback and logged a change; clearing leaves just what the
  // inputs below cause.
  h.owner->log().clear();
  EXPECT_FALSE(h.window.shows(k_panel));
  EXPECT_FALSE(h.window.shows(k_backdrop));
  for (const ModalInput& input : {ModalInput::keys("escape"), ModalInput::keys("enter"), ModalInput::press(300, 250)})
    fendrel_base::testing::deliver(h.window, input);
  EXPECT_EQ(h.owner->log(), std::vector<std::string>{"hovered"}) << "the window beneath is hovered";
  EXPECT_EQ(h.owner->seen->went_on(), "press") << "the press reached the window";
}

TEST(DialogTest, TheHandleCallsOutOnlyOnAChangeAndLetsItsCallbackReenter) {
  Harness h(Config{});
  DialogHandle& handle = h.owner->handle;
  // Draws whatever is still pending, so that the window starts clean and the dirty flag read below
  // tells about set_open.
  h.window.frame();
  // The same value: no callback and no redraw.
  const bool redrawn = in_window(h.window.cx, h.window.handle, [&](Window& w, App& app) {
    handle.set_open(true, DialogChangeReason::TriggerPress, w, app);
    return w.invalidator().is_dirty();
  });
  EXPECT_FALSE(redrawn);
  EXPECT_EQ(h.owner->log(), std::vector<std::string>{});

  // A callback that replaces itself and opens again from inside: the cell
  // is free while it runs.
  std::vector<std::string> log;
  // Copies share their state, so the copy captured in the callback acts on the handle under test.
  DialogHandle copy = handle;
  handle.set_on_change([&log, copy](bool open, DialogChangeReason, Window& w, App& app) mutable {
    log.push_back(open ? "first:open" : "first:closed");
    copy.set_on_change([&log](bool open, DialogChangeReason, Window&, App&) {
      log.push_back(open ? "second:open" : "second:closed");
    });
    // Still uses a capture of the callback that the statement above replaced, so the handle has to
    // keep the running callback alive until it returns. The outer call closes the flag and this
    // one opens it again, which is why the log ends in \"second:open\" and the handle reads open.
    copy.set_open(true, DialogChangeReason::TriggerPress, w, app);
  });
  const bool dirty = in_window(h.window.cx, h.window.handle, [&](Window& w, App& app) {
    handle.set_open(false, DialogChangeReason::CancelAction, w, app);
    return w.invalidator().is_dirty();
  });
  EXPECT_EQ(log, (std::vector<std::string>{"first:closed", "second:open"}));
  EXPECT_TRUE(handle.open()) << "copies share the flag";
  EXPECT_TRUE(dirty);
}

TEST(DialogTest, ATriggerOpensOnThePressAndStopsIt) {
  auto seen = std::make_shared<Beneath>();
  DialogHandle handle;  // closed
  handle.set_on_change([seen](bool open, DialogChangeReason reason, Window&, App&) {
    seen->log.push_back(std::string(open ? "open:" : "closed:") + reason_name(reason));
  });
  PointerWindow window([&](Window&, App& app) {
    fendrel_base::testing::ensure_trap_register(app);
    std::vector<AnyElement> children;
    children.push_back(into_any_element(
        DialogTrigger(div().size(Size<Length>{Length(px(50)), Length(px(20))}).background(Fill(k_panel)))
            .handle(handle)
            .on_open([seen](Window&, App&) { seen->log.push_back("on_open"); })));
    Div backdrop = fendrel_base::testing::full_size(k_backdrop);
    children.push_back(into_any_element(dialog(app).handle(handle).backdrop(std::move(backdrop))));
    Div column = div();
    // With the column 100 down, the trigger spans 0 to 50 by 100 to 120, and the press at (10,
    // 110) falls inside it.
    column.style().inset.top = Length(px(100));
    column.style().position = Position::Absolute;
    for (AnyElement& child : children)
      column.push_child(std::move(child));
    std::vector<AnyElement> one;
    one.push_back(into_any_element(std::move(column)));
    return fendrel_base::testing::beneath(seen, std::move(one));
  });
  EXPECT_FALSE(window.shows(k_backdrop));
  window.move(10, 110);
  window.input(MouseDownEvent{{px(10), px(110)}, MouseButton::Left, 1, {}, false});
  // Open on the press, before any release; the handle's callback first.
  EXPECT_TRUE(handle.open());
  EXPECT_EQ(seen->log, (std::vector<std::string>{"open:trigger", "on_open"}));
  EXPECT_EQ(seen->went_on(), "") << "the press stops at the trigger";
  EXPECT_TRUE(window.shows(k_backdrop));
}

TEST(DialogTest, ACloseControlBuiltByTriggerIsTheOnlyPartThatCloses) {
  DialogHandle handle(true);
  std::optional<FocusHandle> focus;
  std::vector<std::string> labels;
  PointerWindow window([&](Window&, App& app) {
    fendrel_base::testing::ensure_trap_register(app);
    if (!focus)
      focus.emplace(app.focus_handles());
    // A 60 × 40 close element whose control is a 20 × 20 button at its
    // top-left corner, in a panel at (150, 120).
    DialogClose close = DialogClose().trigger([&](button::Button b) {
      return std::move(b).size(Size<Length>{Length(px(20)), Length(px(20))});
    });
    close = auto(std::move(close)).size(Size<Length>{Length(px(60)), Length(px(40))});
    return into_any_element(dialog(app).handle(handle).focus_handle(*focus).content(
        div().occlude().size(Size<Length>{Length(px(100)), Length(px(60))}).child(std::move(close))));
  });
  // Around the control, inside the close element: nothing.
  window.click(200, 150);
  EXPECT_TRUE(handle.open());
  window.click(160, 130);
  EXPECT_FALSE(handle.open());
}

TEST(DialogTest, DialogsDrawByIdAboveTheWindowAndCoverTheViewport) {
  const Hsla k_second{0.9f, 0.5f, 0.5f, 1.0f};
  PointerWindow window([&](Window&, App& app) {
    fendrel_base::testing::ensure_trap_register(app);
    const auto backdrop = fendrel_base::testing::full_size;
    // Id 2 comes first in the tree but is drawn last.
    return into_any_element(div()
                                .child(dialog(app).id(2).backdrop(backdrop(k_second)))
                                .child(dialog(app).id(1).backdrop(backdrop(k_backdrop))));
  });
  std::vector<std::uint32_t> priorities = in_window(window.cx, window.handle, [](Window& w, App&) {
    std::vector<std::uint32_t> found;
    for (const DeferredDraw& draw : w.rendered_frame().deferred_draws)
      found.push_back(draw.priority);
    return found;
  });
  // Each dialog is a deferred draw with a priority of 10 plus its id, so ids 1 and 2 give 11 and
  // 12. Sorting keeps the check apart from the order in which the draws were recorded.
  std::sort(priorities.begin(), priorities.end());
  EXPECT_EQ(priorities, (std::vector<std::uint32_t>{11, 12}));
  EXPECT_EQ(window.color_at(200, 150), k_second);

  // The host takes the viewport's size in every frame.
  const auto backdrop_bounds = [&] {
    // Reads the scene anew at each call, so it gives the size from the latest frame. If no quad
    // has the colour, the empty bounds returned at the end fail the size checks.
    for (const Quad& quad : window.scene().quads())
      if (quad.background.solid == k_second)
        return quad.bounds;
    return Bounds<ScaledPixels>{};
  };
  EXPECT_EQ(backdrop_bounds().size.width.value(), 400);
  EXPECT_EQ(backdrop_bounds().size.height.value(), 300);
  window.window().simulate_resize({px(520), px(330)});
  window.frame();
  EXPECT_EQ(backdrop_bounds().origin.x.value(), 0);
  EXPECT_EQ(backdrop_bounds().origin.y.value(), 0);
  EXPECT_EQ(backdrop_bounds().size.width.value(), 520);
  EXPECT_EQ(backdrop_bounds().size.height.value(), 330);
}

TEST(DialogTest, EachIdHasItsOwnTrapWhichHoldsTheFocusInsideIt) {
  struct Case {
    const char* why;
    std::uint64_t first;
    std::uint64_t second;
    std::size_t traps;
  };
  // A trap belongs to the id, not to the dialog: two dialogs with id 3 leave one entry in the
  // register.
  const Case cases[] = {
      {"ids 1 and 2 register two traps", 1, 2, 2},
      {"two dialogs with one id share their trap", 3, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Kept outside the build callback and made once, so that they keep their ids from frame to
    // frame.
    std::optional<FocusHandle> first_focus, inner;
    PointerWindow window([&](Window&, App& app) {
      fendrel_base::testing::ensure_trap_register(app);
      if (!first_focus) {
        first_focus.emplace(app.focus_handles());
        inner.emplace(app.focus_handles());
      }
      // A focusable element inside the first dialog's panel.
      Div panel = div().track_focus(*inner).size(Size<Length>{Length(px(40)), Length(px(20))});
      return into_any_element(div()
                                  .child(dialog(app).id(c.first).focus_handle(*first_focus).content(std::move(panel)))
                                  .child(dialog(app).id(c.second)));
    });
    const auto traps = [&] {
      return window.cx.update([](App& app) { return app.global<focus_trap::FocusTrapManager>().traps.size(); });
    };
    EXPECT_EQ(traps(), c.traps);
    // The focus goes to an element in the panel, not to the host itself, so the lookup has to find
    // the trap that the element lies in.
    window.with_window([&](Window& w, App&) { w.focus(*inner); });
    const std::optional<FocusHandle> active =
        in_window(window.cx, window.handle, [](Window& w, App& app) { return focus_trap::active_focus_trap(w, app); });
    // With one shared trap either dialog could have supplied its handle, so for that case just the
    // count is checked.
    if (c.traps == 2) {
      ASSERT_TRUE(active);
      EXPECT_EQ(active->id(), first_focus->id()) << "the focus lies inside the first dialog's host";
    }
  }
}

TEST(DialogTest, TabAndShiftTabStayInsideAnOpenDialog) {
  // Two tab stops in the window, two in the dialog's panel.
  std::vector<FocusHandle> stops;
  PointerWindow window([&](Window&, App& app) {
    fendrel_base::testing::ensure_trap_register(app);
    if (stops.empty()) {
      for (int i = 0; i < 4; ++i)
        stops.push_back(FocusHandle(app.focus_handles()).tab_stop(true));
    }
    const auto stop = [&](int i) {
      return div().track_focus(stops[i]).size(Size<Length>{Length(px(20)), Length(px(20))});
    };
    return into_any_element(div()
                                .child(stop(0))
                                .child(dialog(app).content(div().child(stop(1)).child(stop(2))))
                                .child(stop(3)));
  });
  window.cx.update([](App& app) { fendrel_base::init(app); });
  window.with_window([&](Window& w, App&) { w.focus(stops[1]); });
  std::vector<FocusId> visited;
  for (int i = 0; i < 3; ++i) {
    window.with_window([&](Window& w, App& app) { root::Root::on_action_tab(w, app); });
    visited.push_back(*window.focused());
  }
  // From stop 1 the order is 2, 1, 2: after the last stop in the panel Tab wraps to the first, not
  // on to stop 3 in the window.
  EXPECT_EQ(visited, (std::vector<FocusId>{stops[2].id(), stops[1].id(), stops[2].id()}));
  window.with_window([&](Window& w, App& app) { root::Root::on_action_tab_prev(w, app); });
  EXPECT_EQ(window.focused(), stops[1].id());
  // Stop 1 is the first in the panel, so going back from it leads to stop 2 and not to stop 0
  // outside.
  window.with_window([&](Window& w, App& app) { root::Root::on_action_tab_prev(w, app); });
  EXPECT_EQ(window.focused(), stops[2].id()) << "Shift-Tab wraps inside the dialog";
}

TEST(DialogTest, SettingsThatMakeNoSenseStillGiveAWorkingDialog) {
  struct Case {
    const char* why;
    std::uint64_t id;
    float band;
    std::uint32_t priority;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The priority is 10 plus the id, held at 0xffffffff. 0xfffffff8 + 10 is 3 past that limit; as a
  // 32-bit sum it would wrap to 2 and fall below the other dialogs. A band that is negative or not
  // a number counts as 0, so the press at y = 250 closes; an infinite one takes in every y, so the
  // press passes.
  const Case cases[] = {
      {"the largest id draws at the largest priority", std::numeric_limits<std::uint64_t>::max(), 34, 0xffffffffu},
      {"an id just below it too", 0xfffffff8u, 34, 0xffffffffu},
      {"a negative band is none", 0, -50, 10},
      {"a band that is not a number is none", 0, std::nanf(""), 10},
      {"an endless band passes every press", 0, inf, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Harness h(Config{.id = c.id, .band = c.band});
    const std::uint32_t priority = in_window(h.window.cx, h.window.handle, [](Window& w, App&) {
      // Each Harness draws one dialog, so the first deferred draw is its own. The 0 for an empty
      // list matches no expected priority, so a missing dialog fails the check below.
      return w.rendered_frame().deferred_draws.empty() ? 0u : w.rendered_frame().deferred_draws.front().priority;
    });
    EXPECT_EQ(priority, c.priority);
    fendrel_base::testing::deliver(h.window, ModalInput::press(300, 250));
    const bool passes = std::isinf(c.band);
    EXPECT_EQ(h.owner->is_open(), passes);
    if (passes) {
      // The band concerns presses, so a dialog that no backdrop press can close must still answer
      // Escape.
      fendrel_base::testing::deliver(h.window, ModalInput::keys("escape"));
      EXPECT_FALSE(h.owner->is_open());
    }
  }
}

}  // namespace
}  // namespace fendrel_base::dialog
