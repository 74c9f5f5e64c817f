// A text input in a test window for the input tests: its events and
// notifications are counted, and its operations run inside updates with the
// window, as a rendered input runs them.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_text_system.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/display_map/line_layout.h"

namespace fendrel_base::input::input_testing {

using fendrel::App;
using fendrel::Context;
using fendrel::Entity;
using fendrel::Window;
using fendrel::testing::TestAppContext;

// A selection for a test's list of cursors.
inline CursorSelection cursor_selection(std::size_t start, std::size_t end, std::size_t id = 0, bool reversed = false) {
  CursorSelection s;
  s.start = start;
  s.end = end;
  s.id = id;
  s.reversed = reversed;
  return s;
}

// One input of mode `M` in a test window, the events it emitted and the
// notifications it sent, and helpers that run its operations inside an
// update with the window.
template <class M>
class InputHarness {
 public:
  using State = InputBaseState<M>;

  // The input is made inside an update because `State::make` needs the window. Both callbacks hold
  // `this`, so the harness must stay at the address where it was built.
  InputHarness() {
    m_window = fendrel::testing::open_view<fendrel::testing::Blank>(
        cx, [](Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
    fendrel::testing::in_window(cx, m_window, [&](Window& window, App& app) {
      input = app.new_entity<State>([&](Context<State>& cx) { return State::make(window, cx); });
      m_events_subscription = app.subscribe<InputEvent>(
          *input, [this](Entity<State>, const InputEvent& event, App&) { events.push_back(event); });
      m_observer = app.observe(*input, [this](Entity<State>, App&) { ++notifications; });
    });
    // Work queued by the creation runs here, before a test reads the events or the notification
    // count.
    cx.run_until_parked();
  }

  template <class F>
  void run(F&& f) {
    // Two updates are nested, the window's outside and the entity's inside, so `f` gets the state,
    // the window and the entity's own context together. The inner `cx` hides the member of the
    // same name.
    fendrel::testing::in_window(cx, m_window, [&](Window& window, App& app) {
      app.update_entity(*input, [&](State& state, Context<State>& cx) { f(state, window, cx); });
    });
    cx.run_until_parked();
  }

  void type(std::string_view text) {
    // No range is given, so the input itself decides what the text replaces.
    run([&](State& s, Window& w, Context<State>& cx) { s.replace_text_in_range(std::nullopt, text, w, cx); });
  }
  void edit(std::vector<Replacement> edits) {
    run([&](State& s, Window& w, Context<State>& cx) { s.replace_text_in_ranges(edits, w, cx); });
  }
  void undo() {
    // The flag picks the direction: true replays backwards for an undo, false forwards for a redo.
    run([](State& s, Window& w, Context<State>& cx) { s.replay_history(true, w, cx); });
  }
  void redo() {
    run([](State& s, Window& w, Context<State>& cx) { s.replay_history(false, w, cx); });
  }
  void select(std::vector<CursorSelection> list) {
    run([&](State& s, Window&, Context<State>&) { s.set_selections(Selections(list)); });
  }
  void set_text(std::string_view text) {
    // The whole old text is replaced as an ordinary edit, then the history and the recorded events
    // are cleared, so an undo cannot bring the old text back. `notifications` is not reset, so a
    // test has to compare it with a count of its own.
    edit({{{0, state().text().len()}, text}});
    run([](State& s, Window&, Context<State>&) { s.history().clear(); });
    events.clear();
  }

  const State& state() {
    // The reference leads to the live entity, so a value for a before-and-after check must be
    // copied out first.
    return cx.with_app([&](App& app) -> const State& { return app.read_entity(*input); });
  }
  std::string text() { return state().text().to_string(); }
  std::vector<std::pair<std::size_t, std::size_t>> carets() {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const CursorSelection& s : state().selections())
      out.emplace_back(s.start, s.end);
    return out;
  }
  std::size_t changes() const {
    // Counts from the last time `events` was cleared, which `set_text` does.
    return static_cast<std::size_t>(
        std::ranges::count(events, InputEvent::changed()));
  }

  // Only the clock is moved here; unlike `run`, this does not call `run_until_parked`.
  void wait(fendrel::Duration time) { cx.advance_clock(time); }

  TestAppContext cx;
  std::optional<Entity<State>> input;
  std::vector<InputEvent> events;
  int notifications = 0;

 private:
  // Members are destroyed from the last to the first, so the subscriptions end while `events`,
  // `notifications` and `cx` still exist.
  fendrel::AnyWindowHandle m_window;
  fendrel::Subscription m_events_subscription;
  fendrel::Subscription m_observer;
};

// Shapes rows with the test text system's glyphs, for hand-built frames.
class TestShaper {
 public:
  fendrel::ShapedLine shape(std::string_view row) {
    const fendrel::TextRun run{row.size(), fendrel::Font{fendrel::SharedString("Test Sans"), {}, {}, {}, {}},
                               fendrel::Hsla::black(), std::nullopt, std::nullopt, std::nullopt};
    // An empty row passes no run at all instead of a run of length zero. The span points at the
    // local `run`, which outlives the call.
    std::span<const fendrel::TextRun> runs(&run, row.empty() ? 0 : 1);
    return m_window.shape_line(fendrel::SharedString(row), fendrel::px(16), runs, std::nullopt);
  }
  // One line of the given rows.
  LineLayout line(std::vector<std::string_view> rows) {
    std::vector<fendrel::ShapedLine> shaped;
    for (std::string_view row : rows)
      shaped.push_back(shape(row));
    return LineLayout{}.with_lines(std::move(shaped));
  }
  // Measured by shaping, so expected positions follow the test text system instead of a fixed
  // number.
  float glyph() { return shape("a").width().value(); }

 private:
  // The three members are built in this order, each from the one before it.
  std::shared_ptr<fendrel::testing::TestTextSystem> m_platform = std::make_shared<fendrel::testing::TestTextSystem>();
  std::shared_ptr<fendrel::TextSystem> m_system = fendrel::TextSystem::create(m_platform);
  fendrel::WindowTextSystem m_window{m_system};
};

}  // namespace fendrel_base::input::input_testing
