// A Files page shown in a window of the test platform over a real temporary
// project folder, as the window's body shows it (with the look applied and
// the window's keys bound), and the steps its view tests take: operations in
// an update of the page, frames, real input, and the labelled elements of a
// frame with their bounds.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/files/files.h"
#include "desktop/shell/look.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "files_support.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::files::test {

// One labelled element of a frame. Plain value.
struct ViewNode {
  std::string label;
  fendrel::A11yRole role = fendrel::A11yRole::Unknown;
  fendrel::A11yRect bounds{};
  std::optional<bool> selected;
  std::optional<std::string> description;
};

struct FilesViewRig {
  using App = fendrel::App;
  using Window = fendrel::Window;
  using Cx = fendrel::Context<Files>;

  testing::TempState state;
  std::filesystem::path root = state.root() / "project";
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Files>> page;

  // `tree` as `make_tree` reads it, under the project folder; the page is
  // listed and indexed before the first frame.
  explicit FilesViewRig(const std::vector<std::string>& tree = {},
                        fendrel::Size<fendrel::Pixels> size = {fendrel::px(1000), fendrel::px(640)}) {
    std::filesystem::create_directories(root);
    make_tree(root, tree);
    cx.update([&](App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      shell::apply_look(shell::built_in_look(), app);
      app.register_actions(&commands::register_actions);
      commands::shortcuts::bind({}, app);
      window = open(app, size);
    });
    cx.run_until_parked();
    frame();
  }
  // The pointer moves off the rows and buttons first: a tooltip that showed
  // as the clock ran out would outlive the window.
  ~FilesViewRig() {
    test_window().simulate_input(fendrel::MouseMoveEvent{{fendrel::px(1), fendrel::px(1)}, std::nullopt, {}});
    frame();
    cx.update([&](App&) { page.reset(); });
    cx.run_until_parked();
    cx.advance_clock(std::chrono::seconds(2));
  }
  FilesViewRig(const FilesViewRig&) = delete;
  FilesViewRig& operator=(const FilesViewRig&) = delete;

  // A window whose root shows the page, made in it as the shell makes it.
  fendrel::AnyWindowHandle open(App& app, fendrel::Size<fendrel::Pixels> size) {
    fendrel::WindowOptions options;
    options.window_bounds = fendrel::WindowBounds::windowed({{}, size});
    auto opened = app.open_window(std::move(options), [&](Window& w, App& app) {
      page = app.new_entity<Files>([&](Cx& c) { return Files::make(root, w, c); });
      fendrel::AnyView shown(*page);
      return fendrel::AnyView(app.new_entity<fendrel_base::root::Root>(
          [&](fendrel::Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(std::move(shown), w, rcx); }));
    });
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
    return *opened;
  }

  // `f(Files&, Window&, Cx&)` in an update of the page in its window; then
  // the queue settles.
  template <class F>
  decltype(auto) act(F&& f) {
    struct Settle {
      fendrel::testing::TestAppContext& cx;
      ~Settle() { cx.run_until_parked(); }
    } settle{cx};
    return fendrel::testing::in_window(cx, *window, [&](Window& w, App& app) -> decltype(auto) {
      return page->update(app, [&](Files& files, Cx& c) -> decltype(auto) { return f(files, w, c); });
    });
  }
  // The same with nothing run after it.
  template <class F>
  decltype(auto) act_now(F&& f) {
    return fendrel::testing::in_window(cx, *window, [&](Window& w, App& app) -> decltype(auto) {
      return page->update(app, [&](Files& files, Cx& c) -> decltype(auto) { return f(files, w, c); });
    });
  }
  // Changes fields of the page as other parts of the program do, and
  // redraws.
  template <class F>
  void set(F&& f) {
    act_now([&](Files& files, Window&, Cx& c) {
      f(files);
      c.notify();
    });
  }
  Files& files() {
    return cx.update([&](App& app) -> Files& { return const_cast<Files&>(page->read(app)); });
  }
  template <class F>
  decltype(auto) read(F&& f) {
    return cx.update([&](App& app) -> decltype(auto) { return f(page->read(app), app); });
  }

