// The bottom of the source-control sidebar: the commit box (the notes of an
// operation in progress or a failure, the last commit with its undo, the
// author mark, the message inputs with the write button, and the commit
// button) and the pull-request form that takes its place while one is open.
// Both hold no state: every value and enabled state comes from the entity.
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/git/git.h"
#include "desktop/git/pull_request/form.h"
#include "desktop/git/sidebar/kit.h"
#include "desktop/palette/palette.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/input/input.h"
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

// The name is handed over as static text, so it has to be a string literal or a pointer that came
// from one, as with the ids passed through write_button and the input helpers.
ElementId box_id(const char* name) { return ElementId(SharedString::from_static(name)); }

// The outer column of both forms. It does not shrink, so when the sidebar is short, the space has
// to come from its neighbours and not from the inputs and buttons.
Div box_column() {
  Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Column;
  s.flex_shrink = 0.0f;
  s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(6)), DefiniteLength(px(6))};
  return made;
}

// Children are centred across the row by default; a caller whose text can wrap changes the
// alignment afterwards, as the operation note does.
Div box_row() {
  Div made = fendrel::div();
  made.style().display = fendrel::Display::Flex;
  made.style().flex_direction = fendrel::FlexDirection::Row;
  made.style().align_items = fendrel::AlignItems::Center;
  return made;
}

// The size is fixed in both directions and shrinking is off, because a long text beside the icon
// would otherwise squeeze it.
kit::Icon box_icon(Symbol symbol, float size, fendrel::Hsla color) {
  kit::Icon made = kit::icon(symbol);
  made.style().size = fendrel::SizeRefinement<Length>{Length(px(size)), Length(px(size))};
  made.style().flex_shrink = 0.0f;
  return std::move(made).text_color(color);
}

// The card holding a form's inputs: rounded 12, the card's border and fill.
Div box_card(const Palette& base) {
  Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Column;
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  s.border_color = base.border;
  s.background = fendrel::Fill(base.card);
  s.overflow.x = fendrel::Overflow::Hidden;
  s.overflow.y = fendrel::Overflow::Hidden;
  return made;
}

// The line is a single pixel high, so it must not shrink: in a column short of space it would be
// the first thing to vanish.
Div box_rule(const Palette& base) {
  Div made = fendrel::div();
  made.style().size.height = Length(px(1));
  made.style().size.width = Length(relative(1));
  made.style().flex_shrink = 0.0f;
  made.style().background = fendrel::Fill(base.divider);
  return made;
}

// A block that takes the remaining width of its row and may shrink away.
// The framed card of a note or of the last commit's row.
void box_note_frame(fendrel::StyleRefinement& s, const Palette& base) {
  // Sets just the frame and the inherited text style. Padding, gap and height are left alone, so a
  // caller can set those on the same style before or after this call.
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
  s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  s.border_color = base.border;
  s.background = fendrel::Fill(base.card);
  s.text.color = base.text;
  s.text.font_size = AbsoluteLength(px(11));
}

// The zero basis makes the width depend on the siblings, not on the text, and the zero minimum
// lets a long line be cut instead of pushing the buttons out. In a row of 300 px with 5 px of
// right padding and a 28 px button, the block gets 267 px, of which a padding of 4 leaves 259 for
// its child.
Div box_grow_block(float padding) {
  Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  s.flex_basis = Length(px(0));
  s.min_size.width = Length(px(0));
  s.padding.left = s.padding.right = DefiniteLength(px(padding));
  return made;
}

// The text lives in the state entity, so building a new field on each draw loses nothing that was
// typed. The field has no frame because the card around it draws one, and its height of 38 matches
// the minimum height of the rows it sits in.
fendrel_component::input::Input box_line_input(const fendrel::Entity<TextInput>& state, const char* id,
                                               const char* label, bool disabled) {
  fendrel_component::input::Input field(state);
  field.style().text.font_size = AbsoluteLength(px(13));
  field.style().size.height = Length(px(38));
  return auto(std::move(field))
      .id(box_id(id))
      .aria_label(SharedString::from_static(label))
      .height(Length(px(38)))
      .framed(false)
      .disabled(disabled);
}

