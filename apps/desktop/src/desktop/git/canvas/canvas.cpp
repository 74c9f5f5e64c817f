// The source-control canvas, drawn anew each frame from the page's model:
// the loading, not-a-repository and error states; on the changes tab the
// selected change (its toolbar and diff) or the empty state with the sync
// button; on the history tab the selected commit (its header, the list of
// the files it changed, the divider and the selected file's diff).
#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/git/canvas/kit.h"
#include "desktop/git/git.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::git {

namespace {

namespace kit = tavrolith_ui::components;
using engine::git::ChangeKind;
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

// The text goes in through from_static, so pass only strings that live for the whole run, as the
// literals used here do.
ElementId canvas_id(const char* name) { return ElementId(SharedString::from_static(name)); }

// Growing from a basis of zero makes the element take whatever its fixed neighbours leave,
// whatever its own content measures. In a row 1000 wide beside a file list of 260 that can't
// shrink, the diff area gets 740.
void canvas_grow(fendrel::StyleRefinement& s) {
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  s.flex_basis = Length(px(0));
}

Div canvas_column() {
  Div made = fendrel::div();
  made.style().display = fendrel::Display::Flex;
  made.style().flex_direction = fendrel::FlexDirection::Column;
  canvas_grow(made.style());
  // A flex item normally refuses to be smaller than its content. The zero minimum lifts that, so a
  // long diff scrolls inside the column instead of stretching it past the window.
  made.style().min_size.height = Length(px(0));
  return made;
}

// A file's name and folder on one line, cut where they run out of room.
Div canvas_names(float gap) {
  Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  canvas_grow(s);
  // The zero minimum width lets this box become narrower than the names in it, which is what makes
  // them truncate rather than push the badge or buttons beside them out of the row.
  s.min_size.width = Length(px(0));
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Row;
  // The name and folder differ in font size, so they're lined up on their baselines; centring
  // would leave the smaller text sitting slightly higher.
  s.align_items = fendrel::AlignItems::Baseline;
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  s.overflow.x = s.overflow.y = fendrel::Overflow::Hidden;
  s.text.white_space = fendrel::WhiteSpace::Nowrap;
  return made;
}

Div canvas_muted(std::string text, float size, const Palette& palette) {
  Div made = fendrel::div();
  made.style().text.font_size = AbsoluteLength(px(size));
  made.style().text.color = palette.muted;
  return std::move(made).child(SharedString(std::move(text)));
}

// The running operations whose own button is the empty state's sync button.
bool canvas_syncing(std::optional<std::string_view> busy) {
  // The comparison is on the exact text, including the single ellipsis character. If the wording
  // set in busy changes without this line, the sync button shows as disabled during a push instead
  // of as loading. With nothing running the answer is false.
  return busy && (*busy == "Pushing…" || *busy == "Publishing…");
}

}  // namespace

// Takes seconds since the Unix epoch and formats them in the machine's own time zone, so one
// commit can read differently on two machines. In UTC, 0 gives "Jan 1, 1970 at 12:00 AM". A time
// that can't be converted gives an empty string.
std::string commit_date(std::int64_t time) {
  const std::time_t when = static_cast<std::time_t>(time);
  std::tm local{};
  // The conversion returns null when the year doesn't fit in the tm structure, which a commit with
  // an absurd timestamp can cause.
  if (!::localtime_r(&when, &local))
    return {};
  char text[64];
  // The dash in %-d and %-I drops the leading zero; it's an extension to standard strftime. If the
  // result didn't fit in the buffer, strftime would return 0 and leave the buffer unspecified, so
  // the string is built from the returned length and comes out empty.
  const std::size_t length = std::strftime(text, sizeof text, "%b %-d, %Y at %-I:%M %p", &local);
  return std::string(text, length);
}

