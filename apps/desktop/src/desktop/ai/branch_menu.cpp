// The branch menu of the workspace footer and starting a thread in a git
// worktree of its own: reading, searching, switching and creating branches
// of the current thread's folder in the background, and the thread menu's
// workspace rows.
//
// Every git call runs on a worker with its arguments as a list, never
// through a shell. Each result carries what it was started for (the
// popover's opening, the folder, the thread) and is dropped when that no
// longer holds, so that a slow answer for an old folder never replaces
// the list of the new one.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/events.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/options/options.h"
#include "desktop/ai/workspace.h"
#include "engine/worktrees/worktree.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/window/window.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;

// Rows of the list are menu rows without icon or detail.
constexpr float k_branch_row = 34.0f;
// Counted twice in the list's height below, on top of 34 pixels a row: two branches ask for 2 * 34
// + 2 * 6 = 80 pixels.
constexpr float k_list_padding = 6.0f;

// Returns a string of its own rather than a view, because the callers pass the temporary that
// to_string() makes.
std::string branch_trimmed(const std::string& text) { return std::string(base::unicode::trim(text)); }

// What the worker brings back from one reading. The two parts stand apart: the current branch may
// be known although listing the branches failed.
struct BranchList {
  std::optional<std::string> current;
  base::Result<std::vector<std::string>> branches;
};

// Reads the list on a worker, then hands it to branches_loaded with the folder and opening it was
// started for, which decide there whether the answer still counts.
fendrel::Task<void> list_job(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, std::filesystem::path folder,
                             std::uint64_t opening) {
  // The folder is copied into the job, not moved, because it is needed again after the wait to say
  // what the answer is about.
  fendrel::Task<BranchList> job = async.background_executor().spawn([folder]() -> fendrel::Task<BranchList> {
    BranchList listed{engine::worktrees::branch(folder), engine::worktrees::branches(folder)};
    co_return listed;
  });
  BranchList listed = co_await std::move(job);
  static_cast<void>(async.update_entity(panel, [&](Ai& ai, Ai::Cx& cx) {
    ai.branches_loaded(opening, folder, std::move(listed.current), std::move(listed.branches), cx);
  }));
}

// Takes a window context, unlike the other two jobs, because branch_switched moves the focus and
// reloads a file page, and both need the window.
fendrel::Task<void> switch_job(fendrel::WeakEntity<Ai> panel, fendrel::AsyncWindowContext async,
                               std::filesystem::path folder, std::string name, bool create, std::uint64_t opening) {
  fendrel::Task<base::Result<std::string>> job =
      async.app().background_executor().spawn([folder, name, create]() -> fendrel::Task<base::Result<std::string>> {
        co_return engine::worktrees::switch_branch(folder, name, create);
      });
  base::Result<std::string> switched = co_await std::move(job);
  static_cast<void>(async.app().update_in(panel, [&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
    ai.branch_switched(opening, folder, create, std::move(switched), window, cx);
  }));
}

// Carries the thread's id and not its index, since threads can be added or removed while git works
// and an index could then point at another thread.
fendrel::Task<void> worktree_job(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, std::filesystem::path folder,
                                 std::string name, std::uint64_t thread) {
  fendrel::Task<base::Result<engine::worktrees::Worktree>> job = async.background_executor().spawn(
      [folder, name]() -> fendrel::Task<base::Result<engine::worktrees::Worktree>> {
        co_return engine::worktrees::create(folder, name);
      });
  base::Result<engine::worktrees::Worktree> made = co_await std::move(job);
  static_cast<void>(
      async.update_entity(panel, [&](Ai& ai, Ai::Cx& cx) { ai.worktree_made(thread, std::move(made), cx); }));
}

}  // namespace

// True while a change of branch must not start: a switch is under way, an undo runs, the selected
// thread's worktree is still being made, or running_here() holds. The rows and actions are
// disabled by it, and switch_branch asks again before it starts anything.
bool Ai::branch_locked() const {
  return branch_menu.switching || undoing || (selected < threads.size() && threads[selected].creating_worktree) ||
         running_here();
}

