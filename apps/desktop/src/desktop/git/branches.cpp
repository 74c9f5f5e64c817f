// The branch menu: the local branches filtered by the search, switching to
// one, creating one at the current commit, and the menu's keys.
#include "desktop/git/git.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/palette/palette.h"
#include "engine/worktrees/worktree.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::git {

namespace {

using BranchList = base::Result<std::vector<std::string>>;

// The menu's rows, for bringing the highlighted one into view.
constexpr float k_branch_row_height = 34.0f;
constexpr float k_branch_top_inset = 6.0f;

// `folder` is taken by value so that the path lives in the coroutine's own frame. A reference
// could dangle, since the job runs on the background executor apart from its caller.
fendrel::Task<BranchList> branches_list_job(std::filesystem::path folder) {
  co_return engine::worktrees::branches(folder);
}

// Lists the branches off the main thread, then stores the outcome in the page if it still exists.
// `started` is the page's generation when the listing began.
fendrel::Task<void> branches_list_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async,
                                       std::filesystem::path folder, std::uint64_t started) {
  fendrel::Task<BranchList> job =
      async.background_executor().spawn([folder = std::move(folder)]() { return branches_list_job(folder); });
  BranchList listed = co_await std::move(job);
  static_cast<void>(async.update_entity(weak, [&](Git& git, Git::Cx& cx) {
    // A listing begun under another generation is dropped, so a slow answer can't overwrite what
    // the page has moved on to.
    if (git.generation != started)
      return;
    if (listed) {
      git.branches.branches = std::move(*listed);
    } else {
      // A failed listing leaves an empty list, not an absent one: absent means still loading, the
      // state `load_branches` sets.
      git.branches.branches = std::vector<std::string>{};
      git.branches.branch_error = std::move(listed).error().message;
    }
    cx.notify();
  }));
}

std::string branches_text(const fendrel::Entity<TextInput>& input, const fendrel::App& app) {
  return input.read(app).text().to_string();
}

}  // namespace

// Opening starts from a clean menu: search form, no highlight, no error, scrolled to the top and a
// fresh listing. Closing only clears the open flag and gives the keys back to the page, so
// whatever else the menu held stays until the next opening resets it.
void Git::open_branches(bool open, fendrel::Window& window, Cx& cx) {
  branches.branches_open = open;
  if (open) {
    branches.creating_branch = false;
    branches.claim_focus = true;
    branches.highlight.reset();
    branches.branch_error.reset();
    branches.branch_scroll = fendrel::UniformListScrollHandle();
    branches.branch_search.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
      input.set_value(std::string_view(), window, icx);
      input.focus(window, icx.app());
    });
    load_branches(cx);
  } else {
    window.focus(focus);
  }
  cx.notify();
}

// The old list is dropped at once, so no rows show until the new one arrives. The folder and
// generation are copied now, before the task runs, which lets the task tell whether its answer is
// still wanted.
void Git::load_branches(Cx& cx) {
  branches.branches.reset();
  cx.spawn([folder = repo, started = generation, mark = mark_work()](fendrel::WeakEntity<Git> weak,
                                                                      fendrel::AsyncApp async) mutable {
      return marked(std::move(mark), branches_list_task(std::move(weak), std::move(async), folder, started));
    })
      .detach();
}

void Git::close_branch_menu(fendrel::Window& window, Cx& cx) { open_branches(false, window, cx); }

// The rows in display order, matched by substring without regard to case. With "main",
// "Feature/login" and "fix-login", the search " LOGIN " becomes "login" and gives the last two,
// "Feature/login" at index 0. `highlight` is an index into this filtered result, not into the full
// list.
std::vector<std::string> Git::visible_branches(const fendrel::App& app) const {
  std::vector<std::string> out;
  if (!branches.branches)
    return out;
  const std::string query = palette::lower_case(base::unicode::trim(branches_text(branches.branch_search, app)));
  for (const std::string& name : *branches.branches) {
    if (query.empty() || palette::lower_case(name).find(query) != std::string::npos)
      out.push_back(name);
  }
  return out;
}

// Turns the menu to its naming form, with the search text as the proposed name. The search input
// keeps its text, so Escape returns to the same filter.
void Git::start_branch(fendrel::Window& window, Cx& cx) {
  const std::string proposed(base::unicode::trim(branches_text(branches.branch_search, cx.app())));
  branches.creating_branch = true;
  branches.claim_focus = true;
  branches.branch_error.reset();
  branches.branch_name.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
    input.set_value(proposed, window, icx);
    input.focus(window, icx.app());
  });
  cx.notify();
}

void Git::create_branch(fendrel::Window& window, Cx& cx) {
  std::string name(base::unicode::trim(branches_text(branches.branch_name, cx.app())));
  switch_branch(std::move(name), true, window, cx);
}

