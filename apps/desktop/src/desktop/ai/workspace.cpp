// The workspace footer under the composer: where the current thread works
// (its branch, or the repositories of its folder), the issue it came from,
// the pull request of its branch, the plan-limit and context chips and the
// options toggle; and the small questions other parts ask of a thread's
// folder.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/options/options.h"
#include "desktop/ai/workspace.h"
#include "desktop/github/readings.h"
#include "fendrel/window/window.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;

// The widest a toggle's label grows before its ellipsis.
constexpr float k_label_width = 232.0f;


// The icon keeps its square when the footer gets narrow; the zero shrink leaves it to the labels
// and chips to give way.
fendrel::AnyElement footer_icon(Symbol symbol, float side) {
  tavrolith_ui::components::Icon shown = tavrolith_ui::components::icon(symbol);
  shown.style().size = fendrel::SizeRefinement<Length>{Length(px(side)), Length(px(side))};
  shown.style().flex_shrink = 0.0f;
  return fendrel::into_any_element(std::move(shown));
}

// Sets a maximum and not a fixed width, so a short label takes no more room than it needs.
fendrel::Div label_line(std::string text, const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div shown = composer::line(std::move(text), 12, palette.text);
  shown.style().max_size.width = Length(px(k_label_width));
  return shown;
}

// A footer_chip of the footer: icon and text on the hover fill.
fendrel::Div footer_chip(const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div made = composer::flex(fendrel::FlexDirection::Row, 6);
  fendrel::StyleRefinement& s = made.style();
  s.size.height = Length(px(28));
  s.padding.left = s.padding.right = DefiniteLength(px(8));
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(6)));
  // Chips may shrink, so a narrow footer squeezes their labels before anything is pushed out of
  // the row.
  s.flex_shrink = 1.0f;
  s.text.color = palette.text;
  return made;
}

// A footer_chip that opens a GitHub page. Only GitHub's own pages are handed
// to the desktop: a saved link or a reading comes from a repository's data
// and could send the user anywhere.
Button link_chip(const char* id, std::string label, std::string tooltip, std::optional<fendrel::AnyElement> icon,
                 std::string url, const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div row = footer_chip(palette);
  row = auto(std::move(row)).child(footer_icon(Symbol::Git, 14));
  // The extra icon stands between the Git mark and the label; the pull request chip uses it for
  // the state of its checks, the issue chip passes none.
  if (icon)
    row = auto(std::move(row)).child(std::move(*icon));
  // The label is copied here, not moved, because the button needs it again as its accessible name.
  row = auto(std::move(row)).child(label_line(label, palette));
  return Button(composer::named(id))
      .ghost()
      .accessibility_label(fendrel::SharedString(label))
      .tooltip(fendrel::SharedString(std::move(tooltip)))
      .child(std::move(row))
      .on_click([url = std::move(url)](const fendrel::ClickEvent&, fendrel::Window&, fendrel::App& app) {
        // The address is tested at the click, not when the chip is built: a chip with an address
        // that does not pass still shows its number and tooltip, but a click on it does nothing.
        if (workspace::opens(url))
          app.open_url(url);
      });
}

}  // namespace

namespace workspace {

// Compares the start of the address byte for byte, so upper and lower case count as different.
bool opens(std::string_view url) { return url.starts_with(github::k_web_prefix); }

// Equal paths are settled by the plain comparison; same_path is asked just for paths that are
// spelled differently.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a == b || protocol::same_path(a, b);
}

// Keeps the names that contain the search text anywhere, in their given order. Searching " Fix "
// among main, bugfix/a and FIX-2 trims and lowers the query to "fix" and keeps the last two. A
// blank search returns the whole list.
std::vector<std::string> visible_branches(const std::vector<std::string>& branches, std::string_view search) {
  std::string query(base::unicode::trim(search));
  // Lowers ASCII letters alone, without asking the locale. Bytes of other UTF-8 characters stay as
  // they are, so names are not damaged, but an accented capital does not match its small form.
  const auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  query = lower(std::move(query));
  if (query.empty())
    return branches;
  std::vector<std::string> kept;
  for (const std::string& name : branches)
    if (query.empty() || lower(name).find(query) != std::string::npos)
      kept.push_back(name);
  return kept;
}

