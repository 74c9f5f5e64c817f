// The `input-state` view. The inputs are made at the first frame, since an
// input belongs to a window, and none takes the focus until a read-out is
// pressed: every caret blink starts stopped, so nothing waits on the clock
// and the first frame is the same whenever it is drawn. The buttons do not
// take the focus, so a focused input keeps it while they edit it, as a
// toolbar's buttons leave the focus in the text they act on.
#include "input_state_view.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/view/view.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/input/base/entity_input_handler.h"
#include "fendrel_base/input/base/mask_pattern.h"
#include "fendrel_base/input/base/state.h"
#include "gallery_style.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using input::BlinkCursor;
using input::EditorMode;
using input::InputBaseState;
using input::InputEvent;
using input::InputMode;
using input::MaskPattern;
using input::TextareaMode;

namespace {

// ---------------------------------------------------------------------------
// Measures

constexpr float k_readout_font_size = 13;
constexpr float k_readout_line_height = 18;
// The read-out shows this many lines; more are cut off at its bottom.
constexpr float k_readout_rows = 3;
constexpr float k_readout_padding = 6;
constexpr float k_button_width = 64;
constexpr float k_button_height = 26;

Font readout_font() {
  return Font{SharedString::from_static("DejaVu Sans Mono"), {}, {}, FontWeight::normal(), FontStyle::Normal};
}

TextStyleRefinement readout_text() {
  TextStyleRefinement text = text_of(k_ink, k_readout_font_size);
  text.font_family = readout_font().family;
  text.line_height = DefiniteLength(px(k_readout_line_height));
  return text;
}

// The find field's text: the read-out's, faint for the placeholder.
TextStyleRefinement field_text(bool placeholder) {
  TextStyleRefinement text = readout_text();
  if (placeholder)
    text.color = k_faint;
  return text;
}

// ---------------------------------------------------------------------------
// Words

std::string_view event_name(InputEvent::Kind kind) {
  switch (kind) {
    case InputEvent::Kind::Changed:
      return "Changed";
    case InputEvent::Kind::EnterPressed:
      return "EnterPressed";
    case InputEvent::Kind::Focused:
      return "Focused";
    case InputEvent::Kind::Blurred:
      return "Blurred";
  }
  return "Changed";
}

// A paused caret is shown too; the pause is named because it is what
// typing does to the blink.
std::string_view blink_phase(const BlinkCursor& blink) {
  if (blink.paused())
    return "paused";
  return blink.visible() ? "shown" : "hidden";
}

// How one input is named: in its card's title and in its buttons' labels.
struct InputNames {
  const char* title;
  const char* noun;
};

constexpr InputNames k_line_names{"Single-line input", "single-line input"};
constexpr InputNames k_area_names{"Text area", "text area"};
constexpr InputNames k_editor_names{"Code editor", "code editor"};
constexpr InputNames k_number_names{"Number field", "number field"};

// What an input has told the view.
struct EventLog {
  std::optional<InputEvent::Kind> last;
  std::size_t count = 0;