// Opening puts the menu back to a fresh state before it reads the branches, so neither a search,
// an error nor a selection of the last opening shows. Closing only hands the focus back; a reading
// still on its way is dropped later by branches_loaded, which finds the menu closed.
void Ai::set_branch_open(bool open, fendrel::Window& window, Cx& cx) {
  branch_menu_open = open;
  if (open) {
    close_popovers({Popover::Options, Popover::ContextMenu, Popover::ThreadMenu});
    BranchMenu& menu = branch_menu;
    // Has to come before load_branches, which sends this number along with its job. Answers to
    // earlier openings then carry a smaller number and no longer match.
    ++menu.opening;
    menu.creating = false;
    menu.search.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
      input.set_value(std::string_view(), window, icx);
      input.focus(window, icx.app());
    });
    // The selection is an index into the filtered list, so it means nothing once the search is
    // emptied and the list is read anew.
    menu.selected.reset();
    menu.error.reset();
    menu.scroll = fendrel::UniformListScrollHandle();
    load_branches(cx);
  } else {
    focus_after_popover(branch_focus, window, cx);
  }
  cx.notify();
}

void Ai::load_branches(Cx& cx) {
  // No value means "still loading" to the menu, while an empty list means there is nothing to
  // show.
  branch_menu.branches.reset();
  // Finished jobs are cleared out whenever a new one is added, so the vector doesn't grow with
  // every opening, switch and worktree.
  std::erase_if(branch_jobs, [](const fendrel::Task<void>& job) { return job.is_ready(); });
  // Folder and opening are fixed now, when the job starts. Reading them when it ends would compare
  // the present state with itself and let a stale list through.
  branch_jobs.push_back(cx.spawn([folder = working_directory(), opening = branch_menu.opening](
                                     fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
    return list_job(std::move(weak), std::move(async), std::move(folder), opening);
  }));
}

void Ai::branches_loaded(std::uint64_t opening, const std::filesystem::path& folder, std::optional<std::string> current,
                         base::Result<std::vector<std::string>> listed, Cx& cx) {
  // A list read for an earlier opening, or for the folder of a thread the
  // user has left, says nothing about what the menu shows now.
  if (!branch_menu_open || opening != branch_menu.opening || !workspace::same_folder(folder, working_directory()))
    return;
  // Stored even when the listing failed, since the two readings are independent. On no branch,
  // what was known before is left as it is.
  if (current)
    set_branch(folder, *current, cx);
  if (!listed) {
    // An empty list instead of no value ends the "Loading branches…" note, which would otherwise
    // stay beside the error.
    branch_menu.branches.emplace();
    branch_menu.error = listed.error().message;
  } else {
    branch_menu.branches = std::move(*listed);
  }
  cx.notify();
}

