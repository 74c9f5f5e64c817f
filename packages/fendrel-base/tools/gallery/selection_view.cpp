/*
 * Builds a page of selectable text in several settings (labels, a wrapping paragraph, text around
 * a button, scrolled rows and a rich-text view) with the dialog and sheet layers on top, and
 * reports its state for checking. The view entity keeps what must survive a render: the scroll
 * handle, the text view's state, the layers and a shared touch flag. Each render rebuilds the
 * elements from these. The switch and the outside setter both write the touch flag, which a canvas
 * reads to treat the pointer as touch. The snapshot combines that state with the window's
 * registered text participants.
 */
#include "selection_view.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/switch/switch.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "gallery_style.h"
#include "gallery_touch.h"
#include "gallery_views.h"
#include "selection_layers.h"

namespace fendrel_base::gallery {

namespace {

using namespace fendrel;
using selectable_text::SelectableText;

// At 22 each the 300 rows are 6600 high in an area of 300, so between 13 and 14 rows show at once
// and the rest can be reached only by scrolling.
constexpr std::size_t k_list_rows = 300;
constexpr float k_list_row_height = 22;
// The height of the rows' scroll area and of the text view beside it.
constexpr float k_list_height = 300;
// The number of paragraphs written into the text view's source.
constexpr std::size_t k_reader_paragraphs = 40;

// In a fixed-width font each character advances by the same amount, so positions within the labels
// are evenly spaced.
TextStyleRefinement label_text() {
  TextStyleRefinement text = text_of(k_ink, 16);
  text.font_family = SharedString::from_static("DejaVu Sans Mono");
  return text;
}

// A label with its own accessibility name, so that tests find it.
Div named_label(const char* name, const char* text) {
  // The prefix keeps the box's id apart from that of the text inside: "alpha" gives "label-alpha"
  // around a text with the id "alpha". Both arguments are taken as static text, so pass literals.
  return div()
      .id(ElementId(SharedString(fmt::format("label-{}", name))))
      .role(A11yRole::Label)
      .aria_label(SharedString::from_static(name))
      .child(SelectableText(SharedString::from_static(name), SharedString::from_static(text)));
}

// The frame shared by the boxes on the page; callers add the id, role and size.
Div panel() {
  return div()
      .padding(DefiniteLength(px(8)))
      .border_widths(AbsoluteLength(px(1)))
      .border_color(k_faint)
      .corner_radii(AbsoluteLength(px(4)))
      .background(Fill(k_surface));
}

// Built by position in make_selection_view, so the first three fields must keep their order there
// and here. The touch flag is left to its initializer. It is a shared pointer because the canvas
// callback holds it too; write through it and do not replace it, or a callback made earlier would
// go on reading the old flag.
struct SelectionView {
  ScrollHandle rows_scroll;
  Entity<text::state::TextViewState> reader_state;
  // The dialog and the sheet over the page, each a selection scope.
  Entity<SelectionLayers> layers;
  // The pointer arrives as touch (the switch is on).
  std::shared_ptr<bool> touch = std::make_shared<bool>(false);

  // The switch that turns the pointer into a finger.
  static Div touch_switch(const WeakEntity<SelectionView>& owner, bool on) {
    switch_::SwitchTrack track = switch_track_of("touch-switch-track", on);
    // The switch shows the value it is given and does not keep one: a change writes the requested
    // value to the view, and the next render passes it back in.
    switch_::Switch toggle = switch_::switch_("touch-switch")
                                 .checked(on)
                                 .accessibility_label(SharedString::from_static("Simulated touch"))
                                 .on_change([owner](bool requested, const ClickEvent&, Window&, App& app) {
                                   // The owner is held weakly, so a change that arrives after the
                                   // view is gone does nothing.
                                   if (const std::optional<Entity<SelectionView>> view = owner.upgrade())
                                     view->update(app, [&](SelectionView& v, Context<SelectionView>& cx) {
                                       *v.touch = requested;
                                       // Needed for the switch and its caption to show the new
                                       // value, since both are built from the flag during a
                                       // render.
                                       cx.notify();
                                     });
                                 });
    return div()
        .display(Display::Flex)
        .align_items(AlignItems::Center)
        .gap(DefiniteLength(px(8)))
        .child(std::move(toggle).child(std::move(track)))
        .child(caption(on ? "Simulated touch: on" : "Simulated touch: off"));
  }

