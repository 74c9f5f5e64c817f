// The "overlays" view. Its first frame is the same whenever it is drawn:
// the four edge popovers and the two arrowed ones start open, nothing is
// hovered, so no tooltip or hover card shows. Every trigger carries an
// accessibility label.
#include "overlays_view.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/hover_card/hover_card.h"
#include "fendrel_component/popover/popover.h"
#include "fendrel_component/switch.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using popover::PopoverPlacement;

// One popover of the view: where its trigger sits and how it opens.
struct OverlaysPopover {
  // Used as the trigger's label, its accessibility label and the text in the panel, so a panel can
  // be matched to its trigger by eye.
  std::string_view name;
  PopoverPlacement placement;
  bool arrow;
  // The trigger's corner: 0 left or top, 1 right or bottom, 2 centred.
  int across;
  // 0 is 56 px from the top, 1 is 16 px from the bottom, and other values are 190 px from the top.
  int down;
};

// An entry's index is its identity: it goes into the element ids and selects its flag in the
// view's open array. The column value 3 falls to the default case in render, which puts "Right" at
// 420 px, beside "Below centre" at 200 px.
constexpr std::array<OverlaysPopover, 6> k_overlays_popovers{{
    {"Below start", PopoverPlacement::BelowStart, false, 0, 0},
    {"Below end", PopoverPlacement::BelowEnd, false, 1, 0},
    {"Above start", PopoverPlacement::AboveStart, false, 0, 1},
    {"Above end", PopoverPlacement::AboveEnd, false, 1, 1},
    {"Below centre", PopoverPlacement::BelowCenter, true, 2, 2},
    {"Right", PopoverPlacement::Right, true, 3, 2},
}};

constexpr std::array<std::string_view, 3> k_overlays_tools{"Bold", "Italic", "Underline"};

// Holds everything the controls show. Each frame passes these values into freshly built elements,
// and the handlers write changes back and ask for a redraw.
struct OverlaysView {
  // One flag per popover, by table index. The size follows the table but the values do not: a
  // seventh entry without a seventh true here would start closed.
  std::array<bool, k_overlays_popovers.size()> open{true, true, true, true, true, true};
  // Counts the times the pointer enters the counter button; leaving it is not counted.
  int hovers = 0;
  bool wrap = false;
  bool sync = true;

  // Only declared here, because its body calls helpers that need this type to be complete.
  Div render(Window& window, Context<OverlaysView>& cx);
};

// The view reference is read only while the bar is built. The handlers run later and therefore
// keep the weak handle instead.
Div overlays_toolbar(OverlaysView& self, WeakEntity<OverlaysView> weak) {
  Div bar = div().display(Display::Flex).gap(DefiniteLength(px(4)));
  bar.style().align_items = AlignItems::Center;
  for (std::size_t i = 0; i < k_overlays_tools.size(); ++i) {
    // The index gives each button its own id, and the name also forms the tooltip: "Bold" gives
    // "Bold the selection".
    const std::string name(k_overlays_tools[i]);
    bar.push_child(into_any_element(button::Button("tool", i)
                                        .label(name)
                                        .ghost()
                                        .accessibility_label(name)
                                        .tooltip(fmt::format("{} the selection", name))));
  }
  // Its own hover handler keeps running beside the tooltip's.
  bar.push_child(into_any_element(
      button::Button(ElementId("hover-count"))
          .label(fmt::format("Hovered {}", self.hovers))
          .outline()
          .accessibility_label("Hover counter")
          .tooltip("Counts the times the pointer came in")
          .on_hover([weak](bool hovered, Window&, App& app) {
            // The handler is told of both entering and leaving. Skipping the leave makes one pass
            // of the pointer count once, not twice.
            if (!hovered)
              return;
            if (std::optional<Entity<OverlaysView>> view = weak.upgrade())
              view->update(app, [](OverlaysView& kept, Context<OverlaysView>& cx) {
                ++kept.hovers;
                // The label holds the number as text, so it stays at the old count until the view
                // is drawn again.
                cx.notify();
              });
          })));
  // The box shows whatever the view holds. If the handler did not store the new value, the next
  // frame would draw the old one again.
  bar.push_child(into_any_element(
      checkbox::Checkbox("overlays-wrap")
          .label("Wrap")
          .checked(self.wrap)
          .accessibility_label(SharedString::from_static("Wrap lines"))
          .tooltip(tooltip::ComponentTooltip::from_text(SharedString::from_static("Wrap long lines")))
          .on_change([weak](const bool& checked, Window&, App& app) {
            // The inner closure captures the new value by reference, which relies on the update
            // running it before this handler returns.
            if (std::optional<Entity<OverlaysView>> view = weak.upgrade())
              view->update(app, [&](OverlaysView& kept, Context<OverlaysView>& cx) {
                kept.wrap = checked;
                cx.notify();
              });
          })));
  // Works as the check box does, but its value starts as true, so the first frame shows it
  // switched on.
  bar.push_child(into_any_element(
      switch_::Switch("overlays-sync")
          .label("Sync")
          .checked(self.sync)
          .accessibility_label(SharedString::from_static("Sync changes"))
          .tooltip(tooltip::ComponentTooltip::from_text(SharedString::from_static("Sync changes as they come")))
          .on_change([weak](const bool& checked, Window&, App& app) {
            if (std::optional<Entity<OverlaysView>> view = weak.upgrade())
              view->update(app, [&](OverlaysView& kept, Context<OverlaysView>& cx) {
                kept.sync = checked;
                cx.notify();
              });
          })));
  return bar;
}