// Works like the single-line field, but sets a line height of 18 px and no overall height, leaving
// that to the input and its state.
fendrel_component::input::Input box_area_input(const fendrel::Entity<TextArea>& state, const char* id,
                                               const char* label, bool disabled) {
  fendrel_component::input::Input field(state);
  field.style().text.font_size = AbsoluteLength(px(12));
  field.style().text.line_height = DefiniteLength(px(18));
  return auto(std::move(field)).id(box_id(id)).aria_label(SharedString::from_static(label)).framed(false).disabled(disabled);
}

// The turning loader a busy button shows in place of its icon.
kit::Icon box_loader(fendrel::Hsla color) {
  kit::Icon made(fendrel_component::icon::IconName::Loader);
  // The same 14 px as the Undo icon, so the button does not change its width when the loader
  // replaces it.
  made.style().size = fendrel::SizeRefinement<Length>{Length(px(14)), Length(px(14))};
  return std::move(made).text_color(color);
}

// The operation must be set, since it is read without a check; commit_form calls this only after
// testing it. A merge is the one case that can be finished in this form, so the other texts send
// the user to Terminal.
std::string box_operation_note(const Status& status) {
  switch (*status.operation) {
    case engine::git::Operation::Merge:
      return "Merging. Resolve any conflicts, then commit the merge.";
    case engine::git::Operation::Rebase:
      return "A rebase is in progress. Continue or abort it in Terminal.";
    case engine::git::Operation::CherryPick:
      return "A cherry-pick is in progress. Finish it in Terminal.";
    case engine::git::Operation::Revert:
      return "A revert is in progress. Finish it in Terminal.";
  }
  // Reached only for a value outside the four named ones, which then gives an empty note.
  return {};
}

}  // namespace

// The first match wins: a running commit, then a merge, then the branch name. On a branch called
// main the label is "Commit to main", during a merge there "Commit merge", and without a branch
// plain "Commit". Another running job does not change the label.
std::string commit_button_label(const std::optional<Status>& status, std::optional<std::string_view> busy) {
  // The busy text doubles as the state, so it has to match to the byte what is stored when the
  // commit starts, including the ellipsis, which is one character and not three dots.
  if (busy && *busy == "Committing…")
    return "Committing…";
  if (status && status->operation == engine::git::Operation::Merge)
    return "Commit merge";
  if (status && status->branch)
    return fmt::format("Commit to {}", *status->branch);
  return "Commit";
}

// Without an email the angle brackets are left out too, so the tooltip does not end in an empty
// pair.
std::string author_tooltip(const engine::git::Author& author) {
  if (author.email.empty())
    return fmt::format("Committing as {}", author.name);
  return fmt::format("Committing as {} <{}>", author.name, author.email);
}

// The noun is set into the sentence as it is: "message" gives "Write the message with Codex". With
// no writer, or one from another provider, the text asks for a thread to be selected; write_button
// picks its icon by the same cases.
std::string write_tooltip(const std::optional<Writer>& writer, std::string_view noun) {
  if (writer && writer->first == engine::protocol::Provider::Codex)
    return fmt::format("Write the {} with Codex", noun);
  if (writer && writer->first == engine::protocol::Provider::Claude)
    return fmt::format("Write the {} with Claude Code", noun);
  return fmt::format("Select a Claude Code or Codex thread to write the {}", noun);
}

// Gives nothing when there is no failure, so both forms can leave the child out altogether and no
// gap appears. The text goes through a lossy conversion, since it may hold bytes that are not
// valid Unicode.
std::optional<fendrel::AnyElement> Git::failure_note(Cx& cx) {
  if (!failure)
    return std::nullopt;
  const Palette outer = sidebar::palette_of(cx.app()).on_outer();
  const fendrel::Hsla tint = outer.danger.opacity(0.08f);
  fendrel::Stateful<Div> note = sidebar::note("git-failure", SharedString(base::unicode::lossy(*failure)), outer.danger);
  {
    fendrel::StyleRefinement& s = note.style();
    // A long failure scrolls within 120 px instead of pushing the inputs and the button below it
    // out of the sidebar.
    s.max_size.height = Length(px(120));
    s.overflow.y = fendrel::Overflow::Scroll;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
    s.background = fendrel::Fill(tint);
    s.flex_shrink = 0.0f;
  }
  // The tint has just 8% opacity, so the scroller is given the colour that results from laying it
  // over the outer background. Its radii repeat the note's 6 px corners and must be changed
  // together with them.
  return fendrel::into_any_element(
      tavrolith_ui::soft::soft_scroll(std::move(note), outer.outer.blend(tint)).top_radius(6).bottom_radius(6));
}

