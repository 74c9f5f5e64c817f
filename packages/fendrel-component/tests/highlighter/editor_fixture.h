// A code editor state in a test window on the test platform, driven inside
// updates with its window as a rendered editor is, for the highlighter
// adapter's and the language rules' tests.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_component/highlighter/input_adapter.h"

namespace fendrel_component::editor_testing {

using fendrel::App;
using fendrel::Context;
using fendrel::Entity;
using fendrel::Window;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::Replacement;
using EditorState = InputBaseState<EditorMode>;

class EditorHarness {
 public:
  // An editor of `language`; `setup(App&)` runs first (the language
  // provider, say).
  explicit EditorHarness(std::string_view language,
                         const std::function<void(App&)>& setup = {},
                         fendrel::testing::TestDispatcherOptions options = {})
      : cx(options) {
    if (setup)
      cx.update([&](App& app) { setup(app); });
    m_window = fendrel::testing::open_view<fendrel::testing::Blank>(
        cx, [](Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
    fendrel::testing::in_window(cx, m_window, [&](Window& window, App& app) {
      input = app.new_entity<EditorState>([&](Context<EditorState>& ecx) {
        EditorState state = EditorState::make(window, ecx);
        state.language(fendrel::SharedString(std::string(language)));
        return state;
      });
      m_observer = app.observe(*input, [this](Entity<EditorState>, App&) { ++notifications; });
    });
    cx.run_until_parked();
  }

  template <class F>
  void run(F&& f) {
    fendrel::testing::in_window(cx, m_window, [&](Window& window, App& app) {
      app.update_entity(*input, [&](EditorState& state, Context<EditorState>& ecx) { f(state, window, ecx); });
    });
    cx.run_until_parked();
  }

  // Installs `factory` as the editor's highlighter factory.
  void use_factory(std::shared_ptr<const fendrel_base::input::HighlighterFactory> factory) {
    run([&](EditorState& s, Window&, Context<EditorState>&) {
      s.layout_mode().code_editor()->highlighter_factory = std::move(factory);
    });
  }

  // The whole text, without history (drops the highlighter).
  void set_value(std::string_view text) {
    run([&](EditorState& s, Window& w, Context<EditorState>& ecx) { s.set_value(text, w, ecx); });
  }
  // Typed at the caret, with the editor's typing aids.
  void type(std::string_view text) {
    run([&](EditorState& s, Window& w, Context<EditorState>& ecx) { s.replace_text_in_range(std::nullopt, text, w, ecx); });
  }
  void edit(std::vector<Replacement> edits) {
    run([&](EditorState& s, Window& w, Context<EditorState>& ecx) { s.replace_text_in_ranges(edits, w, ecx); });
  }
  void caret(std::size_t offset) {
    run([&](EditorState& s, Window&, Context<EditorState>&) { s.set_cursor_to(offset); });
  }

  const EditorState& state() {
    return cx.with_app([&](App& app) -> const EditorState& { return app.read_entity(*input); });
  }
  std::string text() { return state().text().to_string(); }

  // The editor's adapter, or null while it has none.
  highlighter::TreeSitterInputHighlighter* adapter() {
    auto slot = state().layout_mode().code_editor()->highlighter->borrow();
    return dynamic_cast<highlighter::TreeSitterInputHighlighter*>(slot->get());
  }

  // Releases the editor entity; its highlighter goes with it.
  void close() {
    input.reset();
    m_observer = fendrel::Subscription();
    // The next flush of effects releases the dropped entity.
    cx.update([](App&) {});
    cx.run_until_parked();
  }

  fendrel::testing::TestAppContext cx;
  std::optional<Entity<EditorState>> input;
  int notifications = 0;

 private:
  fendrel::AnyWindowHandle m_window;
  fendrel::Subscription m_observer;
};

}  // namespace fendrel_component::editor_testing
