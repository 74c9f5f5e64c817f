// The "inputs" view. Its states are made on the first render, in the window
// that shows them; the first field takes the focus then.
#include "inputs_view.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fake_completion_sources.h"
#include "fake_language_server.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/input/editor.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/input/textarea.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InlineToken;
using fendrel_base::input::InlineTokenContext;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::InputMode;
using fendrel_base::input::TextareaMode;
using input::ComponentSize;
using input::Input;
using input::InputPurpose;
using input::TextInputState;
using theme::Theme;

using LineState = InputBaseState<InputMode>;
using AreaState = InputBaseState<TextareaMode>;
using CodeState = InputBaseState<EditorMode>;

// One single-line field of the view: its label, text, placeholder and how
// its `Input` is set up.
struct LineField {
  // The rows of `k_line_fields` fill this struct by position, so the order of the members matters.
  // A new flag belongs at the end; one put in the middle would shift the values of the rows that
  // spell out later flags.
  const char* label;
  const char* text;
  const char* placeholder;
  ComponentSize size = ComponentSize::Medium;
  InputPurpose purpose = InputPurpose::Text;
  bool framed = true;
  bool disabled = false;
  bool readonly = false;
  // Acts in two places: the state is masked when it is made, and the `Input` gets a button to
  // toggle the mask.
  bool masked = false;
  bool cleanable = false;
  bool loading = false;
  // Puts a "$" before the field and "USD" after it.
  bool affixes = false;
};

// The index of a row is also the index of its state in `InputsView::lines`, and both rendering and
// the status report rely on that. In the "Amount" row the seven booleans run from `framed` to
// `affixes`, so only the first and last are true.
const LineField k_line_fields[] = {
    {"Extra small", "", "Extra small", ComponentSize::XSmall},
    {"Small", "", "Small", ComponentSize::Small},
    {"Medium", "Medium text", ""},
    {"Large", "", "Large", ComponentSize::Large},
    {"Custom 20 px", "Custom size", "", ComponentSize::custom(px(20))},
    {"Unframed", "No frame", "", ComponentSize::Medium, InputPurpose::Text, false},
    {"Disabled", "Cannot edit", "", ComponentSize::Medium, InputPurpose::Text, true, true},
    {"Read-only", "Read only", "", ComponentSize::Medium, InputPurpose::Text, true, false, true},
    {"Password", "hunter2", "", ComponentSize::Medium, InputPurpose::Password, true, false, false, true},
    {"Cleanable", "Clear me", "", ComponentSize::Medium, InputPurpose::Text, true, false, false, false, true},
    {"Loading", "Searching", "", ComponentSize::Medium, InputPurpose::Text, true, false, false, false, false, true},
    {"Amount", "42.00", "", ComponentSize::Medium, InputPurpose::Text, true, false, false, false, false, false, true},
    {"E-mail", "ada@example.com", "", ComponentSize::Medium, InputPurpose::Email},
    {"Telephone", "+44 20 7946 0000", "", ComponentSize::Medium, InputPurpose::Telephone},
    {"Web address", "https://example.com", "", ComponentSize::Medium, InputPurpose::Url},
    {"Date", "2026-12-21", "", ComponentSize::Medium, InputPurpose::Date},
    {"Date and time", "2026-12-21 07:00", "", ComponentSize::Medium, InputPurpose::DateTime},
    {"Plain text", "", "Type here", ComponentSize::Medium, InputPurpose::Text},
};

// Only the captions use this style. The page sets the colour and font family for the rest.
TextStyleRefinement caption_text(const Theme& theme) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(12));
  text.color = theme.colors.muted_foreground;
  return text;
}

// A labelled cell of the grid: the caption above the field.
AnyElement labelled(const char* caption, AnyElement field, const Theme& theme, float width) {
  // The width is fixed by the caller, so cells in the wrapping grid line up in columns whatever
  // their captions say. `s` refers into `cell`, which is moved away only after the last use of
  // `s`.
  Div cell = div();
  StyleRefinement& s = cell.style();
  s.display = Display::Flex;
  s.flex_direction = FlexDirection::Column;
  s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(2)), DefiniteLength(px(2))};
  s.size.width = Length(px(width));
  Div label = div();
  label.style().text = caption_text(theme);
  label.push_child(into_any_element(SharedString(std::string(caption))));
  cell.push_child(into_any_element(std::move(label)));
  cell.push_child(std::move(field));
  return into_any_element(std::move(cell));
}

