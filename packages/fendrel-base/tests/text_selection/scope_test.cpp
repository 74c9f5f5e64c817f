// Selection scopes on the test platform: the identifier counter and its end,
// the per-window stacks that markers open around their content in every
// phase, the scope each participant registers with, activation (which
// clears once), the pending scope a new window state starts with, gestures
// that reach only the active scope's text, closing a layer's scope, and
// pops and activations that have nothing to act on. Labels are laid out in
// the monospace test font (10 px per character, 26 px lines).
#include "fendrel_base/text_selection/scope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/text_selection/layer.h"

namespace fendrel_base::text_selection {
namespace {

using namespace fendrel;
using fendrel::testing::Blank;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::PointerWindow;
using fendrel::testing::TestAppContext;

using Kind = TextSelectionEvent::Kind;

constexpr TextSelectionScopeId k_outer{3};
constexpr TextSelectionScopeId k_inner{5};

Bounds<Pixels> scope_box(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

// The innermost open scope of the window in each phase it was drawn in, in
// the order of the phases; 0 for none.
using PhaseLog = std::shared_ptr<std::vector<std::uint64_t>>;

// An element that takes no room and notes the open scope in request layout,
// prepaint and paint.
class ScopeProbe {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  explicit ScopeProbe(PhaseLog log) : m_log(std::move(log)) {}

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    note(window, app);
    return {window.request_layout(Style{}, {}, app), NoState{}};
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window, App& app) {
    note(window, app);
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window& window, App& app) {
    note(window, app);
  }

 private:
  void note(Window& window, App& app) {
    const std::optional<TextSelectionScopeId> open = open_text_selection_scope(window.window_id(), app);
    m_log->push_back(open ? open->value : 0);
  }

  PhaseLog m_log;
};

// The layer, then "base" at the top outside any scope; "outer" below it in
// scope 3, and "inner" below that in scope 5 nested in 3. Probes note the
// open scope inside 5, in 3 after 5 was closed again, and outside both.
class ScopedLabels : public ::testing::Test {
 public:
  ScopedLabels()
      : w([logs = logs](Window&, App&) {
          Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
          column = auto(std::move(column)).child(TextSelectionLayer{}).child(selectable_text::SelectableText("base", "base"));
          Div inner = div()
                          .display(Display::Flex)
                          .flex_direction(FlexDirection::Column)
                          .child(selectable_text::SelectableText("inner", "inner"))
                          .child(ScopeProbe(logs[0]));
          Div outer = div()
                          .display(Display::Flex)
                          .flex_direction(FlexDirection::Column)
                          .child(selectable_text::SelectableText("outer", "outer"))
                          .child(TextSelectionScopeMarker(k_inner, std::move(inner)))
                          .child(ScopeProbe(logs[1]));
          return into_any_element(std::move(column)
                                      .child(TextSelectionScopeMarker(k_outer, std::move(outer)))
                                      .child(ScopeProbe(logs[2])));
        }) {}

  void down(float x, float y) { w.input(MouseDownEvent{{px(x), px(y)}, MouseButton::Left, 1, {}, false}); }
  void drag(float x, float y) { w.input(MouseMoveEvent{{px(x), px(y)}, MouseButton::Left, {}}); }
  void up(float x, float y) { w.input(MouseUpEvent{{px(x), px(y)}, MouseButton::Left, 1, {}}); }
  void select(float x0, float y0, float x1, float y1) {
    down(x0, y0);
    drag(x1, y1);
    up(x1, y1);
  }
  std::string selected() {
    return in_window(w.cx, w.handle,
                     [](Window& window, App& app) { return TextSelection::selected_text(window, app); });
  }
  void activate(std::optional<TextSelectionScopeId> scope) {
    w.with_window([&](Window& window, App& app) { TextSelection::activate_scope(scope, window, app); });
  }
  // Each participant's text and the scope it registered with; 0 for none.
  std::map<std::string, std::uint64_t> scopes() {
    return w.cx.update([&](App& app) {
      std::map<std::string, std::uint64_t> out;
      const WindowSelectionState& state = WindowSelectionState::existing(w.handle.id, app)->read(app);
      for (const auto& [id, entry] : state.participants)
        out[entry.participant.upgrade()->read(app).text] =
            entry.registration->scope ? entry.registration->scope->value : 0;
      return out;
    });
  }

