// Opening folders: through the system's folder chooser, from the recent
// list, or by a path typed into the project menu where no chooser works;
// each checks its folder in the background, within a time limit.
#include "desktop/shell/open_project.h"

#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/shell/desktop.h"
#include "fendrel/app/async_context.h"
#include "fendrel/executor/channel.h"
#include "fendrel/platform/platform.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

using fendrel::Entity;
using fendrel::Window;

namespace {

using Checked = base::Result<std::filesystem::path>;

fendrel::Task<Checked> open_default_resolve(std::filesystem::path folder, fendrel::BackgroundExecutor background) {
  return background.spawn([folder = std::move(folder)]() -> fendrel::Task<Checked> {
    co_return projects::resolve_folder(folder);
  });
}

// What an open came to: a folder to show, a message for the project menu,
// or nothing at all. Plain value.
struct OpenOutcome {
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> message;
  // The system's chooser could not be shown.
  bool chooser_failed = false;
};

// The folder checked against the time limit: whichever of the check and
// the limit comes first decides, and the other is dropped with its task.
fendrel::Task<Checked> open_check(std::filesystem::path folder, FolderCheck check, fendrel::AsyncApp async) {
  // A chooser or a typed path may give a relative path, which would be
  // looked up from wherever the program happened to start.
  if (!folder.is_absolute())
    co_return base::failure(projects::cannot_open(folder));
  const std::string late = projects::cannot_open(folder);
  auto [sender, receiver] = fendrel::channel<Checked>();
  fendrel::ForegroundExecutor foreground = async.foreground_executor();
  fendrel::Task<Checked> checking = check.resolve(std::move(folder), async.background_executor());
  fendrel::Task<void> checked = foreground.spawn(
      [sender, checking = std::move(checking)]() mutable -> fendrel::Task<void> {
        Checked result = co_await std::move(checking);
        sender.send(std::move(result));
      });
  fendrel::Task<void> timer = async.background_executor().timer(check.limit);
  fendrel::Task<void> expired = foreground.spawn([sender, timer = std::move(timer), late]() mutable -> fendrel::Task<void> {
    co_await std::move(timer);
    sender.send(base::failure(late));
  });
  std::optional<Checked> first = co_await receiver.recv();
  if (!first)
    co_return base::failure(late);
  co_return std::move(*first);
}

// Makes the project menu's path field, once.
void open_make_path_field(Desktop& desktop, Window& window, Desktop::Cx& cx) {
  if (desktop.path_input)
    return;
  Entity<PathInput> input = cx.app().new_entity<PathInput>([&](fendrel::Context<PathInput>& icx) {
    return PathInput::make(window, icx).placeholder(fendrel::SharedString::from_static(k_path_placeholder));
  });
  desktop.path_watch = cx.subscribe_in<fendrel_base::input::InputEvent>(
      input, window,
      [](Desktop& self, const Entity<PathInput>& field, const fendrel_base::input::InputEvent& event, Window& window,
         Desktop::Cx& dcx) {
        if (event.kind != fendrel_base::input::InputEvent::Kind::EnterPressed)
          return;
        const std::string typed = field.read(dcx.app()).text().to_string();
        self.open_typed(typed, window, dcx);
      });
  desktop.path_input = std::move(input);
}

// The outcome applied in an update of the window's desktop.
void open_apply(Desktop& desktop, OpenOutcome outcome, bool from_chooser, Window& window, Desktop::Cx& cx) {
  desktop.opening = false;
  if (outcome.folder) {
    if (desktop.path_input)
      desktop.path_input->update(cx.app(), [&](PathInput& field, fendrel::Context<PathInput>& icx) {
        field.set_value(std::string_view(), window, icx);
      });
    desktop.set_project(*outcome.folder, window, cx);
  } else if (outcome.message) {
    desktop.notice = std::move(outcome.message);
    if (from_chooser) {
      desktop.menu_open = true;
      window.focus(desktop.focus);
      // Without a chooser the menu offers a field for the folder's path,
      // which the menu focuses as it opens, so that the path can be typed
      // at once.
      if (outcome.chooser_failed) {
        open_make_path_field(desktop, window, cx);
        desktop.focus_path_field = true;
      }
    }
  } else if (from_chooser) {
    window.focus(desktop.focus);
  }
  cx.notify();
}

// Runs `outcome_of`'s task and applies what it gives, unless the window has
// gone meanwhile.
template <class Make>
void open_in_background(Window& window, Desktop::Cx& cx, bool from_chooser, Make outcome_of) {
  cx.spawn_in(window,
              [outcome_of = std::move(outcome_of), from_chooser](fendrel::WeakEntity<Desktop> weak,
                                                                  fendrel::AsyncWindowContext async) mutable
              -> fendrel::Task<void> {
                fendrel::Task<OpenOutcome> making = outcome_of(async.app());
                OpenOutcome outcome = co_await std::move(making);
                static_cast<void>(async.update([&](fendrel::AnyView&, Window& window, fendrel::App& app) {
                  std::optional<Entity<Desktop>> self = weak.upgrade();
                  if (!self)
                    return;
                  app.update_entity(*self, [&](Desktop& desktop, Desktop::Cx& dcx) {
                    open_apply(desktop, std::move(outcome), from_chooser, window, dcx);
                  });
                }));
              })
      .detach();
}

}  // namespace