// The first line of a pasted text and its length, as the log prints it.
void log_paste(const char* field, const ClipboardItem& item, bool answer) {
  // A clipboard item need not hold text. In that case the log line reports 0 bytes and an empty
  // first line instead of skipping the paste.
  const std::optional<std::string> text = item.text();
  std::string first;
  if (text) {
    // For "ab\ncd" the newline is at 2, so the first line is "ab" while the length logged is 5
    // bytes. Text without a newline is taken whole.
    const std::size_t end = text->find('\n');
    first = text->substr(0, end == std::string::npos ? text->size() : end);
  }
  const std::string line = fmt::format("paste {}: {} bytes, first line \"{}\", {}\n", field, text ? text->size() : 0,
                                       first, answer ? "accepted" : "declined");
  // The finished line goes to stderr in one call and is flushed, so a process reading it sees each
  // paste when it happens.
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// `field` is captured as a bare pointer, so it must outlive the hook; the callers pass string
// literals. The hook does nothing with the item beyond logging it, and returns `answer` to say
// whether the paste is taken.
std::shared_ptr<const input::PasteHook> logged_hook(const char* field, bool answer) {
  return input::paste_hook([field, answer](const ClipboardItem& item, Window&, App& app) {
    // The options are looked up at each paste, so logging follows their current value. If they are
    // not installed nothing is printed, but the answer is the same.
    if (app.has_global<InputsViewOptions>() && app.global<InputsViewOptions>().paste_log)
      log_paste(field, item, answer);
    return answer;
  });
}

// The drawn chip of the second text area: the label in brackets on the
// accent colour.
AnyElement drawn_chip(const InlineTokenContext& context, Window&, App& app) {
  // The theme is read on each call, so the chip takes the colours current when it is drawn.
  const Theme& theme = Theme::global(app);
  Div chip = div();
  StyleRefinement& s = chip.style();
  s.display = Display::Flex;
  s.align_items = AlignItems::Center;
  // The chip is exactly as high as the text line it sits in, and its padding is on the left and
  // right only, so it does not make the line taller.
  s.size.height = Length(context.line_height);
  s.padding.left = DefiniteLength(px(4));
  s.padding.right = DefiniteLength(px(4));
  s.background = Fill(theme.colors.accent_background);
  s.text.color = theme.colors.accent_foreground;
  s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
  chip.push_child(into_any_element(SharedString(fmt::format("[{}]", context.token.label().view()))));
  return into_any_element(std::move(chip));
}

// The view has two stages. Until the first render `lines` is empty and the optionals have no
// value; `make_states` then fills them all in one go. An empty `lines` is the sign that the others
// must not be dereferenced.
struct InputsView {
  std::vector<Entity<LineState>> lines;
  std::optional<Entity<AreaState>> accepting;
  std::optional<Entity<AreaState>> declining;
  std::optional<Entity<CodeState>> code;
  // The observers are kept here so that they last as long as the view. There is one per state,
  // added by `watch`.
  std::vector<Subscription> subscriptions;

  template <class M>
  void watch(const Entity<InputBaseState<M>>& state, Context<InputsView>& cx) {
    // A change in a field's state marks this view as changed too, so the page is rendered again
    // with the new state.
    subscriptions.push_back(
        cx.observe(state, [](InputsView&, Entity<InputBaseState<M>>, Context<InputsView>& vcx) { vcx.notify(); }));
  }

  // Makes a state for any of the three modes, puts in its starting text and begins to observe it.
  // Both the window and the view's context are needed, which is why this cannot run when the view
  // is constructed.
  template <class M>
  Entity<InputBaseState<M>> make_state(std::string_view text, Window& window, Context<InputsView>& cx) {
    App& app = cx;
    Entity<InputBaseState<M>> state = app.new_entity<InputBaseState<M>>(
        [&](Context<InputBaseState<M>>& scx) { return InputBaseState<M>::make(window, scx); });
    state.update(app, [&](InputBaseState<M>& s, Context<InputBaseState<M>>& scx) {
      // An empty text is left out, as a new state has nothing to replace. The cursor is put at the
      // start afterwards because setting the value may move it.
      if (!text.empty())
        s.set_value(text, window, scx);
      s.set_cursor_to(0);
    });
    // The observer is added after the starting text is set, so the first fill is not something the
    // view has to react to.
    watch(state, cx);
    return state;
  }

  // Runs once, from the first render. Each state is created through `make_state` and then given
  // the settings that are particular to it.
  void make_states(Window& window, Context<InputsView>& cx) {
    App& app = cx;
    for (const LineField& field : k_line_fields) {
      Entity<LineState> state = make_state<InputMode>(field.text, window, cx);
      state.update(app, [&](LineState& s, Context<LineState>& scx) {
        // An empty placeholder in the table means none, so the state is left without one.
        if (field.placeholder[0] != '\0')
          s.set_placeholder(SharedString(std::string(field.placeholder)));
        s.set_masked(field.masked);
        s.set_loading(field.loading, scx);
      });
      lines.push_back(std::move(state));
    }
    // Both texts end in a space because a token is added right after them, at the end of the
    // second line.
    accepting = make_state<TextareaMode>("Pastes here are taken by the hook.\nMentions: ", window, cx);
    declining = make_state<TextareaMode>("Pastes here reach the text.\nSee ", window, cx);
    auto add_token = [&](const Entity<AreaState>& area, const char* id, const char* label) {
      area.update(app, [&](AreaState& s, Context<AreaState>& scx) {
        // An empty range at the end makes the replacement an insertion. The text of the second
        // area is 32 characters long, so its token replaces the range from 32 to 32 and nothing is
        // lost. The cursor then returns to the start, as in the other fields.
        const std::size_t end = s.text().len();
        static_cast<void>(s.replace_token(end, end, InlineToken(id, label), window, scx));
        s.set_cursor_to(0);
      });
    };
    add_token(*accepting, "mention:ada", "@ada");
    add_token(*declining, "file:notes", "notes.md");
    // Both open their find-and-replace panel on their own keys (ctrl-f,
    // ctrl-h); a code editor searches by default.
    declining->update(app, [&](AreaState& s, Context<AreaState>& scx) {
      s.set_searchable(true, scx);
      s.set_replace_enabled(true, scx);
    });
    code = make_state<EditorMode>("fn main() {\n    let answer = 42;\n    println!(\"{answer}\");\n}\n", window, cx);
    // Read once while the states are made, so changing the option after the first render does not
    // add or remove the fake sources.
    const bool fake_sources = app.has_global<InputsViewOptions>() && app.global<InputsViewOptions>().fake_language_server;
    code->update(app, [&](CodeState& s, Context<CodeState>& scx) {
      s.language(SharedString::from_static("rust"));
      s.set_searchable(true, scx);
      s.set_replace_enabled(true, scx);
      if (fake_sources) {
        // The fake sources stand in for a language server: completions, hover and diagnostics.
        // Without the option the editor has none of these from this view.
        fendrel_base::gallery::install_fake_completion_sources(
            s.extras().lsp, {.complete_words = true, .documentation = true, .ghost_text = false});
        fendrel_base::gallery::install_fake_hover(s.extras().lsp);
        fendrel_base::gallery::install_fake_diagnostics(s, scx);
      }
    });
    // Must come after the loop that fills `lines`. `front()` needs at least one row in
    // `k_line_fields`.
    lines.front().update(app, [&](LineState& s, Context<LineState>&) { s.focus(window, app); });
  }

  AnyElement render(Window& window, Context<InputsView>& cx) {
    // The states are made lazily, and the check keeps later renders from making them again, which
    // would throw away typed text, cursors and focus.
    if (lines.empty())
      make_states(window, cx);
    App& app = cx;
    const Theme& theme = Theme::global(app);

    Div grid = div();
    {
      // The inner block limits the name `s` to the grid, so the same short name can be used for
      // the areas and the page below.
      StyleRefinement& s = grid.style();
      s.display = Display::Flex;
      s.flex_wrap = FlexWrap::Wrap;
      s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(12))};
    }
    // State and description are paired by index. The table is constant and `lines` is filled from
    // it in order, so the two have the same length.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const LineField& field = k_line_fields[i];
      // The `Input` is a throwaway element built for this frame around a lasting state. Size,
      // purpose and flags are therefore given again on each render, while masking and loading were
      // stored in the state.
      Input in = Input(TextInputState(lines[i]))
                     .aria_label(SharedString(std::string(field.label)))
                     .with_size(field.size)
                     .purpose(field.purpose)
                     .framed(field.framed)
                     .disabled(field.disabled)
                     .readonly(field.readonly)
                     .cleanable(field.cleanable)
                     .mask_toggle(field.masked);
      // The affixes take the muted colour so that they stand apart from the value, which they are
      // not part of: the state holds "42.00" without the "$" or "USD".
      if (field.affixes) {
        Div prefix = div();
        prefix.style().text.color = theme.colors.muted_foreground;
        prefix.push_child(into_any_element(SharedString::from_static("$")));
        Div suffix = div();
        suffix.style().text.color = theme.colors.muted_foreground;
        suffix.push_child(into_any_element(SharedString::from_static("USD")));
        in = auto(std::move(in)).prefix(std::move(prefix)).suffix(std::move(suffix));
      }
      grid.push_child(labelled(field.label, into_any_element(std::move(in)), theme, 200));
    }

    Div areas = div();
    {
      StyleRefinement& s = areas.style();
      s.display = Display::Flex;
      s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(10))};
    }
    // The hook answers true here, so the paste counts as handled. No token renderer is given, so
    // this area's mention is shown in the default way, next to the custom chip of the second one.
    areas.push_child(labelled("Paste taken by the hook",
                              into_any_element(input::Textarea(*accepting)
                                                   .aria_label(SharedString::from_static("Paste taken by the hook"))
                                                   .height(Length(px(72)))
                                                   .on_paste(logged_hook("taken", true))),
                              theme, 250));
    // The hook answers false, so the paste goes on to the text. `drawn_chip` is a plain function
    // with no state, so its address is enough as the renderer.
    areas.push_child(labelled("Paste declined by the hook",
                              into_any_element(input::Textarea(*declining)
                                                   .aria_label(SharedString::from_static("Paste declined by the hook"))
                                                   .height(Length(px(72)))
                                                   .token(&drawn_chip)
                                                   .on_paste(logged_hook("declined", false))),
                              theme, 250));
    // The editor has no paste hook, so it does not appear in the paste log.
    areas.push_child(labelled("Code editor",
                              into_any_element(input::Editor(*code)
                                                   .aria_label(SharedString::from_static("Code editor"))
                                                   .height(Length(px(72)))),
                              theme, 330));

    Div page = div();
    // `s` refers into `page`, so the styling has to be finished before `page` is moved out in the
    // return. Colour and font family set here are meant for the text inside the page that sets
    // none of its own.
    StyleRefinement& s = page.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(14)), DefiniteLength(px(14))};
    s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(14)));
    s.size.width = Length(relative(1));
    s.size.height = Length(relative(1));
    s.background = Fill(theme.colors.background);
    s.text.color = theme.colors.foreground;
    s.text.font_family = theme.font_family;
    page.push_child(into_any_element(std::move(grid)));
    page.push_child(into_any_element(std::move(areas)));
    return into_any_element(std::move(page));
  }
};