// Builds the rows for the half-open range from..to when the list in commit_files asks for them. It
// reads history.files afresh on each call, and gives no rows while the files are still loading
// (outer optional empty) or couldn't be read (inner value is an error).
std::vector<fendrel::AnyElement> Git::commit_file_rows(std::size_t from, std::size_t to, Cx& cx) {
  std::vector<fendrel::AnyElement> rows;
  if (!history.files || !*history.files)
    return rows;
  const std::vector<Change>& files = **history.files;
  fendrel::App& app = cx.app();
  const Palette palette = sidebar::palette_of(app);
  // The range is based on the count taken when the list was built, so it's checked again against
  // the present size. Asked for 10 to 20 with 14 files, the loop stops after row 13.
  for (std::size_t i = from; i < to && i < files.size(); ++i) {
    const Change& change = files[i];
    // The selection is kept as a path, not a row number, so it still marks the right file if the
    // order of the list changes.
    const bool chosen = history.file && *history.file == change.path;
    const sidebar::SplitPath split = sidebar::split_path(change.path);
    const sidebar::ChangeMark mark = sidebar::kind_mark(change, palette);

    Div names = canvas_names(6);
    names.style().text.font_size = AbsoluteLength(px(12));
    Div name = fendrel::div().truncate();
    // The name doesn't shrink but is capped at the full width of its box, so the folder gives up
    // its room first. The name itself is cut only when it alone is wider than the row.
    name.style().flex_shrink = 0.0f;
    name.style().max_size.width = Length(relative(1));
    names = auto(std::move(names)).child(std::move(name).child(SharedString(sidebar::one_line(split.name, 240))));
    if (split.folder) {
      Div folder_text = fendrel::div().truncate();
      folder_text.style().min_size.width = Length(px(0));
      folder_text.style().text.font_size = AbsoluteLength(px(11));
      folder_text.style().text.color = palette.muted;
      names = auto(std::move(names)).child(std::move(folder_text).child(SharedString(sidebar::one_line(*split.folder, 120))));
    }
    Div letter = fendrel::div();
    {
      fendrel::StyleRefinement& s = letter.style();
      // A fixed width that can't shrink keeps the letters in one column at the right edge, however
      // wide each glyph is and however long the names are.
      s.size.width = Length(px(14));
      s.flex_shrink = 0.0f;
      s.text.text_align = fendrel::TextAlign::Center;
      s.text.font_size = AbsoluteLength(px(11));
      s.text.font_weight = fendrel::FontWeight(700);
      s.text.color = mark.color;
    }
    Div body = fendrel::div();
    {
      fendrel::StyleRefinement& s = body.style();
      s.size.height = Length(relative(1));
      s.padding.left = s.padding.right = DefiniteLength(px(8));
      s.display = fendrel::Display::Flex;
      s.flex_direction = fendrel::FlexDirection::Row;
      s.align_items = fendrel::AlignItems::Center;
      s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
      s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
      s.mouse_cursor = fendrel::CursorStyle::PointingHand;
      if (chosen)
        s.background = fendrel::Fill(palette.active);
    }
    body = auto(std::move(body)).child(std::move(names)).child(std::move(letter).child(SharedString(std::string(mark.mark))));
    body = sidebar::with_tooltip(std::move(body), fmt::format("{}\n{}", sidebar::one_line(change.path, 4096), mark.label));
    // The id uses the index in the whole list, not the position in the requested range. Rows built
    // by separate calls therefore never share an id, and a file keeps its id as the list scrolls.
    Div clickable = std::move(body).id(sidebar::indexed_id("git-commit-file", i));
    // The chosen row gets no hover style, because hovering would replace its active background and
    // make it look unselected under the pointer.
    if (!chosen)
      clickable = auto(std::move(clickable)).hover([hover = palette.hover](fendrel::StyleBuilder b) {
        return std::move(b).background(fendrel::Fill(hover));
      });
    // The handler copies the path because it runs on a later click, when the change this loop
    // refers to may have been replaced. It moves the focus to the page before selecting the file.
    clickable = auto(std::move(clickable))
                    .role(fendrel::A11yRole::Button)
                    .aria_label(SharedString(fmt::format("{} · {}", sidebar::one_line(change.path, 4096), mark.label)))
                    .on_click(cx.listener<fendrel::ClickEvent>(
                        [path = change.path](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                          window.focus(git.focus);
                          git.select_commit_file(path, cx);
                        }));
    // A uniform list gives every item the same height, so each row is exactly 28 high. The side
    // padding sits on this outer box, outside the coloured one, which keeps the rounded background
    // and the click area off the edges of the list.
    Div outer = fendrel::div();
    outer.style().size.height = Length(px(28));
    outer.style().padding.left = outer.style().padding.right = DefiniteLength(px(6));
    rows.push_back(fendrel::into_any_element(std::move(outer).child(std::move(clickable))));
  }
  return rows;
}

