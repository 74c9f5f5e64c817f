// The source-control sidebar as drawn each frame: the title and note while
// the repository is read or missing; else the header card (repository and
// branch triggers, the sync button, the pull-request row), the GitHub note,
// the tabs with the refresh button, and the changes or history list.
#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/git/git.h"
#include "desktop/git/sidebar/kit.h"
#include "desktop/github/readings.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/spinner/spinner.h"
#include "tavrolith_components/segmented/segmented.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::git {

namespace {

namespace kit = tavrolith_ui::components;
using fendrel::AbsoluteLength;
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

// The exact texts that busy holds while the sync button's own work runs. sidebar() compares busy
// with them as whole strings, so a text changed elsewhere but not here would make the button look
// blocked by other work instead of spinning.
constexpr std::string_view k_sync_labels[] = {"Fetching…", "Pulling…", "Pushing…", "Publishing…"};

// from_static takes strings that last for the whole run, so pass literals only;
// side_trigger_content hands its value_id straight on to here and carries the same condition.
ElementId side_id(const char* name) { return ElementId(SharedString::from_static(name)); }

Div side_column() {
  Div made = fendrel::div();
  made.style().display = fendrel::Display::Flex;
  made.style().flex_direction = fendrel::FlexDirection::Column;
  return made;
}

Div side_row() {
  Div made = fendrel::div();
  made.style().display = fendrel::Display::Flex;
  made.style().flex_direction = fendrel::FlexDirection::Row;
  made.style().align_items = fendrel::AlignItems::Center;
  return made;
}

// A zero basis with grow 1 hands the element the space left by its siblings, whatever its own
// content measures. Callers also set a minimum size of 0 on the main axis, because a flex item
// otherwise refuses to shrink below its content.
void side_grow(fendrel::StyleRefinement& s) {
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  s.flex_basis = Length(px(0));
}

// Shrink is 0 so that a long text beside the icon cannot squeeze it out of its square.
kit::Icon side_icon(Symbol symbol, float size, fendrel::Hsla color) {
  kit::Icon made = kit::icon(symbol);
  made.style().size = fendrel::SizeRefinement<Length>{Length(px(size)), Length(px(size))};
  made.style().flex_shrink = 0.0f;
  return std::move(made).text_color(color);
}

// The loader spinner turning `icon` once every 0.8 s.
fendrel::AnyElement side_spinner(kit::Icon icon, fendrel::Hsla color) {
  return fendrel::into_any_element(fendrel_component::spinner::Spinner().icon(std::move(icon)).color(color).style_color(color));
}

// The 1-pixel rule between the card's rows; it runs into the padding.
Div side_rule(const Palette& palette) {
  Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.size.height = Length(px(1));
  s.flex_shrink = 0.0f;
  // Minus 3 on each side cancels the card's 3-pixel padding, so the rule reaches the card's
  // border. The two numbers must change together.
  s.margin.left = s.margin.right = Length(px(-3));
  s.background = fendrel::Fill(palette.divider);
  return made;
}

// A card row button: full width, 40 high, content at the start.
Button side_card_button(ElementId id, const fendrel::App& app) {
  Button made = Button(std::move(id)).ghost();
  fendrel::StyleRefinement content;
  content.justify_content = fendrel::AlignContent::FlexStart;
  // auto(std::move(x)) moves x into a fresh temporary before the builder call. If the call hands
  // back a reference to its own object, assigning that straight to x would move x onto itself; the
  // temporary prevents this wherever the pattern is used below.
  made = auto(std::move(made)).content_style(std::move(content));
  made.style().size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(px(40))};
  made.style().padding.left = made.style().padding.right = DefiniteLength(px(10));
  return kit::outer_button::on_well(std::move(made), app);
}

// The content row inside a card button.
Div side_content() {
  // Full width lets the growing text column push whatever follows it, such as a chevron or a
  // badge, to the far end. The minimum width of 0 lets long text be cut rather than widen the row
  // past its button.
  Div made = side_row();
  made.style().gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(10))};
  made.style().size.width = Length(relative(1));
  made.style().min_size.width = Length(px(0));
  return made;
}

