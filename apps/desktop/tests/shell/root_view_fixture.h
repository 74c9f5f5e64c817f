// A window over the test platform whose state files hold a few project
// tabs, with the window's keys bound as at start and the agent panels on the
// fake engine; and the small readers the root view's tests share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop_fixture.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/root/window_state.h"

namespace desktop::shell {


inline std::string root_view_tab(const std::filesystem::path& path, const char* mode) {
  return "{\"path\": \"" + path.string() + "\", \"mode\": \"" + mode + "\", \"sidebar_open\": true}";
}

// The messages of the error notices the window shows.
inline std::vector<std::string> root_view_notices(fendrel::testing::TestAppContext& cx, fendrel::AnyWindowHandle window) {
  return fendrel::testing::in_window(cx, window, [](fendrel::Window& w, fendrel::App& app) {
    std::vector<std::string> shown;
    const auto& list = fendrel_component::root::WindowState::read(w, app).notifications();
    for (const fendrel_component::notification::NotificationGroup& group : list.read(app).visible_groups(app)) {
      for (const auto& entry : group.entries) {
        const fendrel_component::notification::Notification& n = entry.second.read(app);
        if (n.notification_type() == fendrel_component::notification::NotificationType::Error && n.message())
          shown.emplace_back(n.message()->view());
      }
    }
    return shown;
  });
}

// The accessible elements of a fresh frame that have a label and bounds,
// with their bounds in device pixels.
inline std::vector<std::pair<std::string, fendrel::A11yRect>> root_view_labelled(fendrel::testing::TestAppContext& cx,
                                                                                 fendrel::AnyWindowHandle window) {
  fendrel::testing::TestWindow& w = fendrel::testing::test_window(cx, window);
  w.simulate_a11y_activation();
  cx.run_until_parked();
  fendrel::testing::draw_frame(cx, window, true);
  std::vector<std::pair<std::string, fendrel::A11yRect>> out;
  if (w.a11y_updates().empty())
    return out;
  for (const auto& [id, node] : w.a11y_updates().back()->nodes) {
    if (node.label && node.bounds)
      out.emplace_back(*node.label, *node.bounds);
  }
  return out;
}

// The same, each node told by its name and, when it has one, the keys that
// press it, as a reader announces them and the rail's tool tips show them:
// "Files · Ctrl+2".
inline std::vector<std::pair<std::string, fendrel::A11yRect>> root_view_announced(fendrel::testing::TestAppContext& cx,
                                                                                  fendrel::AnyWindowHandle window) {
  root_view_labelled(cx, window);
  std::vector<std::pair<std::string, fendrel::A11yRect>> out;
  fendrel::testing::TestWindow& w = fendrel::testing::test_window(cx, window);
  if (w.a11y_updates().empty())
    return out;
  for (const auto& [id, node] : w.a11y_updates().back()->nodes)
    if (node.label && node.bounds)
      out.emplace_back(node.keyboard_shortcut ? *node.label + " \u00b7 " + *node.keyboard_shortcut : *node.label,
                       *node.bounds);
  return out;
}

// The action the keymap gives `chord` inside `contexts` (root first): the
// thread keys bind in the agent panel's context, which only the panel's own
// element carries, so they are resolved here and the result dispatched.
inline const fendrel::Action* root_view_resolved(fendrel::App& app, const char* chord, std::initializer_list<const char*> contexts,
                                    std::vector<fendrel::KeyBinding>& out) {
  std::vector<fendrel::KeyContext> stack;
  for (const char* context : contexts)
    stack.push_back(fendrel::KeyContext::parse(context));
  const fendrel::Keystroke typed = *fendrel::Keystroke::parse(chord);
  out = app.keymap()->borrow()->bindings_for_input(std::span(&typed, 1), stack).first;
  return out.empty() ? nullptr : &out.front().action();
}

// A window with `tabs` project folders (the first active, in `mode`), the
// window's keys bound as at start and the agent panels on the fake engine.
struct RootViewFixture : DesktopFixture {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  std::vector<std::filesystem::path> folders;

  // A folder chooser still showing goes away unanswered, so that the open
  // waiting for it ends with the window.
  ~RootViewFixture() override {
    if (!cx)
      return;
    while (cx->platform()->close_path_prompt()) {
    }
    cx->run_until_parked();
  }

