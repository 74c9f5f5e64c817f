// The popovers of the sidebar's two triggers: the repository picker over
// the repositories of the project folder, and the branch menu with its
// search, its list of local branches and the form that creates one.
#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/git/git.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::git {

namespace {

namespace kit = tavrolith_ui::components;
using fendrel::DefiniteLength;
using fendrel::Div;
using fendrel::ElementId;
using fendrel::Length;
using fendrel::px;
using fendrel::relative;
using fendrel::SharedString;
using kit::Button;
using kit::Symbol;
using tavrolith_ui::theme::Palette;

// Builds the contents of two popovers and connects them to the page. Both go through
// `picker_popover`, which takes the open flag from the page, reports changes back to it and draws
// the content by calling into the page through a weak handle. `branch_menu` derives everything
// from the page's current state at each build: `creating_branch` chooses between the searchable
// list and the name form, and a busy page disables most controls. The clicks hand over to
// `pick_repo`, `switch_branch`, `start_branch` and `create_branch`; only the way back from the
// form changes the state right here.
constexpr float k_picker_row = 34.0f;

// Takes literals only, because the id refers to the characters instead of owning them.
ElementId picker_id(const char* name) { return ElementId(SharedString::from_static(name)); }

// Leaves 32 free beside the popover: a viewport of 1000 gives 280, one of 300 gives 268, and one
// below 32 gives 0 instead of a negative width.
float picker_width(float viewport_width) { return std::max(0.0f, std::min(viewport_width - 32.0f, 280.0f)); }

// The rule must not shrink, or a menu short of height could squeeze its single pixel away.
Div picker_rule(const Palette& palette) {
  Div made = fendrel::div();
  made.style().size.height = Length(px(1));
  made.style().size.width = Length(relative(1));
  made.style().flex_shrink = 0.0f;
  made.style().background = fendrel::Fill(palette.divider);
  return made;
}

kit::Icon picker_icon(Symbol symbol, float size, fendrel::Hsla color) {
  kit::Icon made = kit::icon(symbol);
  made.style().size = fendrel::SizeRefinement<Length>{Length(px(size)), Length(px(size))};
  made.style().flex_shrink = 0.0f;
  return std::move(made).text_color(color);
}

// The popover around `trigger` whose content is `build` of the page.
template <class Build>
fendrel::AnyElement picker_popover(const char* id, Button trigger, bool open, float width, fendrel::WeakEntity<Git> weak,
                                   void (Git::*opened)(bool, fendrel::Window&, Git::Cx&), Build build,
                                   const fendrel::App& app) {
  // Lets the element around the trigger fill the width available to it; the popover's own width is
  // set separately below.
  fendrel::StyleRefinement wrapper;
  wrapper.size.width = Length(relative(1));
  // The callbacks hold the page weakly, since they are stored in the element and may run when the
  // page is gone. A change of the open state is then dropped, and the content is an empty element.
  fendrel_component::popover::Popover popover =
      fendrel_component::popover::Popover(picker_id(id))
          .trigger(std::move(trigger))
          .open(open)
          .wrapper_style(std::move(wrapper))
          .on_open_change([weak, opened](const bool& now, fendrel::Window& window, fendrel::App& app) {
            if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
              self->update(app, [&](Git& git, Git::Cx& cx) { (git.*opened)(now, window, cx); });
          })
          .content_builder([weak, build](fendrel_base::popover::PopoverState&, fendrel::Window& window,
                                         fendrel::Context<fendrel_base::popover::PopoverState>& pcx) {
            std::optional<fendrel::Entity<Git>> self = weak.upgrade();
            if (!self)
              return fendrel::into_any_element(fendrel::div());
            // Runs `build` inside an update of the page, so the content is made from the state at
            // that moment and not from the state when the trigger was drawn.
            return pcx.app().update_entity(*self, [&](Git& git, Git::Cx& cx) { return build(git, window, cx); });
          });
  popover.style().size.width = Length(px(width));
  return fendrel::into_any_element(tavrolith_ui::soft::floating(std::move(popover), 12, app));
}

}  // namespace