FolderCheck folder_check(const fendrel::App& app) {
  FolderCheck check = app.has_global<FolderCheck>() ? app.global<FolderCheck>() : FolderCheck{};
  if (!check.resolve)
    check.resolve = &open_default_resolve;
  return check;
}

void Desktop::open_project(Window& window, Cx& cx) {
  if (opening)
    return;
  opening = true;
  menu_open = false;
  notice.reset();
  fendrel::OneshotReceiver<fendrel::PathPromptAnswer> answer =
      cx.app().platform()->prompt_for_paths(fendrel::PathPromptOptions{false, true, false, std::string("Open project")});
  cx.notify();
  open_in_background(
      window, cx, true,
      [answer = std::move(answer), check = folder_check(cx.app())](fendrel::AsyncApp async) mutable
      -> fendrel::Task<OpenOutcome> {
        std::optional<fendrel::PathPromptAnswer> chosen = co_await answer;
        OpenOutcome outcome;
        if (!chosen || !*chosen) {
          outcome.message = k_picker_failed;
          outcome.chooser_failed = true;
          co_return outcome;
        }
        const std::optional<std::vector<std::filesystem::path>>& paths = **chosen;
        // Nothing chosen; of several choices the first counts.
        if (!paths || paths->empty())
          co_return outcome;
        fendrel::Task<Checked> checking = open_check(paths->front(), std::move(check), std::move(async));
        Checked checked = co_await std::move(checking);
        if (checked)
          outcome.folder = std::move(*checked);
        else
          outcome.message = checked.error().message;
        co_return outcome;
      });
}

void Desktop::open_recent(std::filesystem::path folder, Window& window, Cx& cx) {
  if (opening)
    return;
  // A tab here is shown at once, without touching the disk.
  if (const std::optional<std::size_t> tab = tab_of(folder)) {
    activate_tab(*tab, window, cx);
    return;
  }
  opening = true;
  notice.reset();
  cx.notify();
  open_in_background(window, cx, false,
                     [folder = std::move(folder), check = folder_check(cx.app())](fendrel::AsyncApp async) mutable
                     -> fendrel::Task<OpenOutcome> {
                       fendrel::Task<Checked> checking = open_check(std::move(folder), std::move(check), std::move(async));
                       Checked checked = co_await std::move(checking);
                       OpenOutcome outcome;
                       if (checked)
                         outcome.folder = std::move(*checked);
                       else
                         outcome.message = checked.error().message;
                       co_return outcome;
                     });
}

void Desktop::open_typed(std::string_view typed, Window& window, Cx& cx) {
  const std::string_view text = base::unicode::trim(typed);
  if (text.empty() || opening)
    return;
  std::filesystem::path folder{std::string(text)};
  if (!folder.is_absolute()) {
    notice = projects::cannot_open(folder);
    cx.notify();
    return;
  }
  open_recent(std::move(folder), window, cx);
}

}  // namespace desktop::shell
