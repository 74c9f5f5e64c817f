// A window of project tabs over the test platform (see RootViewFixture)
// whose prompts are caught, so that a test reads what was asked and
// answers it; and the small readers the tab tests share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/ai/storage/database.h"
#include "desktop/shell/desktop.h"
#include "desktop_testing/state_files.h"
#include "fendrel/app/prompt_builder.h"
#include "fendrel/window/prompt.h"
#include "fendrel/testing/test_platform.h"
#include "root_view_fixture.h"

namespace desktop::shell {

// The view of a caught prompt: it draws nothing and answers when a test
// says so.
struct TabsPromptView {
  fendrel::Div render(fendrel::Window&, fendrel::Context<TabsPromptView>&) { return fendrel::div(); }
};

// A prompt the window showed. Plain value.
struct TabsShownPrompt {
  fendrel::PromptLevel level = fendrel::PromptLevel::Info;
  std::string message;
  std::optional<std::string> detail;
  std::vector<std::string> answers;
  fendrel::WeakEntity<TabsPromptView> view;
};

// The revision the conversations file `file` holds for the project of
// `folder`, read through a connection of the test's own; 0 without a file
// or a row.
inline std::int64_t tabs_stored_revision(const std::filesystem::path& file, const std::filesystem::path& folder) {
  if (!std::filesystem::exists(file))
    return 0;
  base::Result<ai::storage::sqlite::Connection> connection = ai::storage::database::connection(file);
  if (!connection)
    return 0;
  base::Result<ai::storage::sqlite::Statement> select =
      connection->prepare("SELECT revision FROM conversations WHERE project=?1");
  if (!select)
    return 0;
  const std::string key = ai::storage::database::project_key(folder.native());
  if (!select->bind(1, std::string_view(key)) || !select->step().value_or(false))
    return 0;
  return select->column_int64(0);
}

// A document a tab test opens: edited in its editor, or being written.
struct TabsDocument {
  // Under the files page's folder.
  std::filesystem::path path;
  bool edited = false;
  bool saving = false;
};

// What a panel holds when its project is asked to close: what it loaded,
// a change not saved yet, a load still running, a change after a failed
// save.
enum class TabsPanel { Loaded, Changed, Loading, SaveFailed };

// The kinds of thread the working list and the work marks tell apart.
enum class TabsThread { Waiting, Running, Stopping, Failed, Completed, Stopped, Seen };

struct TabsFixture : RootViewFixture {
  std::shared_ptr<std::vector<TabsShownPrompt>> prompts = std::make_shared<std::vector<TabsShownPrompt>>();

  // A window of `tabs` tabs (the first active unless told otherwise) with
  // its prompts caught.
  void open_tabs(std::size_t tabs, std::optional<std::size_t> active = 0, const char* mode = "Ai",
                 fendrel::Size<fendrel::Pixels> size = {fendrel::Pixels(1360), fendrel::Pixels(860)}) {
    open_with(tabs, mode, active, size);
    catch_prompts();
  }
  void catch_prompts() {
    cx->update([&](fendrel::App& app) {
      app.set_prompt_builder(fendrel::PromptBuilder::custom(
          [shown = prompts](fendrel::PromptLevel level, std::string_view message, std::optional<std::string_view> detail,
                            std::span<const fendrel::PromptButton> buttons, fendrel::PromptHandle handle,
                            fendrel::Window& window, fendrel::App& app) {
            fendrel::Entity<TabsPromptView> view =
                app.new_entity<TabsPromptView>([](fendrel::Context<TabsPromptView>&) { return TabsPromptView{}; });
            TabsShownPrompt caught{level, std::string(message), std::nullopt, {}, view.downgrade()};
            if (detail)
              caught.detail = std::string(*detail);
            for (const fendrel::PromptButton& button : buttons)
              caught.answers.emplace_back(button.label().view());
            shown->push_back(std::move(caught));
            return std::move(handle).with_view(std::move(view), window, app);
          }));
    });
  }
  // A frame as the platform asks for one: what waits for the next frame
  // runs first, then every view draws.
  void frame() override {
    fendrel::testing::test_window(*cx, *window).simulate_request_frame({.must_present = false, .must_render = true});
    cx->run_until_parked();
  }