// The size is fixed at 150 by 48 px, so all panels are equally large whatever their name, and the
// placements can be compared.
Div overlays_panel(std::string_view name) {
  Div body = div().size(Size<Length>{Length(px(150)), Length(px(48))});
  body.push_child(into_any_element(SharedString(name)));
  return body;
}

}  // namespace

// Places everything by fixed distances from the root's edges: the toolbar, then the popovers from
// the table, then the hover card. No part's position depends on the size of another.
Div OverlaysView::render(Window&, Context<OverlaysView>& cx) {
  const WeakEntity<OverlaysView> weak = cx.weak_entity();
  Div root = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
  // Makes the root the box from which the absolutely placed children measure their insets.
  root.style().position = Position::Relative;

  Div top = overlays_toolbar(*this, weak);
  top.style().position = Position::Absolute;
  top.style().inset.left = Length(px(16));
  top.style().inset.top = Length(px(12));
  root.push_child(into_any_element(std::move(top)));

  for (std::size_t i = 0; i < k_overlays_popovers.size(); ++i) {
    const OverlaysPopover& p = k_overlays_popovers[i];
    // The view owns the open state: it passes its flag on every frame and takes changes back
    // through the handler. The index in the id keeps the six popovers apart.
    popover::Popover pop = popover::Popover(ElementId::named_integer(SharedString::from_static("edge"), i))
                               .placement(p.placement)
                               .arrow(p.arrow)
                               .initially_open(open[i])
                               .open(open[i])
                               .trigger(button::Button("edge-trigger", i)
                                            .label(std::string(p.name))
                                            .accessibility_label(std::string(p.name)))
                               .on_open_change([weak, i](const bool& now, Window&, App& app) {
                                 // The index is captured by value, as the loop is long over when
                                 // this runs. Without the write-back the next frame would pass the
                                 // old flag and undo the change.
                                 if (std::optional<Entity<OverlaysView>> view = weak.upgrade())
                                   view->update(app, [&](OverlaysView& kept, Context<OverlaysView>& vcx) {
                                     kept.open[i] = now;
                                     vcx.notify();
                                   });
                               });
    pop.push_child(into_any_element(overlays_panel(p.name)));
    Div place = div();
    place.style().position = Position::Absolute;
    // Only one horizontal inset is set, so the trigger keeps its own width. Those held by the
    // right inset follow the window's edge when it is resized.
    switch (p.across) {
      case 0:
        place.style().inset.left = Length(px(16));
        break;
      case 1:
        place.style().inset.right = Length(px(16));
        break;
      case 2:
        place.style().inset.left = Length(px(200));
        break;
      default:
        place.style().inset.left = Length(px(420));
        break;
    }
    // Together with the column this gives the spot: "Above end" has 1 and 1, so it sits 16 px from
    // the right and 16 px from the bottom.
    switch (p.down) {
      case 0:
        place.style().inset.top = Length(px(56));
        break;
      case 1:
        place.style().inset.bottom = Length(px(16));
        break;
      default:
        place.style().inset.top = Length(px(190));
        break;
    }
    place.push_child(into_any_element(std::move(pop)));
    root.push_child(into_any_element(std::move(place)));
  }

  // Unlike the popovers, the card has no flag in the view. Its content comes from a callback that
  // captures nothing, so it needs no handle to the view.
  hover_card::HoverCard card =
      hover_card::HoverCard(ElementId("change-hover"))
          .trigger(button::Button(ElementId("change")).label("main.cpp").ghost().accessibility_label("main.cpp change"))
          .surface(true)
          .content([](auto&, Window&, auto&) {
            Div body = div().size(Size<Length>{Length(px(200)), Length(px(40))});
            body.push_child(into_any_element(SharedString::from_static("+12 −3 in main.cpp")));
            return into_any_element(std::move(body));
          });
  Div card_place = div();
  card_place.style().position = Position::Absolute;
  // Shares the left edge of the start popovers and lies 110 px below the row of arrowed ones at
  // 190 px.
  card_place.style().inset.left = Length(px(16));
  card_place.style().inset.top = Length(px(300));
  card_place.push_child(into_any_element(std::move(card)));
  root.push_child(into_any_element(std::move(card_place)));
  return root;
}

// The entity starts from the member defaults, which is what makes all six popovers open on the
// first frame.
AnyView make_overlays_view(App& app) {
  return AnyView(app.new_entity<OverlaysView>([](Context<OverlaysView>&) { return OverlaysView{}; }));
}

}  // namespace fendrel_component::gallery