// Serves both forms. The noun picks the tooltip and the action, and busy_text must be exactly the
// text the entity stores in busy while that job runs, or the loader never shows.
fendrel::AnyElement Git::write_button(const char* id, std::string_view noun, std::string_view busy_text, bool enabled,
                                      Cx& cx) {
  const Palette outer = sidebar::palette_of(cx.app()).on_outer();
  const bool writing = busy && *busy == busy_text;
  // The pencil stays when there is no writer or its provider is neither of the two below.
  Symbol symbol = Symbol::Pencil;
  if (writer && writer->first == engine::protocol::Provider::Codex)
    symbol = Symbol::OpenaiMark;
  else if (writer && writer->first == engine::protocol::Provider::Claude)
    symbol = Symbol::ClaudeMark;
  const std::string tip = write_tooltip(writer, noun);
  // A running job normally turns enabled off, so writing is let through separately: the button
  // then shows its loader without looking disabled. For any other job it is disabled and keeps its
  // icon.
  Button button = kit::icon_button(box_id(id), SharedString(tip), symbol)
                      .tooltip(SharedString(tip))
                      .disabled(!enabled && !writing)
                      .loading(writing)
                      .loading_icon(box_loader(outer.muted));
  button.style().size = fendrel::SizeRefinement<Length>{Length(px(28)), Length(px(28))};
  button.style().flex_shrink = 0.0f;
  // Exactly "message" leads to write_message, any other noun to write_pull_request. The comparison
  // is made now and the handler keeps the bool, so it does not hold a view of text owned by the
  // caller.
  const bool message = noun == "message";
  button = auto(std::move(button)).on_click(cx.listener<fendrel::ClickEvent>(
      [message](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
        if (message)
          git.write_message(window, cx);
        else
          git.write_pull_request(window, cx);
      }));
  return fendrel::into_any_element(kit::outer_button::on_well(std::move(button), cx.app()));
}

// Draws the picture if there is one and the initials otherwise. Without an author the initials are
// made from an empty name and the tooltip is left out; commit_form calls this only when an author
// is known.
fendrel::AnyElement Git::author_mark(Cx& cx) {
  const Palette base = sidebar::palette_of(cx.app());
  const std::string name = author ? author->name : std::string();
  const std::string letters = author_initials(name);
  // The initials are built by a function because they are needed in two ways: at once when there
  // is no picture, or later as the picture's fallback. It captures the letters and the colour by
  // value, as the fallback can run after this method has returned.
  auto disc = [letters, accent = base.accent]() {
    Div made = fendrel::div();
    fendrel::StyleRefinement& s = made.style();
    // Fills the parent, as the picture does, so both take the 22 px set on the mark and swapping
    // one for the other moves nothing.
    s.size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    // A radius far above half the side turns the 22 px square into a circle.
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
    s.display = fendrel::Display::Flex;
    s.align_items = fendrel::AlignItems::Center;
    s.justify_content = fendrel::AlignContent::Center;
    s.background = fendrel::Fill(accent.opacity(0.16f));
    s.text.color = accent;
    s.text.font_size = AbsoluteLength(px(10));
    s.text.font_weight = fendrel::FontWeight(600);
    return fendrel::into_any_element(std::move(made).child(SharedString(letters)).id(box_id("git-author-initials")));
  };
  Div mark = fendrel::div();
  {
    fendrel::StyleRefinement& s = mark.style();
    s.size = fendrel::SizeRefinement<Length>{Length(px(22)), Length(px(22))};
    s.flex_shrink = 0.0f;
  }
  if (avatar) {
    fendrel::Img picture = fendrel::img(fendrel::ImageSource(*avatar));
    picture.style().size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    picture.style().corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
    mark = auto(std::move(mark)).child(std::move(picture).object_fit(fendrel::ObjectFit::Cover).with_fallback(disc));
  } else {
    mark = auto(std::move(mark)).child(disc());
  }
  if (author)
    mark = sidebar::with_tooltip(std::move(mark), author_tooltip(*author));
  return fendrel::into_any_element(std::move(mark).id(box_id("git-author")));
}