// The two optionals mean different things: an empty outer one says that this thread's provider
// cannot be the writer, an empty inner one that the provider can but no model is known. Callers
// must test the outer one first.
std::optional<std::pair<protocol::Provider, std::optional<std::string>>> writer(const Thread& thread) {
  if (thread.provider != protocol::Provider::Codex && thread.provider != protocol::Provider::Claude)
    return std::nullopt;
  // A model picked in the options wins over the one stored on the thread. workspace_footer names
  // the model in the same order, so a change here belongs there too.
  if (thread.options.model)
    return std::pair{thread.provider, thread.options.model};
  if (!thread.model.empty())
    return std::pair{thread.provider, std::optional<std::string>(thread.model)};
  return std::pair{thread.provider, std::optional<std::string>()};
}

}  // namespace workspace

// Threads without a worktree all work in the project folder, so several threads can share one
// directory.
std::filesystem::path Ai::thread_directory(const Thread& thread) const {
  return thread.worktree ? thread.worktree->cwd : project;
}

// `selected` may lie past the end of the list, which means that no thread is selected; the project
// folder stands in then.
std::filesystem::path Ai::working_directory() const {
  return selected < threads.size() ? thread_directory(threads[selected]) : project;
}

// Compares the folder a thread works in, not the thread itself. Two threads without a worktree
// share the project folder, so one being busy counts for the other as well.
bool Ai::running_in(const std::filesystem::path& folder) const {
  return std::any_of(threads.begin(), threads.end(), [&](const Thread& thread) {
    return thread.busy && workspace::same_folder(thread_directory(thread), folder);
  });
}

// True also when another thread is busy in the same folder, not just the selected one.
bool Ai::running_here() const { return running_in(working_directory()); }

// Branches that are not loaded yet and a search without a match both give an empty list; a caller
// that must tell them apart has to look at branch_menu.branches.
std::vector<std::string> Ai::visible_branches(const fendrel::App& app) const {
  if (!branch_menu.branches)
    return {};
  return workspace::visible_branches(*branch_menu.branches, branch_menu.search.read(app).text().to_string());
}

std::optional<std::pair<protocol::Provider, std::optional<std::string>>> Ai::writer() const {
  if (selected >= threads.size())
    return std::nullopt;
  return workspace::writer(threads[selected]);
}

// A worktree has its own branch, which may differ from the one checked out in the project, so it
// is asked first. The result is empty when the project's branch is not known.
std::optional<std::string> Ai::current_branch() const {
  if (selected < threads.size() && threads[selected].worktree)
    return threads[selected].worktree->branch;
  return project_branch;
}

// Either chip may be missing, so the list holds zero to two elements, with the limits before the
// context. The height is accepted but not used.
std::vector<fendrel::AnyElement> Ai::footer_usage_chips(float width, float, fendrel::Window& window, Cx& cx) {
  std::vector<fendrel::AnyElement> chips;
  if (std::optional<fendrel::AnyElement> limits = limits_chip(width, window, cx))
    chips.push_back(std::move(*limits));
  if (std::optional<fendrel::AnyElement> context = context_meter(width, window, cx))
    chips.push_back(std::move(*context));
  return chips;
}