  // Chooses answer `index` of the last prompt.
  void answer(std::size_t index) {
    ASSERT_FALSE(prompts->empty());
    std::optional<fendrel::Entity<TabsPromptView>> view = prompts->back().view.upgrade();
    ASSERT_TRUE(view) << "the prompt still shows";
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window&, fendrel::App& app) {
      view->update(app, [&](TabsPromptView&, fendrel::Context<TabsPromptView>& pcx) {
        pcx.emit(fendrel::PromptResponse{index});
      });
    });
    cx->run_until_parked();
    frame();
  }
  // The prompt goes away unanswered.
  void dismiss() {
    fendrel::testing::in_window(*cx, *window, [](fendrel::Window& w, fendrel::App&) { w.remove_prompt(); });
    cx->run_until_parked();
    frame();
  }

  // The bounds of the accessible element labelled `label` in a fresh frame.
  std::optional<fendrel::A11yRect> bounds_of(std::string_view label) {
    for (const auto& [text, rect] : root_view_labelled(*cx, *window)) {
      if (text == label)
        return rect;
    }
    return std::nullopt;
  }
  static fendrel::Point<fendrel::Pixels> centre_of(const fendrel::A11yRect& rect) {
    return {fendrel::Pixels(static_cast<float>(rect.x0 + rect.x1) / 2),
            fendrel::Pixels(static_cast<float>(rect.y0 + rect.y1) / 2)};
  }
  // A press and release of `button` at `at`.
  void click_at(fendrel::Point<fendrel::Pixels> at, fendrel::MouseButton button = fendrel::MouseButton::Left) {
    fendrel::testing::TestWindow& w = fendrel::testing::test_window(*cx, *window);
    w.simulate_input(fendrel::MouseMoveEvent{at, std::nullopt, {}});
    w.simulate_input(fendrel::MouseDownEvent{at, button, 1, {}, false});
    w.simulate_input(fendrel::MouseUpEvent{at, button, 1, {}});
    cx->run_until_parked();
    frame();
  }
  // Clicks the element labelled `label`; false when none is drawn.
  bool click(std::string_view label, fendrel::MouseButton button = fendrel::MouseButton::Left) {
    const std::optional<fendrel::A11yRect> rect = bounds_of(label);
    if (!rect)
      return false;
    click_at(centre_of(*rect), button);
    return true;
  }

  // Clicks the first element whose label starts with `prefix` (a tooltip
  // with its key chord after the words).
  bool click_starting(std::string_view prefix, fendrel::MouseButton button = fendrel::MouseButton::Left) {
    const std::optional<fendrel::A11yRect> rect = bounds_starting(prefix);
    if (!rect)
      return false;
    click_at(centre_of(*rect), button);
    return true;
  }

  std::vector<std::filesystem::path> tab_folders() {
    return in_desktop([](Desktop& d, fendrel::Window&, auto&) {
      std::vector<std::filesystem::path> out;
      for (const projects::Project& tab : d.projects.tabs)
        out.push_back(tab.path);
      return out;
    });
  }
  std::optional<std::filesystem::path> active_folder() {
    return in_desktop([](Desktop& d, fendrel::Window&, auto&) -> std::optional<std::filesystem::path> {
      if (const projects::Project* tab = d.projects.active_tab())
        return tab->path;
      return std::nullopt;
    });
  }
  std::string title() {
    return std::string(fendrel::testing::test_window(*cx, *window).title());
  }
  fendrel::testing::TestPlatform& platform() { return *cx->platform(); }

  // Runs `f(Desktop&, Window&, Context<Desktop>&)` and lets what it started
  // run, then draws.
  template <class F>
  void act(F&& f) {
    in_desktop(std::forward<F>(f));
    cx->run_until_parked();
    frame();
  }
  void close_tab(std::size_t index) {
    act([&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.close_tab(index, w, dcx); });
  }
  // The agent panel of tab `tab`, made now if it has none.
  fendrel::Entity<ai::Ai> panel_of(std::size_t tab) {
    const std::optional<std::size_t> was =
        in_desktop([](Desktop& d, fendrel::Window&, auto&) -> std::optional<std::size_t> {
          if (!d.projects.active)
            return std::nullopt;
          return static_cast<std::size_t>(*d.projects.active);
        });
    const bool made = in_desktop([&](Desktop& d, fendrel::Window&, auto&) { return d.ais.contains(folders.at(tab)); });
    if (!made) {
      make_panel(tab);
      if (was && *was != tab)
        act([&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.activate_tab(*was, w, dcx); });
    }
    return panel(tab);
  }
  // Puts tab `tab`'s panel, made and loaded from the window's conversations
  // file, in `state`.
  void set_panel(std::size_t tab, TabsPanel state) {
    fendrel::Entity<ai::Ai> made = panel_of(tab);
    cx->run_until_parked();
    if (state == TabsPanel::Changed || state == TabsPanel::SaveFailed)
      add_thread(tab, "a thread to save", TabsThread::Seen);
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window&, fendrel::App& app) {
      made.update(app, [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
        ASSERT_TRUE(a.persistence) << "the panel reads the window's conversations file";
        switch (state) {
          case TabsPanel::Loaded:
          case TabsPanel::Changed:
            break;
          case TabsPanel::Loading:
            a.persistence->loading = true;
            break;
          case TabsPanel::SaveFailed:
            a.persistence->error = "disk full";
            break;
        }
        acx.notify();
      });
    });
  }
  // The load of tab `tab`'s panel ends.
  void finish_loading(std::size_t tab) {
    fendrel::Entity<ai::Ai> made = panel(tab);
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window&, fendrel::App& app) {
      made.update(app, [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
        a.persistence->loading = false;
        acx.notify();
      });
    });
    cx->run_until_parked();
  }
  // Adds a thread of `kind` to tab `tab`'s panel; its key.
  std::uint64_t add_thread(std::size_t tab, const std::string& title, TabsThread kind) {
    fendrel::Entity<ai::Ai> made = panel_of(tab);
    const std::uint64_t key = fendrel::testing::in_window(*cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      return made.update(app, [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
        const std::uint64_t id = a.next_id++;
        ai::Thread thread = ai::Ai::thread(id, fendrel::SharedString(title), {}, w, acx);
        thread.named = true;
        switch (kind) {
          case TabsThread::Waiting:
            thread.busy = true;
            thread.pending.emplace_back();
            break;
          case TabsThread::Running:
            thread.busy = true;
            break;
          case TabsThread::Stopping:
            thread.busy = true;
            thread.stopping = true;
            break;
          case TabsThread::Failed:
            thread.last_outcome = engine::protocol::TurnStatus::Failed;
            thread.unseen = true;
            break;
          case TabsThread::Completed:
            thread.last_outcome = engine::protocol::TurnStatus::Completed;
            thread.unseen = true;
            break;
          case TabsThread::Stopped:
            thread.last_outcome = engine::protocol::TurnStatus::Interrupted;
            thread.unseen = true;
            break;
          case TabsThread::Seen:
            thread.last_outcome = engine::protocol::TurnStatus::Completed;
            break;
        }
        a.threads.push_back(std::move(thread));
        acx.notify();
        return id;
      });
    });
    cx->run_until_parked();
    return key;
  }
  // The thread of key `key` in tab `tab`'s panel, changed by `f(Thread&)`.
  template <class F>
  void change_thread(std::size_t tab, std::uint64_t key, F&& f) {
    fendrel::Entity<ai::Ai> made = panel(tab);
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window&, fendrel::App& app) {
      made.update(app, [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
        f(a.threads.at(*a.thread_index(key)));
        acx.notify();
      });
    });
    cx->run_until_parked();
  }
  // The labels of a fresh frame's accessible elements.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& [text, rect] : root_view_labelled(*cx, *window))
      out.push_back(text);
    return out;
  }
  std::optional<fendrel::A11yRect> bounds_starting(std::string_view prefix) {
    for (const auto& [text, rect] : root_view_labelled(*cx, *window)) {
      if (std::string_view(text).starts_with(prefix))
        return rect;
    }
    return std::nullopt;
  }

  // A files page of `working` listed under tab `tab`, with these documents
  // open: files of a line of text under `working`, made where missing.
  fendrel::Entity<files::Files> files_of(std::size_t tab, const std::filesystem::path& working,
                                        const std::vector<TabsDocument>& documents = {}) {
    fendrel::Entity<files::Files> page = in_desktop([&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) {
      return d.files_for(working, folders.at(tab), w, dcx);
    });
    cx->run_until_parked();
    for (const TabsDocument& document : documents) {
      if (!std::filesystem::exists(working / document.path))
        desktop::testing::write_bytes(working / document.path, "a line\n");
      fendrel::testing::in_window(*cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
        page.update(app, [&](files::Files& f, fendrel::Context<files::Files>& fcx) { f.open_file(document.path, w, fcx); });
      });
      cx->run_until_parked();
      fendrel::testing::in_window(*cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
        files::Files& f = const_cast<files::Files&>(page.read(app));
        const auto open = std::find_if(f.documents.begin(), f.documents.end(),
                                       [&](const files::Document& d) { return d.path == document.path; });
        ASSERT_NE(open, f.documents.end()) << document.path;
        if (document.edited)
          open->editor.update(app, [&](files::EditorState& e, fendrel::Context<files::EditorState>& ecx) {
            e.replace_text_in_range(std::nullopt, "typed ", w, ecx);
          });
        open->saving = document.saving;
      });
      cx->run_until_parked();
    }
    return page;
  }
};

}  // namespace desktop::shell
