// The window text selection on the test platform: making, finding and
// releasing a window's state, participants registering and dropping out,
// the snapshot each participant receives and the events that carry it,
// clearing and ending, content keys, and the selected bytes of runs laid
// out in the monospace test font (10 px per character, 26 px lines).
#include "fendrel_base/text_selection/text_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/app/drag.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/text_system/line_layout.h"
#include "fendrel/text_system/utf8_walk.h"
#include "fendrel_base/global_state/global_state.h"

namespace fendrel_base::text_selection {
namespace {

using namespace fendrel;
using fendrel::testing::Blank;
using fendrel::testing::draw_frame;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::TestAppContext;

using Kind = TextSelectionEvent::Kind;

Point<Pixels> pt(float x, float y) { return {px(x), px(y)}; }
// The last two arguments are a width and a height, not a far corner: box(0, 20, 100, 20) ends at y
// = 40.
Bounds<Pixels> box(float x, float y, float w, float h) { return {pt(x, y), {px(w), px(h)}}; }

// One participant as an element would hold it: its handle, the marker its
// element state would keep, and every event it emitted.
struct Participant {
  explicit Participant(TextSelectionHandle made) : handle(std::move(made)) {}

  TextSelectionHandle handle;
  // Registrations only hold this marker weakly, so resetting it is how a test plays an element
  // whose state has gone. A participant registered without any marker has no such sign of life.
  std::optional<Entity<RenderedMarker>> marker;
  // Shared with the subscription's callback, which therefore goes on writing to the same list when
  // the Participant itself is moved into a vector or out of a function.
  std::shared_ptr<std::vector<TextSelectionEvent>> events = std::make_shared<std::vector<TextSelectionEvent>>();
  Subscription subscription;

  // Reads what publishing last stored in the entity; empty means that this participant shows no
  // part of the selection.
  std::optional<SelectionSnapshot> snapshot(App& app) const { return handle.entity().read(app).snapshot; }
  std::vector<Kind> kinds() const {
    std::vector<Kind> out;
    for (const TextSelectionEvent& event : *events)
      out.push_back(event.kind);
    return out;
  }
};

// Each test starts with one blank window and no selection state. Participants can be made and
// registered at any time, but they only take part once acquire has made the state, so most tests
// acquire first and hold the handle to the end.
class TextSelectionState : public ::testing::Test {
 protected:
  void SetUp() override {
    window = open_view<Blank>(cx, [](auto&) { return Blank{}; });
  }

  Entity<WindowSelectionState> acquire() {
    return cx.update([&](App& app) { return WindowSelectionState::acquire(window.id, app); });
  }

  Participant make_participant(const std::string& text = "") {
    return cx.update([&](App& app) {
      Participant p(TextSelectionHandle::make(text, app));
      p.marker = app.new_entity<RenderedMarker>([](Context<RenderedMarker>&) { return RenderedMarker{}; });
      // The callback captures the shared list and not the local Participant, which is moved out
      // when the function returns.
      p.subscription = p.handle.subscribe(
          app, [events = p.events](const TextSelectionEvent& event, App&) { events->push_back(event); });
      return p;
    });
  }

  // Registers `p` at `bounds` with `order` in `scope`, as its element's
  // prepaint would.
  void register_at(const Participant& p, Bounds<Pixels> bounds, std::uint64_t order,
                   std::optional<TextSelectionScopeId> scope = std::nullopt, Point<Pixels> offset = {}) {
    // The participant's whole box counts as text here, the hitbox is left at its default, and the
    // offset stands for scrolled content. Registering again with other values replaces what was
    // known about the participant and publishes anew.
    TextSelectionRegistration registration;
    registration.hit_bounds = {bounds};
    registration.bounds = bounds;
    registration.content_offset = offset;
    registration.order = order;
    registration.scope = scope;
    if (p.marker)
      registration.rendered = p.marker->downgrade();
    in_window(cx, window, [&](Window& w, App& app) { p.handle.register_in(registration, w, app); });
  }

  // The position is relative to the participant's bounds and content, not to the window. The
  // endpoint holds its participant weakly, so it does not keep a dropped one alive.
  static SelectionEndpoint endpoint_in(const Participant& p, Point<Pixels> position) {
    SelectionEndpoint endpoint;
    endpoint.participant = p.handle.entity().downgrade();
    endpoint.position = position;
    endpoint.key_point = position;
    endpoint.inside = true;
    endpoint.on_text = true;
    return endpoint;
  }

  // Sets the two endpoints with an extent and publishes.
  void select(const Entity<WindowSelectionState>& state, std::optional<SelectionEndpoint> anchor,
              std::optional<SelectionEndpoint> head, bool has_extent = true) {
    // Replaces both ends whatever they were, so cases in a loop need no reset between them.
    // Publishing comes last, after the ends and the extent agree with each other.
    cx.update([&](App& app) {
      state.update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>& c) {
        kept.anchor = std::move(anchor);
        kept.head = std::move(head);
        kept.has_extent = has_extent;
        kept.publish_snapshots(c.app());
      });
    });
  }

  // Runs the effects that dropped handles left: releases, deferred calls.
  void flush() {
    // Even an update that does nothing ends by running the queued effects, which include the
    // releases of dropped entities; what these in turn put off runs in the second step.
    cx.update([](App&) {});
    cx.run_until_parked();
  }

  std::optional<SelectionSnapshot> snapshot_of(const Participant& p) {
    return cx.update([&](App& app) { return p.snapshot(app); });
  }

  TestAppContext cx;
  AnyWindowHandle window;
};

TEST_F(TextSelectionState, AcquireKeepsOneStatePerWindowUntilItIsReleased) {
  // Kept in optionals so that the test can drop the two handles at a chosen moment.
  std::optional<Entity<WindowSelectionState>> first = acquire();
  std::optional<Entity<WindowSelectionState>> again = acquire();
  EXPECT_EQ(first->entity_id(), again->entity_id());
  const EntityId old_id = first->entity_id();
  cx.update([&](App& app) {
    std::optional<Entity<WindowSelectionState>> found = WindowSelectionState::existing(window.id, app);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->entity_id(), old_id);
    // The state knows its own entity id, which is what lets a release tell its own registry entry
    // from a later one.
    EXPECT_EQ(found->read(app).entity_id, old_id);
    EXPECT_EQ(found->read(app).frame, 0u);
    EXPECT_FALSE(found->read(app).active_scope);
  });

  // Another window gets a state of its own.
  const AnyWindowHandle other = open_view<Blank>(cx, [](auto&) { return Blank{}; });
  const Entity<WindowSelectionState> second =
      cx.update([&](App& app) { return WindowSelectionState::acquire(other.id, app); });
  EXPECT_NE(second.entity_id(), old_id);

  // Both handles refer to one entity, so both have to go before it is released. The handle found
  // inside the update above ended with its lambda and does not count.
  first.reset();
  again.reset();
  flush();
  cx.update([&](App& app) {
    EXPECT_FALSE(WindowSelectionState::existing(window.id, app));
    EXPECT_TRUE(WindowSelectionState::existing(other.id, app));
    // The release removed the window's entry.
    EXPECT_FALSE(app.global<SelectionStateRegistry>().states.contains(window.id));
  });
  const Entity<WindowSelectionState> fresh = acquire();
  EXPECT_NE(fresh.entity_id(), old_id);
  cx.update(
      [&](App& app) { EXPECT_EQ(WindowSelectionState::existing(window.id, app)->entity_id(), fresh.entity_id()); });
}

TEST_F(TextSelectionState, ReleasingAnOldStateLeavesANewerEntryAlone) {
  std::optional<Entity<WindowSelectionState>> old = acquire();
  const EntityId old_id = old->entity_id();
  // Within one update the old state's last handle goes and a new state is
  // made before the release of the old one runs at the flush.
  const Entity<WindowSelectionState> newer = cx.update([&](App& app) {
    // When the old state's release finally runs, the registry already holds the new one for the
    // same window. A release that removed the entry by window id alone would leave the window
    // without a state, although a handle to the new one is still held.
    old.reset();
    return WindowSelectionState::acquire(window.id, app);
  });
  flush();
  EXPECT_NE(newer.entity_id(), old_id);
  cx.update([&](App& app) {
    std::optional<Entity<WindowSelectionState>> found = WindowSelectionState::existing(window.id, app);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->entity_id(), newer.entity_id());
  });
}

TEST_F(TextSelectionState, AWindowWithoutAStateIgnoresEveryOperation) {
  Participant p = make_participant("text");
  register_at(p, box(0, 0, 100, 20), 0);
  // Registering, clearing and ending must neither fail nor make a state on the way; only acquiring
  // makes one.
  in_window(cx, window, [&](Window& w, App& app) {
    TextSelection::clear(w, app);
    TextSelection::end(w, app);
    EXPECT_FALSE(WindowSelectionState::existing(window.id, app));
  });
  cx.run_until_parked();
  EXPECT_TRUE(p.events->empty());
  EXPECT_FALSE(snapshot_of(p));
}

TEST_F(TextSelectionState, TheLayerKeepsTheStateWhileItIsRetained) {
  in_window(cx, window, [&](Window& w, App& app) {
    // The state is kept under the element's global id, so a layer without one has nowhere to keep
    // it and the call stops with this message.
    EXPECT_FATAL(retain_text_selection_state(std::nullopt, w, app), "TextSelection has a stable element id");
  });
  const ElementId path[] = {ElementId("window-text-selection")};
  const GlobalElementId id{std::span<const ElementId>(path)};
  const EntityId kept = in_window(cx, window, [&](Window& w, App& app) {
    const EntityId first = retain_text_selection_state(id, w, app).entity_id();
    // Rewritten on every call, also after somebody removed it.
    app.global_mut<SelectionStateRegistry>().states.clear();
    EXPECT_EQ(retain_text_selection_state(id, w, app).entity_id(), first);
    EXPECT_EQ(WindowSelectionState::existing(window.id, app)->entity_id(), first);
    return first;
  });
  // Frames that no longer retain it drop the element state and the entity.
  for (int i = 0; i < 3; ++i)
    draw_frame(cx, window, true);
  // The frames drop the last handle to the state, and its release then runs here, after which the
  // window no longer finds one.
  flush();
  cx.update([&](App& app) { EXPECT_FALSE(WindowSelectionState::existing(window.id, app)); });
  static_cast<void>(kept);
}

