// The hover card in a window on the test platform, on the virtual clock:
// 80 × 20 triggers whose 120 × 60 cards open below them, driven by real
// pointer moves and clicks (and, where the order of two hover reports is the
// point, by the state's own listeners called in each order), with the
// open-change calls and the state's notifications counted; the two modes,
// separate ids, changed delays, and timers that outlive their state or
// window.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel_base/hover_card/hover_card.h"

namespace fendrel_base::hover_card {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;
using fendrel::testing::sized;

// The tests recognise elements by colour in the drawn picture, so the trigger and the cards must
// all differ from one another.
constexpr Hsla k_trigger{0.0f, 0.0f, 0.5f, 1.0f};
constexpr Hsla k_cards[] = {{0.1f, 0.9f, 0.5f, 1.0f}, {0.5f, 0.9f, 0.5f, 1.0f}};

// One card of the window; its trigger's top-left corner at (left, top).
struct CardSetup {
  // The id keys the card's state in the window as well as its entries in `Logs` and
  // `Scene::states`, so cards of one scene need different ids.
  const char* id = "a";
  float left = 100;
  float top = 50;
  bool click = false;
  // Unset: the card's defaults.
  std::optional<Duration> open_delay = std::nullopt;
  std::optional<Duration> close_delay = std::nullopt;
  // False leaves the card out of the drawing without removing it from the list, so the other cards
  // keep their indexes and with them their colours.
  bool drawn = true;
};

// What the cards did.
struct Logs {
  std::map<std::string, std::vector<bool>> changes;
  std::map<std::string, int> notifies;
};

// Shared by the test, the window's builder and each `Probe`. The builder reads `cards` at every
// drawing, so a test changes a setup by writing to it and redrawing. `states` holds weak handles
// so that the scene doesn't keep a card's state alive, which the test of released states depends
// on.
struct Scene {
  std::vector<CardSetup> cards;
  std::shared_ptr<Logs> logs = std::make_shared<Logs>();
  std::map<std::string, WeakEntity<HoverCardState>> states;
  std::vector<Subscription> counting;
};

// Renders card `index` in its own scope, after taking its state as the
// card's render does, to count the state's notifications.
struct Probe {
  std::shared_ptr<Scene> scene;
  std::size_t index = 0;

  popup::Popup render(Window& window, App& app) && {
    const CardSetup& c = scene->cards[index];
    // Asks for the state under the card's own id before the card does, so the observer is in place
    // from the first render. The delays given here are just starting values; those of the setup
    // are passed to the card below.
    Entity<HoverCardState> state = window.use_keyed_state<HoverCardState>(
        ElementId(c.id), app,
        [](Window&, Context<HoverCardState>&) { return HoverCardState(k_default_open_delay, k_default_close_delay); });
    // Observes once per id. Without this check each redraw would add another observer, and one
    // notification would be counted several times. The entry is never replaced, so a state created
    // later under the same id would not be counted.
    if (!scene->states.contains(c.id)) {
      scene->states.emplace(c.id, state.downgrade());
      scene->counting.push_back(app.observe(
          state, [logs = scene->logs, id = std::string(c.id)](Entity<HoverCardState>, App&) { ++logs->notifies[id]; }));
    }
    // Colours repeat from the third card on: index 2 gets the colour of index 0, and `shown` could
    // not tell those two apart.
    const Hsla color = k_cards[index % std::size(k_cards)];
    HoverCard card = hover_card(c.id)
                         .trigger(sized(div().background(Fill(k_trigger)), 80, 20))
                         .content([color](HoverCardState&, Window&, Context<HoverCardState>&) {
                           return sized(div().background(Fill(color)), 120, 60).id("card");
                         })
                         .on_open_change([logs = scene->logs, id = std::string(c.id)](const bool& open, Window&, App&) {
                           logs->changes[id].push_back(open);
                         })
                         .open_on_click(c.click);
    // An unset delay is not passed on, so the card's own default is what gets tested. The setter's
    // result is ignored: it changes `card` in place, which is then rendered below.
    if (c.open_delay)
      std::move(card).open_delay(*c.open_delay);
    if (c.close_delay)
      std::move(card).close_delay(*c.close_delay);
    return std::move(card).render(window, app);
  }
};

// Rebuilt at each drawing. The root fills the window, and each trigger sits in an absolutely
// placed holder of its own size, so the cards' positions don't depend on one another or on which
// of them are drawn.
AnyElement build(const std::shared_ptr<Scene>& scene) {
  Div root = div();
  root.style().size.width = Length(relative(1));
  root.style().size.height = Length(relative(1));
  for (std::size_t i = 0; i < scene->cards.size(); ++i) {
    const CardSetup& c = scene->cards[i];
    if (!c.drawn)
      continue;
    Div holder = sized(div(), 80, 20);
    holder.style().position = Position::Absolute;
    holder.style().inset.left = Length(px(c.left));
    holder.style().inset.top = Length(px(c.top));
    holder.push_child(into_any_element(Probe{scene, i}));
    root.push_child(into_any_element(std::move(holder)));
  }
  return into_any_element(std::move(root));
}

// A window of the cards; the pointer starts on empty ground.
struct CardWindow {
  // `scene` is declared before `window` and so exists when the builder captures it. The cards are
  // filled in afterwards, in the body, and need the redraw to appear. The pointer is moved away
  // last, so each test's first move onto a trigger is a real entry.
  explicit CardWindow(std::vector<CardSetup> cards = {CardSetup{}})
      : scene(std::make_shared<Scene>()), window([s = scene](Window&, App&) { return build(s); }) {
    scene->cards = std::move(cards);
    redraw();
    move_away();
  }

