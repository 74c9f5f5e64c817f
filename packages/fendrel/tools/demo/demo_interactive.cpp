// The interactive demo view: buttons with hover and press styles and
// tooltips, a scroll area with a nested one, a drag-and-drop pair and a
// popover anchored at the window's right edge.
#include "demo_interactive.h"

#include "fendrel/app/app.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"

namespace fendrel::demo {

namespace {

// Builds a 400 by 300 scene that exercises hover, press, tooltips, nested scrolling, dragging and
// a popover. InteractiveView rebuilds the whole element tree on each render from two flags and two
// scroll handles, which are what it keeps between renders. The drop and click callbacks change a
// flag through the view's entity and call notify, and the next render reads the flag to pick a
// colour or add the popover. Tooltips and the drag preview are small Swatch views made on demand.
constexpr Hsla k_backdrop = hsla(0.6f, 0.15f, 0.95f, 1);
constexpr Hsla k_button = hsla(0.6f, 0.7f, 0.5f, 1);
constexpr Hsla k_button_hover = hsla(0.6f, 0.7f, 0.3f, 1);
constexpr Hsla k_button_active = hsla(0.0f, 0.75f, 0.55f, 1);
constexpr Hsla k_tooltip = hsla(0.15f, 0.9f, 0.5f, 1);
constexpr Hsla k_row_a = hsla(0.35f, 0.5f, 0.6f, 1);
constexpr Hsla k_row_b = hsla(0.1f, 0.9f, 0.6f, 1);
constexpr Hsla k_source = hsla(0.8f, 0.5f, 0.5f, 1);
constexpr Hsla k_target = hsla(0, 0, 0.8f, 1);
constexpr Hsla k_dropped = hsla(0.8f, 0.5f, 0.8f, 1);
constexpr Hsla k_popover = hsla(0.5f, 0.6f, 0.45f, 1);

Size<Length> sized(float width, float height) { return {Length(px(width)), Length(px(height))}; }

// Takes the element over and pins its top left corner at (x, y), outside the normal flow, so
// siblings do not push it about. Calls that set other styles can follow, since the element is
// returned by value.
Div placed(Div d, float x, float y) {
  Div out = std::move(d).position(Position::Absolute);
  out.style().inset.left = Length(px(x));
  out.style().inset.top = Length(px(y));
  return out;
}

// A view rather than a plain element, because the tooltip and drag callbacks have to return an
// AnyView.
struct Swatch {
  Hsla color;
  Size<Pixels> size;
  Div render(Window&, Context<Swatch>&) {
    return div().size(sized(size.width.value(), size.height.value())).background(Fill(color));
  }
};

// Creates a new entity per call. The builder refers to the arguments by reference, so it must run
// before the call returns.
AnyView swatch(App& app, Hsla color, float width, float height) {
  return AnyView(
      app.new_entity<Swatch>([&](Context<Swatch>&) { return Swatch{color, {px(width), px(height)}}; }));
}

struct InteractiveView {
  // Set by the first drop and not cleared by later ones, so the target keeps its dropped colour
  // for the life of the view.
  bool dropped = false;
  bool popover = false;
  // The handles are members because the tree is thrown away and rebuilt: a handle created inside
  // render would start afresh each time and lose the scroll position.
  ScrollHandle outer;
  ScrollHandle inner;

