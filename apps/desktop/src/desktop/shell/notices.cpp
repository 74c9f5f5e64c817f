// The crash, hang and attention notices.
#include "desktop/shell/notices.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/json/writer.h"
#include "base/system.h"
#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/shell/desktop.h"
#include "engine/data_dir.h"
#include "engine/logs.h"
#include "fendrel/app/async_context.h"
#include "fendrel/platform/platform.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/root/window_state.h"

namespace desktop::shell {

namespace {

using namespace fendrel;
using fendrel_component::notification::DismissRequest;
using fendrel_component::notification::Notification;
using fendrel_component::notification::NotificationType;

// A button of a notice that first dismisses the notice, then runs `then`.
template <class Then>
fendrel_component::button::Button notice_button(std::string id, const char* label, Notification::Cx& ncx, Then then) {
  // The click handler holds the notice through a weak handle, so the button does not keep its own
  // notice alive.
  return fendrel_component::button::Button(ElementId::name(SharedString(id)))
      .label(label)
      .accessibility_label(SharedString(std::string_view(label)))
      .on_click([notice = ncx.weak_entity(), then = std::move(then)](const ClickEvent&, Window& window, App& app) {
        // When the notice has already gone, the upgrade yields nothing and the dismissal is
        // skipped, but `then` still runs.
        if (std::optional<Entity<Notification>> shown = notice.upgrade())
          shown->update(app, [](Notification&, Notification::Cx& cx) { cx.emit(DismissRequest{}); });
        // Called after the update above has returned, so `then` runs outside the notice's own
        // update and is free to push another notice, as a failed move of projects.json does.
        then(window, app);
      });
}

}  // namespace

// The switch has no default, which lets the compiler warn when a new run state is added without a
// text.
const char* attention_message(ai::RunState state) {
  switch (state) {
    case ai::RunState::Idle:
      return "Ready";
    case ai::RunState::Working:
      return "Running";
    case ai::RunState::Waiting:
      return "Waiting for you";
    case ai::RunState::Stopping:
      return "Stopping";
    case ai::RunState::Completed:
      return "Completed";
    case ai::RunState::Failed:
      return "Failed";
    case ai::RunState::Stopped:
      return "Stopped";
  }
  // Reached when the value matches no enumerator; without it, control would run off the end of the
  // function.
  return "Ready";
}

// Idle, Working, Stopping and Stopped share Info through the default, and so does a state added
// later unless it gets a case here.
NotificationType attention_type(ai::RunState state) {
  switch (state) {
    case ai::RunState::Waiting:
      return NotificationType::Warning;
    case ai::RunState::Completed:
      return NotificationType::Success;
    case ai::RunState::Failed:
      return NotificationType::Error;
    default:
      return NotificationType::Info;
  }
}

std::string attention_open_id(std::uint64_t thread) { return "ai-attention-open-" + std::to_string(thread); }

// Both parts are needed: thread 7 of /src/api and thread 7 of /src/web give "/src/api#7" and
// "/src/web#7", so their notices have different ids.
std::string attention_key(const std::filesystem::path& project, std::uint64_t thread) {
  return project.string() + "#" + std::to_string(thread);
}

Notification crash_notice(std::filesystem::path crash_log) {
  return Notification()
      .id<CrashNotice>()
      .title(k_crash_title)
      .message(k_crash_message)
      .with_type(NotificationType::Warning)
      .action([crash_log = std::move(crash_log)](Notification&, Window&, Notification::Cx& ncx) {
        // The path is copied into the click handler rather than moved, so the action still has it
        // if the button is built again.
        return notice_button(k_crash_show_id, k_crash_show_label, ncx,
                             [crash_log](Window&, App& app) { app.platform()->reveal_path(crash_log); });
      });
}

Notification unreadable_settings_notice() {
  return Notification()
      .id<SettingsFileNotice>()
      .title(k_settings_title)
      .message(k_settings_kept)
      .with_type(NotificationType::Error);
}

// The order matters: make the folder, judge whether it can be written, then take the hold. The two
// flags are independent, so a folder can be found both read-only and shared.
DataFolderState take_data_folder(const std::filesystem::path& folder) {
  DataFolderState state;
  // A first start finds no folder yet: it is made here, as the logs make it
  // (with its parents), so that it is judged and held as it will be used
  // rather than reported unwritable and left free for a second program.
  if (base::Result<void> made = base::system::create_directories(folder); !made) {
    // Returns before the lock is tried, so `shared` stays false and nothing is recorded in `held`.
    state.read_only = true;
    return state;
  }
  // Creating an entry in a folder takes both write and search permission, hence both bits. A
  // read-only mount fails this test too, even where the permission bits would allow writing.
  state.read_only = ::access(folder.c_str(), W_OK | X_OK) != 0;
  // The holds of this process, one open folder each, kept until it ends.
  static std::mutex held_lock;
  // A flock lasts as long as its open file description, so closing the descriptor would give up
  // the hold. Static storage keeps it open after this call returns.
  static std::map<std::filesystem::path, base::system::Fd> held;
  // Covers the lookup, the lock and the insertion together, so two threads asking for the same
  // folder cannot both get past the lookup.
  std::lock_guard guard(held_lock);
  // Two separate opens of one folder conflict under flock even within one process. Without this
  // early return a second call would be refused by the first call's lock and report this process
  // as another program. Folders are compared as paths, so callers need to spell the same folder
  // the same way.
  if (held.contains(folder))
    return state;
  // Reading rights are enough for flock, so a folder that cannot be written can still be held.
  // O_CLOEXEC keeps a program started from here from inheriting the descriptor and holding the
  // lock after this process has ended.
  base::system::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid())
    return state;
  // LOCK_NB makes a held folder fail at once instead of blocking the start until the other program
  // ends.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK alone means that somebody else has the lock; another error, such as a file
    // system without lock support, leaves `shared` false. The descriptor closes on return and is
    // not recorded, so a later call tries again.
    state.shared = errno == EWOULDBLOCK;
    return state;
  }
  held.emplace(folder, std::move(fd));
  return state;
}