  std::string value() const {
    if (!last)
      return "none";
    return fmt::format("{}, {} in all", event_name(*last), count);
  }
};

// One input, made at the first frame, and what the view keeps of it.
template <class M>
struct InputSlot {
  std::optional<Entity<InputBaseState<M>>> input;
  EventLog events;
  std::vector<Subscription> subscriptions;
};

// The cursors as "n: start..end" (or "n: at" for a caret), the primary
// first, each with the x it keeps for vertical moves when it has one.
template <class M>
std::string cursors_text(const InputBaseState<M>& state) {
  std::string out;
  for (const input::CursorSelection& selection : state.selections()) {
    if (!out.empty())
      out += ", ";
    out += selection.is_empty() ? fmt::format("{}", selection.head())
                                : fmt::format("{}..{}", selection.start, selection.end);
    if (selection.preferred_column)
      out += fmt::format(" (x {:.0f})", selection.preferred_column->x);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The view

// Main-thread-only, an entity's state.
struct InputStateView {
  InputSlot<InputMode> line;
  InputSlot<TextareaMode> area;
  InputSlot<EditorMode> editor;
  // A single-line input whose number mask groups the digits by three.
  InputSlot<InputMode> number;
  bool find_preset = false;

  Div render(Window& window, Context<InputStateView>& cx) {
    make_input(&InputStateView::line, window, cx);
    make_input(&InputStateView::area, window, cx);
    make_input(&InputStateView::editor, window, cx);
    preset_find(window, cx);
    make_input(&InputStateView::number, window, cx, [](InputBaseState<InputMode>& state) {
      state.set_mask_pattern(MaskPattern::number(U',', std::nullopt));
    });
    App& app = cx;
    return view_page()
        .child(caption("Each input as a read-out; press one to type, compose (shown _so_), ctrl-v or move; escape leaves it.",
                       k_muted, 12))
        .child(card(line, k_line_names, 0, app))
        .child(card(area, k_area_names, 1, app))
        .child(card(editor, k_editor_names, 2, app))
        .child(card(number, k_number_names, 3, app));
  }

  // The code editor's find field takes the `--find` text once, as if it
  // had been typed into the panel's field.
  void preset_find(Window&, Context<InputStateView>& cx) {
    if (find_preset)
      return;
    find_preset = true;
    App& app = cx;
    if (!app.has_global<GalleryInput>() || !app.global<GalleryInput>().find)
      return;
    const std::string query = *app.global<GalleryInput>().find;
    editor.input->update(app, [&](InputBaseState<EditorMode>& s, Context<InputBaseState<EditorMode>>& input_cx) {
      s.update_search_query(query, s.search().folding(), input_cx);
    });
  }

  // Makes the slot's input the first time, set up by `configure` when
  // given; its events are logged and each of its notifications (edits, the
  // caret's blink) redraws the view.
  template <class M>
  void make_input(InputSlot<M> InputStateView::*member, Window& window, Context<InputStateView>& cx,
                  std::type_identity_t<void (*)(InputBaseState<M>&)> configure = nullptr) {
    using State = InputBaseState<M>;
    InputSlot<M>& slot = this->*member;
    if (slot.input)
      return;
    App& app = cx;
    Entity<State> made = app.new_entity<State>([&](Context<State>& input_cx) {
      State state = State::make(window, input_cx);
      if (configure)
        configure(state);
      return state;
    });
    slot.subscriptions.push_back(cx.template subscribe<InputEvent>(
        made, [member](InputStateView& view, Entity<State>, const InputEvent& event, Context<InputStateView>& view_cx) {
          EventLog& log = (view.*member).events;
          log.last = event.kind;
          ++log.count;
          view_cx.notify();
        }));
    slot.subscriptions.push_back(
        cx.observe(made, [](InputStateView&, Entity<State>, Context<InputStateView>& view_cx) { view_cx.notify(); }));
    slot.input = std::move(made);
  }

  // The card of one input: its title, the read-out, the facts and the
  // buttons. Every part the tests read has a label naming the input.
  template <class M>
  static Div card(const InputSlot<M>& slot, const InputNames& names, std::size_t index, App& app) {
    using State = InputBaseState<M>;
    const Entity<State> input = *slot.input;
    const State& state = input.read(app);
    const std::string marked = marked_text(state.text().to_string(), state.selections(), state.marked_range());
    const std::string history = fmt::format("undo {}, redo {}", state.history().undo_stack().size(),
                                            state.history().redo_stack().size());
    const std::string_view caret = blink_phase(state.blink_cursor().read(app));

    Div built = div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(6)))
        .padding(DefiniteLength(px(10)))
        .corner_radii(AbsoluteLength(px(6)))
        .background(Fill(k_surface))
        .child(div()
                   .display(Display::Flex)
                   .align_items(AlignItems::Center)
                   .gap(DefiniteLength(px(14)))
                   .child(div().size(Size<Length>{px_length(130), Length::automatic()}).child(caption(names.title, k_ink)))
                   .child(fact(names, "history", history, history, index))
                   .child(fact(names, "last event", "last event: " + slot.events.value(), slot.events.value(), index))
                   .child(fact(names, "caret", fmt::format("caret: {}", caret), std::string(caret), index)))
        .child(div()
                   .display(Display::Flex)
                   .gap(DefiniteLength(px(10)))
                   .child(readout(input, state, names, marked, index))
                   .child(buttons(input, names, index)))
        .child(fact(names, "cursors", "cursors: " + cursors_text(state), cursors_text(state), index));
    if constexpr (input::is_editor_mode<M>)
      built = auto(std::move(built)).child(find_row(input, state, names, index));
    return built;
  }

  // The code editor's find field, its two replace buttons and where the
  // matches stand. The field shows the query; the buttons replace with a
  // fixed text through the input's own replacement.
  static Div find_row(const Entity<InputBaseState<EditorMode>>& input, const InputBaseState<EditorMode>& state,
                      const InputNames& names, std::size_t index) {
    using State = InputBaseState<EditorMode>;
    const input::SearchMatcher& matcher = state.search().matcher();
    const std::size_t count = matcher.matches()->size();
    const std::string matches = count == 0 ? std::string("no matches")
                                           : fmt::format("match {} of {}", matcher.current() + 1, count);
    const std::string& query = state.search().query();
    Div field = div()
                    .id(ElementId::named_integer(SharedString::from_static("find-field"), index))
                    .role(A11yRole::Label)
                    .aria_label(SharedString(fmt::format("{} find", names.title)))
                    .aria_value(SharedString(query))
                    .size(Size<Length>{px_length(150), px_length(k_button_height)})
                    .flex_shrink(0.0f)
                    .padding(DefiniteLength(px(k_readout_padding)))
                    .corner_radii(AbsoluteLength(px(5)))
                    .background(Fill(k_backdrop))
                    .overflow(Overflow::Hidden)
                    .text(field_text(query.empty()))
                    .child(SharedString(query.empty() ? std::string("find") : query));
    using Edit = void (*)(State&, Window&, Context<State>&);
    const std::tuple<const char*, const char*, std::string, Edit> actions[] = {
        {"replace", "Replace", fmt::format("Replace in {}", names.noun),
         [](State& s, Window& w, Context<State>& cx) { (void)s.replace_current_search_match(k_replacement_text, w, cx); }},
        {"replace-all", "Replace all", fmt::format("Replace all in {}", names.noun),
         [](State& s, Window& w, Context<State>& cx) { (void)s.replace_all_search_matches(k_replacement_text, w, cx); }},
    };
    Div row = div().display(Display::Flex).align_items(AlignItems::Center).gap(DefiniteLength(px(8))).child(std::move(field));
    for (const auto& [id, shown, label, edit] : actions)
      row.push_child(into_any_element(action_button(input, id, shown, label, edit, index, 84)));
    return std::move(row).child(fact(names, "matches", matches, matches, index));
  }

  // One of the buttons under a read-out: it never takes the focus, and its
  // edit runs in an update of the input.
  template <class M>
  static button::Button action_button(const Entity<InputBaseState<M>>& input, const char* id, const char* shown,
                                      const std::string& label,
                                      void (*edit)(InputBaseState<M>&, Window&, Context<InputBaseState<M>>&),
                                      std::size_t index, float width = k_button_width) {
    using State = InputBaseState<M>;
    return button::button(ElementId::named_integer(SharedString::from_static(id), index))
        .focusable(false)
        .accessibility_label(SharedString(label))
        .size(sized(width, k_button_height))
        .corner_radii(AbsoluteLength(px(5)))
        .border_widths(AbsoluteLength(px(1)))
        .border_color(k_faint)
        .background(Fill(k_surface))
        .text(text_of(k_ink, 12))
        .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
        .on_click([input, edit](const ClickEvent&, Window& window, App& app) {
          input.update(app, [&](State& state, Context<State>& cx) {
            edit(state, window, cx);
            // As a keystroke would: the caret of a focused input holds
            // still for a moment.
            state.pause_blink_cursor(cx);
          });
        })
        .child(shown);
  }

  // One fact as a label: `shown` on screen, `value` for assistive
  // technologies.
  static AnyElement fact(const InputNames& names, const char* what, std::string shown, std::string value,
                         std::size_t index) {
    return into_any_element(div()
                                .id(ElementId::named_integer(SharedString(fmt::format("fact-{}", what)), index))
                                .role(A11yRole::Label)
                                .aria_label(SharedString(fmt::format("{} {}", names.title, what)))
                                .aria_value(SharedString(value))
                                .child(caption(std::move(shown), k_muted, 12)));
  }

  // The moves a focused read-out takes, as the input's own key bindings
  // will: arrows, ctrl-arrows by words, home and end, shift to select, and
  // ctrl-alt-up or -down to add a cursor above or below.
  template <class M>
  static bool move_cursors(const Entity<InputBaseState<M>>& input, const Keystroke& keystroke, Window& window,
                           App& app) {
    using State = InputBaseState<M>;
    const Modifiers held = keystroke.modifiers;
    const std::string_view key = keystroke.key;
    const bool arrow = key == "left" || key == "right" || key == "up" || key == "down";
    if (!arrow && key != "home" && key != "end")
      return false;
    input.update(app, [&](State& s, Context<State>& cx) {
      if (held == Modifiers{.control = true, .alt = true}) {
        if (key == "up" || key == "down")
          s.add_cursor_vertical(key == "up" ? -1 : 1, cx);
      } else if (held.shift) {
        if (key == "left")
          held.control ? s.select_to_previous_word(cx) : s.select_left(cx);
        else if (key == "right")
          held.control ? s.select_to_next_word(cx) : s.select_right(cx);
        else if (key == "up")
          s.select_up(cx);
        else if (key == "down")
          s.select_down(cx);
        else if (key == "home")
          s.select_to_start_of_line(cx);
        else
          s.select_to_end_of_line(cx);
      } else if (key == "left") {
        held.control ? s.move_to_previous_word(window, cx) : (void)s.left(window, cx);
      } else if (key == "right") {
        held.control ? s.move_to_next_word(window, cx) : (void)s.right(window, cx);
      } else if (key == "up" || key == "down") {
        s.move_vertical(key == "up" ? -1 : 1, true, window, cx);
      } else if (key == "home") {
        s.home(window, cx);
      } else {
        s.end(window, cx);
      }
    });
    return true;
  }

  // The input's lines shaped in the read-out's font, one row each, as its
  // last frame: where the read-out's rows start.
  template <class M>
  static void lay_out_readout(const Entity<InputBaseState<M>>& input, Bounds<Pixels> bounds, Window& window,
                              App& app) {
    using State = InputBaseState<M>;
    input.update(app, [&](State& s, Context<State>& cx) {
      auto lines = std::make_shared<std::vector<input::LineLayout>>();
      input::LastLayout last;
      const input::Rope& text = s.text();
      for (std::size_t row = 0; row < text.line_count(); ++row) {
        const std::size_t start = text.line_start(row);
        const std::size_t end = row + 1 < text.line_count() ? text.line_start(row + 1) - 1 : text.len();
        const SharedString line(text.text_in(start, end));
        const TextRun run{line.size(), readout_font(), k_ink, std::nullopt, std::nullopt, std::nullopt};
        std::span<const TextRun> runs(&run, line.size() == 0 ? 0 : 1);
        std::vector<ShapedLine> shaped;
        shaped.push_back(window.expect_text_system().shape_line(line, px(k_readout_font_size), runs, std::nullopt));
        lines->push_back(input::LineLayout{}.with_lines(std::move(shaped)));
        last.line_starts.push_back(start);
        last.visible_rows.push_back(row);
      }
      last.line_height = px(k_readout_line_height);
      last.space_width = px(k_readout_font_size * 0.6f);
      last.alignment_width = bounds.size.width;
      last.lines = std::move(lines);
      last.first_line_top = px(k_readout_padding);
      last.text_left = px(k_readout_padding);
      s.set_last_layout(std::move(last), bounds);
      s.set_input_bounds(bounds, cx);
    });
  }

  // The text, one row per line, in a box of fixed height that takes the
  // focus for its input when pressed. While focused it is where the
  // platform's text input goes (typed characters, compositions), it pastes
  // on ctrl-v, as the input's own text element would, and escape gives the
  // focus back to the window.
  template <class M>
  static AnyElement readout(const Entity<InputBaseState<M>>& input, const InputBaseState<M>& state,
                            const InputNames& names, const std::string& marked, std::size_t index) {
    using State = InputBaseState<M>;
    Div lines = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    std::size_t at = 0;
    while (true) {
      const std::size_t end = std::min(marked.find('\n', at), marked.size());
      lines.push_child(into_any_element(div()
                                            .size(Size<Length>{Length::automatic(), px_length(k_readout_line_height)})
                                            .flex_shrink(0.0f)
                                            .child(SharedString(marked.substr(at, end - at)))));
      if (end == marked.size())
        break;
      at = end + 1;
    }
    Div box = div()
                  .id(ElementId::named_integer(SharedString::from_static("readout"), index))
                  .role(A11yRole::Document)
                  .aria_label(SharedString(fmt::format("{} text", names.title)))
                  .aria_value(SharedString(marked))
                  .track_focus(state.focus_handle())
                  .size(Size<Length>{Length::automatic(),
                                     px_length(k_readout_rows * k_readout_line_height + 2 * k_readout_padding + 4)})
                  .flex_grow(1.0f)
                  .flex_shrink(0.0f)
                  .padding(DefiniteLength(px(k_readout_padding)))
                  .overflow(Overflow::Hidden)
                  .background(Fill(k_backdrop))
                  .text(readout_text())
                  .on_key_down([input](const KeyDownEvent& event, Window& window, App& app) {
                    // Escape leaves the read-out, so its caret stops
                    // blinking (a picture after typing stays the same).
                    if (event.keystroke.key == "escape" && !event.keystroke.modifiers.modified()) {
                      app.set_propagate_event(false);
                      window.blur();
                      return;
                    }
                    if (move_cursors(input, event.keystroke, window, app)) {
                      app.set_propagate_event(false);
                      return;
                    }
                    if (event.keystroke.key != "v" || event.keystroke.modifiers != Modifiers{.control = true})
                      return;
                    app.set_propagate_event(false);
                    const std::optional<ClipboardItem> item = app.platform()->read_from_clipboard();
                    if (!item)
                      return;
                    input.update(app, [&](State& state, Context<State>& cx) {
                      state.insert_clipboard(*item, window, cx);
                      state.pause_blink_cursor(cx);
                    });
                  })
                  .child(std::move(lines));
    // The window keeps the handler only while the input has the focus. The
    // read-out's rows stand for the input's laid-out lines, so that moves
    // up and down and added cursors find their rows.
    auto text_input = canvas(
        [input](Bounds<Pixels> bounds, Window& window, App& app) { lay_out_readout(input, bounds, window, app); },
        [input](Bounds<Pixels> bounds, NoState&, Window& window, App& app) {
          input::handle_input(input, bounds, window, app);
        });
    text_input.style().position = Position::Absolute;
    text_input.style().inset.left = px_length(0);
    text_input.style().inset.top = px_length(0);
    text_input.style().inset.right = px_length(0);
    text_input.style().inset.bottom = px_length(0);
    box.push_child(into_any_element(std::move(text_input)));
    return into_any_element(with_focus_ring(std::move(box), 4));
  }

  template <class M>
  static Div buttons(const Entity<InputBaseState<M>>& input, const InputNames& names, std::size_t index) {
    using State = InputBaseState<M>;
    using Edit = void (*)(State&, Window&, Context<State>&);
    const std::tuple<const char*, const char*, std::string, Edit> actions[] = {
        {"type", "Type", fmt::format("Type into {}", names.noun),
         [](State& s, Window& w, Context<State>& cx) { s.replace_text_in_range(std::nullopt, k_typed_letter, w, cx); }},
        {"paste", "Paste", fmt::format("Paste into {}", names.noun),
         [](State& s, Window& w, Context<State>& cx) {
           s.insert_clipboard(ClipboardItem::new_string(std::string(k_pasted_text)), w, cx);
         }},
        {"undo", "Undo", fmt::format("Undo {}", names.noun),
         [](State& s, Window& w, Context<State>& cx) { s.replay_history(true, w, cx); }},
        {"redo", "Redo", fmt::format("Redo {}", names.noun),
         [](State& s, Window& w, Context<State>& cx) { s.replay_history(false, w, cx); }},
    };
    // Two rows of two: the edits above, the history below.
    Div rows[2] = {div().display(Display::Flex).gap(DefiniteLength(px(8))),
                   div().display(Display::Flex).gap(DefiniteLength(px(8)))};
    std::size_t placed = 0;
    for (const auto& [id, shown, label, edit] : actions)
      rows[placed++ / 2].push_child(into_any_element(action_button(input, id, shown, label, edit, index)));
    return div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(8)))
        .flex_shrink(0.0f)
        .child(std::move(rows[0]))
        .child(std::move(rows[1]));
  }
};

}  // namespace