  const CardSetup& card(std::size_t i) { return scene->cards[i]; }
  void move_to_trigger(std::size_t i = 0) { window.move(card(i).left + 40, card(i).top + 10); }
  // The card starts at the trigger's lower edge, 20 below `top`, and is 120 × 60, so this is its
  // centre: (160, 100) for the default setup.
  void move_to_card(std::size_t i = 0) { window.move(card(i).left + 60, card(i).top + 50); }
  void move_away() { window.move(390, 290); }
  // The clock moves first so that due timers run, then a frame is drawn, because `shown` reads the
  // picture and not the state.
  void wait(Duration duration) {
    window.cx.advance_clock(duration);
    window.frame();
  }
  // Draws every view again, as after a change of the setup.
  void redraw() {
    window.with_window([](Window& w, App&) { w.refresh(); });
  }
  bool shown(std::size_t i = 0) { return window.shows(k_cards[i]); }
  // Indexing the map adds an empty entry for a card that never reported, so the result is an empty
  // list, and likewise 0 in `notifies`, instead of a failure.
  std::vector<bool> changes(const char* id = "a") { return scene->logs->changes[id]; }
  int notifies(const char* id = "a") { return scene->logs->notifies[id]; }
  // Runs `f(HoverCardState&, Window&, Context&)` on a card's state, then
  // draws.
  void with_state(const char* id, const std::function<void(HoverCardState&, Window&, Context<HoverCardState>&)>& f) {
    // `at` throws for an id that was never rendered. A state already released fails the assertion,
    // which leaves just this lambda.
    window.with_window([&](Window& w, App& app) {
      std::optional<Entity<HoverCardState>> state = scene->states.at(id).upgrade();
      ASSERT_TRUE(state);
      state->update(app, [&](HoverCardState& kept, Context<HoverCardState>& cx) { f(kept, w, cx); });
    });
  }