  Div render(Window& window, Context<SelectionView>& cx) {
    // The font is set once on the column and passes down to the three labels. Growing to fill the
    // line moves the controls beside them to the right.
    Div labels = div()
                     .display(Display::Flex)
                     .flex_direction(FlexDirection::Column)
                     .text(label_text())
                     .child(named_label("alpha", "alpha"))
                     .child(named_label("beta", "beta"))
                     .child(named_label("gamma", "gamma"))
                     .flex_grow(1.0f);

    // The fixed width of 420 makes longer text wrap, while the height follows from the number of
    // lines.
    Div paragraph = panel()
                        .id("paragraph")
                        .role(A11yRole::Paragraph)
                        .aria_label(SharedString::from_static("Paragraph"))
                        .size(Size<Length>{px_length(420), Length::automatic()})
                        .child(SelectableText("paragraph-text", SharedString::from_static(k_selection_paragraph)));

    // The button's text is a plain string, not selectable text, so it stands between two
    // selectable texts without being one.
    button::Button pressed = button::button("in-text")
                                 .accessibility_label(SharedString::from_static("Button in the text"))
                                 .size(sized(150, 26))
                                 .background(Fill(k_accent_soft))
                                 .corner_radii(AbsoluteLength(px(4)))
                                 .child(SharedString::from_static("Button in the text"));
    Div text_box = panel()
                       .id("text-box")
                       .display(Display::Flex)
                       .flex_direction(FlexDirection::Column)
                       .gap(DefiniteLength(px(6)))
                       .size(Size<Length>{px_length(420), Length::automatic()})
                       .child(SelectableText("box-before", "Text above the button,"))
                       .child(std::move(pressed))
                       .child(SelectableText("box-after", "and text below it."));

    // Every row is drawn, so a selection keeps its anchor however far the
    // area scrolls; a drag past its top or bottom edge scrolls it.
    Div rows = div()
                   .id("rows")
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .overflow_y_scroll()
                   .track_scroll(rows_scroll)
                   .size(sized(360, k_list_height));
    // Ids count from 0 and labels from 1: index 0 reads "Row 1 of 300" and index 299 "Row 300 of
    // 300". The differing labels also give each row an entry of its own in the snapshot, which is
    // keyed by text.
    for (std::size_t ix = 0; ix < k_list_rows; ++ix) {
      SharedString text(fmt::format("Row {} of {}", ix + 1, k_list_rows));
      // The rows are first moved into a temporary, so that the value assigned back cannot be a
      // reference to `rows` itself. Shrinking is turned off because the column is far shorter than
      // its rows and would otherwise be free to squeeze them instead of scrolling.
      rows = auto(std::move(rows)).child(div()
                                       .size(Size<Length>{fraction(1), px_length(k_list_row_height)})
                                       .flex_shrink(0.0f)
                                       .child(SelectableText(ElementId::integer(ix), std::move(text))));
    }
    // The border and padding are on this outer box and the scrolling is on the inner one, so the
    // frame stays still while the rows move.
    Div list = panel()
                   .id("list-box")
                   .role(A11yRole::List)
                   .aria_label(SharedString::from_static("Rows"))
                   .child(std::move(rows));

    // A rich-text view in list mode moves its own content: a drag past its
    // edge asks it to scroll itself.
    Div reader = panel()
                     .id("reader-box")
                     .role(A11yRole::Article)
                     .aria_label(SharedString::from_static("Text view"))
                     .child(div()
                                .size(sized(280, k_list_height))
                                .child(text::text_view::TextView(reader_state).list_mode(true)));

    // The hint, labels and controls come first, then the paragraph, the button box and the two
    // scrolled areas. The canvas is given its own copy of the shared touch flag, so it sees a
    // change without being rebuilt.
    Div page = view_page()
                   .child(caption("Drag across the labels; a double press selects a word, a triple press a line, "
                                  "shift extends; ctrl-c copies. A drag past the edge of the rows or the text view "
                                  "scrolls it."))
                   // The layer buttons and the touch switch beside the
                   // labels, so that nothing below moves.
                   .child(div()
                              .display(Display::Flex)
                              .align_items(AlignItems::FlexStart)
                              .child(std::move(labels))
                              .child(div()
                                         .display(Display::Flex)
                                         .flex_direction(FlexDirection::Column)
                                         .gap(DefiniteLength(px(8)))
                                         .child(selection_layer_openers(layers, cx.app()))
                                         .child(touch_switch(cx.weak_entity(), *touch))))
                   .child(std::move(paragraph))
                   .child(std::move(text_box))
                   .child(div()
                              .display(Display::Flex)
                              .gap(DefiniteLength(px(14)))
                              .child(std::move(list))
                              .child(std::move(reader)))
                   // Out of the flow: it only listens.
                   .child(div().position(Position::Absolute).child(canvas(
                       [on = touch](Bounds<Pixels>, Window& window, App&) { touch_from_pointer(on, window); },
                       [](Bounds<Pixels>, NoState&, Window&, App&) {})));
    // Added after the rest of the page, so that the layers come last among its children. Each
    // element is moved out of a list that lives only for this loop.
    for (AnyElement& layer : selection_layer_elements(layers, window, cx.app()))
      page.push_child(std::move(layer));
    return page;
  }
};

// Numbers the paragraphs from 1 to 40 and ends each with a blank line, which keeps them apart as
// separate blocks.
std::string selection_view_reader_source() {
  std::string source;
  for (std::size_t n = 1; n <= k_reader_paragraphs; ++n)
    source += fmt::format("Paragraph {} of the text view, which scrolls its own blocks.\n\n", n);
  return source;
}

}  // namespace

// The layers are made before the view's entity and moved into it. The text view's state is created
// inside the builder, since it needs the app through the context given there.
AnyView make_selection_view(App& app) {
  Entity<SelectionLayers> layers = make_selection_layers(app);
  return AnyView(app.new_entity<SelectionView>([&](Context<SelectionView>& cx) {
    return SelectionView{ScrollHandle{},
                         text::state::TextViewState::create(cx.app(), false, selection_view_reader_source()),
                         std::move(layers)};
  }));
}

// Does from outside what the switch does by a click, including the notification that redraws the
// switch. For a root that holds another view it does nothing.
void set_selection_view_touch(const AnyView& root, bool on, App& app) {
  if (const std::optional<Entity<SelectionView>> view = root.entity().downcast<SelectionView>())
    view->update(app, [&](SelectionView& v, Context<SelectionView>& cx) {
      *v.touch = on;
      cx.notify();
    });
}

// Collects the layers, the selected text, both scroll positions and the place of each laid-out
// text. The participants are those of the whole window, so text in an open layer is included as
// well.
std::optional<SelectionViewSnapshot> selection_view_snapshot(Window& window, App& app, const AnyView& root) {
  const std::optional<Entity<SelectionView>> view = root.entity().downcast<SelectionView>();
  if (!view)
    return std::nullopt;
  SelectionViewSnapshot snapshot;
  const SelectionView& shown = view->read(app);
  snapshot.layers = selection_layers_snapshot(shown.layers, window, app);
  snapshot.simulated_touch = *shown.touch;
  snapshot.selected = text_selection::TextSelection::selected_text(window, app);
  // Offsets become negative as content moves up, so the sign is turned: an offset of -44 is
  // reported as 44, which is two rows of 22.
  snapshot.rows_scrolled = -shown.rows_scroll.offset().y.value();
  snapshot.reader_scrolled = -shown.reader_state.read(app).list_state().scroll_px_offset_for_scrollbar().y.value();
  const std::optional<Entity<text_selection::WindowSelectionState>> state =
      text_selection::WindowSelectionState::existing(window.window_id(), app);
  // The fields set so far are still returned; only the text positions stay empty.
  if (!state)
    return snapshot;
  for (const auto& [id, entry] : state->read(app).participants) {
    const std::optional<Entity<text_selection::SelectableTextState>> alive = entry.participant.upgrade();
    // A participant whose text state is gone has no layout left to measure.
    if (!alive)
      continue;
    for (const text_selection::TextSelectionRun& run : alive->read(app).runs) {
      const std::string text(run.text.view());
      const std::optional<Point<Pixels>> first = run.layout.position_for_index(0);
      // Without a position for its first character a run has no usable layout, and it gets no
      // entry in either map.
      if (!first)
        continue;
      std::vector<float>& xs = snapshot.boundaries[text];
      // A text met before, in another run or participant, is replaced and not appended to, so the
      // list describes one run only.
      xs.clear();
      // The end is included, so a text of n bytes has n + 1 boundaries: "alpha" gives 6 values,
      // from the left edge of the first letter to the right edge of the last. The index counts
      // bytes, not characters.
      for (std::size_t at = 0; at <= text.size(); ++at) {
        const std::optional<Point<Pixels>> p = run.layout.position_for_index(at);
        // Stops at the first index that has no position or lies on another line, so wrapped text
        // reports only the boundaries of its first line.
        if (!p || p->y != first->y)
          break;
        xs.push_back(p->x.value());
      }
      // Half a line below the first line's position: with y at 100 and a line height of 20 this
      // gives 110. Together with a boundary it makes a point on that line, whichever line the text
      // wraps to later.
      snapshot.middles[text] = first->y.value() + run.layout.line_height().value() / 2;
    }
  }
  return snapshot;
}

}  // namespace fendrel_base::gallery
