// An input of the input benchmarks: a state entity of mode `M` in a window
// of the test platform, holding a given text with an empty history, and
// its operations run inside updates with the window as a rendered input
// runs them.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"

namespace bench {

// A flex column filling the window: the root the benchmarks put their
// inputs in.
inline fendrel::Div window_column() {
  return fendrel::div()
      .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::DefiniteLength::from_fraction(1)),
                                           fendrel::Length(fendrel::DefiniteLength::from_fraction(1))})
      .display(fendrel::Display::Flex)
      .flex_direction(fendrel::FlexDirection::Column);
}

template <class M>
class BenchInput {
 public:
  using State = fendrel_base::input::InputBaseState<M>;
  using Cx = fendrel::Context<State>;

  explicit BenchInput(std::string_view text) {
    m_window = fendrel::testing::open_view<fendrel::testing::Blank>(
        m_cx, [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
    fendrel::testing::in_window(m_cx, m_window, [&](fendrel::Window& window, fendrel::App& app) {
      m_input = app.new_entity<State>([&](Cx& cx) { return State::make(window, cx); });
    });
    run([&](State& s, fendrel::Window& w, Cx& cx) {
      s.replace_text_in_ranges({{{0, 0}, text}}, w, cx);
      s.history().clear();
    });
    m_cx.run_until_parked();
  }

  // `f(state, window, cx)` in one update of the input.
  template <class F>
  void run(F&& f) {
    fendrel::testing::in_window(m_cx, m_window, [&](fendrel::Window& window, fendrel::App& app) {
      app.update_entity(*m_input, [&](State& state, Cx& cx) { f(state, window, cx); });
    });
  }

  const State& state() {
    return m_cx.with_app([&](fendrel::App& app) -> const State& { return app.read_entity(*m_input); });
  }
  fendrel::testing::TestAppContext& cx() { return m_cx; }

 private:
  fendrel::testing::TestAppContext m_cx;
  fendrel::AnyWindowHandle m_window;
  std::optional<fendrel::Entity<State>> m_input;
};

}  // namespace bench