// Builds the form from top to bottom, adding a block only if its state calls for it; the message
// card and the commit button are there in every case. Nothing is changed here: the handlers call
// back into the entity, and the next build shows the outcome.
fendrel::Stateful<fendrel::Div> Git::commit_form(Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette base = sidebar::palette_of(app);
  // A pointer rather than a copied optional: g++ 12 at -O2 otherwise warns
  // that the copy may be read uninitialised, which fails the release build.
  const engine::git::Operation* operation = status && status->operation ? &*status->operation : nullptr;
  // A merge is concluded by a commit, so its inputs stay open. A rebase, cherry-pick or revert
  // disables both inputs, while the form itself remains visible.
  const bool blocked = operation && *operation != engine::git::Operation::Merge;
  // Busy holds one text at a time, so committing and undoing cannot both be true. If it holds some
  // other text, both are false although a job is running, which is why the Undo button also looks
  // at busy itself.
  const bool committing = busy && *busy == "Committing…";
  const bool undoing = busy && *busy == "Undoing…";

  Div form = box_column();

  // 1. The operation in progress.
  if (operation) {
    Div note = box_row();
    // This refers to the style inside the note, so everything set through it has to come before
    // the note is moved into the form.
    fendrel::StyleRefinement& s = note.style();
    // Replaces the row's centring, so the icon stays beside the first line when the text wraps.
    s.align_items = fendrel::AlignItems::FlexStart;
    s.padding.left = s.padding.right = DefiniteLength(px(10));
    s.padding.top = s.padding.bottom = DefiniteLength(px(8));
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
    box_note_frame(s, base);
    s.text.line_height = DefiniteLength(relative(1.45f));
    Div text = box_grow_block(0);
    form = auto(std::move(form))
               .child(std::move(note)
                          .child(box_icon(Symbol::TriangleAlert, 14, base.terminal_colors()[3]))
                          .child(std::move(text).child(SharedString(box_operation_note(*status))))
                          .id(box_id("git-operation")));
  }

  // 2. The failure.
  if (std::optional<fendrel::AnyElement> note = failure_note(cx))
    form = auto(std::move(form)).child(std::move(*note));

  // 3. The last commit made here.
  if (last_commit && !operation) {
    // The row is left out during an operation even if a last commit is known, so Undo is not
    // offered then.
    Div row = box_row();
    fendrel::StyleRefinement& s = row.style();
    s.size.height = Length(px(36));
    s.flex_shrink = 0.0f;
    s.padding.left = DefiniteLength(px(10));
    s.padding.right = DefiniteLength(px(4));
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
    box_note_frame(s, base);
    // The summary is cut to the width that is left, which keeps the Undo button in view at the end
    // of the row.
    Div text = box_grow_block(0).truncate();
    // Disabled while another job runs, but not during its own, when it shows the loader instead:
    // busy with "Committing…" disables it, busy with "Undoing…" sets it loading.
    Button undo = Button(box_id("git-undo"))
                      .ghost()
                      .small()
                      .label("Undo")
                      .icon(fendrel_component::button::ButtonIcon(fendrel_component::button::ButtonIconVariant(box_icon(Symbol::Undo, 14, base.text))))
                      .tooltip(SharedString::from_static("Return this commit's changes to the working folder"))
                      .disabled(busy.has_value() && !undoing)
                      .loading(undoing)
                      .loading_icon(box_loader(base.muted))
                      .on_click(cx.listener<fendrel::ClickEvent>(
                          [](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                            git.undo_commit(window, cx);
                          }));
    undo.style().flex_shrink = 0.0f;
    form = auto(std::move(form))
               .child(std::move(row)
                          .child(box_icon(Symbol::CircleCheck, 14, base.accent))
                          .child(std::move(text)
                                     .child(SharedString(fmt::format("Committed {}", sidebar::one_line(last_commit->summary))))
                                     .id(box_id("git-last-commit-text")))
                          .child(kit::outer_button::on_well(std::move(undo), app))
                          .id(box_id("git-last-commit")));
  }

  // 4. The message card.
  {
    Div top = box_row();
    top.style().padding.right = DefiniteLength(px(5));
    // Equals the height of the single-line input, so the row is no taller than its field.
    top.style().min_size.height = Length(px(38));
    // The mark brings its own padding on the left: 10 px, the mark's 22 and the block's 4 put the
    // input 36 px in. Without an author just the block's 4 remain.
    if (author) {
      top.style().padding.left = DefiniteLength(px(10));
      top = auto(std::move(top)).child(author_mark(cx));
    }
    // The write button sits in the summary's row but fills in for the whole message card, so its
    // state comes from can_write and not from the blocked flag that disables the inputs.
    top = auto(std::move(top))
              .child(box_grow_block(4)
                         .child(box_line_input(summary, "git-summary-input", "Commit summary", blocked))
                         .id(box_id("git-summary")))
              .child(write_button("git-write-message", "message", "Writing message…", can_write(), cx));
    Div lower = fendrel::div();
    // The same 4 px as the block around the summary, so both inputs start on one line when there
    // is no author mark.
    lower.style().padding.left = lower.style().padding.right = DefiniteLength(px(4));
    form = auto(std::move(form))
               .child(box_card(base)
                          .child(std::move(top))
                          .child(box_rule(base))
                          .child(std::move(lower)
                                     .child(box_area_input(description, "git-description-input", "Commit description",
                                                           blocked))
                                     .id(box_id("git-description")))
                          .id(box_id("git-message-card")));
  }

  // 5. The commit button.
  {
    // A running commit counts as enabled even where can_commit says no, so that the button shows
    // its loader and not its disabled look. The same value goes to primary_on_outer below, so the
    // colours agree with the state.
    const bool enabled = committing || can_commit(app);
    // One text is both drawn and given to assistive technology, so the two cannot drift apart.
    const std::string label = commit_button_label(status, busy);
    Button button = Button(box_id("git-commit"))
                        .primary()
                        .label(SharedString(label))
                        .accessibility_label(SharedString(label))
                        .tooltip(SharedString(fmt::format("Commit \u00b7 {}", palette::key_hint("secondary-enter"))))
                        .disabled(!enabled)
                        .loading(committing)
                        .loading_icon(box_loader(base.on_primary))
                        .on_click(cx.listener<fendrel::ClickEvent>(
                            [](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                              git.commit(window, cx);
                            }));
    button.style().size.width = Length(relative(1));
    button.style().flex_shrink = 0.0f;
    form = auto(std::move(form)).child(kit::outer_button::primary_on_outer(std::move(button), enabled, app));
  }
  return std::move(form).id(box_id("git-commit-form"));
}