  Div render(Window&, Context<InteractiveView>& cx) {
    // Callbacks capture this entity instead of `this`, since they run after render has returned
    // and need a context on which to call notify.
    Entity<InteractiveView> self = cx.entity();
    Div root = div().size(sized(400, 300)).background(Fill(k_backdrop));

    // Three buttons.
    for (int i = 0; i < 3; ++i) {
      // The lefts are 20, 100 and 180. The index goes into the id because all three share the name
      // "button" and need to be told apart.
      Div button = placed(div().size(sized(60, 30)), 20.0f + 80.0f * static_cast<float>(i), 20)
                       .id(ElementId::named_integer(SharedString("button"), static_cast<std::uint64_t>(i)))
                       .background(Fill(k_button))
                       .corner_radii(AbsoluteLength(px(4)))
                       .mouse_cursor(CursorStyle::PointingHand)
                       .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_button_hover)); })
                       .active([](StyleBuilder&& s) { return std::move(s).background(Fill(k_button_active)); })
                       .tooltip([](Window&, App& app) { return swatch(app, k_tooltip, 50, 16); });
      root.push_child(into_any_element(std::move(button)));
    }

    // A scroll area whose second row is a scroll area of its own.
    Div outer_rows = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    // Five rows of 30 and the nested area of 40 make 190 of content in a 90 high viewport, which
    // leaves 100 to scroll. Without flex_shrink(0) the column could squeeze rows to fit instead of
    // overflowing.
    for (int i = 0; i < 6; ++i) {
      if (i == 1) {
        Div inner_rows = div().display(Display::Flex).flex_direction(FlexDirection::Column);
        // Six rows of 20 give 120 of content in a 40 high area, so 80 to scroll. The colours
        // alternate the other way round from the outer rows, so the first inner row stands out
        // from outer row 0 above it. At 100 wide they leave a strip of 20 at the right of the
        // area.
        for (int j = 0; j < 6; ++j)
          inner_rows.push_child(into_any_element(
              div().size(sized(100, 20)).flex_shrink(0.0f).background(Fill(j % 2 == 0 ? k_row_b : k_row_a))));
        outer_rows.push_child(into_any_element(div()
                                                   .size(sized(120, 40))
                                                   .flex_shrink(0.0f)
                                                   .id("inner-scroll")
                                                   .overflow_y_scroll()
                                                   .track_scroll(inner)
                                                   .child(std::move(inner_rows))));
        continue;
      }
      outer_rows.push_child(into_any_element(
          div().size(sized(120, 30)).flex_shrink(0.0f).background(Fill(i % 2 == 0 ? k_row_a : k_row_b))));
    }
    root.push_child(into_any_element(placed(div().size(sized(120, 90)), 20, 80)
                                         .id("outer-scroll")
                                         .overflow_y_scroll()
                                         .background(Fill(hsla(0, 0, 1, 1)))
                                         .track_scroll(outer)
                                         .child(std::move(outer_rows))));

    // A drag-and-drop pair.
    root.push_child(into_any_element(placed(div().size(sized(40, 40)), 180, 80)
                                         .id("source")
                                         .background(Fill(k_source))
                                         .on_drag(std::string("swatch"),
                                                  [](const std::string&, Point<Pixels>, Window&, App& app) {
                                                    // The preview is half the source's side, in the same
                                                    // colour, and is built when the callback is called.
                                                    return swatch(app, k_source, 20, 20);
                                                  })));
    // Source and target are tied together by the payload type: on_drag carries a std::string, and
    // drag_over and on_drop name the same type. Change one and the others must follow. The text
    // "swatch" itself is not looked at.
    root.push_child(into_any_element(
        placed(div().size(sized(60, 60)), 250, 80)
            .id("target")
            .background(Fill(dropped ? k_dropped : k_target))
            .drag_over<std::string>([](StyleBuilder&& s, const std::string&, Window&, App&) {
              return std::move(s).border_widths(AbsoluteLength(px(3))).border_color(k_popover);
            })
            .on_drop<std::string>([self](const std::string&, Window&, App& app) {
              self.update(app, [](InteractiveView& view, Context<InteractiveView>& cx) {
                view.dropped = true;
                cx.notify();
              });
            })));

    // A popover toggled by a trigger at the window's right edge; it would
    // leave the window to the right, so it opens to the left.
    root.push_child(into_any_element(placed(div().size(sized(30, 30)), 360, 200)
                                         .id("trigger")
                                         .background(Fill(k_button))
                                         .on_click([self](const ClickEvent&, Window&, App& app) {
                                           // A toggle, so a second click on the trigger closes the
                                           // popover again.
                                           self.update(app, [](InteractiveView& view, Context<InteractiveView>& cx) {
                                             view.popover = !view.popover;
                                             cx.notify();
                                           });
                                         })));
    // The anchor (390, 230) is the trigger's bottom right corner, 360 + 30 and 200 + 30, written
    // out by hand, so it has to move with the trigger. Opened to the right, the 100 wide box would
    // reach x 490 in a 400 wide scene. It hangs below y 230, which leaves the trigger free to be
    // clicked.
    if (popover) {
      root.push_child(into_any_element(
          deferred(anchored()
                       .position({px(390), px(230)})
                       .child(div().size(sized(100, 50)).background(Fill(k_popover))))
              .with_priority(1)));
    }
    return root;
  }
};

}  // namespace

// The motion setting is global to the app, so it is filled in only when absent; a value set
// earlier by the caller stays in force.
AnyView make_interactive(App& app) {
  // Hover and press styles fade as in the application.
  if (!app.has_global<InteractionMotion>())
    app.set_global(InteractionMotion{});
  return AnyView(app.new_entity<InteractiveView>([](Context<InteractiveView>&) { return InteractiveView{}; }));
}

}  // namespace fendrel::demo