// Both picking a row and creating a branch end here. An empty name or a running operation is
// ignored silently; the other refusals leave their message in the menu.
void Git::switch_branch(std::string name, bool create, fendrel::Window& window, Cx& cx) {
  if (name.empty() || busy)
    return;
  if (responding) {
    branches.branch_error = std::string(k_wait_message);
    cx.notify();
    return;
  }
  if (!create && status && status->branch == name) {
    close_branch_menu(window, cx);
    return;
  }
  // This check is exact, unlike the search: "Main" passes where "main" exists. It is skipped while
  // no list has loaded, which leaves the answer to the switch itself.
  if (create && branches.branches &&
      std::find(branches.branches->begin(), branches.branches->end(), name) != branches.branches->end()) {
    branches.branch_error = "A branch named " + name + " already exists.";
    cx.notify();
    return;
  }
  branches.branch_error.reset();
  branches.requested_branch = name;
  if (!status)
    return;
  // The switch's own refusal stays in the menu; a failure of the operation
  // itself becomes the page's note.
  run<base::Result<std::string>>(
      "Switching branch…",
      [name, create](const std::filesystem::path& top) -> base::Result<base::Result<std::string>> {
        // `std::in_place` makes the inner result the outer one's value even when it holds an
        // error, so a refused switch still reaches the callback below.
        return base::Result<base::Result<std::string>>(std::in_place,
                                                       engine::worktrees::switch_branch(top, name, create));
      },
      [](Git& git, base::Result<std::string> switched, fendrel::Window& window, Cx& cx) {
        if (!switched) {
          git.branches.branch_error = std::move(switched).error().message;
          cx.notify();
          return;
        }
        git.last_commit.reset();
        // The menu may have been closed while the switch ran; closing it again would pull the
        // focus back to the page.
        if (git.branches.branches_open)
          git.close_branch_menu(window, cx);
        git.files_changed(std::move(*switched), cx);
      },
      window, cx);
}

// Returning without `consume` lets a key travel on, for instance to the text input. Escape is
// tested before the modifiers, so it works with them held too.
void Git::branch_key(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  // Only the keys of the entity's own window, while its menu holds the focus.
  const std::optional<fendrel::AnyWindowHandle> home = app.entity_window(cx.entity_id());
  if (!home || home->window_id() != window.handle().window_id())
    return;
  if (!branches.branches_open || !window.contains_focused(branches.branch_focus.id(), app))
    return;
  const fendrel::Keystroke& keystroke = event.keystroke;
  const bool plain = !keystroke.modifiers.modified();
  const auto consume = [&app] { app.set_propagate_event(false); };

  if (keystroke.key == "escape") {
    // Escape goes back one step: from the naming form to the search, and from the search out of
    // the menu.
    if (branches.creating_branch) {
      branches.creating_branch = false;
      branches.claim_focus = true;
      branches.branch_error.reset();
      branches.branch_search.update(app, [&](TextInput& input, fendrel::Context<TextInput>& icx) {
        input.focus(window, icx.app());
      });
      cx.notify();
    } else {
      branches.branches_open = false;
      window.focus(focus);
      cx.notify();
    }
    consume();
    return;
  }
  if (!plain)
    return;
  if (keystroke.key == "up" || keystroke.key == "down") {
    if (branches.creating_branch)
      return;
    const std::vector<std::string> shown_names = visible_branches(app);
    if (!shown_names.empty()) {
      const std::size_t last = shown_names.size() - 1;
      std::size_t index = 0;
      if (branches.highlight) {
        const std::size_t current = *branches.highlight;
        // The ends don't wrap. With three rows, down from 2 stays at 2 and up from 0 stays at 0;
        // with nothing highlighted, either key picks row 0.
        index = keystroke.key == "down" ? std::min(current + 1, last) : (current == 0 ? 0 : current - 1);
      }
      branches.highlight = index;
      tavrolith_ui::components::menu_reveal_row(branches.branch_scroll.base_handle(), index, k_branch_row_height,
                                                k_branch_top_inset);
      cx.notify();
    }
    consume();
    return;
  }
  if (keystroke.key != "enter")
    return;
  if (branches.creating_branch) {
    create_branch(window, cx);
    consume();
    return;
  }
  const std::vector<std::string> shown_names = visible_branches(app);
  // The search may have narrowed since the highlight was set, so an index past the end counts as
  // no highlight.
  if (branches.highlight && *branches.highlight < shown_names.size()) {
    switch_branch(shown_names[*branches.highlight], false, window, cx);
    consume();
    return;
  }
  // With no match, the first Enter opens the naming form and a second one there creates the
  // branch.
  if (shown_names.empty()) {
    start_branch(window, cx);
    consume();
  }
  // Names shown but none highlighted: the key goes on to the search input
  // (the menu keeps the confirmation it makes from the popover, so the
  // menu stays open).
}

}  // namespace desktop::git