  fendrel::testing::TestWindow& test_window() { return fendrel::testing::test_window(cx, *window); }
  // A frame drawn after the queue settled, and what it set going.
  void frame() {
    cx.run_until_parked();
    draw();
    cx.run_until_parked();
  }
  // A frame drawn with nothing run before or after it.
  void draw() { test_window().simulate_request_frame({.must_present = false, .must_render = true}); }
  void input(fendrel::PlatformInput event) {
    test_window().simulate_input(std::move(event));
    frame();
  }
  void keys(std::string_view keystrokes) {
    fendrel::testing::simulate_keystrokes(test_window(), keystrokes);
    frame();
  }
  void move_to(fendrel::Point<fendrel::Pixels> at) { input(fendrel::MouseMoveEvent{at, std::nullopt, {}}); }
  // A click at `at`; with `settle` unset nothing queued runs meanwhile.
  void click(fendrel::Point<fendrel::Pixels> at, bool settle = true) {
    if (!settle) {
      test_window().simulate_input(fendrel::MouseMoveEvent{at, std::nullopt, {}});
      test_window().simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
      test_window().simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
      return;
    }
    move_to(at);
    input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
    input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
  }
  void drag(fendrel::Point<fendrel::Pixels> from, std::initializer_list<float> xs) {
    move_to(from);
    input(fendrel::MouseDownEvent{from, fendrel::MouseButton::Left, 1, {}, false});
    float last = from.x.value();
    for (const float x : xs) {
      input(fendrel::MouseMoveEvent{{fendrel::px(x), from.y}, fendrel::MouseButton::Left, {}});
      last = x;
    }
    input(fendrel::MouseUpEvent{{fendrel::px(last), from.y}, fendrel::MouseButton::Left, 1, {}});
  }

  // The labelled elements of a frame and their bounds (device pixels are
  // logical ones here); with `settle` unset the frame is drawn with nothing
  // run before it.
  std::vector<ViewNode> labelled(bool settle = true) {
    test_window().simulate_a11y_activation();
    if (settle)
      frame();
    else
      draw();
    std::vector<ViewNode> out;
    if (test_window().a11y_updates().empty())
      return out;
    for (const auto& [id, node] : test_window().a11y_updates().back()->nodes)
      if (node.label && node.bounds)
        out.push_back(ViewNode{*node.label, node.role, *node.bounds, node.selected, node.description});
    return out;
  }
  // The first element labelled `label` (of `role` when given).
  std::optional<ViewNode> find(std::string_view label, std::optional<fendrel::A11yRole> role = std::nullopt,
                               bool settle = true) {
    for (ViewNode& node : labelled(settle))
      if (node.label == label && (!role || node.role == *role))
        return node;
    return std::nullopt;
  }
  // The label of the first element of `role` whose label starts with
  // `start`, or "<none>".
  std::string label_of(fendrel::A11yRole role, std::string_view start = {}, bool settle = true) {
    for (ViewNode& node : labelled(settle))
      if (node.role == role && std::string_view(node.label).starts_with(start))
        return node.label;
    return "<none>";
  }
  static fendrel::Point<fendrel::Pixels> middle(const ViewNode& node) {
    return {fendrel::px(static_cast<float>((node.bounds.x0 + node.bounds.x1) / 2)),
            fendrel::px(static_cast<float>((node.bounds.y0 + node.bounds.y1) / 2))};
  }
  // Clicks the element labelled `label`; false when none is drawn.
  bool press(std::string_view label, std::optional<fendrel::A11yRole> role = std::nullopt, bool settle = true) {
    const std::optional<ViewNode> node = find(label, role, settle);
    if (!node)
      return false;
    click(middle(*node), settle);
    return true;
  }

  std::optional<fendrel::FocusId> focused() {
    return fendrel::testing::in_window(cx, *window, [](Window& w, App&) { return w.focused(); });
  }
  fendrel::FocusId editor_focus() {
    return read([](const Files& f, const App& app) { return f.editor.value().read(app).focus_handle().id(); });
  }
  fendrel::FocusId query_focus() {
    return read([](const Files& f, const App& app) { return f.search_input.read(app).focus_handle().id(); });
  }
  std::string shown_text() {
    return read([](const Files& f, const App& app) {
      return f.editor ? f.editor->read(app).text().to_string() : std::string("<none>");
    });
  }
  std::pair<std::size_t, std::size_t> shown_selection() {
    return read([](const Files& f, const App& app) {
      const auto& first = f.editor.value().read(app).selections().primary();
      return std::pair(first.start, first.end);
    });
  }
  std::string query() {
    return read([](const Files& f, const App& app) { return f.search_input.read(app).text().to_string(); });
  }
  void set_query(std::string_view text) {
    fendrel::testing::in_window(cx, *window, [&](Window& w, App& app) {
      page->read(app).search_input.update(app, [&](QueryState& q, fendrel::Context<QueryState>& qcx) {
        q.replace_text(text, w, qcx);
      });
    });
    cx.run_until_parked();
  }
  void open_palette(SearchMode mode) {
    act([&](Files& f, Window& w, Cx& c) { f.open_palette(mode, w, c); });
    frame();
  }
  void open(const std::filesystem::path& path) {
    act([&](Files& f, Window& w, Cx& c) { f.open_file(path, w, c); });
    frame();
  }
  void write(const std::filesystem::path& relative, std::string_view text) {
    desktop::testing::write_bytes(root / relative, std::string(text));
  }
  std::string disk(const std::filesystem::path& relative) { return desktop::testing::file_bytes(root / relative); }
};

}  // namespace desktop::files::test
