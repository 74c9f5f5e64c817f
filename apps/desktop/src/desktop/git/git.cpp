// The source-control entity as a whole: its construction with the text
// inputs and their handlers, the branch menu's key interceptor, the watch of
// the GitHub readings and of the window's activation, and the page it draws.
#include "desktop/git/git.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "desktop/github/readings.h"
#include "desktop/projects/projects.h"
#include "desktop/shell/view_parts.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/layout_mode.h"

namespace desktop::git {

namespace {

using fendrel_base::input::InputEvent;

// The input is created inside the `new_entity` callback because `TextInput::make` needs the
// context of the new entity, which exists from there on.
fendrel::Entity<TextInput> git_line_input(const char* placeholder, fendrel::Window& window, fendrel::App& app) {
  return app.new_entity<TextInput>([&](fendrel::Context<TextInput>& icx) {
    return TextInput::make(window, icx).placeholder(fendrel::SharedString(placeholder));
  });
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) { return projects::same_folder(a, b); }

// A binary search, so it relies on `status.changes` being sorted by path. The pointer refers into
// that vector and dangles once the status is replaced.
const Change* find_change(const Status& status, std::string_view path) {
  const auto found = std::lower_bound(status.changes.begin(), status.changes.end(), path,
                                      [](const Change& change, std::string_view wanted) { return change.path < wanted; });
  // `lower_bound` gives the first path not less than the wanted one, which need not be equal: with
  // "a.txt" and "c.txt" listed, "b.txt" lands on "c.txt" and the answer is null.
  return found != status.changes.end() && found->path == path ? &*found : nullptr;
}

// `folder` and `repo` start out as the same path. Members are initialised in the order the class
// declares them, so `folder` copies `folder_in` before `repo` moves from it; declaring `repo`
// first would leave `folder` with a moved-from path.
Git::Git(std::filesystem::path folder_in, fendrel::Entity<TextInput> summary_in, fendrel::Entity<TextArea> description_in,
         Branches branches_in, fendrel::App& app)
    : folder(folder_in),
      repo(std::move(folder_in)),
      repos_focus(app.focus_handles()),
      focus(app.focus_handles()),
      summary(std::move(summary_in)),
      description(std::move(description_in)),
      branches(std::move(branches_in)) {}

Git::Git(Git&&) noexcept = default;
Git& Git::operator=(Git&&) noexcept = default;
Git::~Git() = default;

// The subscriptions are gathered in a local vector before the `Git` exists, while the input
// handles are still at hand to subscribe to. The constructor call further down takes those handles
// over, so step 2 cannot move below it.
Git Git::make(std::filesystem::path folder, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();

  // 1. The four inputs.
  fendrel::Entity<TextInput> summary = git_line_input("Summary (required)", window, app);
  fendrel::Entity<TextArea> description = app.new_entity<TextArea>([&](fendrel::Context<TextArea>& icx) {
    TextArea made = TextArea::make(window, icx).placeholder(fendrel::SharedString("Description"));
    made.set_layout_mode(fendrel_base::input::AutoGrowLayout::make(2, 6));
    return made;
  });
  fendrel::Entity<TextInput> branch_search = git_line_input("Search branches…", window, app);
  fendrel::Entity<TextInput> branch_name = git_line_input("New branch name", window, app);

  // 2. Their handlers.
  std::vector<fendrel::Subscription> subscriptions;
  subscriptions.push_back(cx.template subscribe_in<InputEvent>(
      summary, window,
      [](Git& git, fendrel::Entity<TextInput>, const InputEvent& event, fendrel::Window& window, Cx& cx) {
        if (event.kind == InputEvent::Kind::Changed) {
          // Typing changes the input's entity, not this one, so the page has to be told to redraw
          // itself.
          cx.notify();
        } else if (event.kind == InputEvent::Kind::EnterPressed) {
          // In the one-line summary a plain enter goes on to the description; an enter with the
          // secondary modifier commits, as it does in the description.
          if (event.secondary) {
            git.commit(window, cx);
          } else {
            git.description.update(cx.app(), [&](TextArea& area, fendrel::Context<TextArea>& acx) {
              area.focus(window, acx.app());
            });
          }
        }
      }));
  subscriptions.push_back(cx.template subscribe_in<InputEvent>(
      description, window,
      [](Git& git, fendrel::Entity<TextArea>, const InputEvent& event, fendrel::Window& window, Cx& cx) {
        // A plain enter is the text area's own line break.
        if (event.kind == InputEvent::Kind::Changed)
          cx.notify();
        else if (event.kind == InputEvent::Kind::EnterPressed && event.secondary)
          git.commit(window, cx);
      }));
  subscriptions.push_back(cx.template subscribe_in<InputEvent>(
      branch_search, window, [](Git& git, fendrel::Entity<TextInput>, const InputEvent& event, fendrel::Window&, Cx& cx) {
        if (event.kind != InputEvent::Kind::Changed)
          return;
        // The highlight indexes the filtered list, and a new search text changes that list: row 4
        // of the old one may be another branch or gone. It is set to 0 without checking for
        // matches, so a reader must still check it against the list's length.
        git.branches.highlight = 0;
        git.branches.branch_scroll.request_scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
        cx.notify();
      }));
  subscriptions.push_back(cx.template subscribe_in<InputEvent>(
      branch_name, window, [](Git&, fendrel::Entity<TextInput>, const InputEvent& event, fendrel::Window&, Cx& cx) {
        if (event.kind == InputEvent::Kind::Changed)
          cx.notify();
      }));

  // 3. The branch menu's keys, ahead of the window's own handling.
  subscriptions.push_back(app.intercept_keystrokes(
      [weak = cx.weak_entity()](const fendrel::KeystrokeEvent& event, fendrel::Window& window, fendrel::App& app) {
        // The interceptor is registered with the app and holds the entity weakly, so it does not
        // keep a closed page alive.
        std::optional<fendrel::Entity<Git>> git = weak.upgrade();
        if (!git)
          return false;
        app.update_entity(*git, [&](Git& state, Cx& cx) { state.branch_key(event, window, cx); });
        // The result says that the entity still exists, not that the key was used; `branch_key`
        // consumes the keys it handles by itself.
        return true;
      }));

  // 4. A new GitHub reading redraws the page.
  subscriptions.push_back(cx.template observe_global<github::Branches>([](Git& git, Cx& cx) {
    cx.notify();
    // The branch's GitHub reading is one of the first readings the page waits for, so its arrival
    // may be the one that completes them.
    git.finish_first_reading(cx);
  }));

  // 6. The focus areas and lists; every flag starts off.
  Branches menu{
      .highlight = std::nullopt,
      .branches = std::nullopt,
      .branch_error = std::nullopt,
      .requested_branch = std::nullopt,
      .branch_focus = fendrel::FocusHandle(app.focus_handles()),
      .branch_search = std::move(branch_search),
      .branch_name = std::move(branch_name),
      .branch_scroll = {},
      .branches_open = false,
      .creating_branch = false,
  };
  // `summary`, `description` and `menu` are spent after this line. The handles move, but the
  // entities they refer to stay the same, so the subscriptions made above still apply.
  Git git(std::move(folder), std::move(summary), std::move(description), std::move(menu), app);
  // 5. The handlers live as long as the entity.
  git.subscriptions = std::move(subscriptions);
  // 7. The watch of the window that made it.
  git.window_watch = git.watch_window(window, cx);
  // No callback above captured this local. They are handed the entity's `Git` when they run, so it
  // can be moved out of here.
  return git;
}

// The subscription works as long as the caller keeps it. `make` puts it in `window_watch`, apart
// from `subscriptions`, so assigning a new watch there replaces the old one.
fendrel::Subscription Git::watch_window(fendrel::Window& window, Cx& cx) {
  return cx.observe_window_activation(window, [](Git& git, fendrel::Window& window, Cx& cx) {
    // The observer reacts to a change of activation in either direction, so losing it is filtered
    // out here, as is a page that is not showing.
    if (!window.is_window_active() || !git.visible)
      return;
    git.refresh(cx);
    // `refresh` starts or queues a reading and does not wait for it, so the branch used here is
    // the one from the last status applied. Before a first status, or without a branch, GitHub is
    // not asked.
    if (git.status && git.status->branch)
      github::read(git.repo, *git.status->branch, std::chrono::seconds(30), cx.app());
  });
}

// Closing leaves `sidebar_width` as it is, so a sidebar of 280 takes 0 while closed and 280 again
// when reopened.
float Git::sidebar_space() const { return sidebar_open ? sidebar_width : 0.0f; }

}  // namespace desktop::git
