// The "touch" view: the selectable content, the dialog, the simulated-touch
// switch and the stand-in input owner with its handles and edit menu.
#include "touch_view.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/switch.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/touch/overlay.h"
#include "gallery_touch.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using fendrel_base::selectable_text::SelectableText;
using fendrel_base::text::state::TextViewState;
using fendrel_base::text::text_view::TextView;
using theme::Theme;
using touch::SelectionEdge;
using touch::TouchSelectionGeometry;

// Builds the touch page from two long-lived entities, the paragraph's text state and the sample
// owner, while its elements are made afresh on each render. The sample owner is what the overlay
// works on: render gives the overlay closures with a weak handle, one that reads the owner's
// geometry and one that receives handle drags. A drag stores the held edge in the owner, and the
// next geometry read returns it and hides the menu. The simulated-touch flag is shared separately,
// between the switch that writes it and the canvas that reads the pointer.
constexpr const char* k_touch_paragraph =
    "Hold a finger on a word to select it, move it to select more, and lift it to see the handles and the edit "
    "menu. Drag a handle to move that end of the selection.";

const char* touch_edge_name(SelectionEdge edge) { return edge == SelectionEdge::Start ? "start" : "end"; }

const char* touch_phase_name(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Started: return "started";
    case TouchPhase::Moved: return "moved";
    case TouchPhase::Ended: return "ended";
    case TouchPhase::Cancelled: return "cancelled";
  }
  // Reached only by a value outside the four named phases. The switch has no default, so a
  // compiler that checks enum switches can point out a phase added later.
  return "?";
}

void touch_say(const std::string& line) {
  std::printf("touch: %s\n", line.c_str());
  // Standard output is usually block-buffered when it goes to a pipe or a file, so without the
  // flush a reader would see the lines late and in bursts.
  std::fflush(stdout);
}

TextStyleRefinement touch_text(const Theme& theme, Hsla color, float size = 14) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// The sample owner's state: whether it shows its selection, and the edge
// a handle drag holds, so that the rest of the drag reaches it.
struct TouchSampleOwner {
  // Written by set_touch_owner_shown. While false, the geometry function returns nothing.
  bool shown = true;
  // Empty between drags. It also decides the menu, which is open only while no edge is held.
  std::optional<SelectionEdge> dragging;
};

// Returns nothing when the owner has been released or is hidden, and otherwise the same two fixed
// carets whatever was dragged before.
std::optional<TouchSelectionGeometry> touch_sample_geometry(const WeakEntity<TouchSampleOwner>& owner, const App& app) {
  const std::optional<Entity<TouchSampleOwner>> alive = owner.upgrade();
  if (!alive || !alive->read(app).shown)
    return std::nullopt;
  TouchSelectionGeometry g;
  // Carets have no width, only a height: this one runs from (80, 300) down to (80, 320), and the
  // end caret stands at x 240 on the same line.
  g.start = {{px(k_touch_owner_start_x), px(k_touch_owner_caret_y)}, {px(0), px(k_touch_owner_caret_height)}};
  g.end = {{px(k_touch_owner_end_x), px(k_touch_owner_caret_y)}, {px(0), px(k_touch_owner_caret_height)}};
  g.dragging = alive->read(app).dragging;
  g.start_visible = true;
  g.end_visible = true;
  // With End held this is false, and once the drag ends or is cancelled the edge is empty and it
  // turns true again.
  g.menu_visible = g.dragging == std::nullopt;
  return g;
}

void touch_sample_drag(const WeakEntity<TouchSampleOwner>& owner, SelectionEdge edge, TouchPhase phase, Point<Pixels> at,
                         App& app) {
  // Printed before the owner is looked up, so a drag is reported even when the owner is gone. The
  // casts cut the fraction off: a position of 250.9, 290.2 prints as "250,290".
  touch_say(std::string("drag ") + touch_edge_name(edge) + " " + touch_phase_name(phase) + " " +
            std::to_string(static_cast<int>(at.x.value())) + "," + std::to_string(static_cast<int>(at.y.value())));
  if (const std::optional<Entity<TouchSampleOwner>> alive = owner.upgrade())
    alive->update(app, [&](TouchSampleOwner& s, Context<TouchSampleOwner>& cx) {
      // Started and Moved both store the edge, while Ended and Cancelled both clear it, so a drag
      // that is broken off brings the menu back as well. The position is not stored, which is why
      // the carets stay where they are.
      s.dragging = phase == TouchPhase::Started || phase == TouchPhase::Moved ? std::optional(edge) : std::nullopt;
      cx.notify();
    });
}

std::vector<touch::EditMenuItem> touch_sample_items() {
  std::vector<touch::EditMenuItem> items;
  // The labels must be literals: from_static and the click closures keep pointers to the text
  // after this array is gone.
  const char* labels[] = {"Copy", "Paste", "Copy"};
  // The bound must match the number of labels. The index goes into the printed line because the
  // label alone is ambiguous: the first and last entries print "entry 0 Copy" and "entry 2 Copy".
  for (std::size_t i = 0; i < 3; ++i)
    items.push_back(touch::EditMenuItem::make(SharedString::from_static(labels[i]), [i, label = labels[i]](Window&, App&) {
      touch_say("entry " + std::to_string(i) + " " + label);
    }));
  return items;
}

Div touch_paragraph(const Entity<TextViewState>& paragraph) {
  Div box = div().child(TextView(paragraph));
  // Caps the line length at 560 pixels however wide the window is.
  box.style().max_size.width = Length(px(560));
  return box;
}

struct TouchView {
  Entity<TextViewState> paragraph;
  Entity<TouchSampleOwner> owner;
  // Shared rather than plain, because the switch's callback and the canvas closure each keep a
  // copy of the pointer past the render that made them and must see the same value.
  std::shared_ptr<bool> touch = std::make_shared<bool>(false);

