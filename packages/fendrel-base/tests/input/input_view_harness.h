// A text input rendered as a view in a test window, focused, inside an
// outer element that records every input action the input passes on. Keys
// go through the real keymap and dispatch, as a shell delivers them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input::input_testing {

// Every kind an input answers, for the outer element's record.
template <class... Kinds>
struct ViewHarnessKinds {};
using ViewHarnessAllKinds =
    ViewHarnessKinds<Backspace, Delete, DeleteToPreviousWordStart, DeleteToNextWordEnd, DeleteToBeginningOfLine,
                     DeleteToEndOfLine, Enter, IndentInline, OutdentInline, Indent, Outdent, MoveLeft, MoveRight,
                     MoveUp, MoveDown, MoveHome, MoveEnd, MovePageUp, MovePageDown, MoveToStart, MoveToEnd,
                     MoveToPreviousWord, MoveToNextWord, MoveToStartOfLine, MoveToEndOfLine, SelectToStart,
                     SelectToEnd, SelectToStartOfLine, SelectToEndOfLine, SelectToPreviousWordStart,
                     SelectToNextWordEnd, AddCursorAbove, AddCursorBelow, SelectAll, Copy, Cut, Paste, Undo, Redo,
                     Escape, Search, Replace, ShowCharacterPalette, ActivateToken, ToggleCodeActions, GoToDefinition,
                     actions::SelectLeft, actions::SelectRight, actions::SelectUp, actions::SelectDown>;

// The window's root: the outer element around the input.
template <class M>
struct ViewHarnessRoot {
  std::optional<fendrel::Entity<InputBaseState<M>>> input;
  std::shared_ptr<std::vector<std::string>> passed = std::make_shared<std::vector<std::string>>();

  template <class... Kinds>
  static fendrel::Div record(fendrel::Div div, const std::shared_ptr<std::vector<std::string>>& passed,
                             ViewHarnessKinds<Kinds...>) {
    ((div = auto(std::move(div)).template on_action<Kinds>(
          [passed](const Kinds&, fendrel::Window&, fendrel::App&) { passed->push_back(std::string(Kinds::k_name)); })),
     ...);
    return div;
  }

  fendrel::Div render(fendrel::Window&, fendrel::Context<ViewHarnessRoot>&) {
    fendrel::Div outer = fendrel::div()
                             .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::DefiniteLength::from_fraction(1)),
                                                                  fendrel::Length(fendrel::DefiniteLength::from_fraction(1))})
                             .display(fendrel::Display::Flex)
                             .flex_direction(fendrel::FlexDirection::Column);
    outer = record(std::move(outer), passed, ViewHarnessAllKinds{});
    if (input)
      outer = auto(std::move(outer)).child(*input);
    return outer;
  }
};

template <class M>
class InputViewHarness {
 public:
  using State = InputBaseState<M>;
  using Root = ViewHarnessRoot<M>;

  explicit InputViewHarness(fendrel::Size<fendrel::Pixels> size = {fendrel::px(400), fendrel::px(200)}) {
    cx.update([](fendrel::App& app) { fendrel_base::init(app); });
    m_window = fendrel::testing::open_view<Root>(cx, [](fendrel::Context<Root>&) { return Root{}; }, size);
    fendrel::testing::in_window(cx, m_window, [&](fendrel::Window& window, fendrel::App& app) {
      input = app.new_entity<State>([&](fendrel::Context<State>& c) { return State::make(window, c); });
      m_events = app.subscribe<InputEvent>(
          *input, [this](fendrel::Entity<State>, const InputEvent& event, fendrel::App&) { events.push_back(event); });
      std::optional<fendrel::Entity<Root>> root = window.root_view()->entity().template downcast<Root>();
      app.update_entity(*root, [&](Root& r, fendrel::Context<Root>& rc) {
        r.input = input;
        r.passed = m_passed;
        rc.notify();
      });
      window.focus(app.read_entity(*input).focus_handle());
    });
    frame();
  }

  // Types `keystrokes` ("ctrl-z", "shift-left shift-left") through the
  // window's keymap, then draws.
  void keys(std::string_view keystrokes) {
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(cx, m_window), keystrokes);
    cx.run_until_parked();
    frame();
  }

  template <class F>
  void run(F&& f) {
    fendrel::testing::in_window(cx, m_window, [&](fendrel::Window& window, fendrel::App& app) {
      app.update_entity(*input, [&](State& state, fendrel::Context<State>& c) { f(state, window, c); });
    });
    cx.run_until_parked();
    frame();
  }

  // The whole text replaced, the caret at its end, and nothing of it in the
  // history or the events.
  void set_text(std::string_view text) {
    run([&](State& s, fendrel::Window& w, fendrel::Context<State>& c) {
      s.replace_text_in_ranges({{{0, s.text().len()}, text}}, w, c);
      s.history().clear();
      CursorSelection caret;
      caret.start = caret.end = s.text().len();
      s.set_selections(Selections({caret}));
    });
    events.clear();
  }

  const State& state() {
    return cx.with_app([&](fendrel::App& app) -> const State& { return app.read_entity(*input); });
  }
  std::string text() { return state().text().to_string(); }
  fendrel::AnyWindowHandle window() const { return m_window; }

  void frame() { static_cast<void>(fendrel::testing::draw_frame(cx, m_window)); }

  // Drops every handle of the input the harness and the window's root hold,
  // without drawing: the last frame's listeners are all that is left.
  void release_input() {
    fendrel::testing::in_window(cx, m_window, [&](fendrel::Window& window, fendrel::App& app) {
      std::optional<fendrel::Entity<Root>> root = window.root_view()->entity().template downcast<Root>();
      app.update_entity(*root, [](Root& r, fendrel::Context<Root>&) { r.input.reset(); });
    });
    m_events = {};
    input.reset();
  }

  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::Entity<State>> input;
  std::vector<InputEvent> events;

 private:
  std::shared_ptr<std::vector<std::string>> m_passed = std::make_shared<std::vector<std::string>>();

 public:
  // The names of the actions that went on past the input, in order.
  std::vector<std::string>& passed = *m_passed;

 private:
  fendrel::AnyWindowHandle m_window;
  fendrel::Subscription m_events;
};

}  // namespace fendrel_base::input::input_testing