TEST_F(TextSelectionState, EachParticipantReceivesItsShareOfTheSelection) {
  const Entity<WindowSelectionState> state = acquire();
  // Four participants in one column; `scoped` lies between the ends but in
  // another scope; `twin` shares the middle one's order.
  std::vector<Participant> ps;
  for (int i = 0; i < 6; ++i)
    ps.push_back(make_participant());
  Participant& first = ps[0];
  Participant& middle = ps[1];
  Participant& twin = ps[2];
  Participant& last = ps[3];
  Participant& scoped = ps[4];
  Participant& outside = ps[5];
  // The orders, not the vertical positions, decide what lies between two ends. The column holds
  // six boxes 20 px high; `outside` has order 4, past the end of each selection made here, and
  // `scoped` has order 2 but a scope the selection does not have.
  register_at(first, box(0, 0, 100, 20), 1);
  // The offset of -5 moves this participant's content up. Its local point (5, 0) is at 20 + 0 - 5
  // = 15 in the window, the same place as (5, 15) in `first`, and that is why the last case in the
  // table selects nothing.
  register_at(middle, box(0, 20, 100, 20), 2, std::nullopt, pt(0, -5));
  register_at(twin, box(0, 40, 100, 20), 2);
  register_at(last, box(0, 60, 100, 20), 3);
  register_at(scoped, box(0, 80, 100, 20), 2, TextSelectionScopeId{7});
  register_at(outside, box(0, 100, 100, 20), 4);

  using C = ParticipantCoverage;
  struct Case {
    const char* name;
    Participant* anchor;
    Participant* head;
    Point<Pixels> anchor_at;
    Point<Pixels> head_at;
    // Index into `ps` → expected coverage; absent: none.
    std::map<int, C> expected;
  };
  // Coverage follows reading order and not the direction of the drag, so forwards and backwards
  // give the same shares. When two different participants have the same order, the head's one is
  // taken as the start: with the anchor in `middle` and the head in `twin`, `twin` starts and
  // `middle` ends.
  const std::vector<Case> cases = {
      {"forwards",
       &first,
       &last,
       pt(5, 5),
       pt(50, 5),
       {{0, C::StartsHere}, {1, C::Spans}, {2, C::Spans}, {3, C::EndsHere}}},
      {"backwards",
       &last,
       &first,
       pt(50, 5),
       pt(5, 5),
       {{0, C::StartsHere}, {1, C::Spans}, {2, C::Spans}, {3, C::EndsHere}}},
      {"within one", &middle, &middle, pt(5, 5), pt(50, 5), {{1, C::Within}}},
      {"equal orders: the head starts", &middle, &twin, pt(5, 5), pt(50, 5), {{1, C::EndsHere}, {2, C::StartsHere}}},
      {"one point", &first, &first, pt(5, 5), pt(5, 5), {}},
      {"two participants, one window point", &first, &middle, pt(5, 15), pt(5, 0), {}},
  };
  for (const Case& c : cases) {
    select(state, endpoint_in(*c.anchor, c.anchor_at), endpoint_in(*c.head, c.head_at));
    for (int i = 0; i < static_cast<int>(ps.size()); ++i) {
      const std::optional<SelectionSnapshot> got = snapshot_of(ps[i]);
      // An index missing from the table means that the participant must have no snapshot at all,
      // which also catches one left over from the previous case.
      auto want = c.expected.find(i);
      if (want == c.expected.end()) {
        EXPECT_FALSE(got) << c.name << ", participant " << i;
        continue;
      }
      ASSERT_TRUE(got) << c.name << ", participant " << i;
      EXPECT_EQ(got->coverage, want->second) << c.name << ", participant " << i;
      EXPECT_EQ(got->anchor_participant, c.anchor->handle.entity_id()) << c.name;
      EXPECT_EQ(got->head_participant, c.head->handle.entity_id()) << c.name;
      // The anchor stays the anchor in a backwards selection: the snapshot keeps its position
      // local and does not swap the two ends.
      EXPECT_EQ(got->anchor_position, c.anchor_at) << c.name;
    }
  }

  // Window positions: bounds origin plus position plus content offset.
  select(state, endpoint_in(first, pt(5, 5)), endpoint_in(middle, pt(30, 10)));
  const std::optional<SelectionSnapshot> got = snapshot_of(first);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->resolved.first, pt(5, 5));
  // The head is at x = 0 + 30 and y = 20 + 10 - 5 = 25; the anchor's participant starts at the
  // origin without an offset, so its point is unchanged.
  EXPECT_EQ(got->resolved.second, pt(30, 25));
  EXPECT_FALSE(got->selecting);

  // Without an extent, or with an end whose participant never registered,
  // nothing is shown.
  const Participant stranger = make_participant();
  const std::vector<std::pair<const char*, bool>> hidden = {{"no extent", false}, {"unregistered head", true}};
  for (const auto& [name, extent] : hidden) {
    // The flag picks the case: false gives a registered head without an extent, true gives an
    // extent whose head is the stranger. The stranger is alive, but no bounds are known for it, so
    // its point has no place in the window.
    select(state, endpoint_in(first, pt(5, 5)), endpoint_in(extent ? stranger : last, pt(50, 5)), extent);
    for (int i = 0; i < static_cast<int>(ps.size()); ++i)
      EXPECT_FALSE(snapshot_of(ps[i])) << name << ", participant " << i;
  }
}

TEST_F(TextSelectionState, OnlyRealChangesEmitAndEachChangeCarriesTheStoredValue) {
  const Entity<WindowSelectionState> state = acquire();
  Participant a = make_participant();
  Participant b = make_participant();
  register_at(a, box(0, 0, 100, 20), 1);
  register_at(b, box(0, 20, 100, 20), 2);
  // Events are delivered after the update that emitted them, so each step lets the app settle
  // before it reads the list.
  cx.run_until_parked();
  // Registering published none, which both already held.
  EXPECT_TRUE(a.events->empty());

  select(state, endpoint_in(a, pt(5, 5)), endpoint_in(b, pt(5, 5)));
  cx.run_until_parked();
  ASSERT_EQ(a.kinds(), std::vector<Kind>{Kind::Changed});
  // The event carries a copy of what the entity now holds, so a listener sees the same value
  // whether it uses the event or reads the entity.
  EXPECT_EQ(a.events->back().snapshot, snapshot_of(a));

  // The same state again, and a registration that changes nothing.
  select(state, endpoint_in(a, pt(5, 5)), endpoint_in(b, pt(5, 5)));
  register_at(b, box(0, 20, 100, 20), 2);
  cx.run_until_parked();
  EXPECT_EQ(a.events->size(), 1u);
  EXPECT_EQ(b.events->size(), 1u);

  // A moved participant moves the resolved head for both.
  register_at(b, box(0, 30, 100, 20), 2);
  cx.run_until_parked();
  ASSERT_EQ(a.events->size(), 2u);
  ASSERT_TRUE(a.events->back().snapshot);
  // The head keeps its local y of 5 while its participant now starts at 30, giving 35. `a` did not
  // move, but its snapshot contains the resolved head, so it changes too.
  EXPECT_EQ(a.events->back().snapshot->resolved.second, pt(5, 35));

  // The selected-text cache lives until the snapshot changes.
  cx.update([&](App& app) {
    // Plants a text that no run would produce, so that its presence or absence shows whether
    // publishing touched the cache.
    a.handle.entity().update(
        app, [](SelectableTextState& s, Context<SelectableTextState>&) { s.selected_text_cache = "kept"; });
  });
  select(state, endpoint_in(a, pt(5, 5)), endpoint_in(b, pt(5, 5)));
  cx.update([&](App& app) { EXPECT_EQ(a.handle.entity().read(app).selected_text_cache, "kept"); });
  // One pixel of difference in the anchor makes a different snapshot. The cached text was worked
  // out for the old one, so it has to go, or a copy could return text that is no longer
  // highlighted.
  select(state, endpoint_in(a, pt(6, 5)), endpoint_in(b, pt(5, 5)));
  cx.update([&](App& app) { EXPECT_FALSE(a.handle.entity().read(app).selected_text_cache); });
}