// Takes a snapshot of one state. The text is copied into a string, so the result does not depend
// on the entity afterwards.
template <class M>
InputsViewField inputs_view_field(std::string label, const Entity<InputBaseState<M>>& entity, Window& window,
                                  App& app) {
  const InputBaseState<M>& state = entity.read(app);
  InputsViewField field;
  field.label = std::move(label);
  field.text = state.text().to_string();
  field.masked = state.masked();
  field.focused = window.focused() == state.focus_handle().id();
  // The bounds are known only once the field has been laid out. Before that the report keeps the
  // default value of `bounds`.
  if (state.last_bounds())
    field.bounds = *state.last_bounds();
  return field;
}

}  // namespace

// Returns nothing when the window has no root view, when it shows a different view, or when this
// view has not rendered yet. Otherwise there is one entry per single-line field in table order,
// followed by the two text areas and the code editor.
std::optional<std::vector<InputsViewField>> inputs_view_status(Window& window, App& app) {
  const std::optional<AnyView>& shown = window.root_view();
  if (!shown)
    return std::nullopt;
  // The view may be the window's root itself or sit inside a `Root`, so the wrapper is tried first
  // and its inner view is used if it is there.
  std::optional<Entity<fendrel_base::root::Root>> root = shown->entity().downcast<fendrel_base::root::Root>();
  std::optional<Entity<InputsView>> view =
      root ? app.read_entity(*root).view().entity().downcast<InputsView>() : shown->entity().downcast<InputsView>();
  // The check for empty `lines` also covers the dereferences of `accepting`, `declining` and
  // `code` below, since `make_states` sets them in the same pass.
  if (!view || app.read_entity(*view).lines.empty())
    return std::nullopt;
  const InputsView& read = app.read_entity(*view);
  std::vector<InputsViewField> fields;
  for (std::size_t i = 0; i < read.lines.size(); ++i)
    fields.push_back(inputs_view_field(k_line_fields[i].label, read.lines[i], window, app));
  fields.push_back(inputs_view_field("Paste taken by the hook", *read.accepting, window, app));
  fields.push_back(inputs_view_field("Paste declined by the hook", *read.declining, window, app));
  fields.push_back(inputs_view_field("Code editor", *read.code, window, app));
  return fields;
}

// The view is passed in directly and is not looked for inside a `Root`. The result is empty for
// any other kind of view, and also before the first render, when `code` has not been set.
std::optional<Entity<CodeState>> inputs_view_code_editor(const AnyView& root, App& app) {
  std::optional<Entity<InputsView>> view = root.entity().downcast<InputsView>();
  if (!view)
    return std::nullopt;
  return app.read_entity(*view).code;
}

// The new view has no states yet, because these need a window and only the app is at hand here.
AnyView make_inputs_view(App& app) {
  return AnyView(app.new_entity<InputsView>([](Context<InputsView>&) { return InputsView{}; }));
}

}  // namespace fendrel_component::gallery