// Builds the footer from left to right: repository, issue, pull request, spacer, usage chips,
// options toggle. A part without data is left out, so the order of the child calls is the order on
// screen. Without a selected thread the row stays empty but keeps its id.
fendrel::AnyElement Ai::workspace_footer(float width, float height, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  fendrel::Div footer = composer::flex(fendrel::FlexDirection::Row, 8);
  footer.style().min_size.height = Length(px(0));
  footer.style().size.width = Length(fendrel::relative(1));
  if (selected >= threads.size())
    return fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(std::move(footer).id(composer::named("ai-workspace-footer"))));
  // This reference is used to the end of the method, so nothing called on the way may add, remove
  // or reorder threads.
  const Thread& thread = threads[selected];

  // 1. The repository control.
  std::optional<std::string> plain;
  const char* plain_id = "ai-repos";
  // Three cases get a plain label without a menu: a worktree with no base, a project with a
  // repository count, and a project without Git. If none applies and a branch is known, the branch
  // popover is shown; with no branch either, the place stays empty.
  if (thread.worktree && thread.worktree->base.empty()) {
    plain = thread.worktree->branch;
  } else if (!thread.worktree && project_branch_info != 0) {
    // A worktree being created hides the count. Otherwise 1 gives "1 repo" and 3 gives "3 repos";
    // zero does not reach this line.
    plain = thread.creating_worktree    ? std::string("Creating worktree…")
            : project_branch_info == 1 ? std::string("1 repo")
                                       : std::to_string(project_branch_info) + " repos";
  } else if (!thread.worktree && !project_branch && project_branch_read) {
    // Shown only once project_branch_read is set, so a project whose branch is still being read
    // does not flash this text. The separate id lets this state be told from the repository count.
    plain = "No Git found";
    plain_id = "ai-no-git";
  }
  if (plain) {
    fendrel::Div shown = footer_chip(palette);
    shown = auto(std::move(shown)).child(footer_icon(Symbol::Git, 14)).child(label_line(options::one_line(*plain), palette));
    footer = auto(std::move(footer)).child(fendrel::Stateful<fendrel::Div>(
        composer::region(std::move(shown), plain_id).id(composer::named(plain_id))));
  } else if (current_branch()) {
    footer = auto(std::move(footer)).child(branch_popover(width, height, window, cx));
  }

  // 2. The issue footer_chip.
  if (thread.issue)
    footer = auto(std::move(footer))
                 .child(link_chip("ai-issue", "Issue #" + std::to_string(thread.issue->number), "Open the issue on GitHub",
                                  std::nullopt, thread.issue->url, palette));

  // 3. The pull request of the thread's branch, from what was read already.
  if (const std::optional<std::pair<std::filesystem::path, std::string>> branch = github_branch(thread))
    if (const github::Reading* reading = github::reading(branch->first, branch->second, app);
        reading && reading->branch && reading->branch->pull_request) {
      // Borrowed from the reading for this pass only; link_chip takes its strings by value, so the
      // click handler keeps its own copy of the address.
      const engine::github::PullRequest& pull = *reading->branch->pull_request;
      std::string label = "PR #" + std::to_string(pull.number);
      std::optional<fendrel::AnyElement> state;
      // An open pull request is the normal case and gets no suffix: number 41 reads "PR #41" when
      // open and "PR #41 · Draft" as a draft.
      switch (pull.state) {
        case engine::github::PullState::Draft:
          label += " · Draft";
          break;
        case engine::github::PullState::Merged:
          label += " · Merged";
          break;
        case engine::github::PullState::Closed:
          label += " · Closed";
          break;
        case engine::github::PullState::Open:
          break;
      }
      // Merged and closed pull requests show no check mark, whatever their checks say. For the
      // others the worst state wins: one failing check beside three running and nine passed ones
      // gives the red cross, and running ones hide passed ones. With no checks at all, no mark is
      // shown.
      if (pull.state == engine::github::PullState::Open || pull.state == engine::github::PullState::Draft) {
        tavrolith_ui::components::Icon mark = tavrolith_ui::components::icon(Symbol::CircleCheck);
        bool shown = true;
        if (!pull.failing.empty()) {
          mark = tavrolith_ui::components::icon(Symbol::CircleX);
          mark.style().text.color = palette.danger;
        } else if (pull.running > 0) {
          mark = tavrolith_ui::components::icon(Symbol::LoaderCircle);
        } else if (pull.passed > 0) {
          mark.style().text.color = palette.success;
        } else {
          shown = false;
        }
        if (shown) {
          // Set after the choice above, because two of the branches replace the whole icon and
          // would lose a size set earlier.
          mark.style().size = fendrel::SizeRefinement<Length>{Length(px(14)), Length(px(14))};
          state = fendrel::into_any_element(std::move(mark));
        }
      }
      footer = auto(std::move(footer))
                   .child(link_chip("ai-pull-request", label, github::status(pull), std::move(state), pull.url, palette));
    }

  // 4. The spacer, then 5. the right-hand group.
  fendrel::Div spacer = fendrel::div();
  // The growing spacer takes the free width and so pushes the usage chips and the options toggle
  // to the right edge.
  spacer.style().flex_grow = 1.0f;
  footer = auto(std::move(footer)).child(std::move(spacer));
  for (fendrel::AnyElement& usage : footer_usage_chips(width, height, window, cx))
    footer = auto(std::move(footer)).child(std::move(usage));

  // The options toggle and its popover.
  const std::string model_name =
      thread.options.model ? model_id_name(thread.provider, *thread.options.model)
      : !thread.model.empty() ? model_id_name(thread.provider, thread.model)
                              : std::string(protocol::display_name(thread.provider));
  // The name comes from the model picked in the options, else from the thread's own model, else it
  // is the provider's display name, so the toggle is given a name even before a model is known.
  const std::string label = options::toggle_label(thread.provider, thread.options, model_name);
  fendrel::Div face = composer::flex(fendrel::FlexDirection::Row, 6);
  face = auto(std::move(face))
             .child(footer_icon(provider_mark(thread.provider), 14))
             .child(label_line(label, palette))
             .child(footer_icon(Symbol::ChevronDown, 12));
  Button trigger = Button(composer::named("ai-options-toggle"))
                       .ghost()
                       .accessibility_label(fendrel::SharedString(label))
                       // The label is the model alone; a reader is told
                       // what the button chooses beside it.
                       .accessibility_description(
                           fendrel::SharedString::from_static("Agent, model, effort, mode and permissions"))
                       .tooltip(fendrel::SharedString::from_static(
                           "Choose model, effort, mode, and permissions; right-click for recent models"))
                       .child(std::move(face));
  trigger.style().size.height = Length(px(28));
  trigger.style().padding.left = trigger.style().padding.right = DefiniteLength(px(8));
  // Leaves 32 px of the available width free, up to 360 px: a width of 500 gives 360, 300 gives
  // 268, and 20 gives 0 and not a negative size. The height follows the same rule with 430.
  const float popover_width = std::max(std::min(width - 32.0f, 360.0f), 0.0f);
  const float content_height = std::max(std::min(height - 32.0f, 430.0f), 0.0f);
  const bool model_page = options_page == static_cast<std::uint8_t>(options::OptionsPage::Model);
  // The popover's callbacks can be called after this method returns. A weak handle lets them reach
  // the panel without keeping it alive, and each has to upgrade it before use.
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  // Whether it is open is held in options_open, not in the popover: a request to open or close
  // comes back through on_open_change to set_options_open, and the next drawing shows the result.
  // On the model page the focus goes to the search input, elsewhere to the options themselves.
  fendrel_component::popover::Popover popover =
      fendrel_component::popover::Popover(composer::named("ai-options-popover"))
          .trigger(std::move(trigger))
          .placement(fendrel_component::popover::PopoverPlacement::AboveEnd)
          .open(options_open)
          .track_focus(model_page ? model_input.read(app).focus_handle() : options_focus)
          .content_builder([weak, popover_width, content_height](fendrel_base::popover::PopoverState&,
                                                                 fendrel::Window& window,
                                                                 fendrel::Context<fendrel_base::popover::PopoverState>& pcx) {
            std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
            if (!panel)
              return fendrel::into_any_element(fendrel::div());
            // Content is built from the panel as it is at that moment, so the page is read again
            // here and not taken from `model_page`, which was worked out when the footer was
            // drawn.
            return pcx.app().update_entity(*panel, [&](Ai& ai, Cx& acx) {
              fendrel::Div content = composer::flex(fendrel::FlexDirection::Column, 0);
              content.style().align_items = fendrel::AlignItems::Stretch;
              content.style().size.width = Length(px(popover_width));
              content.style().max_size.height = Length(px(content_height));
              // The model page takes the full height, while the other pages are just capped at it
              // and may be lower.
              if (ai.options_page == static_cast<std::uint8_t>(options::OptionsPage::Model))
                content.style().size.height = Length(px(content_height));
              content = auto(std::move(content)).child(ai.options_picker(content_height, window, acx));
              return fendrel::into_any_element(
                  std::move(content).id(composer::named("ai-options")).track_focus(ai.options_focus));
            });
          })
          .on_open_change([weak](const bool& open, fendrel::Window& window, fendrel::App& app) {
            if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
              app.update_entity(*panel, [&](Ai& ai, Cx& acx) { ai.set_options_open(open, window, acx); });
          });
  // The right click is caught on a wrapper around the popover, so the button's normal click still
  // opens the options while the right one opens the recent models.
  fendrel::Div wrapper = fendrel::div();
  wrapper = auto(std::move(wrapper))
                .child(tavrolith_ui::soft::floating(std::move(popover), 12, app))
                .on_mouse_down(fendrel::MouseButton::Right,
                               cx.listener<fendrel::MouseDownEvent>(
                                   [](Ai& ai, const fendrel::MouseDownEvent&, fendrel::Window& w, Cx& c) {
                                     ai.open_recent_models(w, c);
                                   }));
  footer = auto(std::move(footer)).child(std::move(wrapper));
  return fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(
      composer::region(std::move(footer), "ai-workspace-footer").id(composer::named("ai-workspace-footer"))));
}

}  // namespace desktop::ai
