// The diff of one file in the canvas: a loading indicator, a note, or a
// virtual list of equal-height rows (old and new numbers, sign, text) that
// builds only the rows on screen and scrolls sideways as one, its width
// taken from the widest line measured once.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/git/canvas/kit.h"
#include "desktop/git/git.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/app/app.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::git {

namespace {

using engine::git::DiffLine;
using engine::git::LineKind;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Div;
using fendrel::ElementId;
using fendrel::Length;
using fendrel::px;
using fendrel::relative;
using fendrel::SharedString;
using tavrolith_ui::theme::Palette;

// The list positions rows by multiplying one height by the index, so every row must be exactly
// this tall, whatever its kind.
constexpr float k_row_height = 20.0f;

// The slot a diff body reads.
const std::optional<Shown>& diff_slot(const Git& git, bool commit) { return commit ? git.history.shown : git.shown; }

// The lines of a ready slot, if it holds lines.
const std::vector<DiffLine>* diff_lines(const std::optional<Shown>& slot) {
  // Null covers every state without lines: an empty slot, a diff still loading or failed, and a
  // note, binary or too-large result. The returned pointer reaches into the slot, so it's valid
  // only until the slot is replaced.
  if (!slot)
    return nullptr;
  const auto* ready = std::get_if<Shown::Diff>(&slot->what);
  if (!ready)
    return nullptr;
  const auto* lines = std::get_if<engine::git::Diff::Lines>(&ready->diff.form);
  return lines ? &lines->lines : nullptr;
}

// Cells have a fixed width and can't shrink, so the columns line up although each row is laid out
// alone. Two numbers of 48 and a sign of 18 put the text 114 px from the left in each row.
Div diff_cell(float width, fendrel::Hsla color) {
  Div cell = fendrel::div();
  fendrel::StyleRefinement& s = cell.style();
  s.size.width = Length(px(width));
  s.flex_shrink = 0.0f;
  s.text.color = color;
  return cell;
}

Div diff_number(std::optional<std::uint32_t> number, fendrel::Hsla muted) {
  Div cell = diff_cell(48, muted);
  cell.style().padding.right = DefiniteLength(px(8));
  cell.style().text.text_align = fendrel::TextAlign::Right;
  // A line without a number on this side still gets the cell at its full width, just empty, so the
  // columns after it don't move.
  if (number)
    cell = auto(std::move(cell)).child(SharedString(fmt::format("{}", *number)));
  return cell;
}

}  // namespace

// Builds the rows from..to, with to excluded, when the list in diff_body asks for them. It looks
// the slot up again rather than trusting the earlier count, and returns no rows if the slot no
// longer holds lines.
std::vector<fendrel::AnyElement> Git::diff_rows(bool commit, std::size_t from, std::size_t to, Cx& cx) {
  std::vector<fendrel::AnyElement> rows;
  const std::vector<DiffLine>* lines = diff_lines(diff_slot(*this, commit));
  if (!lines)
    return rows;
  fendrel::App& app = cx.app();
  const Palette palette = sidebar::palette_of(app);
  const fendrel::Hsla green = palette.terminal_colors()[2];
  const SharedString mono = app.has_global<fendrel_component::theme::Theme>()
                                ? fendrel_component::theme::Theme::global(app).mono_font_family
                                : SharedString::from_static("DejaVu Sans Mono");
  const std::size_t end = std::min(to, lines->size());
  // Both values are unsigned, so the subtraction needs the guard. If 40 to 60 is asked for and
  // only 30 lines remain, end is 30 and 30 - 40 would wrap to a huge number; here 0 is reserved
  // and the loop doesn't run.
  rows.reserve(end > from ? end - from : 0);
  for (std::size_t i = from; i < end; ++i) {
    const DiffLine& line = (*lines)[i];
    std::optional<fendrel::Hsla> background;
    // Points only at string literals, which is what from_static below depends on. Hunk, context
    // and no-newline rows leave it empty and get a blank sign cell.
    const char* sign = "";
    fendrel::Hsla sign_color = palette.muted;
    fendrel::Hsla text_color = palette.text;
    std::string text;
    switch (line.kind) {
      case LineKind::Hunk:
        background = palette.hover;
        text_color = palette.muted;
        text = view::diff_text(line.text);
        break;
      case LineKind::Context:
        text = view::diff_text(line.text);
        break;
      case LineKind::Added:
        background = green.opacity(0.14f);
        sign = "+";
        sign_color = green;
        text = view::diff_text(line.text);
        break;
      case LineKind::Removed:
        background = palette.danger.opacity(0.14f);
        sign = "-";
        sign_color = palette.danger;
        text = view::diff_text(line.text);
        break;
      case LineKind::NoNewline:
        text_color = palette.muted;
        // The backslash prefix is the form Git itself uses for its missing-newline marker, which
        // sets the row apart from a line of the file.
        text = "\\ " + view::diff_text(line.text, false);
        break;
    }
    Div row = fendrel::div();
    {
      fendrel::StyleRefinement& s = row.style();
      s.display = fendrel::Display::Flex;
      s.flex_direction = fendrel::FlexDirection::Row;
      s.align_items = fendrel::AlignItems::Center;
      s.size.height = Length(px(k_row_height));
      // At least the full width, so the tint of a short line reaches the right edge, while a
      // longer line can still make its row wider.
      s.min_size.width = Length(relative(1));
      s.text.white_space = fendrel::WhiteSpace::Nowrap;
      s.text.font_family = mono;
      s.text.font_size = AbsoluteLength(px(12));
      if (background)
        s.background = fendrel::Fill(*background);
    }
    Div sign_cell = diff_cell(18, sign_color);
    sign_cell.style().text.text_align = fendrel::TextAlign::Center;
    if (*sign)
      sign_cell = auto(std::move(sign_cell)).child(SharedString::from_static(sign));
    Div text_cell = fendrel::div();
    // Text that can't shrink keeps its full length and makes the row wider than the view, which is
    // what there is to scroll sideways to.
    text_cell.style().flex_shrink = 0.0f;
    text_cell.style().padding.right = DefiniteLength(px(24));
    text_cell.style().text.color = text_color;
    rows.push_back(fendrel::into_any_element(std::move(row)
                                                 .child(diff_number(line.old_line, palette.muted))
                                                 .child(diff_number(line.new_line, palette.muted))
                                                 .child(std::move(sign_cell))
                                                 .child(std::move(text_cell).child(SharedString(std::move(text))))));
  }
  return rows;
}