// The list is always built, even with nothing to show, and a note is laid over it while files are
// loading, failed or absent. The host, its scrollbar and its width therefore stay the same from
// one state to the next.
fendrel::AnyElement Git::commit_files(Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette palette = sidebar::palette_of(app);
  // Loading, failure and a commit without files all give 0 here. The note further down tells them
  // apart by looking at history.files again.
  const std::size_t count = history.files && *history.files ? (*history.files)->size() : 0;
  // The callback holds only a weak reference to the page, so the list can't keep it alive. If the
  // page is gone it returns no rows; otherwise the rows are built inside update, which supplies
  // the context their click handlers need.
  fendrel::UniformList list = fendrel::uniform_list(
      canvas_id("git-commit-file-list"), count,
      [weak = cx.weak_entity()](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App& app) {
        std::vector<fendrel::AnyElement> rows;
        if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
          self->update(app, [&](Git& git, Cx& cx) { rows = git.commit_file_rows(from, to, cx); });
        return rows;
      });
  list.style().size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  list.style().padding.top = list.style().padding.bottom = DefiniteLength(px(6));
  // The list, the soft edges and the scrollbar are all given this same handle. One with a
  // different handle would no longer follow the scrolling.
  list = auto(std::move(list)).track_scroll(commit_scroll);
  Div host = fendrel::div();
  {
    fendrel::StyleRefinement& s = host.style();
    // Makes the host the box that the absolutely placed note below is measured from.
    s.position = fendrel::Position::Relative;
    // This same width is passed to divider_zone in canvas, and the two must agree or the divider
    // is no longer at the edge of the list.
    s.size.width = Length(px(files_width));
    s.size.height = Length(relative(1));
    s.flex_shrink = 0.0f;
    s.border_widths.right = AbsoluteLength(px(1));
    s.border_color = palette.divider;
  }
  host = auto(std::move(host))
             .child(tavrolith_ui::soft::soft_edges(std::move(list), commit_scroll, palette.center))
             .child(fendrel_base::scrollbar::Scrollbar(commit_scroll).axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));
  std::optional<fendrel::Stateful<Div>> note;
  // The outer optional has to be tested before the inner result is read. The empty note comes
  // last, since a count of 0 means an empty commit only once loading and failure are ruled out.
  if (!history.files) {
    note = sidebar::note("git-files-loading",
                         sidebar::loader("git-files-loader", SharedString::from_static("Loading files…"), palette),
                         palette.muted);
  } else if (!*history.files) {
    note = sidebar::note("git-files-error", SharedString(sidebar::one_line(history.files->error().message, 2000)),
                         palette.danger);
  } else if (count == 0) {
    note = sidebar::note("git-files-empty", SharedString::from_static("This commit changed no files."), palette.muted);
  }
  if (note) {
    // Out of the flow, the note lies over the top of the list and takes no room from it or from
    // the scrollbar.
    note->style().position = fendrel::Position::Absolute;
    note->style().inset.top = Length(px(6));
    note->style().inset.left = note->style().inset.right = Length(px(6));
    host = auto(std::move(host)).child(std::move(*note));
  }
  return fendrel::into_any_element(std::move(host).id(canvas_id("git-commit-files")));
}