std::vector<Notification> data_folder_notices(const std::filesystem::path& folder, DataFolderState state) {
  // A path is a string of bytes that need not be valid UTF-8, so it is converted lossily for
  // display; the result is not fit for opening the folder.
  const std::string shown = base::unicode::show_hidden(base::unicode::lossy(folder.native()));
  std::vector<Notification> notices;
  // Both notices stay until dismissed, since what they warn of lasts. With both flags set the
  // read-only notice comes first; with neither the list is empty.
  if (state.read_only)
    notices.push_back(Notification()
                          .id<ReadOnlyFolderNotice>()
                          .title(k_read_only_title)
                          .message(SharedString(shown + ": " + k_read_only_kept))
                          .with_type(NotificationType::Warning)
                          .autohide(false));
  if (state.shared)
    notices.push_back(Notification()
                          .id<SharedFolderNotice>()
                          .title(k_shared_title)
                          .message(SharedString("Another Tavrolith uses " + shown + ". " + k_shared_kept))
                          .with_type(NotificationType::Warning)
                          .autohide(false));
  return notices;
}

void show_start_notice(Notification notice, Window& window, Context<Desktop>& cx) {
  cx.spawn_in(window, [notice = std::move(notice)](WeakEntity<Desktop>, AsyncWindowContext async) mutable -> Task<void> {
      // The result is dropped on purpose: if the window has closed by then, there is nowhere left
      // to show the notice.
      static_cast<void>(async.update([&](AnyView&, Window& window, App& app) {
        fendrel_component::root::WindowExt::push_notification(window, app, std::move(notice));
      }));
      co_return;
    }).detach();
}

void Desktop::unreadable_projects_notice(std::filesystem::path path, Window& window, Cx& cx) {
  Notification notice =
      Notification()
          .id<ProjectsFileNotice>()
          .title(k_projects_title)
          .message(k_projects_kept)
          .with_type(NotificationType::Error)
          .action([path = std::move(path), desktop = cx.weak_entity()](Notification&, Window&, Notification::Cx& ncx) {
            return notice_button(k_projects_aside_id, k_projects_aside_label, ncx,
                                 [path, desktop](Window& window, App& app) {
                                   // The notice does not keep the Desktop alive, so a click after
                                   // it has gone does nothing more than dismiss the notice.
                                   std::optional<Entity<Desktop>> self = desktop.upgrade();
                                   if (!self)
                                     return;
                                   app.update_entity(*self, [&](Desktop& d, Context<Desktop>& dcx) {
                                     d.move_projects_aside(path, window, dcx);
                                   });
                                 });
          });
  show_start_notice(std::move(notice), window, cx);
}