// A trigger's caption over its value, then the chevron.
Div side_trigger_content(fendrel::AnyElement icon, const char* value_id, std::string caption, std::string value,
                         const Palette& palette) {
  // The text column takes the room between the icon and the chevron and may shrink to nothing, so
  // the chevron stays at the right end for a name of any length.
  Div text = side_column();
  side_grow(text.style());
  text.style().min_size.width = Length(px(0));
  text.style().align_items = fendrel::AlignItems::FlexStart;
  Div top = fendrel::div();
  top.style().text.font_size = AbsoluteLength(px(10));
  top.style().text.color = palette.muted;
  // The column aligns its children to the start instead of stretching them, so the name needs an
  // explicit full width; that is the limit at which truncate cuts it.
  Div name = fendrel::div().truncate();
  name.style().size.width = Length(relative(1));
  name.style().text.font_size = AbsoluteLength(px(13));
  name.style().text.font_weight = fendrel::FontWeight(500);
  text = auto(std::move(text))
             .child(std::move(top).child(SharedString(std::move(caption))))
             .child(std::move(name).child(SharedString(std::move(value))).id(side_id(value_id)));
  return side_content().child(std::move(icon)).child(std::move(text)).child(side_icon(Symbol::ChevronDown, 14, palette.muted));
}

// The first line of a message, without a trailing carriage return.
std::string side_first_line(std::string_view message) {
  // Without a newline, find gives npos and substr takes the whole message. For "one\r\ntwo" the
  // cut leaves "one\r", and the next step drops the carriage return to give "one". The empty test
  // must come before back(), which is undefined on an empty view.
  std::string_view line = message.substr(0, message.find('\n'));
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  return sidebar::one_line(line);
}

// A note laid over a list area.
Div side_list_note(const Palette& outer) {
  // Absolute placement takes the note out of the column's layout, so the list keeps its full size.
  // With no bottom inset the note is as tall as its text, and it is placed against the nearest
  // positioned ancestor, here the list area that sidebar() marks Relative.
  Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.position = fendrel::Position::Absolute;
  s.inset.top = s.inset.left = s.inset.right = Length(px(0));
  s.padding.left = s.padding.right = DefiniteLength(px(20));
  s.padding.top = DefiniteLength(px(14));
  s.text.font_size = AbsoluteLength(px(12));
  s.text.color = outer.muted;
  return made;
}

}  // namespace

void Git::open_pull_request_link(const std::string& address, Cx& cx) {
  // An address that does not begin with github::k_web_prefix is dropped without a message; the row
  // that was clicked then does nothing. The address comes from the url of the pull request that
  // was read.
  if (!address.starts_with(github::k_web_prefix))
    return;
  cx.app().open_url(address);
}

// The switch names every kind it handles and has no default, so a compiler that checks enum
// switches can point out a newly added kind. MissingGitFolder leaves the switch and shares its
// heading with any value that matches no case.
std::string absence_heading(const engine::git::Absence& absence) {
  switch (absence.kind) {
    case engine::git::Absence::Kind::Bare:
      return "A bare repository";
    case engine::git::Absence::Kind::GitFolder:
      return "Inside a .git folder";
    case engine::git::Absence::Kind::MissingGitFolder:
      break;
  }
  return "Repository not found";
}

// Built like absence_heading, but only the last text uses absence.target. The target is a file
// path, which need not be valid text, so it goes through lossy before it is formatted.
std::string absence_text(const engine::git::Absence& absence) {
  switch (absence.kind) {
    case engine::git::Absence::Kind::Bare:
      return "This folder is a bare Git repository: it has no working files to show.";
    case engine::git::Absence::Kind::GitFolder:
      return "This folder is inside a repository's .git folder, which holds git's own records, not working files.";
    case engine::git::Absence::Kind::MissingGitFolder:
      break;
  }
  return fmt::format("This folder's .git file points to {}, which does not exist.",
                     base::unicode::lossy(absence.target));
}