TEST_F(TextSelectionState, ClearingTellsEveryLiveParticipantAndRunsTheirHandlersAfterwards) {
  const Entity<WindowSelectionState> state = acquire();
  Participant a = make_participant();
  Participant b = make_participant();
  Participant c = make_participant();
  Participant gone = make_participant();
  register_at(a, box(0, 0, 100, 20), 1);
  register_at(b, box(0, 20, 100, 20), 2);
  // Order 9 puts this participant after the selection from `a` to `b`; it holds only a local
  // selection of its own, which clearing has to remove as well.
  register_at(c, box(0, 40, 100, 20), 9);
  register_at(gone, box(0, 60, 100, 20), 3);
  auto calls = std::make_shared<std::vector<std::string>>();
  cx.update([&](App& app) {
    a.handle.clear_with([calls](App&) { calls->push_back("a"); }, app);
    b.handle.clear_with([calls](App&) { calls->push_back("b"); }, app);
    gone.handle.clear_with([calls](App&) { calls->push_back("gone"); }, app);
    c.handle.set_local_selection(true, app);
  });
  select(state, endpoint_in(a, pt(5, 5)), endpoint_in(b, pt(5, 5)));
  // A participant whose owner dropped it is pruned without its handler.
  const EntityId gone_id = gone.handle.entity_id();
  gone = make_participant();
  flush();
  // Drops the events of registering and selecting, so that the lists compared below contain only
  // what clearing sent.
  for (Participant* p : {&a, &b, &c})
    p->events->clear();

  in_window(cx, window, [&](Window& w, App& app) {
    TextSelection::clear(w, app);
    // The handlers ran once the update had ended, before this returns.
    std::vector<std::string> sorted = *calls;
    // Sorted because the order in which the participants' handlers run is no part of what is
    // checked here, only that each living one ran once.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b"}));
  });
  cx.run_until_parked();
  // The anchor's participant is first told to stop any scrolling of its own.
  EXPECT_EQ(a.kinds(), (std::vector<Kind>{Kind::AutoScrollRequest, Kind::Cleared, Kind::Changed}));
  // An auto-scroll request without a speed is the one that stops scrolling.
  EXPECT_FALSE(a.events->front().speed);
  for (Participant* p : {&b, &c})
    EXPECT_EQ(p->kinds(), (std::vector<Kind>{Kind::Cleared, Kind::Changed}));
  for (Participant* p : {&a, &b, &c}) {
    EXPECT_FALSE(p->events->back().snapshot);
    EXPECT_FALSE(snapshot_of(*p));
  }
  cx.update([&](App& app) {
    EXPECT_FALSE(c.handle.entity().read(app).local_selection);
    const WindowSelectionState& kept = state.read(app);
    EXPECT_FALSE(kept.anchor);
    EXPECT_FALSE(kept.head);
    EXPECT_FALSE(kept.has_extent);
    // Clearing removes the selection, not the participants.
    EXPECT_EQ(kept.participants.size(), 3u);
    EXPECT_FALSE(kept.participants.contains(gone_id));
  });
}

TEST_F(TextSelectionState, ReleasingTheStateClearsItsParticipantsAndRunsTheirHandlersLater) {
  std::optional<Entity<WindowSelectionState>> state = acquire();
  Participant a = make_participant();
  register_at(a, box(0, 0, 100, 20), 1);
  auto calls = std::make_shared<int>(0);
  cx.update([&](App& app) { a.handle.clear_with([calls](App&) { ++*calls; }, app); });
  // Drops the only handle, so the clearing comes from the state's release and not from a call. `a`
  // is registered but holds no part of a selection, and is told all the same.
  state.reset();
  flush();
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(a.kinds(), (std::vector<Kind>{Kind::Cleared, Kind::Changed}));
}

TEST_F(TextSelectionState, TheEndOfAFrameDropsParticipantsThatWereNotDrawn) {
  const Entity<WindowSelectionState> state = acquire();
  Participant drawn = make_participant();
  Participant reused = make_participant();
  Participant hidden = make_participant();
  Participant unmarked = make_participant();
  // Reset before registering, so this participant's registration has no marker and nothing can
  // vouch for it in a frame where it does not register.
  unmarked.marker.reset();
  register_at(drawn, box(0, 0, 100, 20), 1);
  register_at(reused, box(0, 20, 100, 20), 2);
  register_at(hidden, box(0, 40, 100, 20), 3);
  register_at(unmarked, box(0, 60, 100, 20), 4);
  auto cleared = std::make_shared<std::vector<std::string>>();
  cx.update([&](App& app) {
    hidden.handle.clear_with([cleared](App&) { cleared->push_back("hidden"); }, app);
    reused.handle.clear_with([cleared](App&) { cleared->push_back("reused"); }, app);
  });
  // The anchor has order 3 and the head order 1, which puts `reused` at order 2 between them; it
  // therefore holds a snapshot that it can lose later.
  select(state, endpoint_in(hidden, pt(5, 5)), endpoint_in(drawn, pt(5, 5)));
  EXPECT_TRUE(snapshot_of(reused));

  // Frame 0 ends with everyone registered.
  ClearHandlers handlers = cx.update([&](App& app) {
    return state.update(
        app, [](WindowSelectionState& s, Context<WindowSelectionState>& c) { return s.finish_frame(c.app()); });
  });
  EXPECT_TRUE(handlers.empty());

  // Frame 1: `drawn` registers, `reused` is drawn from a reused paint,
  // `hidden` is not drawn at all and `unmarked` never had a marker.
  hidden.marker.reset();
  register_at(drawn, box(0, 0, 100, 20), 1);
  handlers = cx.update([&](App& app) {
    return state.update(
        app, [](WindowSelectionState& s, Context<WindowSelectionState>& c) { return s.finish_frame(c.app()); });
  });
  cx.update([&](App& app) {
    dispatch_clear_handlers(std::move(handlers), app);
    const WindowSelectionState& kept = state.read(app);
    // The counter started at 0 and goes up once for each finished frame, so two calls leave it at
    // 2.
    EXPECT_EQ(kept.frame, 2u);
    EXPECT_TRUE(kept.participants.contains(drawn.handle.entity_id()));
    EXPECT_TRUE(kept.participants.contains(reused.handle.entity_id()));
    EXPECT_FALSE(kept.participants.contains(hidden.handle.entity_id()));
    EXPECT_FALSE(kept.participants.contains(unmarked.handle.entity_id()));
    // The selection survives, without a position for the missing anchor.
    EXPECT_TRUE(kept.anchor);
    EXPECT_FALSE(kept.snapshot());
  });
  EXPECT_EQ(*cleared, std::vector<std::string>{"hidden"});
  // With the anchor's place unknown the selection cannot be resolved, so the participants that are
  // still there lose their share as well.
  EXPECT_FALSE(snapshot_of(drawn));
  EXPECT_FALSE(snapshot_of(reused));

  // The same participant drawn again shows the selection again.
  hidden.marker = cx.update([](App& app) {
    return app.new_entity<RenderedMarker>([](Context<RenderedMarker>&) { return RenderedMarker{}; });
  });
  register_at(hidden, box(0, 40, 100, 20), 3);
  ASSERT_TRUE(snapshot_of(drawn));
  // The head's participant comes first in order: it starts the selection.
  EXPECT_EQ(snapshot_of(drawn)->coverage, ParticipantCoverage::StartsHere);
  EXPECT_EQ(snapshot_of(hidden)->coverage, ParticipantCoverage::EndsHere);
  EXPECT_EQ(snapshot_of(reused)->coverage, ParticipantCoverage::Spans);
}

TEST_F(TextSelectionState, EndingAGestureKeepsEndpointsOnlyWhenItReachedText) {
  const Entity<WindowSelectionState> state = acquire();
  Participant a = make_participant();
  register_at(a, box(0, 0, 100, 20), 1);
  struct Case {
    const char* name;
    bool selecting;
    bool has_extent;
    bool keeps_endpoints;
  };
  // Only a gesture in progress that never got an extent has its ends removed. With no gesture
  // running, ending leaves the ends alone, even without an extent.
  const Case cases[] = {
      {"never reached text", true, false, false},
      {"reached text", true, true, true},
      {"no gesture", false, false, true},
  };
  for (const Case& c : cases) {
    cx.update([&](App& app) {
      state.update(app, [&](WindowSelectionState& s, Context<WindowSelectionState>&) {
        s.anchor = endpoint_in(a, pt(5, 5));
        s.head = endpoint_in(a, pt(5, 5));
        // The point that a later extension would start from belongs to the gesture, so it is
        // expected to be gone in all three cases, also where the ends are kept.
        s.extend_anchor = endpoint_in(a, pt(1, 1));
        s.selecting = c.selecting;
        s.has_extent = c.has_extent;
      });
    });
    in_window(cx, window, [&](Window& w, App& app) { TextSelection::end(w, app); });
    cx.update([&](App& app) {
      const WindowSelectionState& s = state.read(app);
      EXPECT_FALSE(s.selecting) << c.name;
      EXPECT_FALSE(s.extend_anchor) << c.name;
      EXPECT_EQ(s.anchor.has_value(), c.keeps_endpoints) << c.name;
      EXPECT_EQ(s.head.has_value(), c.keeps_endpoints) << c.name;
      // Both ends at one point: nothing to show.
      EXPECT_FALSE(s.snapshot()) << c.name;
    });
  }
}

TEST_F(TextSelectionState, ContentKeysAreAskedForUntilAResolverAnswers) {
  const Entity<WindowSelectionState> state = acquire();
  Participant a = make_participant();
  Participant b = make_participant();
  register_at(a, box(0, 0, 100, 20), 1);
  register_at(b, box(0, 20, 100, 20), 2);
  auto asked = std::make_shared<std::vector<float>>();
  // Makes a resolver that writes down the x of each point it is asked about and gives a fixed
  // answer, so the list shows both who was asked and how often.
  auto resolver = [asked](std::optional<TextSelectionContentKey> key) -> ContentKeyResolver {
    return std::make_shared<const std::function<std::optional<TextSelectionContentKey>(Point<Pixels>, App&)>>(
        [asked, key](Point<Pixels> point, App&) {
          asked->push_back(point.x.value());
          return key;
        });
  };
  SelectionEndpoint anchor = endpoint_in(a, pt(3, 5));
  anchor.content_key_resolver = resolver(41);
  SelectionEndpoint head = endpoint_in(b, pt(7, 5));
  head.content_key_resolver = resolver(std::nullopt);
  select(state, anchor, head);
  // The first round asks the anchor at x = 3 and the head at x = 7. The anchor now has its key, so
  // the second round asks only the head, which gives 3, 7, 7.
  for (int round = 0; round < 2; ++round)
    cx.update([&](App& app) { WindowSelectionState::resolve_content_keys(state, app); });
  // The anchor's resolver answered the first time and was dropped.
  EXPECT_EQ(*asked, (std::vector<float>{3, 7, 7}));
  cx.update([&](App& app) {
    const WindowSelectionState& s = state.read(app);
    EXPECT_EQ(s.anchor->content_key, 41u);
    EXPECT_FALSE(s.anchor->content_key_resolver);
    EXPECT_FALSE(s.head->content_key);
    // A resolver that had no answer stays in place, so that content which becomes known later can
    // still supply the key.
    EXPECT_TRUE(s.head->content_key_resolver);
  });
  ASSERT_TRUE(snapshot_of(b));
  // The anchor's key reaches the other participant too, so resolving a key has to publish the
  // snapshots again.
  EXPECT_EQ(snapshot_of(b)->anchor_content_key, 41u);
}