  std::vector<PhaseLog> logs = {std::make_shared<std::vector<std::uint64_t>>(),
                                std::make_shared<std::vector<std::uint64_t>>(),
                                std::make_shared<std::vector<std::uint64_t>>()};
  PointerWindow w;
};

TEST_F(ScopedLabels, NestedMarkersOpenTheInnerScopeInEveryPhaseAndLeaveNoStackBehind) {
  // The fixture drew one frame; every probe saw one request layout, one
  // prepaint and one paint.
  EXPECT_EQ(*logs[0], (std::vector<std::uint64_t>{5, 5, 5})) << "inside both markers";
  EXPECT_EQ(*logs[1], (std::vector<std::uint64_t>{3, 3, 3})) << "inside the outer one, after the inner closed";
  EXPECT_EQ(*logs[2], (std::vector<std::uint64_t>{0, 0, 0})) << "outside both";
  EXPECT_EQ(scopes(), (std::map<std::string, std::uint64_t>{{"base", 0}, {"outer", 3}, {"inner", 5}}));
  w.cx.update([&](App& app) {
    ASSERT_TRUE(app.has_global<TextSelectionScopeStacks>());
    EXPECT_FALSE(app.global<TextSelectionScopeStacks>().stacks.contains(w.handle.id));
  });
  // A second frame registers them the same way.
  w.window().simulate_request_frame({.must_present = false, .must_render = true});
  EXPECT_EQ(scopes(), (std::map<std::string, std::uint64_t>{{"base", 0}, {"outer", 3}, {"inner", 5}}));
}

TEST_F(ScopedLabels, GesturesReachOnlyTheTextOfTheActiveScope) {
  struct Case {
    const char* name;
    std::optional<TextSelectionScopeId> active;
    std::function<void(ScopedLabels&)> gesture;
    std::string selected;
  };
  // "base" on 0..26, "outer" on 26..52, "inner" on 52..78.
  const Case cases[] = {
      {"the base content's own text", std::nullopt, [](ScopedLabels& t) { t.select(1, 13, 30, 13); }, "bas"},
      {"a layer's text is out of reach of the base content", std::nullopt,
       [](ScopedLabels& t) { t.select(1, 39, 30, 39); }, ""},
      {"a press on the base content with a layer active selects nothing", k_outer,
       [](ScopedLabels& t) { t.select(1, 13, 30, 13); }, ""},
      {"the active layer's text", k_outer, [](ScopedLabels& t) { t.select(1, 39, 30, 39); }, "out"},
      {"a drag out of the layer stops at its edge", k_outer, [](ScopedLabels& t) { t.select(11, 39, 30, 65); },
       "uter"},
      {"a drag into the base content stops at the layer's edge too", k_outer,
       [](ScopedLabels& t) { t.select(31, 39, 30, 13); }, "out"},
      {"the nested layer's text", k_inner, [](ScopedLabels& t) { t.select(1, 65, 40, 65); }, "inne"},
      {"a double press in another scope selects nothing", k_inner,
       [](ScopedLabels& t) {
         t.down(15, 39);
         t.up(15, 39);
         t.w.input(MouseDownEvent{{px(15), px(39)}, MouseButton::Left, 2, {}, false});
         t.up(15, 39);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    activate(c.active);
    down(300, 250);
    up(300, 250);
    ASSERT_EQ(selected(), "");
    c.gesture(*this);
    EXPECT_EQ(selected(), c.selected);
  }
}

TEST(SelectionScopeIds, CountUpFromOneAndStopAtTheCountersEnd) {
  const TextSelectionScopeId first = TextSelectionScopeId::next();
  const TextSelectionScopeId second = TextSelectionScopeId::next();
  EXPECT_NE(first.value, 0u);
  EXPECT_EQ(second.value, first.value + 1);

  constexpr std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
  set_text_selection_scope_counter_for_tests(end - 1);
  EXPECT_EQ(TextSelectionScopeId::next().value, end - 1) << "the last value is handed out";
  EXPECT_FATAL(TextSelectionScopeId::next(), "text selection scope identifiers exhausted");
  // And it stays exhausted.
  EXPECT_FATAL(TextSelectionScopeId::next(), "text selection scope identifiers exhausted");
  // Back where it was, so that later identifiers stay fresh.
  set_text_selection_scope_counter_for_tests(second.value + 1);
  EXPECT_EQ(TextSelectionScopeId::next().value, second.value + 1);
}

// A window without a layer; participants registered by hand as their
// elements would, each counting the runs of its clear handler and keeping
// its events.
class ScopeActivation : public ::testing::Test {
 protected:
  struct Member {
    Member(TextSelectionHandle handle, Entity<RenderedMarker> marker)
        : handle(std::move(handle)), marker(std::move(marker)) {}

    TextSelectionHandle handle;
    Entity<RenderedMarker> marker;
    std::shared_ptr<int> cleared = std::make_shared<int>(0);
    std::shared_ptr<std::vector<Kind>> events = std::make_shared<std::vector<Kind>>();
    Subscription subscription;
  };

  void SetUp() override {
    window = open_view<Blank>(cx, [](auto&) { return Blank{}; });
  }

  Entity<WindowSelectionState> acquire() {
    return cx.update([&](App& app) { return WindowSelectionState::acquire(window.id, app); });
  }

  Member member(const std::string& text) {
    return cx.update([&](App& app) {
      Member m{TextSelectionHandle::make(text, app),
               app.new_entity<RenderedMarker>([](Context<RenderedMarker>&) { return RenderedMarker{}; })};
      m.handle.clear_with([cleared = m.cleared](App&) { ++*cleared; }, app);
      m.subscription = m.handle.subscribe(
          app, [events = m.events](const TextSelectionEvent& event, App&) { events->push_back(event.kind); });
      return m;
    });
  }

  // Registers `m` at `bounds` with `order`; inside `scope` when given, as
  // when its element is drawn inside a marker.
  void enter(const Member& m, Bounds<Pixels> bounds, std::uint64_t order,
             std::optional<TextSelectionScopeId> scope = std::nullopt) {
    TextSelectionRegistration registration;
    registration.hit_bounds = {bounds};
    registration.bounds = bounds;
    registration.order = order;
    registration.rendered = m.marker.downgrade();
    in_window(cx, window, [&](Window& w, App& app) {
      if (scope)
        push_text_selection_scope(w.window_id(), *scope, app);
      m.handle.register_in(registration, w, app);
      if (scope)
        pop_text_selection_scope(w.window_id(), app);
    });
  }

  // From the start of `from` to the end of `to`, with an extent.
  void select(const Entity<WindowSelectionState>& state, const Member& from, const Member& to) {
    auto at = [](const Member& m, float x) {
      SelectionEndpoint end;
      end.participant = m.handle.entity().downgrade();
      end.position = {px(x), px(10)};
      end.inside = true;
      end.on_text = true;
      return end;
    };
    cx.update([&](App& app) {
      state.update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>& c) {
        kept.anchor = at(from, 0);
        kept.head = at(to, 90);
        kept.has_extent = true;
        kept.publish_snapshots(c.app());
      });
    });
  }

  void activate(std::optional<TextSelectionScopeId> scope) {
    in_window(cx, window, [&](Window& w, App& app) { TextSelection::activate_scope(scope, w, app); });
  }
  void close(TextSelectionScopeId closed, std::optional<TextSelectionScopeId> below) {
    in_window(cx, window, [&](Window& w, App& app) { TextSelection::close_scope(closed, below, w, app); });
  }
  bool shows(const Member& m) {
    return cx.update([&](App& app) { return m.handle.entity().read(app).snapshot.has_value(); });
  }
  std::optional<TextSelectionScopeId> active(const Entity<WindowSelectionState>& state) {
    return cx.update([&](App& app) { return state.read(app).active_scope; });
  }
  std::optional<TextSelectionScopeId> pending() {
    return cx.update([&](App& app) -> std::optional<TextSelectionScopeId> {
      if (!app.has_global<PendingTextSelectionScopes>())
        return std::nullopt;
      const auto& scopes = app.global<PendingTextSelectionScopes>().scopes;
      auto found = scopes.find(window.id);
      return found == scopes.end() ? std::nullopt : std::optional(found->second);
    });
  }

  TestAppContext cx;
  AnyWindowHandle window;
};

TEST_F(ScopeActivation, AChangeOfScopeClearsOnceAndTheSameScopeAgainChangesNothing) {
  Entity<WindowSelectionState> state = acquire();
  Member a = member("first");
  Member b = member("second");
  Member layer = member("in the layer");
  enter(a, scope_box(0, 0, 100, 20), 1);
  enter(b, scope_box(0, 20, 100, 20), 2);
  enter(layer, scope_box(0, 100, 100, 20), 3, k_outer);
  select(state, a, b);
  ASSERT_TRUE(shows(a) && shows(b));
  ASSERT_FALSE(shows(layer)) << "outside the active scope";
  for (Member* m : {&a, &b, &layer})
    m->events->clear();

  activate(k_outer);
  EXPECT_EQ(active(state), k_outer);
  EXPECT_FALSE(shows(a) || shows(b) || shows(layer));
  // The anchor's participant is first told to stop any scrolling of its own.
  EXPECT_EQ(*a.events, (std::vector<Kind>{Kind::AutoScrollRequest, Kind::Cleared, Kind::Changed}));
  for (Member* m : {&b, &layer})
    EXPECT_EQ(*m->events, (std::vector<Kind>{Kind::Cleared, Kind::Changed})) << "every scope is cleared";
  for (Member* m : {&a, &b, &layer})
    EXPECT_EQ(*m->cleared, 1);
  EXPECT_EQ(in_window(cx, window, [](Window& w, App& app) { return TextSelection::selected_text(w, app); }), "");

  // Within the layer the selection comes back; the same activation again
  // neither clears it nor tells anyone.
  select(state, layer, layer);
  ASSERT_TRUE(shows(layer));
  for (Member* m : {&a, &b, &layer})
    m->events->clear();
  activate(k_outer);
  EXPECT_TRUE(shows(layer));
  for (Member* m : {&a, &b, &layer}) {
    EXPECT_EQ(*m->cleared, 1) << "no handler runs again";
    EXPECT_TRUE(m->events->empty());
  }

  // Back to the base content: a change again, which clears the layer's
  // selection.
  activate(std::nullopt);
  EXPECT_EQ(active(state), std::nullopt);
  EXPECT_FALSE(shows(layer));
  EXPECT_EQ(*layer.cleared, 2);
}

TEST_F(ScopeActivation, AScopeActivatedBeforeTheStateExistsIsWhereTheStateStarts) {
  activate(k_outer);
  EXPECT_EQ(pending(), k_outer);
  activate(k_inner);
  EXPECT_EQ(pending(), k_inner) << "a second activation replaces the first";
  std::optional<Entity<WindowSelectionState>> state = acquire();
  EXPECT_EQ(active(*state), k_inner);
  EXPECT_EQ(pending(), std::nullopt) << "the state took it out";

  // Once released, the window's next state starts in the base content
  // again, and an activation of none before it pends nothing.
  state.reset();
  cx.update([](App&) {});
  cx.run_until_parked();
  activate(k_outer);
  activate(std::nullopt);
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_EQ(active(acquire()), std::nullopt);
}

TEST_F(ScopeActivation, ClosingALayersScopeDropsOnlyASelectionInItAndActivatesTheScopeBelow) {
  Entity<WindowSelectionState> state = acquire();
  Member page = member("page");
  Member sheet = member("sheet");
  Member dialog = member("dialog");
  enter(page, scope_box(0, 0, 100, 20), 1);
  enter(sheet, scope_box(0, 40, 100, 20), 2, k_outer);
  enter(dialog, scope_box(0, 80, 100, 20), 3, k_inner);

  // A dialog over a sheet: its text is selected; it closes and hands the
  // window back to the sheet, with nothing of its text left selected.
  activate(k_inner);
  select(state, dialog, dialog);
  ASSERT_TRUE(shows(dialog));
  close(k_inner, k_outer);
  EXPECT_EQ(active(state), k_outer);
  EXPECT_FALSE(shows(dialog));
  EXPECT_EQ(*dialog.cleared, 2) << "the activation cleared once, the close once";
  EXPECT_EQ(in_window(cx, window, [](Window& w, App& app) { return TextSelection::selected_text(w, app); }), "");

  // A selection that lies outside the closed scope stays when the scope
  // below is the active one already.
  select(state, sheet, sheet);
  ASSERT_TRUE(shows(sheet));
  const int before = *sheet.cleared;
  close(k_inner, k_outer);
  EXPECT_TRUE(shows(sheet));
  EXPECT_EQ(*sheet.cleared, before);

  // The same selection goes when its own scope closes.
  close(k_outer, std::nullopt);
  EXPECT_EQ(active(state), std::nullopt);
  EXPECT_FALSE(shows(sheet));
}

TEST_F(ScopeActivation, PopsAndActivationsWithNothingToActOnChangeNothing) {
  // Before any push the stacks global does not exist: a pop is the
  // missing-global failure.
  cx.update([&](App& app) {
    EXPECT_FATAL(pop_text_selection_scope(window.id, app),
                 "no state of type fendrel_base::text_selection::TextSelectionScopeStacks exists");
  });

  // A pop for a window that has no stack leaves the other windows' stacks.
  AnyWindowHandle other = open_view<Blank>(cx, [](auto&) { return Blank{}; });
  cx.update([&](App& app) {
    push_text_selection_scope(window.id, k_outer, app);
    push_text_selection_scope(window.id, k_outer, app);
    pop_text_selection_scope(other.id, app);
    EXPECT_EQ(open_text_selection_scope(window.id, app), k_outer);
    EXPECT_EQ(open_text_selection_scope(other.id, app), std::nullopt);
    EXPECT_FALSE(app.global<TextSelectionScopeStacks>().stacks.contains(other.id));
    // The same identifier twice takes two pops.
    pop_text_selection_scope(window.id, app);
    EXPECT_EQ(open_text_selection_scope(window.id, app), k_outer);
    pop_text_selection_scope(window.id, app);
    EXPECT_TRUE(app.global<TextSelectionScopeStacks>().stacks.empty());
    pop_text_selection_scope(window.id, app);
    EXPECT_TRUE(app.global<TextSelectionScopeStacks>().stacks.empty());
  });

  // A window being closed keeps neither a pending scope nor a change of its
  // state; once closed, it cannot be reached at all.
  Entity<WindowSelectionState> state = acquire();
  in_window(cx, other, [&](Window& w, App& app) {
    w.remove_window();
    TextSelection::activate_scope(k_outer, w, app);
  });
  EXPECT_FALSE(cx.update([&](App& app) {
    return app.has_global<PendingTextSelectionScopes>() &&
           app.global<PendingTextSelectionScopes>().scopes.contains(other.id);
  }));
  in_window(cx, window, [&](Window& w, App& app) {
    w.remove_window();
    TextSelection::activate_scope(k_outer, w, app);
  });
  EXPECT_EQ(active(state), std::nullopt);
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_THROW(activate(k_outer), std::runtime_error) << "the window is gone";
  EXPECT_EQ(pending(), std::nullopt);
}

}  // namespace
}  // namespace fendrel_base::text_selection