  std::shared_ptr<Scene> scene;
  PointerWindow window;
};

// Leaves at 299 ms of the 300 ms delay. The 5 s that follow would let a timer still running fire,
// so the empty logs show that leaving made it void.
TEST(HoverCard, LeavingTheTriggerBeforeTheOpenDelayNeverOpensIt) {
  CardWindow w;
  w.move_to_trigger();
  w.wait(k_default_open_delay - 1ms);
  w.move_away();
  w.wait(5s);
  EXPECT_FALSE(w.shown());
  EXPECT_TRUE(w.changes().empty());
  EXPECT_EQ(w.notifies(), 0);
}

TEST(HoverCard, OpensBelowItsTriggerAfterTheOpenDelayAndClosesTheCloseDelayAfterThePointerLeftBoth) {
  // A card built without delays or anchor: 300 ms, 180 ms, top-left.
  CardWindow w;
  w.move_to_trigger();
  w.wait(299ms);
  EXPECT_FALSE(w.shown());
  w.wait(1ms);
  ASSERT_TRUE(w.shown());
  EXPECT_EQ(w.changes(), std::vector<bool>{true});
  EXPECT_EQ(w.notifies(), 1);
  // Its top-left corner at the trigger's bottom-left one.
  EXPECT_EQ(w.window.color_at(100, 70), k_cards[0]);
  // The trigger covers x 100 to 179 and y 50 to 69, and the card x 100 to 219 and y 70 to 129. The
  // checks take the card's first and last pixel, the trigger's last row just above it, and a pixel
  // just left of it.
  EXPECT_EQ(w.window.color_at(219, 129), k_cards[0]);
  EXPECT_EQ(w.window.color_at(100, 69), k_trigger);
  EXPECT_NE(w.window.color_at(99, 71), k_cards[0]);

  // Onto the card: it stays for as long as the pointer does.
  w.move_to_card();
  // Leaving the trigger starts the 180 ms close delay; 5 s is far beyond it, so entering the card
  // must have cancelled the closing.
  w.wait(5s);
  EXPECT_TRUE(w.shown());

  w.move_away();
  w.wait(179ms);
  EXPECT_TRUE(w.shown());
  w.wait(1ms);
  EXPECT_FALSE(w.shown());
  EXPECT_EQ(w.changes(), (std::vector<bool>{true, false}));
  EXPECT_EQ(w.notifies(), 2);
}

// Moving between the two parts gives a leave and an enter in either order. Calling the listeners
// directly fixes that order, which a real pointer move would not let the test choose.
TEST(HoverCard, MovingBetweenTriggerAndCardWithinTheCloseDelayKeepsItOpenWhicheverReportComesFirst) {
  enum Report { TriggerIn, TriggerOut, CardIn, CardOut };
  struct Case {
    const char* why;
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {"to the card, the trigger's leave first; back, the card's leave first",
       {TriggerOut, CardIn, CardOut, TriggerIn}},
      {"to the card, the card's enter first; back, the trigger's enter first",
       {CardIn, TriggerOut, TriggerIn, CardOut}},
      {"off the trigger and back to it", {TriggerOut, TriggerIn}},
      {"off the card and back to it", {CardIn, TriggerOut, CardOut, CardIn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CardWindow w;
    w.move_to_trigger();
    w.wait(k_default_open_delay);
    ASSERT_TRUE(w.shown());
    for (Report report : c.reports) {
      w.with_state("a", [&](HoverCardState& state, Window& window, Context<HoverCardState>& cx) {
        if (report == TriggerIn || report == TriggerOut)
          state.on_trigger_hover(report == TriggerIn, window, cx);
        else
          state.on_content_hover(report == CardIn, window, cx);
      });
      // Less than the 180 ms close delay, so the next report comes in time. In the first case the
      // trigger's leave at 0 ms would close the card at 180 ms, but the card's enter at 100 ms
      // prevents it.
      w.wait(100ms);
    }
    // The open timer of a return to the trigger finds it open already.
    w.wait(5s);
    EXPECT_TRUE(w.shown());
    // Still one change and one notification: a return to the trigger while the card is open must
    // not report a second opening.
    EXPECT_EQ(w.changes(), std::vector<bool>{true});
    EXPECT_EQ(w.notifies(), 1);
  }
}

// The second click on the trigger is also a release outside the card, so it could be handled
// twice. The expected changes, true then false, allow just one closing and no reopening.
TEST(HoverCard, InClickModeTheTriggerTogglesItAndAReleaseOutsideTheCardClosesIt) {
  enum Kind { Click, Move, Wait };
  struct Input {
    Kind kind;
    // Click, Move: 0 the trigger, 1 the card, 2 empty ground.
    int where = 0;
  };
  struct Case {
    const char* why;
    std::vector<Input> inputs;
    bool open;
    std::vector<bool> changes;
  };
  const Case cases[] = {
      {"a click on the trigger opens it", {{Click, 0}}, true, {true}},
      {"a second click on the trigger closes it once", {{Click, 0}, {Click, 0}}, false, {true, false}},
      {"a click inside the card keeps it open", {{Click, 0}, {Click, 1}}, true, {true}},
      {"a click on empty ground closes it", {{Click, 0}, {Click, 2}}, false, {true, false}},
      {"reopened after a click outside", {{Click, 0}, {Click, 2}, {Click, 0}}, true, {true, false, true}},
      {"hovering does nothing", {{Move, 0}, {Wait}, {Move, 1}, {Wait}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CardWindow w({CardSetup{.click = true}});
    for (const Input& input : c.inputs) {
      if (input.kind == Wait) {
        w.wait(5s);
        continue;
      }
      // The centres of the default trigger and card, (140, 60) and (160, 100), and the empty point
      // that `move_away` uses.
      const float x = input.where == 0 ? 140 : input.where == 1 ? 160 : 390;
      const float y = input.where == 0 ? 60 : input.where == 1 ? 100 : 290;
      w.window.move(x, y);
      if (input.kind == Click)
        w.window.click(x, y);
    }
    // Gives a timer wrongly started by the hovering that goes with each click time to fire before
    // the result is read.
    w.wait(5s);
    EXPECT_EQ(w.shown(), c.open);
    EXPECT_EQ(w.changes(), c.changes);
  }
}

TEST(HoverCard, CardsWithDifferentIdsKeepSeparateStatesAndACardDrawnAgainKeepsItsOwn) {
  // The cards are placed so that neither overlaps the other: "a" covers x 20 to 139 and "b" x 220
  // to 339.
  CardWindow w({CardSetup{.id = "a", .left = 20}, CardSetup{.id = "b", .left = 220}});
  w.move_to_trigger(0);
  w.wait(k_default_open_delay);
  EXPECT_TRUE(w.shown(0));
  EXPECT_FALSE(w.shown(1));
  w.redraw();
  w.redraw();
  EXPECT_TRUE(w.shown(0));

  w.move_to_trigger(1);
  // One wait covers both changes: "a" closes 180 ms after the pointer left it and "b" opens at 300
  // ms.
  w.wait(k_default_open_delay);
  EXPECT_FALSE(w.shown(0));
  EXPECT_TRUE(w.shown(1));
  EXPECT_EQ(w.changes("a"), (std::vector<bool>{true, false}));
  EXPECT_EQ(w.changes("b"), std::vector<bool>{true});
}

TEST(HoverCard, AChangedOpenDelayAppliesToTimersStartedAfterwards) {
  CardWindow w({CardSetup{.open_delay = 300ms}});
  w.move_to_trigger();
  // The timer is already running with 300 ms when the setup changes, and it keeps that delay. The
  // new 1 s first applies to the next entry, checked at 999 ms and at 1000 ms.
  w.scene->cards[0].open_delay = 1s;
  w.redraw();
  w.wait(300ms);
  EXPECT_TRUE(w.shown());

  w.move_away();
  w.wait(k_default_close_delay);
  ASSERT_FALSE(w.shown());
  w.move_to_trigger();
  w.wait(999ms);
  EXPECT_FALSE(w.shown());
  w.wait(1ms);
  EXPECT_TRUE(w.shown());
}

TEST(HoverCard, ANegativeDelayCountsAsNone) {
  CardWindow w({CardSetup{.open_delay = -5s, .close_delay = -1ms}});
  w.move_to_trigger();
  // A delay of -5 s is treated as zero, so the timer is due without any clock movement. The call
  // is still needed to run it and draw the result.
  w.wait(0ms);
  EXPECT_TRUE(w.shown());
  w.move_away();
  w.wait(0ms);
  EXPECT_FALSE(w.shown());
  EXPECT_EQ(w.changes(), (std::vector<bool>{true, false}));
}

TEST(HoverCard, TimersEndWithoutEffectOnceTheStateOrItsWindowIsGone) {
  {
    SCOPED_TRACE("the state released while the open timer waits");
    CardWindow w;
    w.move_to_trigger();
    w.scene->cards[0].drawn = false;
    w.redraw();
    w.redraw();
    w.window.cx.run_until_parked();
    // The state must really be gone before the clock moves; otherwise the empty log would prove
    // nothing about a timer that outlives it.
    ASSERT_FALSE(w.scene->states.at("a").upgrade());
    w.wait(5s);
    EXPECT_TRUE(w.changes().empty());
  }
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "the window closed while the close timer waits" : "the window closed while the open timer waits");
    CardWindow w;
    w.move_to_trigger();
    if (open) {
      w.wait(k_default_open_delay);
      w.move_away();
    }
    // This strong handle keeps the state alive after its window has closed, so the timer finds a
    // state but no window. It also lets `open` be read at the end, where it must be unchanged:
    // false if the open timer was waiting, true if the close timer was.
    const std::optional<Entity<HoverCardState>> kept = w.scene->states.at("a").upgrade();
    ASSERT_TRUE(kept);
    w.window.window().simulate_close();
    w.window.cx.run_until_parked();
    // Moves the clock directly because `wait` would also draw a frame, and the window is closed.
    w.window.cx.advance_clock(5s);
    EXPECT_EQ(w.changes(), open ? std::vector<bool>{true} : std::vector<bool>{});
    w.window.cx.with_app([&](App& app) { EXPECT_EQ(app.read_entity(*kept).open, open); });
  }
}

}  // namespace
}  // namespace fendrel_base::hover_card