// Keys of the open menu: Escape goes back one step, Enter confirms, Up and Down move the
// selection. Keys it has no use for return without stop(), so that typing still reaches the text
// field.
void Ai::branch_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const std::vector<fendrel::FocusId> path = window.focus_path();
  const std::optional<fendrel::FocusId> focused = window.focused();
  // The focus counts as inside when it is on the handle itself or on something below it, whose
  // focus path then contains the handle.
  const auto within = [&](const fendrel::FocusHandle& handle) {
    return (focused && *focused == handle.id()) || std::find(path.begin(), path.end(), handle.id()) != path.end();
  };
  // The two text fields are asked for by their own handles besides the menu's, so the keys work
  // from whichever field is being typed in.
  if (!within(branch_focus) && !within(branch_menu.search.read(app).focus_handle()) &&
      !within(branch_menu.name.read(app).focus_handle()))
    return;
  const fendrel::Keystroke& keystroke = event.keystroke;
  const auto stop = [&] {
    app.set_propagate_event(false);
    cx.notify();
  };
  BranchMenu& menu = branch_menu;
  // Handled ahead of the modifier check, so Escape works with a modifier held too. While a name is
  // being entered the first press returns to the list, and only the next closes the popover.
  if (keystroke.key == "escape") {
    if (menu.creating) {
      menu.creating = false;
      menu.error.reset();
      menu.search.update(app, [&](TextInput& input, fendrel::Context<TextInput>& icx) { input.focus(window, icx.app()); });
    } else {
      cancel_popover(window, app);
    }
    stop();
    return;
  }
  const fendrel::Modifiers& m = keystroke.modifiers;
  // Combinations such as Shift+Up are left to the text field, for instance to select text.
  if (m.control || m.alt || m.shift || m.platform || m.function)
    return;
  if (keystroke.key == "enter") {
    if (menu.creating) {
      create_branch(window, cx);
    } else {
      // The list is filtered afresh and the index checked against it, because typing may have
      // shortened it since the selection was made. With nothing selected Enter switches nothing,
      // but the key is still consumed.
      const std::vector<std::string> visible = visible_branches(app);
      if (menu.selected && *menu.selected < visible.size())
        switch_branch(visible[*menu.selected], false, window, cx);
    }
    stop();
    return;
  }
  if (keystroke.key != "up" && keystroke.key != "down")
    return;
  // There is no list to move through while a name is entered, so the arrows stay with the field.
  if (menu.creating)
    return;
  const std::size_t count = visible_branches(app).size();
  if (count > 0) {
    std::size_t next = 0;
    // The ends hold rather than wrap: with 5 rows, Down on 4 gives min(5, 4) = 4 and Up on 0 stays
    // 0. An index left over from a longer list is pulled back in: 9 with 3 rows left gives min(8,
    // 2) = 2 on Up. With no selection either key starts at row 0.
    if (menu.selected)
      next = keystroke.key == "up" ? (*menu.selected == 0 ? 0 : std::min(*menu.selected - 1, count - 1))
                                   : std::min(*menu.selected + 1, count - 1);
    menu.selected = next;
    menu.scroll.request_scroll_to_item(next, fendrel::ItemScrollAlignment::Nearest);
  }
  stop();
}

// Filters the list itself, for a caller that holds none. The menu passes the list it has already
// filtered for the frame to the overload below.
std::vector<fendrel::AnyElement> Ai::branch_rows(std::size_t from, std::size_t to, fendrel::Window& window, Cx& cx) {
  return branch_rows(visible_branches(cx.app()), from, to, window, cx);
}

// Builds the rows from `from` up to but not including `to`, cut off at the end of the list. Names
// are shortened to one line for display only; the click carries the full name.
std::vector<fendrel::AnyElement> Ai::branch_rows(const std::vector<std::string>& visible, std::size_t from,
                                                 std::size_t to, fendrel::Window&, Cx& cx) {
  const fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  const bool locked = branch_locked();
  const std::optional<std::string> current = current_branch();
  std::vector<fendrel::AnyElement> rows;
  for (std::size_t i = from; i < to && i < visible.size(); ++i) {
    const std::string& name = visible[i];
    Button row = tavrolith_ui::components::menu_item(
                     fendrel::ElementId::name(fendrel::SharedString("ai-branch-" + std::to_string(i))),
                     options::one_line(name), std::nullopt, current == name, app)
                     .tooltip(fendrel::SharedString(options::one_line(name, 400)))
                     .disabled(locked);
    // An empty selection equals no index, so no row is highlighted until an arrow key is pressed.
    if (branch_menu.selected == i)
      row.style().background = fendrel::Fill(palette.active);
    // The handler keeps a copy of the name, since it runs after this call and the list may have
    // been replaced by then.
    rows.push_back(fendrel::into_any_element(std::move(row).on_click(cx.template listener<fendrel::ClickEvent>(
        [name](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& c) { ai.switch_branch(name, false, w, c); }))));
  }
  return rows;
}

// Shared by Enter and the "Create and switch" row. A name of nothing but white space is trimmed to
// an empty one, which switch_branch ignores.
void Ai::create_branch(fendrel::Window& window, Cx& cx) {
  switch_branch(branch_trimmed(branch_menu.name.read(cx.app()).text().to_string()), true, window, cx);
}