// Tries up to 100 names: for projects.json first "projects.json.unreadable", then
// "projects.json.unreadable-2", up to "-100".
void Desktop::move_projects_aside(const std::filesystem::path& path, Window& window, Cx& cx) {
  int failed = 0;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::string target = path.native() + k_projects_aside_suffix;
    if (attempt > 1)
      target += "-" + std::to_string(attempt);
    // Never over a file already there: an earlier one moved aside is kept.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      // Clears the EEXIST of an earlier attempt; otherwise a move that succeeds under the second
      // name would be reported below as failed.
      failed = 0;
      break;
    }
    // Copied at once, because later calls may overwrite errno.
    failed = errno;
    // Another name helps only when the name was taken; other errors end the loop with their own
    // code.
    if (failed != EEXIST)
      break;
  }
  // Also reached when all 100 names are taken, with `failed` still EEXIST. Returning here leaves
  // the window's project state as it was.
  if (failed != 0) {
    fendrel_component::root::WindowExt::push_notification(
        window, cx.app(),
        Notification()
            .id<ProjectsFileNotice>()
            .title(k_projects_title)
            .message(SharedString("projects.json could not be moved aside: " +
                                  std::string(std::strerror(failed)) + ". It has been left unchanged."))
            .with_type(NotificationType::Error));
    return;
  }
  projects_path = path;
  projects_error.reset();
  // Nothing is left at `path` after the move, so the record of what is saved goes back to empty.
  // It and the dirty flag are set before `save_state` runs.
  saved_projects = projects::Projects{};
  projects_dirty = true;
  save_state(window, cx);
  cx.notify();
}

Notification hang_notice(std::string text) { return Notification().id<HangNotice>().message(SharedString(std::move(text))); }

void start_hang_notice(Receiver<std::string> hang, Window& window, Context<Desktop>& cx) {
  cx.spawn_in(window, [hang = std::move(hang)](WeakEntity<Desktop>, AsyncWindowContext async) mutable -> Task<void> {
      std::optional<std::string> text = co_await hang.recv();
      // The channel closed without a text, so there is no hang to tell of.
      if (!text)
        co_return;
      // A window gone by now drops the text.
      static_cast<void>(async.update([&](AnyView&, Window& window, App& app) {
        fendrel_component::root::WindowExt::push_notification(window, app, hang_notice(std::move(*text)));
      }));
    }).detach();
}

void start_crash_notice(Window& window, Context<Desktop>& cx) {
  cx.spawn_in(window, [](WeakEntity<Desktop>, AsyncWindowContext async) -> Task<void> {
      Task<std::optional<std::string>> taking = async.app().background_executor().spawn(
          []() -> Task<std::optional<std::string>> { co_return engine::logs::take_crash("app"); });
      const std::optional<std::string> marker = co_await std::move(taking);
      // The marker's text is not shown; its presence alone decides whether the notice appears.
      if (!marker)
        co_return;
      Notification notice = crash_notice(engine::data_dir() / "logs" / "crash.log");
      static_cast<void>(async.update([&](AnyView&, Window& window, App& app) {
        fendrel_component::root::WindowExt::push_notification(window, app, std::move(notice));
      }));
    }).detach();
}

bool attention_wanted(const Desktop& desktop, const std::filesystem::path& project, const ai::Ai& panel,
                      std::size_t index) {
  // All five conditions must hold to suppress the notice. With thread 2 selected in the active tab
  // but the panel's settings open, the thread is out of sight and the notice is wanted. `index` is
  // a position in the panel, not the thread number used in keys.
  const bool looking = !panel.settings_open && panel.selected == index && desktop.is_active_project(project) &&
                       desktop.mode == Mode::Ai && !desktop.settings_open;
  return !looking;
}

void Desktop::attention_notice(const std::filesystem::path& project, std::uint64_t thread, SharedString title,
                               ai::RunState state, Window& window, Cx& cx) {
  // The state is not part of the id, so a thread that goes from Waiting to Completed raises its
  // second notice under the same id as the first.
  Notification notice =
      Notification()
          .message(attention_message(state))
          .with_type(attention_type(state))
          .title(std::move(title))
          .id_with_key<ThreadAttention>(ElementId::name(SharedString(attention_key(project, thread))))
          .action([project, thread, desktop = cx.weak_entity()](Notification&, Window&, Notification::Cx& ncx) {
            return notice_button(attention_open_id(thread), k_attention_open_label, ncx,
                                 [project, thread, desktop](Window& window, App& app) {
                                   std::optional<Entity<Desktop>> self = desktop.upgrade();
                                   if (!self)
                                     return;
                                   app.update_entity(*self, [&](Desktop& d, Context<Desktop>& dcx) {
                                     // The thread is looked up by project and number at the time
                                     // of the click, not by a position that may have shifted since
                                     // the notice was raised.
                                     d.open_thread(project, thread, window, dcx);
                                   });
                                 });
          })
          .autohide(true);
  fendrel_component::root::WindowExt::push_notification(window, cx.app(), std::move(notice));
}

}  // namespace desktop::shell
