// What the pages tell their window: the agent panel's four events and its
// change notifications, the source-control page's event and the files page's
// selection for the composer.
#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "desktop/ai/events.h"
#include "desktop/ai/status.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/notices.h"
#include "desktop/shell/panel_ops.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "fendrel_component/notification/notification.h"
#include "fendrel_component/root/window_state.h"

namespace desktop::shell {

using fendrel::Entity;
using fendrel::Window;

namespace {

// The notice's identity: a newer refusal replaces the one still shown.
struct UnsendableCommand {};

}  // namespace

// A control character (C0, DEL or C1) would run or garble what the terminal
// shows when typed into it.
bool unsendable_command(std::string_view command) {
  for (std::size_t i = 0; i < command.size(); ++i) {
    // The cast matters where plain char is signed: a byte such as 0xc3, the start of é, would be
    // negative there, count as below 0x20 and get an accented command refused.
    const auto byte = static_cast<unsigned char>(command[i]);
    // Tab, newline and carriage return fall in this range too, so a command of two lines is
    // refused as a whole rather than cut at the break.
    if (byte < 0x20 || byte == 0x7f)
      return true;
    // UTF-8 writes the C1 controls U+0080 to U+009F as 0xc2 followed by 0x80 to 0x9f. A 0x9f by
    // itself proves nothing, as it also ends ordinary characters: ß is 0xc3 0x9f. The length test
    // keeps a 0xc2 at the end of the text from reading past it.
    if (byte == 0xc2 && i + 1 < command.size()) {
      const auto next = static_cast<unsigned char>(command[i + 1]);
      // The range stops short of 0xa0, so a no-break space, 0xc2 0xa0, passes.
      if (next >= 0x80 && next <= 0x9f)
        return true;
    }
  }
  return false;
}

// The handlers that act on the visible page ask first whether the project is still the active one,
// since its tab may be in the background or closed by the time an event arrives.
void Desktop::watch_ai(const Entity<ai::Ai>& panel, const std::filesystem::path& project, Window& window, Cx& cx) {
  std::vector<fendrel::Subscription> handles;
  handles.reserve(5);
  handles.push_back(cx.subscribe_in<ai::workspace::WorkspaceReady>(
      panel, window,
      [project](Desktop& self, Entity<ai::Ai> emitter, const ai::workspace::WorkspaceReady& event, Window& window,
                Cx& cx) {
        // This works for a background project too, as files_for switches no tab. The panel gets a
        // weak handle, so its map does not keep the page alive; the strong one stays in the
        // window's files map.
        Entity<files::Files> page = self.files_for(event.folder, project, window, cx);
        emitter.update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>&) {
          a.file_pages.insert_or_assign(event.folder, page.downgrade());
        });
        cx.notify();
      }));
  handles.push_back(cx.subscribe_in<ai::changes::OpenFile>(
      panel, window,
      [project](Desktop& self, Entity<ai::Ai>, const ai::changes::OpenFile& event, Window& window, Cx& cx) {
        // An event from a panel in the background must not change the mode of the project on
        // screen.
        if (!self.is_active_project(project))
          return;
        self.set_mode(Mode::Files, window, cx);
        std::optional<Entity<files::Files>> page = self.files_page(window, cx);
        if (!page)
          return;
        std::optional<files::Position> position;
        if (event.position)
          position = files::Position{event.position->line, event.position->column};
        page->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) {
          f.open_change_file(event.path, position, window, fcx);
        });
      }));
  handles.push_back(cx.subscribe_in<ai::RunInTerminal>(
      panel, window, [project](Desktop& self, Entity<ai::Ai>, const ai::RunInTerminal& event, Window& window, Cx& cx) {
        if (!self.is_active_project(project))
          return;
        // Tested before terminals_page, which makes a page when there is none, so a refused
        // command leaves the mode and the terminals untouched.
        if (unsendable_command(event.command)) {
          fendrel::log_warn(k_log_target, "a command with a control character was not sent to a terminal");
          fendrel_component::root::WindowExt::push_notification(
              window, cx.app(),
              fendrel_component::notification::Notification::error(
                  fendrel::SharedString::from_static(k_unsendable_command_text))
                  .id<UnsendableCommand>());
          return;
        }
        std::optional<Entity<terminal::Terminals>> page = self.terminals_page(window, cx);
        if (!page)
          return;
        // The command goes in ahead of set_mode, which calls show_terminals: on a page without
        // groups that starts a new terminal, and switching first would do so before the command
        // arrives.
        page->update(cx.app(), [&](terminal::Terminals& t, fendrel::Context<terminal::Terminals>& tcx) {
          t.run(event.command, event.run, window, tcx);
        });
        self.set_mode(Mode::Terminal, window, cx);
      }));
  handles.push_back(cx.subscribe_in<ai::Attention>(
      panel, window, [project](Desktop& self, Entity<ai::Ai> emitter, const ai::Attention& event, Window& window, Cx& cx) {
        const ai::Ai& a = emitter.read(cx.app());
        // The event names the thread by id, and its position can differ between events, so it is
        // looked up afresh; a thread no longer in the list is ignored.
        const std::optional<std::size_t> index = a.thread_index(event.thread);
        if (!index)
          return;
        const ai::Thread& thread = a.threads[*index];
        if (!attention_wanted(self, project, a, *index))
          return;
        fendrel::SharedString title = thread.title;
        const ai::RunState state = ai::run_state(thread);
        self.attention_notice(project, event.thread, std::move(title), state, window, cx);
      }));

  // Holds the last summary seen between notifications. It sits behind a shared pointer because the
  // observer's lambda is not mutable and could not assign to a value it captured.
  auto kept = std::make_shared<ai::WorkSummary>(panel.read(cx.app()).work_summary());
  handles.push_back(cx.observe_in(panel, window, [project, kept](Desktop& self, Entity<ai::Ai> observed, Window& window,
                                                                 Cx& cx) {
    const ai::WorkSummary now = observed.read(cx.app()).work_summary();
    // A chat search of the setup may wait for this panel's saved chats.
    if (self.setup)
      self.find_chats(cx);
    // Comparing first keeps a notification with an unchanged summary from redrawing the window.
    // With working_open set it redraws regardless, and the flag drops once working() has nothing
    // left to list.
    if (now != *kept || self.working_open) {
      *kept = now;
      cx.notify();
      if (self.working_open && self.working(cx.app()).empty())
        self.working_open = false;
    }
    // The entry is erased before the tab is looked up, so one wait leads to one close attempt at
    // most, and none is left behind when the tab has already gone.
    if (const auto waiting = self.close_after_save.find(project); waiting != self.close_after_save.end()) {
      self.close_after_save.erase(waiting);
      const auto tab = std::find_if(self.projects.tabs.begin(), self.projects.tabs.end(),
                                    [&](const projects::Project& p) { return projects::same_folder(p.path, project); });
      if (tab != self.projects.tabs.end())
        self.close_tab(static_cast<std::size_t>(tab - self.projects.tabs.begin()), window, cx);
    }
    // Cleared before the question is put again, so that a new wait set by request_window_close
    // would not be overwritten.
    if (self.close_wait) {
      self.close_wait = false;
      if (self.request_window_close(window, cx))
        window.remove_window();
    }
  }));
  // One entry per project: a second panel for the same folder replaces the former handles instead
  // of adding to them.
  ai_watch.insert_or_assign(project, std::move(handles));
}