std::string marked_text(std::string_view text, const input::Selections& selections,
                        std::optional<ByteRange> composition) {
  // Each mark with its offset and its place among marks at one offset.
  struct Mark {
    std::size_t at;
    int order;
    char mark;
  };
  std::vector<Mark> marks;
  for (const input::CursorSelection& selection : selections) {
    const std::size_t start = std::min({selection.start, selection.end, text.size()});
    const std::size_t end = std::min(std::max(selection.start, selection.end), text.size());
    if (start == end) {
      marks.push_back({start, 1, '|'});
      continue;
    }
    marks.push_back({start, 2, '['});
    marks.push_back({end, 0, ']'});
  }
  if (composition && composition->start < composition->end && composition->end <= text.size()) {
    marks.push_back({composition->start, 2, '_'});
    marks.push_back({composition->end, 0, '_'});
  }
  std::ranges::stable_sort(marks, {}, [](const Mark& m) { return std::pair(m.at, m.order); });
  std::string out;
  out.reserve(text.size() + marks.size());
  std::size_t copied = 0;
  for (const Mark& mark : marks) {
    out.append(text.substr(copied, mark.at - copied));
    copied = mark.at;
    out.push_back(mark.mark);
  }
  out.append(text.substr(copied));
  return out;
}

AnyView make_input_state_view(App& app) {
  return AnyView(app.new_entity<InputStateView>([](Context<InputStateView>&) { return InputStateView{}; }));
}

}  // namespace fendrel_base::gallery