fendrel::AnyElement Git::repo_picker(Button trigger, float viewport_width, float viewport_height, Cx& cx) {
  // An upper limit, not a fixed height: 320 in a viewport of 720, 180 in one of 400, and 0 from
  // 220 downwards. A short list stays as small as its rows.
  const float height = std::max(0.0f, std::min(viewport_height - 220.0f, 320.0f));
  return picker_popover(
      "git-repo-popover", std::move(trigger), repos_open, picker_width(viewport_width), cx.weak_entity(),
      &Git::open_repos,
      [height](Git& git, fendrel::Window&, Cx& cx) {
        fendrel::App& app = cx.app();
        Div list = fendrel::div();
        {
          fendrel::StyleRefinement& s = list.style();
          s.display = fendrel::Display::Flex;
          s.flex_direction = fendrel::FlexDirection::Column;
          s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
          s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(1)), DefiniteLength(px(1))};
          s.max_size.height = Length(px(height));
        }
        // All rows are built at once, unlike the branch list, which makes them by range.
        for (std::size_t i = 0; i < git.repos.size(); ++i) {
          const Repo& shown = git.repos[i];
          const bool picked = same_path(shown.path, git.repo);
          // A repository whose detail has not arrived yet shows "Reading…" in its place. The
          // listener copies the path, because `repos` may have changed by the time of the click.
          Button row = kit::menu_item(ElementId::name(SharedString(fmt::format("git-repo-{}", i))),
                                      sidebar::one_line(sidebar::folder_name(shown.path)),
                                      shown.detail ? std::optional(*shown.detail) : std::optional(SharedString::from_static("Reading…")),
                                      picked, app)
                           .on_click(cx.listener<fendrel::ClickEvent>(
                               [path = shown.path](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                                 git.pick_repo(path, window, cx);
                               }));
          list = auto(std::move(list)).child(std::move(row));
        }
        list = auto(std::move(list)).overflow_y_scroll();
        // Tracking `repos_focus` lets the page move the keyboard focus to this list.
        return fendrel::into_any_element(
            std::move(list).track_focus(git.repos_focus).id(picker_id("git-repos")));
      },
      cx.app());
}

fendrel::AnyElement Git::branch_picker(Button trigger, float viewport_width, float viewport_height, Cx& cx) {
  // The viewport sizes are captured by value, as the content is built after this call has
  // returned.
  return picker_popover("git-branch-popover", std::move(trigger), branches.branches_open, picker_width(viewport_width),
                        cx.weak_entity(), &Git::open_branches,
                        [viewport_width, viewport_height](Git& git, fendrel::Window& window, Cx& cx) {
                          return git.branch_menu(viewport_width, viewport_height, window, cx);
                        },
                        cx.app());
}