void Desktop::watch_git(const Entity<git::Git>& page, const std::filesystem::path& project, Window& window, Cx& cx) {
  git_watch.insert_or_assign(
      project, cx.subscribe_in<git::GitEvent>(page, window, [project](Desktop& self, Entity<git::Git> emitter,
                                                                     const git::GitEvent& event, Window& window, Cx& cx) {
        if (const auto* open = std::get_if<git::GitEvent::OpenInFiles>(&event.what)) {
          if (!self.is_active_project(project))
            return;
          // The repository names the file from its own folder, the page from
          // the project folder, which may hold the repository further down; a
          // file outside the project keeps its whole path, which the page
          // refuses with its notice.
          const std::filesystem::path file = emitter.read(cx.app()).folder / open->path;
          self.set_mode(Mode::Files, window, cx);
          if (std::optional<Entity<files::Files>> files = self.files_page(window, cx))
            files->update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) {
              // With the root /w/app, /w/app/src/a.c becomes src/a.c, while /w/lib/b.c would
              // become ../lib/b.c and so keeps its whole path. An empty result means that no
              // relative path exists.
              std::filesystem::path inside = file.lexically_relative(f.root);
              if (inside.empty() || *inside.begin() == "..")
                inside = file;
              f.open_change_file(std::move(inside), std::nullopt, window, fcx);
            });
          return;
        }
        // With OpenInFiles ruled out, this relies on FilesChanged being the one kind left;
        // std::get throws on another.
        const auto& changed = std::get<git::GitEvent::FilesChanged>(event.what);
        // Background projects are served as well. The page is looked up and not made, since a page
        // made later reads its folder then.
        if (const auto found = self.files.find(changed.folder); found != self.files.end())
          found->second.update(cx.app(),
                               [&](files::Files& f, fendrel::Context<files::Files>& fcx) { f.reload(window, fcx); });
        if (!changed.branch)
          return;
        if (const auto panel = self.ais.find(project); panel != self.ais.end())
          panel->second.update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
            panel::set_branch(a, changed.folder, *changed.branch, window, acx);
            acx.notify();
          });
      }));
}

// Keyed by working folder, not by project, because files pages are kept that way and projects may
// share one.
void Desktop::watch_files(const Entity<files::Files>& page, const std::filesystem::path& working, Window& window,
                          Cx& cx) {
  files_watch.insert_or_assign(
      working, cx.subscribe_in<files::AttachSelection>(
                   page, window,
                   [working](Desktop& self, Entity<files::Files>, const files::AttachSelection& event, Window& window,
                             Cx& cx) {
                     const projects::Project* tab = self.projects.active_tab();
                     if (!tab)
                       return;
                     // The page knows its folder but not its tab. If the active project's current
                     // thread has moved to another worktree, the folders differ and the selection
                     // is dropped instead of reaching the wrong conversation.
                     if (!projects::same_folder(self.working_folder(tab->path, cx.app()), working))
                       return;
                     self.set_mode(Mode::Ai, window, cx);
                     if (std::optional<Entity<ai::Ai>> panel = self.ai(window, cx))
                       panel->update(cx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
                         panel::attach_context(a, event, window, acx);
                       });
                   }));
}

}  // namespace desktop::shell
