// The window's project tabs: showing a folder, making a tab the active one,
// the close request with its waits and its prompt, taking a tab out with
// its pages, and what the window shows once a tab has gone.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/ai/work/work.h"
#include "desktop/app_windows/app_windows.h"
#include "desktop/shell/desktop.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

using fendrel::Entity;
using fendrel::Window;

namespace {

// The two close prompts: unsaved chats weigh more than unsaved files.
enum class ClosePrompt : std::uint8_t { Chat, Files };

constexpr std::array<std::string_view, 2> k_close_answers = {"Keep editing", "Discard changes"};
constexpr std::size_t k_discard_answer = 1;

std::string_view close_prompt_message(ClosePrompt prompt) {
  switch (prompt) {
    case ClosePrompt::Chat:
      return "This project has unsaved chat changes";
    case ClosePrompt::Files:
      return "This project has unsaved files";
  }
  return "";
}

std::string_view close_prompt_detail(ClosePrompt prompt) {
  switch (prompt) {
    case ClosePrompt::Chat:
      return "Chat changes could not be saved. Keep editing to copy your text or retry saving. Discard changes "
             "closes this project and also discards any unsaved file edits.";
    case ClosePrompt::Files:
      return "Keep editing to save your changes, or discard them and close the project.";
  }
  return "";
}

// Past this many characters a name or path is cut: a tab shows a few
// words, and no frame should shape a path of hundreds of kilobytes.
constexpr std::size_t k_shown_name_limit = 200;
constexpr std::size_t k_shown_path_limit = 1024;

// The answer of the close prompt for the tab of `folder`, in an update of
// the window's desktop.
void tabs_close_answered(Desktop& desktop, const std::filesystem::path& folder, ClosePrompt prompt,
                         std::optional<std::size_t> answer, Window& window, Desktop::Cx& cx) {
  desktop.confirming = false;
  if (answer != k_discard_answer) {
    desktop.discard_edits.erase(folder);
    return;
  }
  const std::optional<std::size_t> tab = desktop.tab_of(folder);
  if (!tab)
    return;
  switch (prompt) {
    case ClosePrompt::Chat:
      desktop.remove_tab(*tab, window, cx);
      return;
    case ClosePrompt::Files:
      desktop.discard_edits.insert(folder);
      desktop.close_tab(*tab, window, cx);
      return;
  }
}

}  // namespace

std::string shown_name(const std::filesystem::path& folder) {
  return ai::work::one_line(projects::folder_name(folder), k_shown_name_limit);
}

std::string shown_path(const std::filesystem::path& folder) {
  return ai::work::one_line(folder.native(), k_shown_path_limit);
}

std::string window_title_of(const std::filesystem::path& folder) {
  return shown_name(folder) + " · " + std::string(app_windows::k_title);
}

std::optional<std::size_t> Desktop::tab_of(const std::filesystem::path& folder) const {
  for (std::size_t i = 0; i < projects.tabs.size(); ++i) {
    if (projects::same_folder(projects.tabs[i].path, folder))
      return i;
  }
  return std::nullopt;
}

void Desktop::set_project(const std::filesystem::path& folder, Window& window, Cx& cx) {
  if (show_elsewhere(folder, window, cx))
    return;
  if (const std::optional<std::size_t> tab = tab_of(folder)) {
    activate_tab(*tab, window, cx);
    return;
  }
  projects::Project made{folder, Mode::Ai, true};
  const auto recent = std::find_if(projects.recent.begin(), projects.recent.end(),
                                   [&](const projects::Project& p) { return projects::same_folder(p.path, folder); });
  if (recent != projects.recent.end())
    made = *recent;
  projects.tabs.push_back(std::move(made));
  activate_tab(projects.tabs.size() - 1, window, cx);
}

void Desktop::activate_tab(std::size_t index, Window& window, Cx& cx) {
  if (index >= projects.tabs.size())
    return;
  // 1, 2. Palettes, the settings page and a shortcut being recorded go.
  close_palettes(window, cx);
  settings_open = false;
  recording.reset();
  focus_before_settings.reset();
  // 3. The tab's page.
  projects.active = index;
  mode = projects.tabs[index].mode;
  sidebar = projects.tabs[index].sidebar_open;
  menu_open = false;
  notice.reset();
  // 4. Into view, now and after the next layout.
  tab_scroll.scroll_to_item(index);
  reveal_active_tab(window, cx);
  // 5. The recent list and the save.
  projects::Project& tab = projects.tabs[index];
  tab.mode = mode;
  tab.sidebar_open = sidebar;
  projects::Projects::remember(projects, tab);
  projects_dirty = true;
  save_state(window, cx);
  // 6, 7. The title and the focus.
  window.set_window_title(window_title_of(projects.tabs[index].path));
  if (window.focused() != std::optional<fendrel::FocusId>(focus.id()))
    window.focus(focus);
  // 8. The page's own focus.
  if (mode == Mode::Terminal)
    show_terminals(window, cx);
  focus_ai_composer(window, cx);
  cx.notify();
}

void Desktop::close_project(Window& window, Cx& cx) {
  if (projects.active && *projects.active < projects.tabs.size())
    close_tab(static_cast<std::size_t>(*projects.active), window, cx);
}