// Returns a message for each state that has no lines and builds the list only when none applies.
// The commit flag picks the slot, and the list's callback passes it on to diff_rows so that both
// read the same one.
fendrel::AnyElement Git::diff_body(bool commit, fendrel::Window&, Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette palette = sidebar::palette_of(app);
  const std::optional<Shown>& slot = diff_slot(*this, commit);
  const bool files_loading = !history.files.has_value();
  if (!slot) {
    // On the changes tab an empty slot counts as loading. For a commit it does so only until the
    // file list has arrived; after that it means no file is chosen.
    if (!commit || files_loading)
      return view::quiet_loading("git-diff-loading", "Loading changes…", app);
    return view::quiet("git-diff-note", "Select a file to see its changes.", palette.muted);
  }
  if (std::holds_alternative<Shown::Loading>(slot->what))
    return view::quiet_loading("git-diff-loading", "Loading changes…", app);
  if (const auto* failed = std::get_if<Shown::Failed>(&slot->what))
    return view::quiet("git-diff-error", sidebar::shown_text(failed->message, 4), palette.danger);
  // std::get throws if the variant holds something else, so this relies on the loading and failed
  // states having returned above. A new state needs its own branch before this line; the same goes
  // for the forms of a diff and the line count below.
  const Shown::Diff& ready = std::get<Shown::Diff>(slot->what);
  if (const auto* note = std::get_if<engine::git::Diff::Note>(&ready.diff.form))
    return view::quiet("git-diff-note", sidebar::shown_text(note->text, 4), palette.muted);
  if (std::holds_alternative<engine::git::Diff::Binary>(ready.diff.form))
    return view::quiet("git-diff-note", "This binary file changed. Its contents aren't shown.", palette.muted);
  if (std::holds_alternative<engine::git::Diff::TooLarge>(ready.diff.form))
    return view::quiet("git-diff-note", "This diff is too large to show here.", palette.muted);
  const std::size_t count = std::get<engine::git::Diff::Lines>(ready.diff.form).lines.size();
  // An empty set of lines is taken to mean that only the mode changed, and returns before a list
  // with no rows is made.
  if (count == 0)
    return view::quiet("git-diff-note", "Only the file mode changed.", palette.muted);

  // The two tabs use different list ids, so element state isn't carried from one to the other,
  // though both lists track the same diff_scroll handle. The callback holds the page weakly and
  // gives no rows once it's gone.
  fendrel::UniformList list = fendrel::uniform_list(
      ElementId(SharedString::from_static(commit ? "git-commit-diff-lines" : "git-diff-lines")), count,
      [weak = cx.weak_entity(), commit](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App& app) {
        std::vector<fendrel::AnyElement> rows;
        if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
          self->update(app, [&](Git& git, Cx& cx) { rows = git.diff_rows(commit, from, to, cx); });
        return rows;
      });
  {
    fendrel::StyleRefinement& s = list.style();
    s.size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    s.padding.top = s.padding.bottom = DefiniteLength(px(4));
    s.overflow.x = fendrel::Overflow::Scroll;
    s.overflow.y = fendrel::Overflow::Scroll;
  }
  // Rows off screen aren't built, so the list can't discover their widths itself. It measures the
  // row at index widest instead; if that index named a shorter line, the ends of longer ones would
  // be out of reach.
  list = auto(std::move(list))
             .with_width(fendrel::UniformListWidth::GrowToItem)
             .with_measured_item(ready.widest)
             .track_scroll(diff_scroll);
  Div host = fendrel::div();
  {
    fendrel::StyleRefinement& s = host.style();
    s.position = fendrel::Position::Relative;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = Length(px(0));
    // Both minimums are zero so the host can be smaller than the diff in either direction, leaving
    // the overflow to the list's own scrolling.
    s.min_size.height = Length(px(0));
    s.min_size.width = Length(px(0));
  }
  return fendrel::into_any_element(std::move(host)
                                       .child(tavrolith_ui::soft::soft_edges(std::move(list), diff_scroll, palette.center))
                                       .child(fendrel_base::scrollbar::Scrollbar(diff_scroll))
                                       .id(ElementId(SharedString::from_static("git-diff"))));
}

}  // namespace desktop::git