// Starts a switch to `name`, creating the branch first if asked; branch_switched takes the result.
// What can be answered without git is answered here.
void Ai::switch_branch(std::string name, bool create, fendrel::Window& window, Cx& cx) {
  // Enter comes here without asking for the lock, so this check is what keeps a second switch from
  // starting beside the first.
  if (name.empty() || branch_locked())
    return;
  BranchMenu& menu = branch_menu;
  // Only possible once the list has arrived. Before that, or for a branch made since it was read,
  // the answer is left to git and comes back as an ordinary error.
  if (create && menu.branches && std::find(menu.branches->begin(), menu.branches->end(), name) != menu.branches->end()) {
    menu.error = "A branch named " + name + " already exists.";
    cx.notify();
    return;
  }
  // Choosing the branch already in use just closes the menu, without starting a job.
  if (!create && current_branch() == name) {
    branch_menu_open = false;
    focus_thread(window, cx);
    cx.notify();
    return;
  }
  // Set before the job starts, which locks the rows and actions from here until branch_switched
  // clears it.
  menu.switching = true;
  menu.error.reset();
  std::erase_if(branch_jobs, [](const fendrel::Task<void>& job) { return job.is_ready(); });
  branch_jobs.push_back(cx.spawn_in(window, [folder = working_directory(), name = std::move(name), create,
                                             opening = menu.opening](fendrel::WeakEntity<Ai> weak,
                                                                     fendrel::AsyncWindowContext async) mutable {
    return switch_job(std::move(weak), std::move(async), std::move(folder), std::move(name), create, opening);
  }));
  cx.notify();
}

void Ai::branch_switched(std::uint64_t opening, const std::filesystem::path& folder, bool, base::Result<std::string> switched,
                         fendrel::Window& window, Cx& cx) {
  BranchMenu& menu = branch_menu;
  // Cleared before anything is compared: the lock belongs to the panel and not to one opening, and
  // a menu closed in the meantime would otherwise stay locked for good.
  menu.switching = false;
  if (switched) {
    // The folder is on the new branch whatever the menu shows now.
    set_branch(folder, *switched, cx);
    // The files in the folder may differ on the new branch, so an open page on it is read again.
    // Pages are held weakly, and one that is gone fails to upgrade and is skipped.
    if (auto page = file_pages.find(folder); page != file_pages.end())
      if (std::optional<fendrel::Entity<files::Files>> live = page->second.upgrade())
        live->update(cx.app(), [&](files::Files& files, fendrel::Context<files::Files>& fcx) { files.reload(window, fcx); });
  }
  // The menu's own answer belongs to the opening that asked.
  if (branch_menu_open && opening == menu.opening && workspace::same_folder(folder, working_directory())) {
    if (!switched) {
      menu.error = switched.error().message;
    } else {
      // Closed directly rather than through set_branch_open, so that the focus goes to the thread
      // the user will go on with.
      branch_menu_open = false;
      focus_thread(window, cx);
    }
  }
  cx.notify();
}

// Records the branch wherever this folder is known: as the project and in every thread whose
// worktree it is, since several threads can share one. It does not redraw; both callers notify
// afterwards.
void Ai::set_branch(const std::filesystem::path& folder, const std::string& branch, Cx& cx) {
  if (workspace::same_folder(folder, project))
    project_branch = branch;
  bool changed = false;
  for (Thread& thread : threads)
    if (thread.worktree && workspace::same_folder(thread.worktree->cwd, folder) && thread.worktree->branch != branch) {
      thread.worktree->branch = branch;
      changed = true;
    }
  // Only a changed worktree record is saved. Opening the menu also comes through here and mostly
  // finds nothing new.
  if (changed)
    save_now(cx);
}

// Makes a new thread beside the selected one and starts its worktree in the background. It acts
// only while the prompt names the selected thread, so a card for another thread can't set it off.
void Ai::create_worktree(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size() || !worktree_prompt || *worktree_prompt != threads[selected].id || undoing)
    return;
  // A reference into `threads`: everything needed from it is copied before push_back below, which
  // may move the vector's elements and leave it dangling.
  const Thread& from = threads[selected];
  if (from.creating_worktree || from.worktree || from.archived)
    return;
  Thread made = thread(next_id, fendrel::SharedString("New thread"), {}, window, cx);
  made.parent = from.id;
  made.provider = from.provider;
  made.options = from.options;
  made.pinned = from.pinned;
  made.group = from.group;
  // Set before the thread is added, so from its first frame it shows "Creating worktree…" and its
  // branch is locked.
  made.creating_worktree = true;
  // The same number the thread was built with two steps above; it is taken here and the counter
  // moved on.
  const std::uint64_t id = next_id++;
  // Clearing the prompt makes a second click fail the check at the top, so one card yields one
  // worktree.
  worktree_prompt.reset();
  threads.push_back(std::move(made));
  const std::size_t index = threads.size() - 1;
  reveal_thread(index, cx);
  select_thread(index, window, cx);
  start_worktree(project, id, "thread", window, cx);
}