// Takes the place of the commit form and shares its card, its write button and its failure note.
// The open form's values live in the entity, so the title, body and draft flag outlast each build.
fendrel::Stateful<fendrel::Div> Git::pull_request_form(Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette base = sidebar::palette_of(app);
  const Palette outer = base.on_outer();
  const bool opening = busy && *busy == "Opening pull request…";
  // Both this and the title test check for a form first, as they are worked out before the early
  // return.
  const bool draft = form && form->draft;
  // A title of nothing but spaces counts as missing, so it does not enable the create button.
  const bool titled =
      form && !base::unicode::is_blank(form->title.read(app).text().to_string());

  Div column = box_column();
  // Added before the check for a form, so a failure is still shown when no form is set.
  if (std::optional<fendrel::AnyElement> note = failure_note(cx))
    column = auto(std::move(column)).child(std::move(*note));
  // Everything after this point reads the form without checking. The early result carries the same
  // id as the full one, so the element keeps its identity.
  if (!form)
    return std::move(column).id(box_id("git-pull-request-form"));

  {
    Div top = box_row();
    top.style().padding.right = DefiniteLength(px(5));
    top.style().min_size.height = Length(px(38));
    // Writing needs a chosen writer and no running job. Unlike the commit inputs, the title and
    // body are not disabled in any state, not even while the pull request is being opened.
    top = auto(std::move(top))
              .child(box_grow_block(4)
                         .child(box_line_input(form->title, "git-pull-request-title-input", "Pull request title", false))
                         .id(box_id("git-pull-request-title")))
              .child(write_button("git-write-pull-request", "pull request", "Writing pull request…",
                                  !busy && writer.has_value(), cx));
    Div lower = fendrel::div();
    lower.style().padding.left = lower.style().padding.right = DefiniteLength(px(4));
    column = auto(std::move(column))
                 .child(box_card(base)
                            .child(std::move(top))
                            .child(box_rule(base))
                            .child(std::move(lower)
                                       .child(box_area_input(form->body, "git-pull-request-body-input",
                                                             "Pull request description", false))
                                       .id(box_id("git-pull-request-description"))));
  }

  {
    Div row = box_row();
    fendrel::StyleRefinement& s = row.style();
    s.padding.left = DefiniteLength(px(10));
    s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(10))};
    s.text.font_size = AbsoluteLength(px(12));
    s.text.color = outer.text;
    // Lets the row become narrower than its contents instead of widening the column.
    s.min_size.width = Length(px(0));
    s.flex_shrink = 0.0f;
    // Draws the draft flag as the form holds it. The weak handle keeps the box from holding the
    // page alive, and the reported value is ignored in favour of flipping the stored one.
    fendrel_component::checkbox::Checkbox box =
        fendrel_component::checkbox::Checkbox(box_id("git-pull-request-draft"))
            .accessibility_label(SharedString::from_static("Open as a draft"))
            .checked(draft)
            .colors(fendrel_component::checkbox::CheckboxColors{
                .border = outer.muted,
                .fill = outer.accent,
                .check = outer.outer_ink ? outer.outer_ink->on_accent : outer.on_primary})
            .on_change([weak = cx.weak_entity()](const bool&, fendrel::Window&, fendrel::App& app) {
              if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
                self->update(app, [](Git& git, Cx& cx) {
                  // The form can be closed between the draw and the click, so it is tested again
                  // before being written to.
                  if (!git.form)
                    return;
                  git.form->draft = !git.form->draft;
                  // The box is drawn from the stored flag, and so is the label of the create
                  // button, so both need a new build to follow the change.
                  cx.notify();
                });
            });
    // The box keeps its own width; the free space in this row belongs to the spacer.
    box.style().flex_grow = 0.0f;
    Div spacer = fendrel::div();
    // Takes up the free width, which puts Cancel and the create button at the right end.
    spacer.style().flex_grow = 1.0f;
    spacer.style().min_size.width = Length(px(0));
    // Disabled only while the pull request is being opened. Any other job, such as writing the
    // text, leaves the form free to be closed.
    Button cancel = Button(box_id("git-pull-request-cancel"))
                        .ghost()
                        .xsmall()
                        .label("Cancel")
                        .disabled(opening)
                        .on_click(cx.listener<fendrel::ClickEvent>(
                            [](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                              git.close_pull_request(window, cx);
                            }));
    // Opening comes before the draft flag. All three choices are literals, which allows the label
    // to be passed on as static text below.
    const char* label = opening ? "Opening pull request…" : draft ? "Create draft pull request" : "Create pull request";
    // Creating needs a title and no running job. With the title "Fix crash" and nothing running
    // the button is enabled; while the text is being written it is disabled; while opening it
    // counts as enabled, so the loader shows.
    const bool enabled = opening || (!busy && titled);
    Button create = Button(box_id("git-pull-request-create"))
                        .primary()
                        .xsmall()
                        .label(label)
                        .accessibility_label(SharedString::from_static(label))
                        .tooltip(SharedString(fmt::format("Create on GitHub \u00b7 {}", palette::key_hint("secondary-enter"))))
                        .disabled(!enabled)
                        .loading(opening)
                        .loading_icon(box_loader(base.on_primary))
                        .on_click(cx.listener<fendrel::ClickEvent>(
                            [](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                              git.create_pull_request(window, cx);
                            }));
    Div draft_text = fendrel::div().child(SharedString::from_static("Draft"));
    // The row is moved here, so its style has to be complete by now; the order of the children is
    // the order on screen.
    column = auto(std::move(column))
                 .child(std::move(row)
                            .child(std::move(box))
                            .child(std::move(draft_text))
                            .child(std::move(spacer))
                            .child(kit::outer_button::on_outer(std::move(cancel), app))
                            .child(kit::outer_button::primary_on_outer(std::move(create), enabled, app)));
  }
  return std::move(column).id(box_id("git-pull-request-form"));
}

}  // namespace desktop::git