  Div render(Window& window, Context<TouchView>& cx) {
    App& app = cx.app();
    const Theme& theme = Theme::global(app);
    const theme::ThemeColor& c = theme.colors;

    Div labels = div().display(Display::Flex).gap(DefiniteLength(px(16)));
    // Each word is also its element's id, so the words must differ from one another.
    for (const char* word : {"alpha", "beta", "gamma"})
      labels.push_child(into_any_element(
          SelectableText(ElementId(SharedString::from_static(word)), SharedString::from_static(word))));

    Div controls = div()
                       .display(Display::Flex)
                       .align_items(AlignItems::Center)
                       .gap(DefiniteLength(px(16)))
                       .child(into_any_element(
                           button::button("touch-open-dialog")
                               .label("Open dialog")
                               .accessibility_label(SharedString::from_static("Open a dialog with selectable text"))
                               .on_click([](const ClickEvent&, Window& w, App& app) {
                                 WindowExt::open_dialog(w, app, root::dialog_builder([](dialog::Dialog d, Window&, App&) {
                                   return std::move(d)
                                       .title("Selectable text")
                                       .width(px(320))
                                       .child(SelectableText(ElementId("touch-dialog-text"),
                                                             SharedString::from_static(
                                                                 "Text in a dialog is selected on its own.")));
                                 }));
                               })))
                       .child(into_any_element(switch_::Switch("touch-simulated")
                                                   .label("Simulated touch")
                                                   .accessibility_label(SharedString::from_static("Simulated touch"))
                                                   .checked(*touch)
                                                   .on_change([on = touch](const bool& requested, Window& w, App&) {
                                                     *on = requested;
                                                     // The flag is a plain bool that nobody observes, so
                                                     // the window has to be asked for a new frame before
                                                     // the switch shows its new position.
                                                     w.refresh();
                                                   })));

    // The sample owner: a box with its label; the overlay's elements go
    // into it, drawn at window coordinates.
    const WeakEntity<TouchSampleOwner> weak = owner.downgrade();
    // The closures hold the weak handle so that the overlay does not keep the owner alive. The
    // owner's entity id is part of the overlay's id, which ties the overlay to this one owner.
    std::vector<AnyElement> overlay =
        touch::TouchSelectionOverlay(touch::touch_overlay_id(SharedString::from_static("touch-stand-in"), owner.entity_id()),
                                     [weak](const Window&, const App& app) { return touch_sample_geometry(weak, app); })
            .items(touch_sample_items())
            .handles([weak](SelectionEdge edge, TouchPhase phase, Point<Pixels> at, Window&, App& app) {
              touch_sample_drag(weak, edge, phase, at, app);
            })
            .into_elements(window, app);
    Div sample_owner = div()
                       .position(Position::Absolute)
                       .size(Size<Length>{Length(px(400)), Length(px(60))})
                       .padding(DefiniteLength(px(8)))
                       .border_widths(AbsoluteLength(px(1)))
                       .border_color(c.input_border)
                       .corner_radii(AbsoluteLength(theme.radius))
                       .text(touch_text(theme, c.muted_foreground, 12))
                       .child(SharedString::from_static("Stand-in input"));
    sample_owner.style().inset.left = Length(px(40));
    // Places the box around the fixed carets: top is 300 - 20 = 280, so with the page at the
    // window's origin it covers x 40 to 440 and y 280 to 340, and the carets at x 80 and 240, y
    // 300 to 320, fall inside it. Moving the carets down moves the box along, but its left edge is
    // set by hand.
    sample_owner.style().inset.top = Length(px(k_touch_owner_caret_y - 20));
    for (AnyElement& element : overlay)
      sample_owner.push_child(std::move(element));

    Div page = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(16)))
                   .padding(DefiniteLength(px(24)))
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .text(touch_text(theme, c.foreground))
                   .child(std::move(labels))
                   .child(touch_paragraph(paragraph))
                   .child(std::move(controls))
                   .child(std::move(sample_owner));
    // Turns the pointer into a finger ahead of every other listener.
    auto finger = canvas([on = touch](Bounds<Pixels>, Window& w, App&) { fendrel_base::gallery::touch_from_pointer(on, w); },
                         [](Bounds<Pixels>, NoState&, Window&, App&) {});
    // Out of the column's flow, so the empty canvas takes no row and adds no gap.
    finger.style().position = Position::Absolute;
    page.push_child(into_any_element(std::move(finger)));
    return page;
  }
};

}  // namespace

// The view's builder captures both handles by reference and moves them out, so it has to run once
// and before this function returns.
AnyView make_touch_view(App& app) {
  Entity<TextViewState> paragraph = TextViewState::create(app, false, k_touch_paragraph);
  Entity<TouchSampleOwner> owner = app.new_entity<TouchSampleOwner>([](Context<TouchSampleOwner>&) { return TouchSampleOwner{}; });
  return AnyView(app.new_entity<TouchView>(
      [&](Context<TouchView>&) { return TouchView{std::move(paragraph), std::move(owner)}; }));
}

void set_touch_owner_shown(const AnyView& root, bool shown, App& app) {
  const std::optional<Entity<TouchView>> view = root.entity().downcast<TouchView>();
  if (!view)
    return;
  // Updates the owner and not the view. Only the shown flag changes: an edge held by a drag stays
  // stored and is reported again when the owner is next shown.
  view->read(app).owner.update(app, [&](TouchSampleOwner& s, Context<TouchSampleOwner>& cx) {
    s.shown = shown;
    cx.notify();
  });
}

}  // namespace fendrel_component::gallery