// Builds the whole element tree anew on each call and returns at one of three points: no status
// yet, the Changes tab, or the History tab. The pieces are moved into their parents, so a row must
// be added to the card before the card goes into the column, and a moved piece must not be used
// again.
fendrel::Stateful<fendrel::Div> Git::sidebar(Cx& cx, float viewport_width, float viewport_height) {
  fendrel::App& app = cx.app();
  // Two palettes are in use: base colors what sits on the card, outer what is drawn directly on
  // the sidebar's background, such as the notes and the list captions.
  const Palette base = sidebar::palette_of(app);
  const Palette outer = base.on_outer();

  Div column = side_column();
  {
    fendrel::StyleRefinement& s = column.style();
    s.size.width = Length(px(sidebar_width));
    s.size.height = Length(relative(1));
    s.flex_shrink = 0.0f;
    s.background = fendrel::Fill(outer.outer);
    s.text.color = outer.text;
  }

  // The header card and its rows.
  Div card = side_column();
  {
    fendrel::StyleRefinement& s = card.style();
    s.margin.left = s.margin.right = Length(px(6));
    s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(3)));
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(3)), DefiniteLength(px(3))};
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
    s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    s.border_color = base.border;
    s.background = fendrel::Fill(base.card);
    // Clips the card's children to its rounded outline, which the rules reach through their
    // negative side margins.
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
    s.flex_shrink = 0.0f;
  }
  const std::string repo_label = sidebar::folder_name(repo);
  const std::string repo_path = base::unicode::lossy(repo.native());
  // With fewer than two repositories there is nothing to pick, so the card gets no repository row,
  // and the rule that would follow it is left out further down as well.
  if (repos.size() >= 2) {
    Button trigger = side_card_button(side_id("git-repo-toggle"), app)
                         .accessibility_label(SharedString(fmt::format("Repository: {}", repo_label)))
                         .tooltip(SharedString(repo_path))
                         .child(side_trigger_content(fendrel::into_any_element(side_icon(Symbol::FolderOpen, 16, base.muted)),
                                                     "git-repo-name", "Repository", sidebar::one_line(repo_label), base));
    card = auto(std::move(card)).child(repo_picker(std::move(trigger), viewport_width, viewport_height, cx));
  }

  // A. Before the status is known.
  if (!status) {
    // The picker stays available while a repository is being read or cannot be read, so the user
    // can switch to another. With a single repository the card would be empty here, so a plain
    // title takes its place.
    if (repos.size() >= 2) {
      column = auto(std::move(column)).child(std::move(card));
    } else {
      Div title = side_row();
      title.style().size.height = Length(px(52));
      title.style().flex_shrink = 0.0f;
      title.style().padding.left = title.style().padding.right = DefiniteLength(px(20));
      title.style().text.font_size = AbsoluteLength(px(12));
      title.style().text.font_weight = fendrel::FontWeight(500);
      title.style().text.color = outer.muted;
      column = auto(std::move(column)).child(std::move(title).child(SharedString::from_static("Source control")));
    }
    Div area = fendrel::div();
    area.style().padding.left = area.style().padding.right = DefiniteLength(px(20));
    area.style().padding.top = DefiniteLength(px(14));
    area.style().text.font_size = AbsoluteLength(px(12));
    area.style().text.color = outer.muted;
    // A bare repository is a repository, so it says what it is; every other
    // folder without a work tree, a failed read too, is not in one (the
    // canvas says which and why).
    const bool bare = absence && !status_error && absence->kind == engine::git::Absence::Kind::Bare;
    // loaded separates a finished read that gave no status from one still under way. absence is
    // dereferenced only when bare is true, and bare already requires absence to be set.
    if (loaded)
      area = auto(std::move(area))
                 .child(fendrel::div()
                            .child(bare ? SharedString(absence_text(*absence))
                                        : SharedString::from_static("This folder is not in a Git repository."))
                            .id(side_id("git-not-repository")));
    else
      area = auto(std::move(area)).child(sidebar::loader("git-reading", SharedString::from_static("Reading the repository…"), outer));
    // Everything after this return may rely on status being set.
    return std::move(column).child(std::move(area)).id(side_id("sidebar"));
  }

  // B. The repository shown.
  const Status& st = *status;
  // Divides the repository trigger from the branch trigger, so it is needed only when the former
  // was drawn.
  if (repos.size() >= 2)
    card = auto(std::move(card)).child(side_rule(base));

  // The branch trigger.
  {
    // Each of the three cases below sets caption, value and icon, which is why icon can be
    // dereferenced afterwards without a test.
    std::string caption;
    std::string value;
    std::optional<fendrel::AnyElement> icon;
    // During a switch the trigger already names the branch asked for, not the one still recorded
    // in the status. This depends on the exact text in busy; if the text differs or no branch is
    // recorded as requested, the trigger falls back to the status.
    if (busy && *busy == "Switching branch…" && branches.requested_branch) {
      caption = "Switching to";
      value = *branches.requested_branch;
      icon = side_spinner(side_icon(Symbol::LoaderCircle, 16, base.muted), base.muted);
    } else if (st.branch) {
      caption = "Current branch";
      value = *st.branch;
      icon = fendrel::into_any_element(side_icon(Symbol::Git, 16, base.muted));
    } else {
      caption = "Detached HEAD";
      // A detached HEAD is shown by the first seven characters of its commit id: "0123456789ab"
      // gives "0123456". An id shorter than that is shown whole, and a missing one leaves the
      // value empty.
      value = st.oid ? st.oid->substr(0, 7) : std::string();
      icon = fendrel::into_any_element(side_icon(Symbol::Git, 16, base.muted));
    }
    // Done once, before both uses, so that the accessibility label and the drawn name carry the
    // same text.
    value = sidebar::one_line(value, 120);
    // The tooltip gives the full repository path. With a single repository there is no repository
    // trigger, and this is the one place in the sidebar where the path can be seen.
    Button trigger = side_card_button(side_id("git-branch-toggle"), app)
                         .accessibility_label(SharedString(fmt::format("{}: {}", caption, value)))
                         .tooltip(SharedString(repo_path))
                         .child(side_trigger_content(std::move(*icon), "git-branch-name", caption, value, base));
    card = auto(std::move(card)).child(branch_picker(std::move(trigger), viewport_width, viewport_height, cx));
  }

  // The sync button.
  if (const std::optional<SyncState> state = sync_state()) {
    // True when the work in progress was one of the sync kinds, as opposed to, say, a branch
    // switch. It decides the label, the spinner and whether being busy disables the button.
    const bool own = busy && std::find(std::begin(k_sync_labels), std::end(k_sync_labels), *busy) != std::end(k_sync_labels);
    // Without an action the button is always disabled. With one, other work disables it but its
    // own does not: "Switching branch…" dims the button, while "Pulling…" leaves it undimmed with
    // a spinner.
    const bool disabled = own ? !state->action : (busy.has_value() || !state->action);
    // While its own work runs the button shows the text of busy; the hint underneath still comes
    // from the sync state.
    const std::string label = own ? std::string(*busy) : state->label;
    fendrel::AnyElement icon = own ? side_spinner(side_icon(Symbol::RefreshCw, 16, base.muted), base.muted)
                                   : fendrel::into_any_element(side_icon(state->symbol, 16, base.muted));
    Div content = side_content().child(std::move(icon)).child(
        sidebar::two_lines("git-sync-label", SharedString(label), SharedString(state->hint), base));
    // The test asks whether a count is present, not whether it is above zero, so a count of 0
    // would be drawn as "0".
    if (state->count) {
      Div badge = fendrel::div();
      fendrel::StyleRefinement& s = badge.style();
      s.flex_shrink = 0.0f;
      s.padding.left = s.padding.right = DefiniteLength(px(7));
      s.padding.top = s.padding.bottom = DefiniteLength(px(1));
      s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
      s.background = fendrel::Fill(base.hover);
      s.text.font_size = AbsoluteLength(px(11));
      s.text.color = base.text;
      content = auto(std::move(content))
                    .child(std::move(badge).child(SharedString(fmt::format("{}", *state->count))).id(side_id("git-sync-count")));
    }
    // The opacity covers the whole content row, so the icon and the badge fade with the text.
    if (disabled) {
      content.style().text.color = base.muted;
      content.style().opacity = 0.5f;
    }
    // The click handler captures nothing from this draw. Git::sync therefore works from the state
    // at the moment of the click, which may be newer than the label shown.
    Button sync_button = side_card_button(side_id("git-sync"), app)
                             .accessibility_label(SharedString(fmt::format("{}. {}", label, state->hint)))
                             .disabled(disabled)
                             .loading(own)
                             .child(std::move(content))
                             .on_click(cx.listener<fendrel::ClickEvent>(
                                 [](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                                   git.sync(window, cx);
                                 }));
    card = auto(std::move(card)).child(side_rule(base)).child(std::move(sync_button));
  }

  // The pull-request row and the GitHub note.
  std::optional<std::string> github_failure;
  // A detached HEAD has no branch to look up, so it gets neither the pull-request row nor the
  // GitHub note.
  if (st.branch) {
    // May be null, in which case nothing about GitHub is drawn. The reading is looked up again at
    // each draw, so a later one appears at the next draw.
    const github::Reading* reading = github::reading(repo, *st.branch, app);
    if (reading && reading->error)
      github_failure = side_first_line(*reading->error);
    // An error wins over a branch found in the same reading: the row is left out and only the
    // first line of the error appears, below the card.
    if (reading && reading->branch && !reading->error) {
      const engine::github::Branch& found = *reading->branch;
      std::optional<std::string> label;
      std::string detail;
      std::optional<std::string> link;
      std::optional<fendrel::AnyElement> icon;
      const std::optional<engine::github::PullRequest>& pull = found.pull_request;
      using engine::github::PullState;
      // An open or draft pull request is shown regardless of its commit; a merged or closed one
      // only while its commit is still the current one. If number 12 was merged at commit A and
      // HEAD is at A, it is shown; after a new commit B it no longer describes the branch, and the
      // next case may offer a new pull request.
      if (pull && (pull->state == PullState::Open || pull->state == PullState::Draft ||
                   (st.oid && pull->commit == *st.oid))) {
        label = fmt::format("Pull request #{}", pull->number);
        detail = github::status(*pull);
        link = pull->url;
        // The order sets what wins. A merged or closed pull request ignores its checks; after that
        // one failing check outweighs running ones, and running ones outweigh passed ones. With 1
        // failing, 2 running and 5 passed the icon is CircleX. With no checks at all it is the
        // plain fork.
        if (pull->state == PullState::Merged || pull->state == PullState::Closed)
          icon = fendrel::into_any_element(side_icon(Symbol::GitFork, 16, base.muted));
        else if (!pull->failing.empty())
          icon = fendrel::into_any_element(side_icon(Symbol::CircleX, 16, base.danger));
        else if (pull->running > 0)
          icon = fendrel::into_any_element(side_icon(Symbol::LoaderCircle, 16, base.muted));
        else if (pull->passed > 0)
          icon = fendrel::into_any_element(side_icon(Symbol::CircleCheck, 16, base.success));
        else
          icon = fendrel::into_any_element(side_icon(Symbol::GitFork, 16, base.muted));
      } else if (st.upstream && st.ahead == 0) {
        // Offered only when the branch has an upstream and no local commits are ahead of it, so
        // that the pull request would hold everything committed here. If neither case applies,
        // label stays empty and the row is not drawn.
        label = "Open pull request";
        detail = fmt::format("On {}", found.base.value_or(""));
        icon = fendrel::into_any_element(side_icon(Symbol::GitFork, 16, base.muted));
      }
      // Both cases that set label also set icon, so a present label means that icon can be
      // dereferenced below.
      if (label) {
        const bool preparing = busy && *busy == "Preparing pull request…";
        // Other work blocks only the row that opens the form. A row with a link stays usable
        // meanwhile, since it merely opens a page. While the form is being prepared the row shows
        // as loading, not as disabled.
        const bool disabled = !preparing && !link && busy.has_value();
        if (preparing)
          icon = side_spinner(side_icon(Symbol::LoaderCircle, 16, base.muted), base.muted);
        Div content = side_content().child(std::move(*icon)).child(sidebar::two_lines(
            "git-pull-request-label", SharedString(sidebar::one_line(*label)), SharedString(sidebar::one_line(detail)), base));
        if (disabled) {
          content.style().text.color = base.muted;
          content.style().opacity = 0.5f;
        }
        // The handler holds its own copy of link, because it runs after this function has returned
        // and must not refer to a local or to the reading. Whether it opens the page or the form
        // is thus fixed when the row is drawn.
        Button row = side_card_button(side_id("git-pull-request"), app)
                         .accessibility_label(SharedString(fmt::format("{}. {}", *label, detail)))
                         .disabled(disabled)
                         .loading(preparing)
                         .child(std::move(content))
                         .on_click(cx.listener<fendrel::ClickEvent>(
                             [link](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                               // A link opens only on GitHub's site; without
                               // a pull request the row opens the form.
                               if (link)
                                 git.open_pull_request_link(*link, cx);
                               else
                                 git.open_pull_request(window, cx);
                             }));
        if (link && !disabled)
          row = auto(std::move(row)).tooltip(SharedString::from_static("Open the pull request on GitHub"));
        card = auto(std::move(card)).child(side_rule(base)).child(std::move(row));
      }
    }
  }
  // The card is complete and moved away here. The GitHub failure was kept aside so that its note
  // can follow below the card instead of inside it.
  column = auto(std::move(column)).child(std::move(card));
  if (github_failure) {
    Div note = fendrel::div().truncate();
    fendrel::StyleRefinement& s = note.style();
    s.margin.top = Length(px(6));
    s.margin.left = s.margin.right = Length(px(6));
    s.padding.left = s.padding.right = DefiniteLength(px(10));
    s.text.font_size = AbsoluteLength(px(10));
    s.text.color = outer.muted;
    s.flex_shrink = 0.0f;
    column = auto(std::move(column)).child(std::move(note).child(SharedString(*github_failure)).id(side_id("git-github-note")));
  }

  // The tab row.
  const std::size_t change_count = st.changes.size();
  {
    // The order is relied on below: index 0 is Changes and index 1 is History, both when marking
    // the selected tab and when handling a pick. The number is left off when there are no changes,
    // so 0 gives "Changes" and 3 gives "Changes 3".
    std::vector<SharedString> options{
        SharedString(change_count == 0 ? std::string("Changes") : fmt::format("Changes {}", change_count)),
        SharedString::from_static("History")};
    tavrolith_components::segmented::SegmentedControl tabs(side_id("git-tab"), std::move(options));
    // loading follows reloading, so the button also shows a reload that was not started by a click
    // on it.
    Button refresh = kit::icon_button("git-refresh", "Refresh", Symbol::RefreshCw)
                         .tooltip(SharedString::from_static("Refresh \u00b7 F5"))
                         .loading(reloading)
                         .on_click(cx.listener<fendrel::ClickEvent>(
                             [](Git& git, const fendrel::ClickEvent&, fendrel::Window&, Cx& cx) { git.reload(cx); }));
    refresh.style().size = fendrel::SizeRefinement<Length>{Length(px(28)), Length(px(28))};
    refresh.style().flex_shrink = 0.0f;
    refresh = kit::outer_button::on_well(std::move(refresh), app);
    Div row = side_row();
    fendrel::StyleRefinement& s = row.style();
    s.margin.top = Length(px(10));
    s.margin.left = s.margin.right = Length(px(6));
    s.margin.bottom = Length(px(6));
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(6)), DefiniteLength(px(6))};
    s.flex_shrink = 0.0f;
    // The tabs fill what the row has left: 28 is the refresh button's width and 18 is the two side
    // margins of 6 plus the gap of 6. A sidebar 300 wide leaves 254 for the tabs. max keeps the
    // width from going negative in a very narrow sidebar. Changing the margins, the gap or the
    // button size means changing this sum.
    column = auto(std::move(column))
                 .child(std::move(row)
                            .child(std::move(tabs)
                                       .selected(history_tab ? 1 : 0)
                                       .width(tavrolith_components::segmented::SegmentWidth::fixed(
                                           std::max(0.0f, sidebar_width - 18 - 28)))
                                       .label(SharedString::from_static("Changes or History"))
                                       .base(base.card)
                                       .on_pick([weak = cx.weak_entity()](std::size_t index, fendrel::Window& window,
                                                                          fendrel::App& app) {
                                         // The callback holds a weak handle, so it does not keep
                                         // Git alive; if Git is gone, the pick is dropped.
                                         if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
                                           self->update(app, [&](Git& git, Cx& cx) { git.show_tab(index == 1, window, cx); });
                                       }))
                            .child(std::move(refresh))
                            .id(side_id("git-tabs")));
  }

  // The list area of either tab.
  Div area = side_column();
  // Makes the area the reference box for the absolutely placed notes that are laid over the list.
  area.style().position = fendrel::Position::Relative;
  side_grow(area.style());
  // Without a minimum height of 0 the area could not shrink below its content, and a long list
  // would push past the sidebar's end instead of scrolling.
  area.style().min_size.height = Length(px(0));
  // Copied into the list and checkbox callbacks, which run later than this call. They capture this
  // handle rather than st or other locals, which would dangle by then.
  fendrel::WeakEntity<Git> weak = cx.weak_entity();
  if (!history_tab) {
    Div body = side_column();
    side_grow(body.style());
    body.style().min_size.height = Length(px(0));
    // While an operation is recorded, single files cannot be left out: the unchecked paths are
    // ignored in the count and the checkbox is disabled.
    const bool operation = st.operation.has_value();
    if (change_count > 0) {
      // Both are in byte order of their paths: one walk counts the left-out
      // paths that are still changes, with no lookup per change.
      std::size_t left = 0;
      if (!operation && !unchecked.empty()) {
        // For changes a, c, d and unchecked b, c: at a nothing moves; at c the walk passes b and
        // matches c, so left becomes 1; at d it passes c, reaches the end and stops. Two of three
        // files are included. If either list were not in this order, matches would be missed.
        auto next = unchecked.begin();
        for (const Change& change : st.changes) {
          // Skips unchecked paths that are not among the changes, so they do not count as left
          // out.
          while (next != unchecked.end() && *next < change.path)
            ++next;
          if (next == unchecked.end())
            break;
          // next stays on the matched path; the following change has a greater path and moves it
          // on.
          if (*next == change.path)
            ++left;
        }
      }
      // left grows at most once per change, so this unsigned subtraction cannot wrap below zero.
      const std::size_t included = change_count - left;
      // With 5 changes and 2 left out this reads "3 of 5 files included". With nothing left out it
      // is the plain total, with its own wording for a single file.
      std::string count = included < change_count && !operation
                              ? fmt::format("{} of {} files included", included, change_count)
                              : change_count == 1 ? std::string("1 changed file")
                                                  : fmt::format("{} changed files", change_count);
      // The box is checked only when no path is unchecked and no operation is recorded. Its
      // callback ignores the new value it is given and leaves the outcome to toggle_all, which
      // works from Git's own state.
      fendrel_component::checkbox::Checkbox box =
          fendrel_component::checkbox::Checkbox(side_id("git-check-all-box"))
              .label(SharedString::from_static("Include every changed file"))
              .checked(unchecked.empty() && !operation)
              .disabled(operation)
              .on_change([weak](const bool&, fendrel::Window&, fendrel::App& app) {
                if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
                  self->update(app, [&](Git& git, Cx& cx) { git.toggle_all(cx); });
              });
      box.style().flex_grow = 0.0f;
      // The box gives way with the space around it, so that its label
      // column cuts the label and the whole box stays where it takes
      // presses.
      box.style().min_size.width = Length(px(0));
      // The count keeps its words; the box's label gives way first.
      Div count_text = fendrel::div();
      // Shrink 0 and no wrapping together keep the count whole on one line; either one alone would
      // let a narrow sidebar squeeze or break it.
      count_text.style().flex_shrink = 0.0f;
      count_text.style().text.white_space = fendrel::WhiteSpace::Nowrap;
      fendrel::Stateful<Div> include_all = sidebar::own_clicks(side_id("git-check-all"));
      include_all.style().flex_shrink = 1.0f;
      include_all.style().min_size.width = Length(px(0));
      // A label squeezed below its width ends in an ellipsis at the box's
      // end, not drawn on over the count beside it.
      include_all.style().text.white_space = fendrel::WhiteSpace::Nowrap;
      include_all.style().text.text_overflow = fendrel::TextOverflow::truncate(fendrel::SharedString::from_static("…"));
      Div row = side_row();
      fendrel::StyleRefinement& s = row.style();
      s.size.height = Length(px(32));
      s.flex_shrink = 0.0f;
      s.margin.left = s.margin.right = Length(px(6));
      s.padding.left = DefiniteLength(px(10));
      s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(10))};
      s.text.font_size = AbsoluteLength(px(12));
      s.text.color = outer.muted;
      body = auto(std::move(body))
                 .child(std::move(row)
                            .child(std::move(include_all).child(std::move(box)))
                            .child(std::move(count_text).child(SharedString(std::move(count))).id(side_id("git-change-count"))));
    }
    // The rows are made on request for the range from..to, by Git::change_rows and from Git's
    // state at that time. If Git is gone the callback returns no rows. The list is built even with
    // no changes; the note then lies over it.
    fendrel::UniformList list = fendrel::uniform_list(
        side_id("git-changes"), change_count,
        [weak](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App& app) {
          std::vector<fendrel::AnyElement> rows;
          if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
            self->update(app, [&](Git& git, Cx& cx) { rows = git.change_rows(from, to, cx); });
          return rows;
        });
    list.style().size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    // The list, the soft edges and the scrollbar must share this one handle to agree on the
    // position. It belongs to Git and not to this call, so the position outlasts the redraw.
    list = auto(std::move(list)).track_scroll(changes_scroll);
    area = auto(std::move(area)).child(tavrolith_ui::soft::soft_edges(std::move(list), changes_scroll, outer.outer));
    if (change_count > 0)
      area = auto(std::move(area))
                 .child(fendrel_base::scrollbar::Scrollbar(changes_scroll).axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));
    else
      area = auto(std::move(area))
                 .child(side_list_note(outer).child(SharedString::from_static("No local changes.")).id(side_id("git-changes-note")));
    body = auto(std::move(body)).child(std::move(area));
    // The Changes tab ends here, with the pull-request form or the commit form beneath the list.
    // Only the History tab goes on past this return, and it has no form.
    return std::move(column)
        .child(std::move(body))
        .child(form ? pull_request_form(cx) : commit_form(cx))
        .id(side_id("sidebar"));
  }

  const std::size_t commit_count = history.commits.size();
  fendrel::UniformList list = fendrel::uniform_list(
      side_id("git-history"), commit_count,
      [weak](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App& app) {
        std::vector<fendrel::AnyElement> rows;
        if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
          self->update(app, [&](Git& git, Cx& cx) { rows = git.history_rows(from, to, cx); });
        return rows;
      });
  list.style().size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  // History has a scroll handle of its own, so scrolling one tab does not move the other.
  list = auto(std::move(list)).track_scroll(history_scroll);
  area = auto(std::move(area)).child(tavrolith_ui::soft::soft_edges(std::move(list), history_scroll, outer.outer));
  if (commit_count > 0)
    area = auto(std::move(area))
               .child(fendrel_base::scrollbar::Scrollbar(history_scroll).axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));
  // At most one note is shown. An error comes first and appears even over commits already listed.
  // The other two need an empty list, so loading more commits does not cover those on screen, and
  // "No commits yet." waits until the history is complete. An empty list that is neither loading
  // nor complete gets no note.
  std::optional<fendrel::AnyElement> note;
  if (history.error) {
    Div text = fendrel::div().child(SharedString(*history.error));
    text.style().text.color = outer.danger;
    note = fendrel::into_any_element(std::move(text));
  } else if (commit_count == 0 && history.loading) {
    note = sidebar::loader("git-history-loader", SharedString::from_static("Loading history…"), outer);
  } else if (commit_count == 0 && history.complete) {
    note = fendrel::into_any_element(fendrel::div().child(SharedString::from_static("No commits yet.")));
  }
  if (note)
    area = auto(std::move(area)).child(side_list_note(outer).child(std::move(*note)).id(side_id("git-history-note")));
  return std::move(column).child(std::move(area)).id(side_id("sidebar"));
}

}  // namespace desktop::git