TEST_F(TextSelectionState, ADragNotesWhenTheAnchorsMovingParticipantMoves) {
  struct Case {
    const char* name;
    bool selecting;
    bool tracks_motion;
    bool anchor_here;
    Bounds<Pixels> bounds;
    Point<Pixels> offset;
    bool moved;
  };
  const Bounds<Pixels> at = box(0, 0, 100, 20);
  // A change in the offset, the origin or the size each counts as motion. The last three cases
  // take away one condition at a time: a drag in progress, content that tracks motion, and the
  // anchor being in this participant.
  const Case cases[] = {
      {"scrolled", true, true, true, at, pt(0, -12), true},
      {"moved", true, true, true, box(0, 4, 100, 20), {}, true},
      {"resized", true, true, true, box(0, 0, 100, 30), {}, true},
      {"unchanged", true, true, true, at, {}, false},
      {"no drag", false, true, true, box(0, 4, 100, 20), {}, false},
      {"content that does not move", true, false, true, box(0, 4, 100, 20), {}, false},
      {"not the anchor's participant", true, true, false, box(0, 4, 100, 20), {}, false},
  };
  for (const Case& c : cases) {
    const Entity<WindowSelectionState> state = acquire();
    Participant p = make_participant();
    Participant other = make_participant();
    register_at(p, at, 1);
    register_at(other, box(0, 40, 100, 20), 2);
    cx.update([&](App& app) {
      state.update(app, [&](WindowSelectionState& s, Context<WindowSelectionState>&) {
        s.anchor = endpoint_in(c.anchor_here ? p : other, pt(5, 5));
        s.selecting = c.selecting;
        // Set to a known value after the first registrations, so that what is read at the end was
        // caused by the second registration alone.
        s.anchor_participant_moved = false;
      });
    });
    // Starts from a new registration and not from the stored one, so the comparison has to be made
    // against what the state remembers from before.
    TextSelectionRegistration again;
    again.bounds = c.bounds;
    again.content_offset = c.offset;
    again.order = 1;
    again.tracks_motion = c.tracks_motion;
    in_window(cx, window, [&](Window& w, App& app) { p.handle.register_in(again, w, app); });
    cx.update([&](App& app) { EXPECT_EQ(state.read(app).anchor_participant_moved, c.moved) << c.name; });
  }
}