// Stacks the input row, then the list or the form's note, then the status notes and the footer.
// The same popover serves both modes, so a change of `creating_branch` swaps the content without
// closing it.
fendrel::AnyElement Git::branch_menu(float, float viewport_height, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  // The popover takes the focus as it opens, and the menu's keys and typing
  // belong to its input: the input claims the focus back until it holds
  // it. Once held, a focus the user moves elsewhere stays there.
  // The menu's other field, hidden in this mode, passes the focus on too.
  {
    // When the form opens while the search input has the focus, the search is now the hidden
    // field, so the focus moves to the name input even if `claim_focus` is already false.
    const fendrel::Entity<TextInput> field = branches.creating_branch ? branches.branch_name : branches.branch_search;
    const fendrel::Entity<TextInput> hidden = branches.creating_branch ? branches.branch_search : branches.branch_name;
    const std::optional<fendrel::FocusId> focused = window.focused();
    // Reaching the field ends the claim. Without this, each later build would pull the focus back
    // from wherever the user put it.
    if (focused == field.read(app).focus_handle().id())
      branches.claim_focus = false;
    else if (branches.claim_focus || focused == hidden.read(app).focus_handle().id())
      field.update(app, [&](TextInput& input, fendrel::Context<TextInput>& icx) { input.focus(window, icx.app()); });
  }
  const Palette base = sidebar::palette_of(app);
  const bool creating = branches.creating_branch;
  // Covers a running operation of the page as well as `responding`. It disables the input, the
  // branch rows and the footer entries that start something, but not the way back from the form.
  const bool blocked = busy.has_value() || responding;

  Div menu = fendrel::div();
  menu.style().display = fendrel::Display::Flex;
  menu.style().flex_direction = fendrel::FlexDirection::Column;

  // 1. The input row.
  {
    // The two modes use different fields and different ids, so the text of the search and the name
    // being typed are kept apart.
    fendrel_component::input::Input field(creating ? branches.branch_name : branches.branch_search);
    field.style().text.font_size = fendrel::AbsoluteLength(px(12));
    field = auto(std::move(field))
                .id(picker_id(creating ? "git-branch-name-input" : "git-branch-search"))
                .aria_label(SharedString::from_static(creating ? "New branch name" : "Search branches"))
                .height(Length(px(32)))
                .prefix(picker_icon(creating ? Symbol::Plus : Symbol::Search, 14, base.muted))
                .disabled(blocked);
    Div row = fendrel::div();
    fendrel::StyleRefinement& s = row.style();
    // The 32 of the input plus 4 of padding above and below.
    s.size.height = Length(px(40));
    s.flex_shrink = 0.0f;
    s.padding.left = s.padding.right = DefiniteLength(px(6));
    s.padding.top = s.padding.bottom = DefiniteLength(px(4));
    menu = auto(std::move(menu)).child(std::move(row).child(std::move(field))).child(picker_rule(base));
  }

  // 3. The note of the form, or the list.
  if (creating) {
    menu = auto(std::move(menu))
               .child(sidebar::note("git-branch-create-note",
                                    SharedString::from_static("Creates the branch at the current commit and switches "
                                                              "to it. Uncommitted changes come along."),
                                    base.muted));
  } else {
    // A snapshot of the filtered names. The list makes its rows later by index, so it captures
    // this copy, and count, rows and highlight all refer to the same order.
    const std::vector<std::string> names = visible_branches(app);
    // Empty when there is no status or no current branch. No branch has an empty name, so no row
    // is then marked as current.
    const std::string current = status && status->branch ? *status->branch : std::string();
    // The 12 is the list's padding of 6 above and below. Three branches need 3 × 34 + 12 = 114;
    // ten would need 352 and are held at 280, where the list scrolls. In a viewport of 300 the
    // limit is 80.
    const float height = std::max(
        0.0f, std::min({viewport_height - 220.0f, 280.0f, k_picker_row * static_cast<float>(names.size()) + 12.0f}));
    // Only the rows of the requested range are built, so a repository with very many branches
    // stays cheap to draw. This requires rows of equal height, and the height computed above
    // assumes `k_picker_row` for each.
    fendrel::UniformList list = fendrel::uniform_list(
        picker_id("git-branch-list"), names.size(),
        [weak = cx.weak_entity(), names, current, blocked, highlight = branches.highlight,
         hover = base.hover](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App& app) {
          std::vector<fendrel::AnyElement> rows;
          for (std::size_t i = from; i < to && i < names.size(); ++i) {
            // The label is cut at 160 characters while the tooltip shows up to 2000, so long names
            // that look alike can be told apart. The click uses the untouched name, never the
            // shortened one.
            Button row = kit::menu_item(ElementId::name(SharedString(fmt::format("git-branch-{}", i))),
                                        sidebar::one_line(names[i], 160), std::nullopt, names[i] == current, app)
                             .tooltip(SharedString(sidebar::one_line(names[i], 2000)))
                             .disabled(blocked)
                             .on_click([weak, name = names[i]](const fendrel::ClickEvent&, fendrel::Window& window,
                                                               fendrel::App& app) {
                               // The row builder is given the app and not the page's context, so
                               // the click has to find the page through the weak handle.
                               if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
                                 self->update(app, [&](Git& git, Cx& cx) { git.switch_branch(name, false, window, cx); });
                             });
            // An index into the filtered names. One past their end matches no row and marks
            // nothing.
            if (highlight && *highlight == i)
              row.style().background = fendrel::Fill(hover);
            rows.push_back(fendrel::into_any_element(std::move(row)));
          }
          return rows;
        });
    list.style().size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(px(height))};
    list.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
    // The same scroll handle goes to the list and to the soft edges, so the fade follows the
    // list's real position.
    list = auto(std::move(list)).track_scroll(branches.branch_scroll);
    menu = auto(std::move(menu))
               .child(tavrolith_ui::soft::soft_edges(std::move(list), branches.branch_scroll,
                                                     tavrolith_ui::soft::floating_fade_color(app)));
    // Absent branches mean that they are still being loaded; an empty `names` with branches
    // present means that nothing is left to show. The order matters, since `names` may be empty in
    // the first case too.
    if (!branches.branches)
      menu = auto(std::move(menu))
                 .child(sidebar::note("git-branch-loading",
                                      sidebar::loader("git-branch-loader", SharedString::from_static("Loading branches…"), base),
                                      base.muted));
    else if (names.empty())
      menu = auto(std::move(menu))
                 .child(sidebar::note("git-branch-empty", SharedString::from_static("No matching branches."), base.muted));
  }

  // 4. – 6. The notes of a busy folder, a running switch and an error.
  if (responding)
    menu = auto(std::move(menu)).child(sidebar::note("git-branch-busy", SharedString(std::string(k_wait_message)), base.muted));
  // Compares with the exact text of the busy message. If that wording changes where `busy` is set,
  // this note silently stops appearing.
  if (branches.requested_branch && busy && *busy == "Switching branch…")
    menu = auto(std::move(menu))
               .child(sidebar::note("git-branch-pending",
                                    sidebar::loader("git-branch-switching",
                                                    SharedString(fmt::format("Switching to {}…",
                                                                             sidebar::one_line(*branches.requested_branch, 120))),
                                                    base),
                                    base.muted));
  // The error keeps its line breaks, unlike texts passed through `one_line`; only invalid UTF-8 is
  // replaced.
  if (branches.branch_error) {
    Div text = fendrel::div().child(SharedString(base::unicode::lossy(*branches.branch_error)));
    text = auto(std::move(text)).overflow_y_scroll();
    // A long message scrolls within 96 instead of pushing the footer down, and the zero minimum
    // lets it shrink further when the menu is short of height.
    text.style().max_size.height = Length(px(96));
    text.style().min_size.height = Length(px(0));
    menu = auto(std::move(menu))
               .child(sidebar::note("git-branch-error",
                                    fendrel::into_any_element(tavrolith_ui::soft::soft_scroll(
                                        fendrel::Stateful<Div>(std::move(text).id(picker_id("git-branch-error-text"))),
                                        tavrolith_ui::soft::floating_fade_color(app))),
                                    base.danger));
  }

  // 7. – 8. The footer.
  Div footer = fendrel::div();
  footer.style().display = fendrel::Display::Flex;
  footer.style().flex_direction = fendrel::FlexDirection::Column;
  footer.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
  // Captures by reference, which holds because it is called only while this function runs.
  const auto footer_icon = [&](Symbol symbol) { return picker_icon(symbol, 15, base.muted); };
  if (!creating) {
    footer = auto(std::move(footer))
                 .child(kit::menu_item("git-branch-create", "New branch", std::nullopt, false, app)
                            .icon(fendrel_component::button::ButtonIcon(footer_icon(Symbol::Plus)))
                            .disabled(blocked)
                            .on_click(cx.listener<fendrel::ClickEvent>(
                                [](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                                  git.start_branch(window, cx);
                                })));
  } else {
    // Read again at each build, so the button follows the typing. A name of nothing but spaces
    // counts as empty and leaves "Create and switch" disabled.
    const bool empty_name = base::unicode::is_blank(branches.branch_name.read(app).text().to_string());
    footer = auto(std::move(footer))
                 .child(kit::menu_item("git-branch-create-confirm", "Create and switch", std::nullopt, false, app)
                            .icon(fendrel_component::button::ButtonIcon(footer_icon(Symbol::Plus)))
                            .disabled(blocked || empty_name)
                            .on_click(cx.listener<fendrel::ClickEvent>(
                                [](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                                  git.create_branch(window, cx);
                                })))
                 .child(kit::menu_item("git-branch-create-cancel", "Back to branches", std::nullopt, false, app)
                            .icon(fendrel_component::button::ButtonIcon(footer_icon(Symbol::ChevronLeft)))
                            .on_click(cx.listener<fendrel::ClickEvent>(
                                [](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                                  // Goes back to the list without closing the menu. This entry is
                                  // not disabled by `blocked`, so the form can be left while
                                  // something is running.
                                  git.branches.creating_branch = false;
                                  // Set along with the direct focus call below, so that the next
                                  // build of the menu still claims the focus for the search if it
                                  // has not arrived there.
                                  git.branches.claim_focus = true;
                                  // The error note is shown in both modes, so a failed creation
                                  // would otherwise remain visible above the list's footer.
                                  git.branches.branch_error.reset();
                                  git.branches.branch_search.update(
                                      cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
                                        input.focus(window, icx.app());
                                      });
                                  // Changing the fields does not redraw by itself; this asks for
                                  // the build that shows the list again.
                                  cx.notify();
                                })));
  }
  menu = auto(std::move(menu)).child(picker_rule(base)).child(std::move(footer));
  // Enter that no row took reaches the search input and, bound there to the
  // popover's confirmation, would close the menu: the menu keeps it.
  menu = auto(std::move(menu)).on_action<fendrel_base::actions::Confirm>(
      [](const fendrel_base::actions::Confirm&, fendrel::Window&, fendrel::App&) {});
  // `branch_focus` belongs to the menu as a whole and is separate from the handles of its two
  // inputs, which `branch_menu` compares against when it decides where the focus goes.
  return fendrel::into_any_element(std::move(menu).track_focus(branches.branch_focus).id(picker_id("git-branches")));
}

}  // namespace desktop::git