// Draws the toolbar and diff of the selected change, or the empty state when no change is found
// for the selection. Called from canvas once a status is present.
fendrel::AnyElement Git::changes_canvas(fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette palette = sidebar::palette_of(app);
  // Null when nothing is selected or when the status has no change for the selected path, for
  // instance after it was committed. The pointer is used only while this frame is built; the
  // button handlers keep a copy of the path instead.
  const Change* change = status && selected ? find_change(*status, *selected) : nullptr;
  if (!change) {
    const std::optional<SyncState> state = sync_state();
    // Only a push or a publish counts as sending. Any other sync action leaves the plain sentence
    // and no button here. The hint is put before a full stop, so it should carry none of its own.
    const bool sending = state && state->action &&
                         (std::holds_alternative<Sync::Push>(state->action->what) ||
                          std::holds_alternative<Sync::Publish>(state->action->what));
    Div empty = view::empty_state(
        Symbol::CircleCheck, "No local changes",
        sending ? fmt::format("Everything is committed. {}.", state->hint)
                : std::string("Everything in this repository is committed."),
        app);
    if (sending) {
      // There are three cases. With busy empty the button can be clicked; during "Pushing…" or
      // "Publishing…" it shows as loading; during any other operation, such as "Discarding…", it's
      // disabled, so a second operation can't be started from here.
      Button sync_button = view::large_button("git-empty-sync", state->label, state->symbol)
                               .loading(canvas_syncing(busy))
                               .loading_icon(kit::icon(Symbol::RefreshCw))
                               .disabled(busy.has_value() && !canvas_syncing(busy))
                               .on_click(cx.listener<fendrel::ClickEvent>(
                                   [](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                                     git.sync(window, cx);
                                   }));
      empty = auto(std::move(empty)).child(std::move(sync_button));
    }
    return fendrel::into_any_element(view::centered(std::move(empty)));
  }

  const sidebar::SplitPath split = sidebar::split_path(change->path);
  const sidebar::ChangeMark mark = sidebar::kind_mark(*change, palette);
  // Git reports an untracked directory as one entry with a trailing slash, such as "build/". Such
  // an entry isn't a single file, so neither of the two buttons below is offered for it.
  const bool folder_path = change->path.ends_with('/');
  Div toolbar = fendrel::div();
  {
    fendrel::StyleRefinement& s = toolbar.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.align_items = fendrel::AlignItems::Center;
    s.size.height = Length(px(52));
    s.flex_shrink = 0.0f;
    s.padding.left = DefiniteLength(px(16));
    s.padding.right = DefiniteLength(px(8));
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(10))};
    s.border_widths.bottom = AbsoluteLength(px(1));
    s.border_color = palette.divider;
  }
  Div badge = fendrel::div();
  {
    fendrel::StyleRefinement& s = badge.style();
    s.size = fendrel::SizeRefinement<Length>{Length(px(20)), Length(px(20))};
    s.flex_shrink = 0.0f;
    s.display = fendrel::Display::Flex;
    s.align_items = fendrel::AlignItems::Center;
    s.justify_content = fendrel::AlignContent::Center;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(5)));
    s.background = fendrel::Fill(mark.color.opacity(0.16f));
    s.text.font_size = AbsoluteLength(px(11));
    s.text.font_weight = fendrel::FontWeight(700);
    s.text.color = mark.color;
  }
  Div names = canvas_names(8);
  Div name = fendrel::div().truncate();
  // As in the commit's file rows, the name keeps its width up to the whole box and the folder
  // gives way first.
  name.style().flex_shrink = 0.0f;
  name.style().max_size.width = Length(relative(1));
  name.style().text.font_weight = fendrel::FontWeight(500);
  names = auto(std::move(names)).child(std::move(name).child(SharedString(sidebar::one_line(split.name, 240))).id(canvas_id("git-diff-name")));
  if (split.folder) {
    Div folder_text = fendrel::div().truncate();
    folder_text.style().min_size.width = Length(px(0));
    folder_text.style().text.font_size = AbsoluteLength(px(12));
    folder_text.style().text.color = palette.muted;
    names = auto(std::move(names)).child(std::move(folder_text).child(SharedString(sidebar::one_line(*split.folder, 240))));
  }
  Div kind = canvas_muted(mark.label, 12, palette);
  // The kind label keeps its full width too, so the folder between it and the name is what gets
  // shortened.
  kind.style().flex_shrink = 0.0f;
  names = auto(std::move(names)).child(std::move(kind));
  toolbar = auto(std::move(toolbar))
                .child(std::move(badge).child(SharedString(std::string(mark.mark))))
                .child(std::move(names));
  // A deleted file is no longer there to open, so only the other kinds get this button.
  if (change->kind != ChangeKind::Deleted && !folder_path) {
    Button open = kit::icon_button("git-open-file", "Open in Files", Symbol::ExternalLink)
                      .tooltip(SharedString::from_static("Open in Files"))
                      .on_click(cx.listener<fendrel::ClickEvent>(
                          [path = change->path](Git& git, const fendrel::ClickEvent&, fendrel::Window&, Cx& cx) {
                            git.open_file(path, cx);
                          }));
    toolbar = auto(std::move(toolbar)).child(std::move(open));
  }
  // A conflicted file gets no discard button. For the others, the button shows as loading during a
  // discard and is disabled during any other operation, the same split as on the sync button.
  if (change->kind != ChangeKind::Conflicted && !folder_path) {
    const bool discarding = busy && *busy == "Discarding…";
    Button discard = kit::icon_button("git-discard-selected", "Discard changes", Symbol::Undo)
                         .tooltip(SharedString::from_static("Discard changes"))
                         .loading(discarding)
                         .disabled(busy.has_value() && !discarding)
                         .on_click(cx.listener<fendrel::ClickEvent>(
                             [path = change->path](Git& git, const fendrel::ClickEvent&, fendrel::Window& window,
                                                   Cx& cx) { git.discard(path, window, cx); }));
    toolbar = auto(std::move(toolbar)).child(std::move(discard));
  }
  // Passing false makes diff_body read the working-tree slot, not the one belonging to the
  // selected commit.
  return fendrel::into_any_element(
      canvas_column().child(std::move(toolbar).id(canvas_id("git-diff-toolbar"))).child(diff_body(false, window, cx)));
}