  void open_with(std::size_t tabs, const char* mode = "Ai", std::optional<std::size_t> active = 0,
                 fendrel::Size<fendrel::Pixels> size = {fendrel::Pixels(1360), fendrel::Pixels(860)}) {
    std::string list;
    for (std::size_t i = 0; i < tabs; ++i) {
      folders.push_back(state.root() / ("work/p" + std::to_string(i)));
      std::filesystem::create_directories(folders.back());
      list += (i ? "," : "") + root_view_tab(folders.back(), mode);
    }
    desktop::testing::write_bytes(data() / "projects.json", "{\"tabs\": [" + list + "], \"active\": " +
                                              (active ? std::to_string(*active) : std::string("null")) +
                                              ", \"recent\": []}");
    open_written(size);
  }
  // Opens the window on the projects.json already in the data folder, after
  // a finished setup.
  void open_written(fendrel::Size<fendrel::Pixels> size = {fendrel::Pixels(1360), fendrel::Pixels(860)}) {
    desktop::testing::write_bytes(data() / "settings.json",
                R"({"onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
    cx->update([&](fendrel::App& app) {
      fendrel_component::init(app);
      app.register_actions(&commands::register_actions);
      commands::shortcuts::bind({}, app);
      app.set_global(PanelEngine{engine});
      auto opened = app_windows::open({{}, size}, &Desktop::create, app);
      ASSERT_TRUE(opened);
      window = opened->first;
      desktop = opened->second;
    });
    cx->run_until_parked();
    frame();
  }

  // Draws the window; a fixture may draw as the platform asks instead.
  virtual void frame() {
    fendrel::testing::draw_frame(*cx, *window, true);
    cx->run_until_parked();
  }
  void keys(std::string_view keystrokes) {
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(*cx, *window), keystrokes);
    cx->run_until_parked();
    frame();
  }
  template <class A>
  void dispatch(A action) {
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      w.dispatch_action(action.boxed_clone(), app);
    });
    cx->run_until_parked();
    frame();
  }
  // The panel's own view draws no composer yet, so a focus given to the
  // composer leaves the window without a dispatch path; the root takes it
  // back for the next key.
  void focus_root() {
    in_desktop([](Desktop& d, fendrel::Window& w, auto&) { w.focus(d.focus); });
    frame();
  }
  Mode mode() {
    return in_desktop([](Desktop& d, fendrel::Window&, auto&) { return d.mode; });
  }
  fendrel::Entity<ai::Ai> panel(std::size_t tab = 0) {
    return in_desktop([&](Desktop& d, fendrel::Window&, auto&) { return d.ais.at(folders.at(tab)); });
  }
  template <class T>
  T& page_of(const fendrel::Entity<T>& page) {
    return cx->update([&](fendrel::App& app) -> T& { return const_cast<T&>(page.read(app)); });
  }
  fendrel::Entity<files::Files> files_page() {
    return in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { return *d.files_page(w, dcx); });
  }
  // Writes `text` to `relative` under the first project folder and opens it
  // in the shown files page.
  void open_document(const std::filesystem::path& relative, std::string_view text) {
    desktop::testing::write_bytes(folders.at(0) / relative, std::string(text));
    const fendrel::Entity<files::Files> page = files_page();
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      page.update(app, [&](files::Files& f, fendrel::Context<files::Files>& fcx) { f.open_file(relative, w, fcx); });
    });
    cx->run_until_parked();
  }
  // Types `text` at the cursor of the files page's shown editor.
  void type_in_document(std::string_view text) {
    const fendrel::Entity<files::Files> page = files_page();
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      const std::optional<fendrel::Entity<files::EditorState>> editor = page.read(app).editor;
      ASSERT_TRUE(editor) << "a document is shown";
      editor->update(app, [&](files::EditorState& e, fendrel::Context<files::EditorState>& ecx) {
        e.replace_text_in_range(std::nullopt, text, w, ecx);
      });
    });
    cx->run_until_parked();
  }
  fendrel::Entity<terminal::Terminals> terminals_page() {
    return in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { return *d.terminals_page(w, dcx); });
  }
  // The focus of the terminal of pane `pane` of tab `tab` of the active
  // project's terminals page.
  fendrel::FocusId terminal_focus(std::size_t tab = 0, std::size_t pane = 0) {
    const fendrel::Entity<terminal::Terminals> page = terminals_page();
    return cx->update([&](fendrel::App& app) {
      return page.read(app).groups.at(tab).panes.at(pane).view.read(app).focus_handle().id();
    });
  }
  // Runs `f` on the panel of tab `tab` inside the window, then settles.
  template <class F>
  void in_panel(F&& f, std::size_t tab = 0) {
    fendrel::Entity<ai::Ai> made = panel(tab);
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      made.update(app, [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) { f(a, w, acx); });
    });
    cx->run_until_parked();
  }
  template <class E>
  void emit_from_panel(std::size_t tab, E event) {
    fendrel::Entity<ai::Ai> made = panel(tab);
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window&, fendrel::App& app) {
      made.update(app, [&](ai::Ai&, fendrel::Context<ai::Ai>& acx) { acx.emit(std::move(event)); });
    });
    cx->run_until_parked();
  }
  // Makes the panel of tab `tab` by activating it.
  void make_panel(std::size_t tab) {
    in_desktop([&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) {
      d.activate_tab(tab, w, dcx);
      static_cast<void>(d.ai(w, dcx));
    });
  }
};

}  // namespace desktop::shell