void Desktop::close_tab(std::size_t index, Window& window, Cx& cx) {
  if (index >= projects.tabs.size())
    return;
  const std::filesystem::path folder = projects.tabs[index].path;
  bool chat = false;
  if (const auto panel = ais.find(folder); panel != ais.end()) {
    const ai::storage::CloseState state = panel->second.update(
        cx.app(), [](ai::Ai& a, fendrel::Context<ai::Ai>& acx) { return a.prepare_close(acx); });
    switch (state) {
      case ai::storage::CloseState::Wait:
        // The panel's observer asks again when the panel next changes.
        close_after_save.insert(folder);
        return;
      case ai::storage::CloseState::Unsaved:
        chat = true;
        break;
      case ai::storage::CloseState::Ready:
        break;
    }
  }
  close_after_save.erase(folder);

  const FolderSet none;
  const auto roots = file_roots.find(folder);
  const FolderSet& working = roots == file_roots.end() ? none : roots->second;
  for (const std::filesystem::path& root : working) {
    const auto page = files.find(root);
    // A page still writing, or undoing an agent's changes, must finish
    // first; the user asks again.
    if (page != files.end() && page->second.read(cx.app()).busy())
      return;
  }
  if (!chat) {
    bool unsaved = false;
    if (!discard_edits.contains(folder)) {
      for (const std::filesystem::path& root : working) {
        const auto page = files.find(root);
        if (page != files.end() && page->second.read(cx.app()).has_unsaved_buffers(cx.app())) {
          unsaved = true;
          break;
        }
      }
    }
    if (!unsaved) {
      remove_tab(index, window, cx);
      return;
    }
  }

  if (confirming)
    return;
  confirming = true;
  const ClosePrompt prompt = chat ? ClosePrompt::Chat : ClosePrompt::Files;
  fendrel::OneshotReceiver<std::size_t> answer =
      window.prompt(fendrel::PromptLevel::Warning, close_prompt_message(prompt), close_prompt_detail(prompt),
                    k_close_answers, cx.app());
  cx.spawn_in(window,
              [answer = std::move(answer), folder, prompt](fendrel::WeakEntity<Desktop> weak,
                                                             fendrel::AsyncWindowContext async) mutable
              -> fendrel::Task<void> {
                const std::optional<std::size_t> chosen = co_await answer;
                // A window that has gone meanwhile takes the answer with it.
                static_cast<void>(async.update([&](fendrel::AnyView&, Window& window, fendrel::App& app) {
                  std::optional<Entity<Desktop>> self = weak.upgrade();
                  if (!self)
                    return;
                  app.update_entity(*self, [&](Desktop& desktop, Desktop::Cx& dcx) {
                    tabs_close_answered(desktop, folder, prompt, chosen, window, dcx);
                  });
                }));
              })
      .detach();
}

void Desktop::remove_tab(std::size_t index, Window& window, Cx& cx) {
  if (index >= projects.tabs.size())
    return;
  // 1. The tab itself.
  projects::Project removed = std::move(projects.tabs[index]);
  projects.tabs.erase(projects.tabs.begin() + static_cast<std::ptrdiff_t>(index));
  const std::filesystem::path& folder = removed.path;
  // 2. Its files pages, unless another project still lists one.
  if (auto roots = file_roots.extract(folder)) {
    for (const std::filesystem::path& root : roots.mapped()) {
      const bool kept = std::any_of(file_roots.begin(), file_roots.end(),
                                    [&](const auto& entry) { return entry.second.contains(root); });
      if (kept)
        continue;
      files.erase(root);
      files_watch.erase(root);
    }
  }
  // 3. Its agent panel, whose engine page closes first, so that the
  // engine stops sending it events even while someone still holds it.
  if (auto panel = ais.extract(folder)) {
    panel.mapped().update(cx.app(), [](ai::Ai& a, fendrel::Context<ai::Ai>&) {
      if (const std::shared_ptr<ai::EnginePage>& page = a.page.shared())
        page->close();
    });
  }
  // 4, 5. The other pages, their subscriptions and the pending requests.
  terminals.erase(folder);
  gits.erase(folder);
  git_watch.erase(folder);
  ai_watch.erase(folder);
  close_after_save.erase(folder);
  discard_edits.erase(folder);
  // 6. The folder becomes the first recent one.
  projects::Projects::remember(projects, std::move(removed));
  // 7.
  tab_gone(index, window, cx);
}

void Desktop::tab_gone(std::size_t index, Window& window, Cx& cx) {
  menu_open = false;
  notice.reset();
  if (!projects.tabs.empty()) {
    const std::size_t last = projects.tabs.size() - 1;
    std::size_t next = 0;
    if (projects.active) {
      const auto active = static_cast<std::size_t>(*projects.active);
      next = index < active ? active - 1 : std::min(active, last);
    }
    activate_tab(std::min(next, last), window, cx);
  } else {
    projects.active.reset();
    mode = Mode::Ai;
    window.set_window_title(app_windows::k_title);
    projects_dirty = true;
    save_state(window, cx);
    window.focus(focus);
  }
  cx.notify();
}

void Desktop::reveal_active_tab(Window& window, Cx& cx) {
  // After layout, when the strip knows where its tabs are.
  cx.on_next_frame(window, [](Desktop& desktop, Window& window, Desktop::Cx& dcx) {
    if (!desktop.projects.active)
      return;
    desktop.tab_scroll.scroll_to_item(static_cast<std::size_t>(*desktop.projects.active));
    // The strip lays itself out again only when its view draws anew.
    dcx.notify();
    window.refresh();
  });
}

}  // namespace desktop::shell
