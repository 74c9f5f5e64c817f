// A note on one changed line: the editor under the line, and the block it
// appends to the draft of the thread that made the change.
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/changes/changes.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/theme/theme.h"

namespace desktop::ai {

namespace {

using fendrel_base::input::InputEvent;
using Palette = tavrolith_ui::theme::Palette;

// Puts a small editor under one diff line and turns the typed text into a block at the end of a
// thread's draft. Opening fills line_note, which holds the input, the line's context, the key and
// the event subscription, and line_note_editor draws from it. Enter and the add button both run
// add_line_note, while the other button runs cancel_line_note, and both paths end by emptying
// line_note. Adding changes the draft only; nothing here sends it.
fendrel_component::button::Button note_button(const char* id, const char* label) {
  fendrel_component::button::Button button =
      fendrel_component::button::Button(fendrel::ElementId::name(fendrel::SharedString::from_static(id)))
          .label(std::string(label));
  button.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  button.style().size.height = fendrel::Length(fendrel::px(26));
  return button;
}

}  // namespace

// There is one line_note for the whole panel, so opening a note on a second line replaces the
// first along with its unsaved text. The context is stored now, and the block is later built from
// it without reading the diff again.
void Ai::open_line_note(changes::ChangeFileKey key, std::size_t line, std::string context, fendrel::Window& window,
                        Cx& cx) {
  fendrel::Entity<TextInput> input = cx.app().new_entity<TextInput>([&](fendrel::Context<TextInput>& icx) {
    return TextInput::make(window, icx).placeholder(fendrel::SharedString::from_static("Note for the agent"));
  });
  // The subscription is stored in the LineNote beside the input it listens to, so the two share
  // one lifetime.
  fendrel::Subscription subscription = cx.subscribe_in<InputEvent>(
      input, window, [](Ai& ai, auto&, const InputEvent& event, fendrel::Window& window, Cx& cx) {
        if (event.kind == InputEvent::Kind::EnterPressed)
          ai.add_line_note(window, cx);
      });
  // Subscribing and focusing both use the local handle, so they must come before the next
  // statement moves it into the note.
  input.update(cx.app(), [&](TextInput& field, fendrel::Context<TextInput>& icx) { field.focus(window, icx.app()); });
  line_note.emplace(changes::LineNote{std::move(context), std::move(input), key, line, std::move(subscription)});
  cx.notify();
}

// Runs every check first, then closes the editor, then writes the draft. An early return therefore
// leaves both the editor and the draft as they were.
void Ai::add_line_note(fendrel::Window& window, Cx& cx) {
  if (!line_note)
    return;
  // This is a copy, because resetting line_note further down gives up the input that the text
  // comes from.
  const std::string text = line_note->input.read(cx.app()).text().to_string();
  // The target is looked up from the key, not taken from the current selection, so the note
  // reaches the thread that made the change even when another one is open.
  const std::optional<std::size_t> index = thread_index(line_note->key.thread);
  // Whatever stops the note keeps the editor open with the typed text: it is
  // the user's to copy or cancel. A note on a file undone meanwhile still
  // names the line the agent wrote, so it is added as any other.
  if (!index || threads[*index].archived)
    return;
  // An empty result means there is no block to add, and the editor stays open.
  const std::optional<std::string> block = changes::note_block(line_note->context, text);
  if (!block)
    return;
  // The block is a string of its own by now, so neither the context nor the input is needed any
  // more.
  line_note.reset();
  Thread& thread = threads[*index];
  // With the note's thread at index 0 and selected at 2, the draft of thread 0 still changes, but
  // its composer does not take the focus.
  const bool shown = *index == selected;
  thread.composer_scroll.scroll_to_bottom();
  thread.composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    const std::string draft = composer.text().to_string();
    // The whole content is replaced, so the old draft is read first and passed in twice: once to
    // be extended with the block, and once beside the token store for draft_content to work from.
    composer.set_value(changes::draft_content(composer.token_store(), draft, changes::append_to_draft(draft, *block)),
                       window, icx);
    // The length is read after set_value. If the text grew from 10 to 25, the cursor goes to 25,
    // behind the new block.
    composer.set_cursor_to(composer.text().len());
    if (shown)
      composer.focus(window, icx.app());
  });
  cx.notify();
}

// Drops the typed text without touching any draft, then moves the focus on, since the input that
// had it goes away with the note.
void Ai::cancel_line_note(fendrel::Window& window, Cx& cx) {
  line_note.reset();
  focus_thread(window, cx);
  cx.notify();
}

fendrel::AnyElement Ai::line_note_editor(const changes::LineNote& note, fendrel::Window&, Cx& cx) {
  const Palette& palette = cx.app().global<Palette>();
  fendrel::Div editor = fendrel::div();
  fendrel::StyleRefinement& s = editor.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Column;
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(6)),
                                                            fendrel::DefiniteLength(fendrel::px(6))};
  s.margin.top = s.margin.bottom = fendrel::Length(fendrel::px(4));
  s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(6)));
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::px(6));
  s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::px(1));
  s.border_color = palette.border;
  // The editor sits in the diff's monospace text but reads as the panel:
  // the panel's own background and its typeface.
  s.background = fendrel::Fill(palette.center);
  // The theme global may be absent; the editor then sets no font family of its own.
  if (cx.app().has_global<fendrel_component::theme::Theme>())
    s.text.font_family = cx.app().global<fendrel_component::theme::Theme>().font_family;

  // The element is built anew on each call, but the typed text lives in the note's input entity,
  // the same one add_line_note reads.
  fendrel_component::input::Input field(note.input);
  field.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  field = auto(std::move(field))
              .id(fendrel::ElementId::name(fendrel::SharedString::from_static("ai-line-note-input")))
              .aria_label(fendrel::SharedString::from_static("Note for the agent"));

  fendrel::Div buttons = fendrel::div();
  buttons.style().display = fendrel::Display::Flex;
  buttons.style().flex_direction = fendrel::FlexDirection::Row;
  buttons.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(6)),
                                                                          fendrel::DefiniteLength(fendrel::px(6))};
  buttons = auto(std::move(buttons))
                .child(auto(note_button("ai-line-note-add", "Add to message").primary())
                           .on_click(cx.template listener<fendrel::ClickEvent>(
                               [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                                 ai.add_line_note(window, icx);
                               })))
                .child(auto(note_button("ai-line-note-cancel", "Cancel").secondary())
                           .on_click(cx.template listener<fendrel::ClickEvent>(
                               [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                                 ai.cancel_line_note(window, icx);
                               })));
  return fendrel::into_any_element(std::move(editor).child(std::move(field)).child(std::move(buttons)));
}

}  // namespace desktop::ai
