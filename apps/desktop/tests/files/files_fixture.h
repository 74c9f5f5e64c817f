// A Files page over a real temporary project folder in a window of the test
// platform: made in the window as the shell makes it, driven inside updates
// of it, read back, and its close question answered as a click would.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "desktop/files/files.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "files_support.h"
#include "fendrel/app/prompt_builder.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/prompt.h"
#include "fendrel/window/window.h"

namespace desktop::files::test {

using fendrel::App;
using fendrel::Entity;
using fendrel::Window;
using PageCx = fendrel::Context<Files>;

struct FilesHarness {
  // `tree` as `make_tree` reads it, under the project folder. With `open`
  // unset the page is not made yet (see `make_page`).
  explicit FilesHarness(const std::vector<std::string>& tree = {}, bool open = true,
                        fendrel::testing::TestDispatcherOptions options = {})
      : cx(options) {
    root = state.root() / "project";
    std::filesystem::create_directories(root);
    make_tree(root, tree);
    window = fendrel::testing::open_view<fendrel::testing::Blank>(
        cx, [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; },
        {fendrel::px(800), fendrel::px(600)});
    outside_focus = cx.update([](App& app) { return fendrel::FocusHandle(app.focus_handles()); });
    if (open) {
      make_page();
      cx.run_until_parked();
    }
  }

  // Work still waiting on the clock (a text search's wait, a batch of rows)
  // is let run out, so that no task outlives the application.
  ~FilesHarness() {
    page.reset();
    cx.update([](App&) {});
    cx.advance_clock(std::chrono::seconds(1));
  }
  FilesHarness(const FilesHarness&) = delete;
  FilesHarness& operator=(const FilesHarness&) = delete;

  // Makes the page in the window, as the shell does, without running what it
  // starts.
  void make_page() {
    fendrel::testing::in_window(cx, window, [&](Window& w, App& app) {
      page = app.new_entity<Files>([&](PageCx& fcx) { return Files::make(root, w, fcx); });
    });
  }

  // `f(Files&, Window&, Context<Files>&)` in an update of the page in its
  // window; then whatever it started runs until nothing is left but timers.
  template <class F>
  auto run(F&& f) {
    if constexpr (std::is_void_v<decltype(now(f))>) {
      now(f);
      cx.run_until_parked();
    } else {
      auto result = now(f);
      cx.run_until_parked();
      return result;
    }
  }
  // The same without running what it started.
  template <class F>
  decltype(auto) now(F&& f) {
    return fendrel::testing::in_window(cx, window, [&](Window& w, App& app) -> decltype(auto) {
      return page->update(app, [&](Files& files, PageCx& fcx) -> decltype(auto) { return f(files, w, fcx); });
    });
  }
  // The page's state, for reading and for setting fields as other parts of
  // the program do.
  Files& files() {
    return cx.update([&](App& app) -> Files& { return const_cast<Files&>(page->read(app)); });
  }
  template <class F>
  decltype(auto) read(F&& f) {
    return cx.update([&](App& app) -> decltype(auto) { return f(page->read(app), app); });
  }

  void open(const std::filesystem::path& path) {
    run([&](Files& f, Window& w, PageCx& fcx) { f.open_file(path, w, fcx); });
  }
  // Types `text` at the cursor of the shown editor, as typing does.
  void type(std::string_view text) { edit_shown([&](EditorState& e, Window& w, fendrel::Context<EditorState>& ecx) {
    e.replace_text_in_range(std::nullopt, text, w, ecx);
  }); }
  // `f(EditorState&, Window&, Context<EditorState>&)` on the shown editor.
  template <class F>
  void edit_shown(F&& f) {
    fendrel::testing::in_window(cx, window, [&](Window& w, App& app) {
      const std::optional<Entity<EditorState>> shown = page->read(app).editor;
      if (!shown)
        throw std::runtime_error("no document is shown");
      shown->update(app, [&](EditorState& e, fendrel::Context<EditorState>& ecx) { f(e, w, ecx); });
    });
    cx.run_until_parked();
  }
  // Types into the palette's query input.
  void type_query(std::string_view text) {
    fendrel::testing::in_window(cx, window, [&](Window& w, App& app) {
      page->read(app).search_input.update(app, [&](QueryState& q, fendrel::Context<QueryState>& qcx) {
        q.replace_text_in_range(std::nullopt, text, w, qcx);
      });
    });
  }
  // Replaces the whole query, as selecting it and typing over it does.
  void set_query(std::string_view text) {
    fendrel::testing::in_window(cx, window, [&](Window& w, App& app) {
      page->read(app).search_input.update(app, [&](QueryState& q, fendrel::Context<QueryState>& qcx) {
        q.replace_text(text, w, qcx);
      });
    });
  }