TEST_F(TextSelectionState, ShownTouchHandlesFollowTheGeometryTheyArePlacedFrom) {
  using Geometry = std::optional<std::pair<Bounds<Pixels>, Bounds<Pixels>>>;
  const Geometry placed = std::pair(box(10, 0, 2, 20), box(50, 0, 2, 20));
  // Differs from the other pair in one number, the y of the second rectangle, which is enough to
  // need the handles drawn elsewhere.
  const Geometry moved = std::pair(box(10, 0, 2, 20), box(50, 1, 2, 20));
  struct Case {
    const char* name;
    bool handles_visible;
    bool registered_before;
    Geometry before;
    Geometry now;
    bool announced;
  };
  const Case cases[] = {
      {"handles hidden", false, false, placed, moved, false},
      {"a new participant", true, false, std::nullopt, std::nullopt, true},
      {"the same rectangles", true, true, placed, placed, false},
      {"one coordinate moved", true, true, placed, moved, true},
      {"rectangles gone", true, true, placed, std::nullopt, true},
      {"rectangles appeared", true, true, std::nullopt, placed, true},
      {"never any rectangles", true, true, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const Entity<WindowSelectionState> state = acquire();
    Participant anchor = make_participant();
    Participant p = make_participant();
    register_at(anchor, box(0, 0, 100, 20), 1);
    auto register_with = [&](const Geometry& geometry) {
      TextSelectionRegistration registration;
      registration.bounds = box(0, 20, 100, 20);
      registration.order = 2;
      registration.touch_geometry = geometry;
      in_window(cx, window, [&](Window& w, App& app) { p.handle.register_in(registration, w, app); });
    };
    // When skipped, the head's participant is unknown while the selection is made, and its first
    // registration comes with the handles already shown.
    if (c.registered_before)
      register_with(c.before);
    select(state, endpoint_in(anchor, pt(5, 5)), endpoint_in(p, pt(5, 5)));
    cx.update([&](App& app) {
      state.update(app, [&](WindowSelectionState& s, Context<WindowSelectionState>&) {
        s.touch.handles_visible = c.handles_visible;
      });
    });
    // Lets everything the setup caused arrive first; the observer and the emptied list below then
    // count only what the next registration brings about.
    flush();
    anchor.events->clear();
    auto notified = std::make_shared<int>(0);
    // Held to the end of the pass, because the same counter is read again after clearing.
    const Subscription watch =
        cx.update([&](App& app) { return app.observe(state, [notified](auto, App&) { ++*notified; }); });
    register_with(c.now);
    flush();
    EXPECT_EQ(*notified, c.announced ? 1 : 0) << c.name;
    // The participants that hold part of the selection hear of it too.
    const std::vector<Kind> kinds = anchor.kinds();
    // The anchor's participant did not register again itself. It hears of the change because it
    // shows part of the same selection.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::TouchChanged), c.announced ? 1 : 0) << c.name;

    // Clearing hides shown handles, and says so.
    cx.update([&](App& app) {
      dispatch_clear_handlers(
          state.update(
              app, [](WindowSelectionState& s, Context<WindowSelectionState>& c) { return s.clear_state(c.app()); }),
          app);
      EXPECT_FALSE(state.read(app).touch.handles_visible);
    });
    flush();
    // Clearing adds one notification exactly where handles were shown. One moved coordinate gives
    // 1 + 1 = 2, the same rectangles give 0 + 1 = 1, and hidden handles give 0.
    EXPECT_EQ(*notified, (c.announced ? 1 : 0) + (c.handles_visible ? 1 : 0)) << c.name;
  }
}

TEST_F(TextSelectionState, FocusReachesTheParticipantLaterWithItsWindow) {
  Participant p = make_participant();
  auto focused = std::make_shared<std::vector<WindowId>>();
  // Without a handler nothing is queued.
  in_window(cx, window, [&](Window& w, App& app) { p.handle.entity().read(app).focus(w, app); });
  cx.update(
      [&](App& app) { p.handle.focus_with([focused](Window& w, App&) { focused->push_back(w.window_id()); }, app); });
  in_window(cx, window, [&](Window& w, App& app) {
    p.handle.entity().read(app).focus(w, app);
    // The handler must not run inside this call. It is put off until the update has ended and is
    // then given the window again, so it can use the window freely.
    EXPECT_TRUE(focused->empty());
  });
  flush();
  EXPECT_EQ(*focused, std::vector<WindowId>{window.id});
}

TEST_F(TextSelectionState, RenderedMarkersLiveInTheParticipantsElementState) {
  Participant p = make_participant();
  // Outlives the frames, so the test can look at the registration made during a draw after that
  // draw is over.
  auto registration = std::make_shared<std::optional<TextSelectionRegistration>>();
  auto draw_it = std::make_shared<bool>(true);
  const AnyWindowHandle shown = open_view<fendrel::testing::Tree>(cx, [&](auto&) {
    return fendrel::testing::Tree{[handle = p.handle, registration, draw_it](Window& w, App& app) {
      // The registration is made while the tree is being built, where the window can keep element
      // state for the handle. When the flag is false the frame no longer asks for that state.
      if (*draw_it)
        *registration = TextSelectionRegistration::with_rendered_element({}, handle, w, app);
      return into_any_element(div());
    }};
  });
  draw_frame(cx, shown, true);
  ASSERT_TRUE(*registration);
  ASSERT_TRUE((*registration)->rendered);
  EXPECT_TRUE((*registration)->rendered->upgrade());
  // The same marker in the next frame.
  const EntityId marker = (*registration)->rendered->entity_id();
  draw_frame(cx, shown, true);
  // The second frame must find the marker again in the element state. A new marker each frame
  // would make a participant drawn from a reused paint look as if it had gone.
  EXPECT_EQ((*registration)->rendered->entity_id(), marker);
  *draw_it = false;
  for (int i = 0; i < 3; ++i)
    draw_frame(cx, shown, true);
  flush();
  // The test still holds the registration itself, so the failed upgrade shows that a registration
  // alone does not keep its marker alive.
  EXPECT_FALSE((*registration)->rendered->upgrade());
}

// ---------------------------------------------------------------------------
// Runs

class RunRanges : public TextSelectionState {
 protected:
  // `text` laid out at `origin`, wrapped at `width` (unwrapped without one).
  TextSelectionRun run(const std::string& text, Point<Pixels> origin = pt(100, 50), std::optional<float> width = {},
                       std::uint64_t order = 0) {
    // The order argument is the run's place among the runs of one participant; it is separate from
    // the order with which the participant registers in the window.
    TextSelectionRun made{SharedString(text), TextLayout(), order, {}};
    in_window(cx, window, [&](Window& w, App& app) {
      // The steps build on each other: the layout is requested, computing it measures the text,
      // the measured size gives the bounds, and prepaint places the lines there. Left out, the
      // measuring or the placing would make later questions to the layout fatal.
      const LayoutId id = made.layout.layout(made.text, std::nullopt, w, app);
      // With a definite width the text wraps at it; without one only line feeds end a row.
      const AvailableSpace x = width ? AvailableSpace::definite(px(*width)) : AvailableSpace::max_content();
      w.compute_layout(id, {x, AvailableSpace::max_content()}, app);
      const Size<Pixels> size = *made.layout.inner()->size;
      made.bounds = {origin, size};
      made.layout.prepaint(made.bounds, text);
    });
    return made;
  }
};

// The range is half open, from start up to but not including end. The marker text keeps "no range"
// apart from a range that is there but empty, which would give an empty string.
std::string cut(const TextSelectionRun& run, std::optional<ByteRange> range) {
  if (!range)
    return "<none>";
  return std::string(run.text.view().substr(range->start, range->end - range->start));
}

TEST_F(RunRanges, PointsOnSeveralLinesSelectFromTheUpperPointToTheLowerOne) {
  // Three lines of four characters at (100, 50), 26 px apart.
  const TextSelectionRun three = run("aaaa\nbbbb\ncccc");
  struct Case {
    const char* name;
    Point<Pixels> anchor;
    Point<Pixels> head;
    std::string selected;
  };
  // The rows start at 50, 76 and 102, and the characters are centred at x = 105, 115, 125 and 135.
  // From (121, 60) the last two of row one are taken, up to (118, 110) the first two of row three,
  // and row two whole. A point above or below the rows takes them to that end whatever its x; y =
  // 128 is already below.
  const Case cases[] = {
      {"line 1 to line 3", pt(121, 60), pt(118, 110), "aa\nbbbb\ncc"},
      {"the same backwards", pt(118, 110), pt(121, 60), "aa\nbbbb\ncc"},
      {"line 1 to line 2", pt(131, 55), pt(105, 80), "a\nb"},
      {"above the rows to inside", pt(0, 0), pt(125, 80), "aaaa\nbbb"},
      {"inside to below the rows", pt(135, 105), pt(0, 500), "c"},
      {"covering every row", pt(500, 49), pt(0, 128), "aaaa\nbbbb\ncccc"},
      {"both above", pt(100, 0), pt(140, 49.9f), "<none>"},
      {"both below", pt(100, 128), pt(140, 300), "<none>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cut(three, selection_range_for_run(three, c.anchor, c.head)), c.selected) << c.name;
}

TEST_F(RunRanges, OnOneLineACharacterCountsWhenItsCentreLiesBetweenThePoints) {
  // Centres at 5, 15, 25 and 35.
  const TextSelectionRun line = run("abcd", pt(0, 0));
  struct Case {
    float from;
    float to;
    std::string selected;
  };
  // The ends are inclusive: 5 to 35 takes all four, while 5.1 to 34.9 loses both outer characters.
  // Between 6 and 14 there is no centre, so nothing is selected although the points lie on a
  // character. The two points differ in y but share a row, so only x counts.
  const Case cases[] = {
      {4, 36, "abcd"},   {5, 35, "abcd"}, {5.1f, 34.9f, "bc"}, {36, 4, "abcd"},
      {6, 14, "<none>"}, {14, 16, "b"},   {-50, 12, "a"},      {31, 500, "d"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cut(line, selection_range_for_run(line, pt(c.from, 10), pt(c.to, 20))), c.selected)
        << c.from << " to " << c.to;
}

TEST_F(RunRanges, AWordWrappedOverManyRowsSelectsFromTheUpperPointToTheLowerOne) {
  // 3,000 letters without a space, wrapped ten to a row of 100 px, at
  // (100, 50): rows 26 px high. Only the rows between the points are looked
  // at, and the answer is the one a look at every character gives.
  std::string word(3000, 'a');
  for (std::size_t i = 0; i < word.size(); ++i)
    word[i] = static_cast<char>('a' + i % 26);
  // 3,000 characters at ten to a row make 300 rows, and the character in column c of row r has
  // index 10 * r + c, which the expected ranges are worked out from.
  const TextSelectionRun wrapped = run(word, pt(100, 50), 100);
  // Gives a point in the vertical middle of a row, counted from 0, with x measured from the left
  // edge of the text.
  const auto at = [](std::size_t row, float x) { return pt(100 + x, 50 + 26 * static_cast<float>(row) + 13); };
  struct Case {
    const char* name;
    Point<Pixels> anchor;
    Point<Pixels> head;
    std::size_t start;
    std::size_t end;
  };
  // On row 3, x = 52 first meets the centre at 55, column 5, so the start is 35; on row 250, x =
  // 28 takes the centres 5, 15 and 25, so the end is 2503. At x = 99 the last centre of row 150,
  // at 95, has been passed, so the selection starts with the next row at 1510.
  const Case cases[] = {
      {"row 3 to row 250", at(3, 52), at(250, 28), 35, 2503},
      {"the same backwards", at(250, 28), at(3, 52), 35, 2503},
      {"within one row", at(120, 12), at(120, 48), 1201, 1205},
      {"from above to the middle", pt(0, 0), at(150, 0.5f), 0, 1500},
      {"from past a row's end to below", at(150, 99), pt(0, 100'000), 1510, 3000},
      {"the end of a row to the start of the next", at(7, 94), at(8, 6), 79, 81},
  };
  for (const Case& c : cases)
    EXPECT_EQ(selection_range_for_run(wrapped, c.anchor, c.head), (ByteRange{c.start, c.end})) << c.name;
}

TEST_F(RunRanges, StaleEmptyAndOddInputsSelectNothingOrWholeCharacters) {
  const TextSelectionRun laid = run("abcdef", pt(0, 0));
  // The run's text changed after its layout was made.
  TextSelectionRun stale = laid;
  // The layout still describes six bytes while the text has three. Its indices could reach past
  // the text's end, so the answer has to be no range at all and not a shortened one.
  stale.text = SharedString("abc");
  EXPECT_FALSE(selection_range_for_run(stale, pt(0, 0), pt(100, 100)));
  const TextSelectionRun empty = run("", pt(0, 0));
  EXPECT_FALSE(selection_range_for_run(empty, pt(-10, -10), pt(100, 100)));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Two-, three- and four-byte characters and a stray byte.
  const std::string mixed =
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF"
      "b";
  // Twelve bytes: one, two, three and four for the first characters, then the stray byte and the
  // "b". The literal is split before the "b" because that is a hexadecimal digit and would
  // otherwise be read as part of the escape.
  const TextSelectionRun wide = run(mixed, pt(0, 0));
  const std::vector<std::pair<Point<Pixels>, Point<Pixels>>> points = {
      {pt(nan, 5), pt(30, 5)}, {pt(0, nan), pt(30, 5)}, {pt(-inf, 5), pt(inf, 5)}, {pt(0, -inf), pt(0, inf)},
      {pt(11, 5), pt(29, 5)},  {pt(12, 5), pt(41, 20)}, {pt(33, 5), pt(33, 5)},    {pt(55, 5), pt(0, 5)},
  };
  for (const auto& [from, to] : points) {
    const std::optional<ByteRange> range = selection_range_for_run(wide, from, to);
    // For these inputs it is left open whether anything is selected. If there is a range, it must
    // be in order, lie within the text and not cut through a character.
    if (!range)
      continue;
    EXPECT_LE(range->start, range->end);
    EXPECT_LE(range->end, mixed.size());
    EXPECT_TRUE(utf8::is_char_boundary(mixed, range->start)) << range->start;
    EXPECT_TRUE(utf8::is_char_boundary(mixed, range->end)) << range->end;
  }
  // From 12 to 28 the centres at 15 and 25 are taken, the two-byte and the three-byte character:
  // two columns on screen, but five bytes of text.
  EXPECT_EQ(cut(wide, selection_range_for_run(wide, pt(12, 5), pt(28, 5))), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(cut(wide, selection_range_for_run(wide, pt(0, -inf), pt(0, inf))), mixed);

  // A layout never measured, or never placed, is a broken invariant.
  TextSelectionRun unmeasured{SharedString("abc"), TextLayout(), 0, {}};
  EXPECT_FATAL(selection_range_for_run(unmeasured, pt(0, 0), pt(1, 1)), "measurement has not been performed");
  TextSelectionRun unplaced{SharedString("abc"), TextLayout(), 0, {}};
  // Requested and measured but never placed, so it gets past the first check and stops at the one
  // for a missing prepaint.
  in_window(cx, window, [&](Window& w, App& app) {
    const LayoutId id = unplaced.layout.layout(unplaced.text, std::nullopt, w, app);
    w.compute_layout(id, {AvailableSpace::max_content(), AvailableSpace::max_content()}, app);
  });
  EXPECT_FATAL(text_rows_extent(unplaced.layout, 26), "prepaint has not been performed");
}

TEST_F(RunRanges, RowsReachFromTheTopToTheLastRowAndCountWrappedRows) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<float> width;
    float last_row;
    float bottom;
  };
  // Rows 26 px tall from y = 50.
  const Case cases[] = {
      {"one line", "abc", std::nullopt, 26, 76},
      {"two lines, the first wrapped once", "aaaa bbbb\ncc", 50.0f, 7, 50 + 2 * 26 + 7},
      {"a wrapped last line", "aa\nbbbb cccc", 50.0f, 26, 50 + 2 * 26 + 26},
  };
  for (const Case& c : cases) {
    const TextSelectionRun laid = run(c.text, pt(100, 50), c.width);
    const auto [top, bottom] = text_rows_extent(laid.layout, c.last_row);
    EXPECT_EQ(top, 50) << c.name;
    EXPECT_EQ(bottom, c.bottom) << c.name;
  }
  // The wrapped run: from its first row into its second one, and from its
  // second row into the next line.
  const TextSelectionRun wrapped = run("aaaa bbbb\ncc", pt(100, 50), 50.0f);
  // Makes sure that the first line really breaks once; otherwise the points below would fall on
  // other rows than they are meant for.
  ASSERT_EQ(wrapped.layout.line_layouts()[0]->wrap_boundaries.size(), 1u);
  // All of row one follows x = 100, its trailing space included, and on the second row the centres
  // 105 and 115 lie before 121, which makes "aaaa bb".
  EXPECT_EQ(cut(wrapped, selection_range_for_run(wrapped, pt(100, 60), pt(121, 80))), "aaaa bb");
  // On the second row x = 119 leaves the centres 125 and 135; then comes the line feed, and on the
  // third row only the centre at 105 lies before 111.
  EXPECT_EQ(cut(wrapped, selection_range_for_run(wrapped, pt(119, 80), pt(111, 105))), "bb\nc");
}

// The index that starts a wrapped row has its position at the end of the
// row before; the character there is drawn at the start of its own row, and
// a drag that starts on it takes it, in either direction, as a drag over any
// other character does. A line feed stays at the end of its line.
TEST_F(RunRanges, ADragFromAWrappedRowsFirstCharacterTakesIt) {
  // "aaaa " on the row at y = 50, "bbbb" on the row at 76, "cc" on the
  // next line at 102; "dddd " and "eeee" rows after it.
  const TextSelectionRun wrapped = run("aaaa bbbb\ncc dddd eeee", pt(100, 50), 50.0f);
  ASSERT_EQ(wrapped.layout.line_layouts()[0]->wrap_boundaries.size(), 1u);
  struct Case {
    const char* name;
    Point<Pixels> anchor;
    Point<Pixels> head;
    std::string selected;
  };
  // In the fourth case the start at x = 101 takes the whole row "bbbb", the line feed and the "c"
  // centred at 105. In the fifth, x = 121 on the first row leaves "aa" and the space, and x = 107
  // on the next row has just passed the first centre. The last case stops at the row's final
  // letter and must not take the line feed after it.
  const Case cases[] = {
      {"from the row's first character to its third", pt(101, 88), pt(121, 88), "bb"},
      {"the same backwards", pt(121, 88), pt(101, 88), "bb"},
      {"the first character alone", pt(100, 80), pt(108, 80), "b"},
      {"from the row's first character into the next line", pt(101, 88), pt(111, 110), "bbbb\nc"},
      {"from the row above onto the first character", pt(121, 60), pt(107, 80), "aa b"},
      {"a later wrapped row's first character", pt(101, 140), pt(131, 166), "dddd eee"},
      {"the last character of a row before a line feed", pt(135, 88), pt(145, 88), "b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cut(wrapped, selection_range_for_run(wrapped, c.anchor, c.head)), c.selected) << c.name;
}

TEST_F(RunRanges, UpdateRunsHighlightsAndCachesTheSelectedTextInRunOrder) {
  const Entity<WindowSelectionState> state = acquire();
  Participant p = make_participant("whole text");
  register_at(p, box(0, 0, 300, 100), 1);
  // Runs one above the other; the second sorts after the third.
  const std::vector<TextSelectionRun> runs = {
      run("first", pt(0, 0), std::nullopt, 1),
      run("second", pt(0, 26), std::nullopt, 9),
      run("third", pt(0, 52), std::nullopt, 5),
  };
  // There is one entry for each run even when nothing is selected, so a caller can use the index
  // of its run without checking the length.
  TextSelectionProjection projection = cx.update([&](App& app) { return p.handle.update_runs(runs, app); });
  EXPECT_FALSE(projection.active);
  ASSERT_EQ(projection.ranges.size(), 3u);
  for (const std::optional<ByteRange>& range : projection.ranges)
    EXPECT_FALSE(range);

  // From the middle of "second" to the middle of "third".
  select(state, endpoint_in(p, pt(31, 30)), endpoint_in(p, pt(28, 60)));
  projection = cx.update([&](App& app) { return p.handle.update_runs(runs, app); });
  EXPECT_TRUE(projection.active);
  ASSERT_EQ(projection.ranges.size(), 3u);
  EXPECT_FALSE(projection.ranges[0]);
  // Ranges are listed by the position of the run in the vector. From x = 31 the centres 35, 45 and
  // 55 of "second" are taken, and up to x = 28 the centres 5, 15 and 25 of "third".
  EXPECT_EQ(cut(runs[1], projection.ranges[1]), "ond");
  EXPECT_EQ(cut(runs[2], projection.ranges[2]), "thi");
  cx.update([&](App& app) {
    const SelectableTextState& s = p.handle.entity().read(app);
    // The cache joins the pieces by run order and without a separator: "third" has order 5 and
    // "second" order 9, so "thi" comes first although it is drawn lower down.
    EXPECT_EQ(s.selected_text_cache, "thiond");
    EXPECT_EQ(s.runs.size(), 3u);
    EXPECT_EQ(s.text, "whole text");
  });

  // Runs handed in for hit tests only leave the cache and send nothing.
  p.events->clear();
  // Replaces the stored runs but works out no ranges, so the cached text goes on describing the
  // runs handed to update_runs before.
  cx.update([&](App& app) { p.handle.set_hit_test_runs({runs[0]}, app); });
  cx.run_until_parked();
  cx.update([&](App& app) {
    EXPECT_EQ(p.handle.entity().read(app).runs.size(), 1u);
    EXPECT_EQ(p.handle.entity().read(app).selected_text_cache, "thiond");
  });
  EXPECT_TRUE(p.events->empty());
}


// Gestures and copying over participants registered with their own hitbox
// and text rectangles; the window's captured hitbox stands for the one
// under the pointer.
class SelectionGestures : public RunRanges {
 protected:
  // Keeps apart the box that receives the pointer and the rectangles that count as text. A point
  // can thus be inside the participant and still not on its text, which decides whether a drag
  // gets an extent.
  void register_with(const Participant& p, Bounds<Pixels> bounds, std::vector<Bounds<Pixels>> text,
                     std::uint64_t order, std::uint64_t hitbox,
                     std::optional<TextSelectionScopeId> scope = std::nullopt) {
    TextSelectionRegistration registration;
    registration.hit_bounds = std::move(text);
    registration.bounds = bounds;
    registration.hitbox.id = HitboxId{hitbox};
    registration.hitbox.bounds = bounds;
    registration.order = order;
    registration.scope = scope;
    if (p.marker)
      registration.rendered = p.marker->downgrade();
    in_window(cx, window, [&](Window& w, App& app) { p.handle.register_in(registration, w, app); });
  }

  // Capturing makes the given hitbox the one under the pointer without any mouse event. It stays
  // captured for the following calls, so a test calls this again only to change it.
  void hover(std::uint64_t hitbox) {
    in_window(cx, window, [&](Window& w, App&) { w.capture_pointer(HitboxId{hitbox}); });
  }

  template <class F>
  decltype(auto) on_state(const Entity<WindowSelectionState>& state, F&& f) {
    // Runs the callable inside an update of the state, within an update of the window, and passes
    // its result on. While it runs the state is already being updated, so handlers that may come
    // back to the state have to wait until it has returned.
    return in_window(cx, window, [&](Window& w, App& app) {
      return state.update(app,
                          [&](WindowSelectionState& kept, Context<WindowSelectionState>&) { return f(kept, w, app); });
    });
  }

  // A press as the layer's listeners make it: prepared, its handlers run,
  // then begun.
  void press(const Entity<WindowSelectionState>& state, Point<Pixels> at, bool shift = false) {
    ClearHandlers handlers = on_state(
        state, [&](WindowSelectionState& s, Window&, App& app) { return s.prepare_for_mouse_down(shift, app); });
    // Between the two updates and not within either, since a handler is free to use the app and
    // the selection. The press itself only begins after the old selection has been told to go.
    cx.update([&](App& app) { dispatch_clear_handlers(std::move(handlers), app); });
    on_state(state, [&](WindowSelectionState& s, Window& w, App& app) { s.begin_in_window(shift, w, app, at); });
  }

  // The button went up.
  void release(const Entity<WindowSelectionState>& state) {
    // Ends the gesture directly on the state, without the window-level call that other tests use.
    on_state(state, [](WindowSelectionState& s, Window&, App& app) { s.end(app); });
  }

  // As a long press on a touch screen would leave them.
  void show_handles(const Entity<WindowSelectionState>& state) {
    on_state(state, [](WindowSelectionState& s, Window&, App&) { s.touch.handles_visible = true; });
  }

  std::string copied() {
    return in_window(cx, window, [&](Window& w, App& app) { return TextSelection::selected_text(w, app); });
  }

  // The text a participant shows selected, after its runs are handed in.
  std::string shown(const Participant& p, const std::vector<TextSelectionRun>& runs) {
    // Handing the runs in is what works out the selected text, so this has a side effect: the
    // participant's stored runs are replaced and its cache is filled for the current snapshot,
    // which copied can then read.
    return cx.update([&](App& app) {
      p.handle.update_runs(runs, app);
      return p.handle.entity().read(app).selected_text_cache.value_or("<none>");
    });
  }
};

TEST_F(SelectionGestures, APointBelongsToTheParticipantUnderItOrSnapsToTheNearestAbove) {
  const Entity<WindowSelectionState> state = acquire();
  // Nothing registered: an endpoint of its own at the window point.
  const SelectionEndpoint lone =
      on_state(state, [](WindowSelectionState& s, Window&, App& app) { return s.endpoint(nullptr, app, pt(5, 6)); });
  EXPECT_FALSE(lone.participant);
  EXPECT_EQ(lone.position, pt(5, 6));
  EXPECT_FALSE(lone.inside || lone.on_text);

  Participant top = make_participant("top");
  Participant small = make_participant("small");
  Participant low = make_participant("low");
  Participant scoped = make_participant("scoped");
  // `small` lies inside `top`; text of `top` fills only its left half.
  register_with(top, box(0, 0, 200, 60), {box(0, 0, 100, 60)}, 5, 1);
  register_with(small, box(150, 10, 20, 20), {box(150, 10, 20, 20)}, 6, 2);
  register_with(low, box(0, 100, 200, 40), {box(0, 100, 200, 40)}, 7, 3);
  // Another scope never receives an endpoint, even under the pointer and
  // above everything.
  register_with(scoped, box(0, -50, 400, 400), {box(0, -50, 400, 400)}, 1, 4, TextSelectionScopeId{9});

  struct Case {
    const char* name;
    Point<Pixels> at;
    const Participant* owner;
    bool inside;
    bool on_text;
  };
  // Outside all the boxes, the participant with the lowest top at or above the point gets it, and
  // x plays no part. At y = 80 the tops 0 and 10 qualify and `small` wins with 10; at y = 900 it
  // is `low` with 100. At y = -30 no top lies above, so the topmost participant is taken.
  const Case cases[] = {
      {"on the text", pt(10, 10), &top, true, true},
      {"beside the text, in the bounds", pt(120, 40), &top, true, false},
      {"the smaller of two overlapping", pt(155, 15), &small, true, true},
      {"above everything: the topmost", pt(50, -30), &top, false, false},
      {"between: the lowest top above, whatever x", pt(50, 80), &small, false, false},
      {"below everything: the lowest top above", pt(50, 900), &low, false, false},
      {"right of the lower one", pt(500, 110), &low, false, false},
      {"the far edges are outside", pt(200, 60), &small, false, false},
      {"above the inner one: the outer", pt(150, 5), &top, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SelectionEndpoint made =
        on_state(state, [&](WindowSelectionState& s, Window&, App& app) { return s.endpoint(nullptr, app, c.at); });
    ASSERT_TRUE(made.participant);
    EXPECT_EQ(made.participant->entity_id(), c.owner->handle.entity_id());
    EXPECT_EQ(made.inside, c.inside);
    EXPECT_EQ(made.on_text, c.on_text);
    // Local to the participant, and back to the window point.
    EXPECT_EQ(on_state(state, [&](WindowSelectionState& s, Window&, App&) { return made.resolve(s.participants); }),
              c.at);
  }

  // A vanished participant is never chosen: the pointer snaps past it.
  top = make_participant("replaced");
  flush();
  const SelectionEndpoint after =
      on_state(state, [&](WindowSelectionState& s, Window&, App& app) { return s.endpoint(nullptr, app, pt(10, 10)); });
  ASSERT_TRUE(after.participant);
  // The point was on the text of `top`. With that gone it lies left of `small`, whose top at y =
  // 10 is level with it, so it snaps there and is not inside.
  EXPECT_EQ(after.participant->entity_id(), small.handle.entity_id());
  EXPECT_FALSE(after.inside);
}

TEST_F(SelectionGestures, APressAndDragSelectOnlyOnceTheyReachText) {
  const Entity<WindowSelectionState> state = acquire();
  Participant p = make_participant("abcdef");
  const TextSelectionRun text = run("abcdef", pt(100, 50));
  cx.update([&](App& app) { p.handle.set_hit_test_runs({text}, app); });
  // The hitbox is wider than the text.
  register_with(p, box(0, 0, 400, 100), {text.bounds}, 1, 7);
  hover(7);

  // Beside the text: a drag begins, nothing shows.
  press(state, pt(20, 60));
  cx.update([&](App& app) {
    const WindowSelectionState& s = state.read(app);
    EXPECT_TRUE(s.selecting);
    EXPECT_FALSE(s.has_extent);
    ASSERT_TRUE(s.anchor && s.head);
    EXPECT_TRUE(s.anchor->inside);
    EXPECT_FALSE(s.anchor->on_text);
  });
  EXPECT_FALSE(snapshot_of(p));

  // A drag-and-drop payload in flight holds the head where it is.
  cx.update([&](App& app) {
    // The payload needs some view to show while it is dragged, so a blank one does. What matters
    // is only that the app has an active drag.
    const Entity<Blank> preview = app.new_entity<Blank>([](Context<Blank>&) { return Blank{}; });
    app.set_active_drag(AnyDrag{AnyView(preview), {}, {}, {}, {}});
  });
  on_state(state, [](WindowSelectionState& s, Window& w, App& app) { s.update_in_window(w, app, pt(131, 60)); });
  EXPECT_FALSE(snapshot_of(p));
  // Removes the payload again; the same move to the same point, ignored a moment ago, now has to
  // work.
  cx.update([&](App& app) { app.take_active_drag(); });

  // Over the text: from the line's start (the anchor lies left of it) to
  // the pointer.
  on_state(state, [](WindowSelectionState& s, Window& w, App& app) { s.update_in_window(w, app, pt(131, 60)); });
  EXPECT_TRUE(snapshot_of(p));
  // The anchor lies before the first character, and the centres 105, 115 and 125 come before x =
  // 131.
  EXPECT_EQ(shown(p, {text}), "abc");
  // Back off the text: the extent stays.
  on_state(state, [](WindowSelectionState& s, Window& w, App& app) { s.update_in_window(w, app, pt(300, 60)); });
  // At x = 300 the head is past the end of the text, so the whole line is taken. Leaving the text
  // must not hide a selection that has already reached it.
  EXPECT_EQ(shown(p, {text}), "abcdef");

  // Released, a move changes nothing; a plain press clears.
  release(state);
  on_state(state, [](WindowSelectionState& s, Window& w, App& app) { s.update_in_window(w, app, pt(111, 60)); });
  EXPECT_EQ(shown(p, {text}), "abcdef");
  // Clears the old selection and begins a new gesture with its anchor at x = 121. It is not
  // released, so the move below carries on from it.
  press(state, pt(121, 60));
  EXPECT_FALSE(snapshot_of(p));

  // The participant goes mid-drag: the head has nowhere to go, nothing
  // shows, copies or is selected, and the drag still ends.
  on_state(state, [](WindowSelectionState& s, Window& w, App& app) { s.update_in_window(w, app, pt(151, 60)); });
  // From x = 121 to x = 151 the centres 125, 135 and 145 are taken.
  EXPECT_EQ(shown(p, {text}), "cde");
  EXPECT_EQ(copied(), "cde");
  p = make_participant("other");
  flush();
  on_state(state, [](WindowSelectionState& s, Window& w, App& app) { s.update_in_window(w, app, pt(161, 60)); });
  // Shown so that select_all is not turned away for lack of handles; what stops it now is that the
  // anchor's participant has gone.
  show_handles(state);
  in_window(cx, window, [&](Window& w, App& app) { TextSelection::select_all(w, app); });
  release(state);
  EXPECT_EQ(copied(), "");
  cx.update([&](App& app) {
    const WindowSelectionState& s = state.read(app);
    EXPECT_FALSE(s.snapshot());
    EXPECT_FALSE(s.anchor_registration());
    ASSERT_TRUE(s.head);
    // The head still exists, as the drag did go on, but it belongs to nobody, so there is no
    // snapshot to show or copy.
    EXPECT_FALSE(s.head->participant);
  });
}

TEST_F(SelectionGestures, ShiftPressKeepsTheAnchorWhileItsParticipantLives) {
  const Entity<WindowSelectionState> state = acquire();
  Participant p = make_participant("abcdef");
  const TextSelectionRun text = run("abcdef", pt(100, 50));
  register_with(p, text.bounds, {text.bounds}, 1, 7);
  hover(7);

  press(state, pt(111, 60));
  on_state(state, [](WindowSelectionState& s, Window& w, App& app) { s.update_in_window(w, app, pt(131, 60)); });
  release(state);
  EXPECT_EQ(shown(p, {text}), "bc");

  press(state, pt(151, 60), true);
  // The anchor is still at x = 111 from the first press, so the centres 115 to 145 are taken. Only
  // the head moved.
  EXPECT_EQ(shown(p, {text}), "bcde");
  release(state);

  // The anchor's participant goes and another takes its place: a shift
  // press starts afresh at the pointer.
  p = make_participant("abcdef");
  flush();
  // The new participant has the same text, place and hitbox. It is a different entity all the
  // same, and an anchor belongs to the entity and not to the place.
  register_with(p, text.bounds, {text.bounds}, 1, 7);
  press(state, pt(141, 60), true);
  cx.update([&](App& app) {
    const WindowSelectionState& s = state.read(app);
    ASSERT_TRUE(s.anchor && s.anchor->participant);
    EXPECT_EQ(s.anchor->participant->entity_id(), p.handle.entity_id());
    // Both ends are at the pointer, as after a plain press, so nothing shows until the pointer
    // moves.
    EXPECT_EQ(s.anchor->position, s.head->position);
  });
  EXPECT_FALSE(snapshot_of(p));

  // A control that claimed the press leaves no drag.
  cx.update([&](App& app) { GlobalState::init(app).text_selection_suppressed = true; });
  press(state, pt(111, 60));
  cx.update([&](App& app) {
    EXPECT_FALSE(state.read(app).selecting);
    EXPECT_FALSE(state.read(app).anchor);
  });
}

TEST_F(SelectionGestures, DoubleAndTriplePressesSelectTheWordOrTheLineUnderThePointer) {
  struct Case {
    const char* name;
    std::string text;
    unsigned clicks;
    Point<Pixels> at;
    std::string expected;
  };
  // 10 px per character from x = 100, lines 26 px apart from y = 50.
  const Case cases[] = {
      {"a word with its low line", "foo_bar.baz", 2, pt(145, 60), "foo_bar"},
      {"a full stop alone", "foo_bar.baz", 2, pt(175, 60), "."},
      {"the middle line without its breaks", "one\ntwo\nthree", 3, pt(115, 86), "two"},
      {"a fourth press is a line too", "one\ntwo\nthree", 4, pt(115, 112), "three"},
      {"past the end of the line", "foo_bar.baz", 2, pt(300, 60), "<none>"},
      {"a single press is no word", "foo_bar.baz", 1, pt(145, 60), "<none>"},
      {"off the text", "foo_bar.baz", 2, pt(145, 200), "<none>"},
      {"not a number", "foo_bar.baz", 3, pt(std::nanf(""), std::nanf("")), "<none>"},
      {"an empty text", "", 2, pt(100, 60), "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity<WindowSelectionState> state = acquire();
    Participant p = make_participant(c.text);
    const TextSelectionRun laid = run(c.text, pt(100, 50));
    // Has to come before the press: the word or line is looked up in the stored runs, and without
    // any there would be nothing to search.
    cx.update([&](App& app) { p.handle.set_hit_test_runs({laid}, app); });
    // Hitbox and text rectangle both reach past the line's end.
    register_with(p, box(0, 0, 400, 150), {box(0, 0, 400, 150)}, 1, 7);
    hover(7);
    on_state(state, [&](WindowSelectionState& s, Window& w, App& app) { s.select_at(c.clicks, w, app, c.at); });
    // The selection is finished at once. A drag left running here would let the next pointer move
    // replace the word by a range of characters.
    EXPECT_FALSE(cx.update([&](App& app) { return state.read(app).selecting; }));
    EXPECT_EQ(shown(p, {laid}), c.expected);
    // Leaves nothing selected for the next case, which makes a participant of its own.
    in_window(cx, window, [&](Window& w, App& app) { TextSelection::clear(w, app); });
  }
}

TEST_F(SelectionGestures, StaleOrMissingRunsMakeMultiplePressesDoNothing) {
  const Entity<WindowSelectionState> state = acquire();
  Participant p = make_participant("foo bar");
  const TextSelectionRun laid = run("foo bar", pt(100, 50));
  // The text changed after it was laid out; then a run never laid out.
  const TextSelectionRun stale{SharedString("food bar"), laid.layout, 0, laid.bounds};
  // Asking this layout for a range directly is fatal, as another test expects; a press on it has
  // to notice first and do nothing.
  const TextSelectionRun unmeasured{SharedString("foo bar"), TextLayout(), 0, laid.bounds};
  register_with(p, box(0, 0, 400, 150), {box(0, 0, 400, 150)}, 1, 7);
  hover(7);
  for (const std::vector<TextSelectionRun>& runs :
       {std::vector<TextSelectionRun>{}, std::vector{stale}, std::vector{unmeasured}}) {
    cx.update([&](App& app) { p.handle.set_hit_test_runs(runs, app); });
    for (unsigned clicks : {2u, 3u}) {
      on_state(state, [&](WindowSelectionState& s, Window& w, App& app) { s.select_at(clicks, w, app, pt(115, 60)); });
      // Without an extent nothing can show, whichever of the two kinds of press was made.
      EXPECT_FALSE(cx.update([&](App& app) { return state.read(app).has_extent; }));
    }
  }
}

TEST_F(SelectionGestures, CopyingJoinsNonBlankPiecesInOrderAndDrawnOrderBreaksTies) {
  const Entity<WindowSelectionState> state = acquire();
  // The cache is the selected text already worked out, `whole` the participant's full text, and
  // `copy` what its copy handler returns, if it has one. They rank from last to first: the
  // handler, then the cache, then the full text.
  struct Piece {
    const char* name;
    std::uint64_t order;
    std::optional<std::string> cache;
    std::string whole;
    std::optional<std::string> copy;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::string expected;
  };
  // A piece counts as blank if it holds only white space, the no-break space included, and then it
  // adds no empty line either. This is judged on the handler's answer where there is one. Pieces
  // that are kept go in untouched, with their outer spaces, and are joined by line feeds.
  const std::vector<Case> cases = {
      {"by order", {{"b", 2, "second", "", {}}, {"a", 1, "first", "", {}}}, "first\nsecond"},
      {"blank pieces leave no line",
       {{"a", 1, "one", "", {}}, {"b", 2, " \t\n\u00a0", "", {}}, {"c", 3, "three", "", {}}},
       "one\nthree"},
      {"inner spaces are kept", {{"a", 1, "  one ", "", {}}, {"b", 2, "two", "", {}}}, "  one \ntwo"},
      {"a copy handler's answer wins", {{"a", 1, "own", "", "handed"}}, "handed"},
      {"a blank answer drops the piece", {{"a", 1, "own", "", " "}, {"b", 2, "two", "", {}}}, "two"},
      {"no cache yet: the whole text", {{"a", 1, {}, "whole text", {}}}, "whole text"},
      // Equal orders copy in the order drawn, whatever the map visits.
      {"ties", {{"h", 0, "h", "", {}}, {"c", 0, "c", "", {}}, {"f", 0, "f", "", {}}, {"a", 0, "a", "", {}},
                {"g", 0, "g", "", {}}, {"b", 0, "b", "", {}}, {"e", 0, "e", "", {}}, {"d", 0, "d", "", {}}},
       "h\nc\nf\na\ng\nb\ne\nd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made from the last listed to the first and registered in the listed
    // order, so that neither entity ids nor the map decide ties.
    std::vector<Participant> made;
    made.reserve(c.pieces.size());
    for (auto piece = c.pieces.rbegin(); piece != c.pieces.rend(); ++piece)
      made.push_back(make_participant(piece->whole));
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const Piece& piece = c.pieces[i];
      // The vector was filled backwards, so listed piece i is found at size - 1 - i: of eight, the
      // first listed was made last and is at index 7.
      const Participant& p = made[c.pieces.size() - 1 - i];
      register_at(p, box(0, 30 * static_cast<float>(i), 100, 20), piece.order);
      cx.update([&](App& app) {
        // Makes the participant count as holding a selection without any window endpoints, so
        // copying can be tested without runs or a drag.
        p.handle.set_local_selection(true, app);
        if (piece.copy)
          p.handle.copy_with([text = *piece.copy](App&) { return text; }, app);
        p.handle.entity().update(app, [&](SelectableTextState& s, Context<SelectableTextState>&) {
          s.selected_text_cache = piece.cache;
        });
      });
    }
    EXPECT_EQ(copied(), c.expected);
    // The state lives through all the cases, so the selection is cleared and the participants are
    // dropped and released before the next case registers its own.
    in_window(cx, window, [&](Window& w, App& app) { TextSelection::clear(w, app); });
    made.clear();
    flush();
  }
  // Cleared, nothing shows or holds a selection: nothing to copy.
  EXPECT_EQ(copied(), "");
}

TEST_F(SelectionGestures, SelectAllTakesTheAnchorsWholeTextWhileTouchHandlesShow) {
  const Entity<WindowSelectionState> state = acquire();
  // The participant's own text is empty on purpose, so the text found selected at the end can only
  // have come from its runs.
  Participant p = make_participant("");
  const std::vector<TextSelectionRun> runs = {run("first line", pt(100, 50)), run("second", pt(100, 76))};
  cx.update([&](App& app) { p.handle.set_hit_test_runs(runs, app); });
  register_with(p, box(0, 0, 400, 150), {box(100, 50, 100, 52)}, 1, 7);
  hover(7);
  auto select_all = [&] { in_window(cx, window, [&](Window& w, App& app) { TextSelection::select_all(w, app); }); };

  // An anchor on the text, but no handles shown.
  press(state, pt(111, 60));
  select_all();
  EXPECT_FALSE(snapshot_of(p));

  // Handles shown, but the anchor was snapped to the participant from
  // outside it.
  hover(99);
  press(state, pt(111, 400));
  show_handles(state);
  select_all();
  EXPECT_FALSE(snapshot_of(p));

  hover(7);
  press(state, pt(111, 60));
  show_handles(state);
  // All the conditions hold now: handles shown, and an anchor inside a living participant. The
  // selection then covers its runs, whatever point was pressed.
  select_all();
  cx.update([&](App& app) {
    // Selecting all also brings up the touch menu and leaves no drag running.
    EXPECT_TRUE(state.read(app).touch.menu_visible);
    EXPECT_FALSE(state.read(app).selecting);
  });
  // The runs of one participant are joined without a separator; the line feed that copying adds
  // goes between participants, and there is only one here.
  EXPECT_EQ(shown(p, runs), "first linesecond");
  EXPECT_EQ(copied(), "first linesecond");

  // A window without a state copies nothing and selects nothing.
  const AnyWindowHandle bare = open_view<Blank>(cx, [](auto&) { return Blank{}; });
  in_window(cx, bare, [&](Window& w, App& app) {
    EXPECT_EQ(TextSelection::selected_text(w, app), "");
    TextSelection::select_all(w, app);
    // Asking for the text or for select_all must not make a state for the window.
    EXPECT_FALSE(WindowSelectionState::existing(bare.id, app));
  });
}

}  // namespace
}  // namespace fendrel_base::text_selection