// The checks run from least to most known, and each later step relies on the earlier ones having
// returned: not loaded yet, no status and no error, an error without a status, then the chosen
// tab. A status is shown even if an error is also set.
fendrel::AnyElement Git::canvas(fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette palette = sidebar::palette_of(app);
  if (!loaded)
    return view::quiet_loading("git-loading", "Reading the repository…", app);
  if (!status && !status_error) {
    // A known reason for the absence supplies its own heading and text; without one, the general
    // not-a-repository message is used.
    Div empty =
        absence ? view::empty_state(Symbol::Git, absence_heading(*absence), absence_text(*absence), app)
                : view::empty_state(
                      Symbol::Git, "Not a Git repository",
                      "This folder isn't inside a Git repository. Initialize one in Terminal to track its changes here.",
                      app);
    Div path = fendrel::div().truncate();
    path.style().max_size.width = Length(px(360));
    path.style().text.font_size = AbsoluteLength(px(12));
    path.style().text.color = palette.muted;
    // A folder path on disk needn't be valid UTF-8, so it's converted lossily before being shown
    // as text.
    empty = auto(std::move(empty))
                .child(std::move(path).child(SharedString(base::unicode::lossy(folder.native()))).id(canvas_id("git-folder")));
    return fendrel::into_any_element(view::centered(std::move(empty)));
  }
  // With no status at this point there must be an error, because the branch above returned when
  // both were missing. That's what makes reading *status_error here valid.
  if (!status) {
    Div empty =
        view::empty_state(Symbol::TriangleAlert, "Couldn't read the repository", sidebar::shown_text(*status_error, 4), app);
    Button retry = view::large_button("git-retry", "Try again", Symbol::RefreshCw)
                       .loading(reloading)
                       .loading_icon(kit::icon(Symbol::RefreshCw))
                       .on_click(cx.listener<fendrel::ClickEvent>(
                           [](Git& git, const fendrel::ClickEvent&, fendrel::Window&, Cx& cx) { git.reload(cx); }));
    return fendrel::into_any_element(view::centered(std::move(empty).child(std::move(retry))));
  }
  if (!history_tab)
    return changes_canvas(window, cx);

  // The selection is a commit hash looked up among the commits loaded so far. No selection gives
  // end() as well, so both cases meet in the one check below.
  const auto found = history.selected ? std::find_if(history.commits.begin(), history.commits.end(),
                                                     [&](const Commit& c) { return c.hash == *history.selected; })
                                      : history.commits.end();
  // "No commits yet" needs an empty list and a completed history, since an empty list alone may
  // just mean the first commits haven't arrived. Every other miss, including a selected hash that
  // isn't in the list, shows the loading state.
  if (found == history.commits.end()) {
    if (history.commits.empty() && history.complete)
      return fendrel::into_any_element(view::centered(
          view::empty_state(Symbol::Git, "No commits yet", "Commits on this branch will appear here.", app)));
    return view::quiet_loading("git-history-loading", "Loading history…", app);
  }
  const Commit& commit = *found;

  Div header = fendrel::div();
  {
    fendrel::StyleRefinement& s = header.style();
    s.flex_shrink = 0.0f;
    s.padding.left = s.padding.right = DefiniteLength(px(16));
    s.padding.top = s.padding.bottom = DefiniteLength(px(12));
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(6)), DefiniteLength(px(6))};
    s.border_widths.bottom = AbsoluteLength(px(1));
    s.border_color = palette.divider;
  }
  Div subject = fendrel::div();
  subject.style().text.font_size = AbsoluteLength(px(15));
  subject.style().text.font_weight = fendrel::FontWeight(600);
  header = auto(std::move(header))
               .child(std::move(subject).child(SharedString(sidebar::one_line(commit.subject, 2000))).id(canvas_id("git-commit-summary")));
  // The body is trimmed before the test, so a message with only blank lines after its subject adds
  // no empty box to the header.
  const std::string body_text(base::unicode::trim(commit.body));
  if (!body_text.empty()) {
    Div body = fendrel::div();
    // With 12 px text and a line height of 1.5, a line is 18 px, so 96 px shows five full lines
    // and part of a sixth. Longer messages scroll, which keeps the header from crowding out the
    // diff.
    body.style().max_size.height = Length(px(96));
    body.style().overflow.y = fendrel::Overflow::Scroll;
    body.style().text.font_size = AbsoluteLength(px(12));
    body.style().text.line_height = DefiniteLength(relative(1.5f));
    body.style().text.color = palette.muted;
    header = auto(std::move(header))
                 .child(tavrolith_ui::soft::soft_scroll(
                     std::move(body).child(SharedString(base::unicode::lossy(body_text))).id(canvas_id("git-commit-body")),
                     palette.center));
  }
  Div meta = fendrel::div();
  {
    fendrel::StyleRefinement& s = meta.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.flex_wrap = fendrel::FlexWrap::Wrap;
    s.align_items = fendrel::AlignItems::Center;
    // The first value is the space between items on a line, the second the space between lines
    // once a narrow window makes them wrap.
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(12)), DefiniteLength(px(4))};
    s.text.font_size = AbsoluteLength(px(11));
    s.text.color = palette.muted;
  }
  Div author_name = fendrel::div();
  author_name.style().text.color = palette.text;
  author_name.style().text.font_weight = fendrel::FontWeight(500);
  meta = auto(std::move(meta))
             .child(std::move(author_name).child(SharedString(sidebar::one_line(commit.author, 120))))
             .child(fendrel::div().child(SharedString(commit_date(commit.time))).id(canvas_id("git-commit-date")));
  // While the files are loading the count is left out entirely; a failed load says "Files
  // unavailable". Otherwise 1 gives "1 changed file", while 0 and 3 give "0 changed files" and "3
  // changed files".
  if (history.files) {
    std::string files_text = "Files unavailable";
    if (*history.files)
      files_text = (*history.files)->size() == 1 ? std::string("1 changed file")
                                                 : fmt::format("{} changed files", (*history.files)->size());
    meta = auto(std::move(meta)).child(fendrel::div().child(SharedString(std::move(files_text))).id(canvas_id("git-commit-file-count")));
  }
  {
    // Reading a global that was never set isn't allowed for, so its presence is checked first and
    // a fixed font family stands in when there's no theme.
    const SharedString mono = app.has_global<fendrel_component::theme::Theme>()
                                  ? fendrel_component::theme::Theme::global(app).mono_font_family
                                  : SharedString::from_static("DejaVu Sans Mono");
    Button copy = Button(canvas_id("git-copy-sha"))
                      .ghost()
                      .label(SharedString(commit.hash.substr(0, 7)))
                      .tooltip(SharedString::from_static("Copy the full commit ID"));
    // The styling has to be done before the button is moved into the copier below; afterwards this
    // reference would change only the moved-from button.
    fendrel::StyleRefinement& s = copy.style();
    s.size.height = Length(px(22));
    s.text.font_size = AbsoluteLength(px(11));
    s.text.font_family = mono;
    s.padding.left = s.padding.right = DefiniteLength(px(6));
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
    // The label shows the first seven characters, but the copier is given the whole hash, so what
    // lands on the clipboard is the full ID.
    kit::CopyButton copier("git-copy-sha", commit.hash, std::move(copy));
    copier.icon_size = 12.0f;
    meta = auto(std::move(meta)).child(std::move(copier));
  }
  header = auto(std::move(header)).child(std::move(meta));

  Div diff_area = fendrel::div();
  {
    fendrel::StyleRefinement& s = diff_area.style();
    canvas_grow(s);
    // Without the zero minimum, a long line of code would widen this area and squeeze or overflow
    // the row instead of scrolling inside it.
    s.min_size.width = Length(px(0));
    s.size.height = Length(relative(1));
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
  }
  fendrel::Div zone = kit::divider_zone("git-files-divider", files_width, app);
  // The payload says which divider is being dragged. The second function makes the view for the
  // drag, a new entity holding its own copy of that payload.
  fendrel::Stateful<Div> files_divider(std::move(zone).on_drag(
      Divider{Divider::FileList},
      [](const Divider& payload, fendrel::Point<fendrel::Pixels>, fendrel::Window&, fendrel::App& app) {
        return fendrel::AnyView(app.new_entity<Divider>([&](fendrel::Context<Divider>&) { return Divider(payload); }));
      }));
  Div body_row = fendrel::div();
  {
    fendrel::StyleRefinement& s = body_row.style();
    s.position = fendrel::Position::Relative;
    canvas_grow(s);
    s.min_size.height = Length(px(0));
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
  }
  // The divider is added after the list and the diff so that it lies on top of them where they
  // overlap and can still be grabbed. Passing true makes diff_body read the commit's slot.
  body_row = auto(std::move(body_row))
                 .child(commit_files(cx))
                 .child(std::move(diff_area).child(diff_body(true, window, cx)))
                 .child(std::move(files_divider));
  return fendrel::into_any_element(
      canvas_column().child(std::move(header).id(canvas_id("git-commit-header"))).child(std::move(body_row)));
}

}  // namespace desktop::git