  std::string shown_text() {
    return read([](const Files& f, const App& app) {
      return f.editor ? f.editor->read(app).text().to_string() : std::string("<none>");
    });
  }
  std::string text_of(std::size_t tab) {
    return read([&](const Files& f, const App& app) { return f.documents.at(tab).editor.read(app).text().to_string(); });
  }
  std::vector<std::string> tabs() {
    return read([](const Files& f, const App&) {
      std::vector<std::string> paths;
      for (const Document& open : f.documents)
        paths.push_back(open.path.generic_string());
      return paths;
    });
  }
  bool unsaved() {
    return read([](const Files& f, const App& app) { return f.has_unsaved_buffers(app); });
  }
  std::vector<std::string> row_labels() {
    return read([](const Files& f, const App&) {
      std::vector<std::string> labels;
      for (const Row& row : f.rows)
        labels.push_back(std::string(row.depth * 2, ' ') + row.label + (row.expanded ? "/" : ""));
      return labels;
    });
  }
  std::optional<fendrel::FocusId> focused() {
    return fendrel::testing::in_window(cx, window, [](Window& w, App&) { return w.focused(); });
  }
  fendrel::FocusId editor_focus() {
    return read([](const Files& f, const App& app) { return f.editor.value().read(app).focus_handle().id(); });
  }
  void focus(const fendrel::FocusHandle& handle) {
    fendrel::testing::in_window(cx, window, [&](Window& w, App&) { w.focus(handle); });
  }

  // The close question the window shows, if any, and its answer.
  std::optional<fendrel::EntityId> prompt() {
    return fendrel::testing::in_window(cx, window, [](Window& w, App&) -> std::optional<fendrel::EntityId> {
      const auto* shown = dynamic_cast<const fendrel::EntityPromptView<fendrel::FallbackPromptRenderer>*>(w.prompt_view());
      if (!shown)
        return std::nullopt;
      return shown->entity().entity_id();
    });
  }
  std::string prompt_text() {
    return fendrel::testing::in_window(cx, window, [](Window& w, App& app) {
      const auto* shown = dynamic_cast<const fendrel::EntityPromptView<fendrel::FallbackPromptRenderer>*>(w.prompt_view());
      if (!shown)
        return std::string("<none>");
      const fendrel::FallbackPromptRenderer& prompt = shown->entity().read(app);
      std::string text = prompt.message() + " | " + prompt.detail().value_or("");
      for (const fendrel::PromptButton& button : prompt.actions())
        text += " | " + button.label().str();
      return text;
    });
  }
  void answer(std::size_t index) {
    fendrel::testing::in_window(cx, window, [&](Window& w, App& app) {
      const auto* shown = dynamic_cast<const fendrel::EntityPromptView<fendrel::FallbackPromptRenderer>*>(w.prompt_view());
      if (!shown)
        throw std::runtime_error("no question is shown");
      shown->entity().update(app, [&](fendrel::FallbackPromptRenderer&,
                                      fendrel::Context<fendrel::FallbackPromptRenderer>& pcx) {
        pcx.emit(fendrel::PromptResponse{index});
      });
    });
    cx.run_until_parked();
  }

  void write(const std::filesystem::path& relative, std::string_view text) {
    desktop::testing::write_bytes(root / relative, text);
  }
  std::string disk(const std::filesystem::path& relative) { return desktop::testing::file_bytes(root / relative); }

  desktop::testing::TempState state;
  std::filesystem::path root;
  fendrel::testing::TestAppContext cx;
  fendrel::AnyWindowHandle window;
  std::optional<Entity<Files>> page;
  // A focus target that is neither the page nor an editor.
  std::optional<fendrel::FocusHandle> outside_focus;
};

}  // namespace desktop::files::test