void Ai::request_worktree(std::uint64_t id, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> at = thread_index(id);
  if (!at)
    return;
  // Selecting clears any card, so the request comes after it.
  select_thread(*at, window, cx);
  worktree_prompt = id;
  cx.notify();
}

// The thread must already be marked as creating its worktree; worktree_made, which gets the result
// by the thread's id, takes the mark off again.
void Ai::start_worktree(std::filesystem::path folder, std::uint64_t thread, std::string name, fendrel::Window&,
                        Cx& cx) {
  std::erase_if(branch_jobs, [](const fendrel::Task<void>& job) { return job.is_ready(); });
  branch_jobs.push_back(cx.spawn([folder = std::move(folder), name = std::move(name), thread](
                                     fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
    return worktree_job(std::move(weak), std::move(async), std::move(folder), std::move(name), thread);
  }));
}

// Ends what start_worktree began, with a worktree or with an error. A thread removed in the
// meantime is no longer found, and the result is dropped.
void Ai::worktree_made(std::uint64_t id, base::Result<engine::worktrees::Worktree> made, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  thread.creating_worktree = false;
  if (!made) {
    // The thread stays, without its parent and with the error shown on it, so anything the user
    // has done in it is not lost.
    thread.parent.reset();
    thread.error = made.error().message;
  } else {
    // Stored before the event goes out, so that whoever handles it already finds the worktree on
    // the thread.
    thread.worktree = std::move(*made);
    cx.emit(workspace::WorkspaceReady{thread.worktree->cwd});
  }
  save_now(cx);
  cx.notify();
}

// The footer's button and the popover above it. Needs a selected thread: `selected` is used as an
// index without a check.
fendrel::AnyElement Ai::branch_popover(float width, float height, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  const Thread& thread = threads[selected];
  const bool preparing = thread.creating_worktree;
  const std::string label = preparing ? std::string("Creating worktree…") : options::one_line(current_branch().value_or(""));
  fendrel::Div face = composer::flex(fendrel::FlexDirection::Row, 6);
  tavrolith_ui::components::Icon git = tavrolith_ui::components::icon(Symbol::Git);
  git.style().size = fendrel::SizeRefinement<Length>{Length(px(14)), Length(px(14))};
  tavrolith_ui::components::Icon chevron = tavrolith_ui::components::icon(Symbol::ChevronDown);
  chevron.style().size = fendrel::SizeRefinement<Length>{Length(px(12)), Length(px(12))};
  fendrel::Div words = composer::line(label, 12, palette.text);
  words.style().max_size.width = Length(px(232));
  face = auto(std::move(face)).child(std::move(git)).child(std::move(words)).child(std::move(chevron));
  Button trigger = Button(composer::named("ai-branch-toggle"))
                       .ghost()
                       .accessibility_label(fendrel::SharedString(label))
                       // The label is the branch's name alone; a reader is
                       // told what the button chooses beside it.
                       .accessibility_description(fendrel::SharedString::from_static("Branch"))
                       .tooltip(fendrel::SharedString(base::unicode::lossy(thread_directory(thread).string())))
                       .disabled(preparing)
                       .child(std::move(face));
  trigger.style().size.height = Length(px(28));
  trigger.style().padding.left = trigger.style().padding.right = DefiniteLength(px(8));
  // The closures below are kept by the popover beyond this call, and a weak handle lets them do so
  // without keeping the panel alive.
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  // At most 280 pixels, with 32 left free in a narrow panel, and never negative: 400 gives 280,
  // 250 gives 218, 20 gives 0.
  const float menu_width = std::max(std::min(width - 32.0f, 280.0f), 0.0f);
  fendrel_component::popover::Popover popover =
      fendrel_component::popover::Popover(composer::named("ai-branch-popover"))
          .trigger(std::move(trigger))
          .placement(fendrel_component::popover::PopoverPlacement::AboveEnd)
          .open(branch_menu_open && !preparing)
          .track_focus(branch_focus)
          .content_builder([weak, menu_width, height](fendrel_base::popover::PopoverState&, fendrel::Window& window,
                                                      fendrel::Context<fendrel_base::popover::PopoverState>& pcx) {
            std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
            if (!panel)
              return fendrel::into_any_element(fendrel::div());
            return pcx.app().update_entity(
                *panel, [&](Ai& ai, Cx& acx) { return ai.branch_menu_content(menu_width, height, window, acx); });
          })
          .on_open_change([weak](const bool& open, fendrel::Window& window, fendrel::App& app) {
            // Opening and closing by the popover itself go through set_branch_open, so the reset,
            // the new opening number and the focus are dealt with there too.
            if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
              app.update_entity(*panel, [&](Ai& ai, Cx& acx) { ai.set_branch_open(open, window, acx); });
          });
  static_cast<void>(window);
  return fendrel::into_any_element(tavrolith_ui::soft::floating(std::move(popover), 12, app));
}

// The menu's content in one of two forms, chosen by `creating`: the search with the list, or the
// name field with its confirmation. Notes, error and actions follow below either.
fendrel::AnyElement Ai::branch_menu_content(float width, float height, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  BranchMenu& menu = branch_menu;
  const bool locked = branch_locked();
  fendrel::Div column = composer::flex(fendrel::FlexDirection::Column, 4);
  column.style().align_items = fendrel::AlignItems::Stretch;
  column.style().size.width = Length(px(width));
  column.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));

  // 1. The search, or the new branch's name.
  fendrel::Div box = composer::flex(fendrel::FlexDirection::Row, 4);
  box.style().padding.left = DefiniteLength(px(6));
  tavrolith_ui::components::Icon lead = tavrolith_ui::components::icon(menu.creating ? Symbol::Plus : Symbol::Search);
  lead.style().size = fendrel::SizeRefinement<Length>{Length(px(14)), Length(px(14))};
  // The two inputs are separate entities that take turns in this one place, so the search text
  // survives a visit to the name field.
  fendrel_component::input::Input field(menu.creating ? menu.name : menu.search);
  field.style().flex_grow = 1.0f;
  // Without a minimum of zero a long text could keep the field from shrinking and push it past the
  // menu's edge.
  field.style().min_size.width = Length(px(0));
  box = auto(std::move(box))
            .child(std::move(lead))
            .child(std::move(field)
                       .id(composer::named(menu.creating ? "ai-branch-name" : "ai-branch-search"))
                       .aria_label(fendrel::SharedString::from_static(menu.creating ? "New branch name" : "Search branches"))
                       .height(Length(px(32))));
  column = auto(std::move(column)).child(std::move(box));

  if (!menu.creating) {
    // 2. The list: only its visible rows are built, whatever the count.
    // Filtered once a frame: the list's rows read the same names.
    auto visible = std::make_shared<const std::vector<std::string>>(visible_branches(app));
    const std::size_t count = visible->size();
    fendrel::WeakEntity<Ai> weak = cx.weak_entity();
    // The closure shares ownership of the filtered names, so the rows it builds later match the
    // count given here even if the search changes in between.
    fendrel::UniformList list = fendrel::uniform_list(
        composer::named("ai-branch-list"), count,
        [weak, visible](std::size_t from, std::size_t to, fendrel::Window& w, fendrel::App& a) {
          std::vector<fendrel::AnyElement> shown;
          if (const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
            panel->update(a, [&](Ai& ai, Cx& icx) { shown = ai.branch_rows(*visible, from, to, w, icx); });
          return shown;
        });
    // The smallest of three limits: the room left over, 240 pixels, and the rows themselves. At a
    // height of 600, 3 branches get min(380, 240, 114) = 114 and 20 get 240; at a height of 200
    // the room is -20, which becomes 0.
    const float list_height =
        std::max(std::min({height - 220.0f, 240.0f, k_branch_row * static_cast<float>(count) + 2 * k_list_padding}), 0.0f);
    list.style().size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(px(list_height))};
    // The same handle through which branch_keys scrolls the selected row into view; another one
    // here would leave the arrow keys moving a selection out of sight.
    list = auto(std::move(list)).track_scroll(menu.scroll);
    column = auto(std::move(column))
                 .child(tavrolith_ui::soft::soft_edges(std::move(list), menu.scroll,
                                                       tavrolith_ui::soft::floating_fade_color(app)));
    if (!menu.branches)
      column = auto(std::move(column)).child(options::menu_note("Loading branches…", app));
    else if (count == 0)
      column = auto(std::move(column)).child(options::menu_note("No matching branches.", app));
  } else {
    column = auto(std::move(column))
                 .child(options::menu_note("Creates the branch at the current commit and switches to it. Uncommitted "
                                           "changes stay in the working folder.",
                                           app));
  }
  if (running_here())
    column = auto(std::move(column))
                 .child(options::menu_note("Wait for responses in this folder to finish before changing branches.", app));
  if (menu.switching)
    column = auto(std::move(column)).child(options::menu_note("Switching branches…", app));
  if (menu.error) {
    fendrel::Div error = fendrel::div();
    fendrel::StyleRefinement& s = error.style();
    // A long message from git scrolls within 96 pixels, so it can't push the actions out of the
    // menu.
    s.max_size.height = Length(px(96));
    s.overflow.y = fendrel::Overflow::Scroll;
    s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(8)));
    s.text.font_size = fendrel::AbsoluteLength(px(11));
    s.text.color = palette.danger;
    s.flex_shrink = 0.0f;
    column = auto(std::move(column))
                 .child(fendrel::Stateful<fendrel::Div>(
                     composer::region(std::move(error).child(fendrel::SharedString(options::one_line(*menu.error, 4000))),
                                      "ai-branch-error")
                         .id(composer::named("ai-branch-error"))));
  }

  // 7. The actions.
  if (!menu.creating) {
    column = auto(std::move(column))
                 .child(tavrolith_ui::components::menu_item("ai-branch-create", "New branch", std::nullopt, false, app)
                            .disabled(locked)
                            .on_click(cx.template listener<fendrel::ClickEvent>(
                                [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& c) {
                                  BranchMenu& m = ai.branch_menu;
                                  // Asked again at the click, since a turn or an undo may have
                                  // begun after the row was drawn as enabled.
                                  if (ai.branch_locked())
                                    return;
                                  // What was searched for becomes the proposed name: someone who
                                  // looked for a branch and didn't find it need not type it twice.
                                  const std::string name = branch_trimmed(m.search.read(c.app()).text().to_string());
                                  m.creating = true;
                                  m.name.update(c.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
                                    input.set_value(std::string_view(name), w, icx);
                                    input.focus(w, icx.app());
                                  });
                                  m.error.reset();
                                  c.notify();
                                })));
  } else {
    // Trimmed just as create_branch does it, so the row is enabled exactly when there is a name
    // left to create.
    const bool named = !branch_trimmed(menu.name.read(app).text().to_string()).empty();
    column = auto(std::move(column))
                 .child(tavrolith_ui::components::menu_item("ai-branch-create-confirm", "Create and switch", std::nullopt,
                                                            false, app)
                            .disabled(locked || !named)
                            .on_click(cx.template listener<fendrel::ClickEvent>(
                                [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& c) {
                                  ai.create_branch(w, c);
                                })))
                 .child(tavrolith_ui::components::menu_item("ai-branch-create-cancel", "Back to branches", std::nullopt,
                                                            false, app)
                            .on_click(cx.template listener<fendrel::ClickEvent>(
                                [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& c) {
                                  BranchMenu& m = ai.branch_menu;
                                  // The same steps as Escape in branch_keys; the two have to be
                                  // kept alike. The list needs no new reading, as it was kept all
                                  // along.
                                  m.creating = false;
                                  m.error.reset();
                                  m.search.update(c.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
                                    input.focus(w, icx.app());
                                  });
                                  c.notify();
                                })));
  }
  static_cast<void>(window);
  // Tracking this handle is what lets branch_keys recognise a focus inside the menu that is on
  // neither text field.
  return fendrel::into_any_element(std::move(column).id(composer::named("ai-branches")).track_focus(branch_focus));
}

}  // namespace desktop::ai
