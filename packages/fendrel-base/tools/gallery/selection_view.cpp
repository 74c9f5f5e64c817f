#include "selection_view.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "gallery_style.h"
#include "gallery_views.h"
#include "selection_layers.h"

namespace fendrel_base::gallery {

namespace {

using namespace fendrel;
using selectable_text::SelectableText;

constexpr std::size_t k_list_rows = 300;
constexpr float k_list_row_height = 22;

TextStyleRefinement label_text() {
  TextStyleRefinement text = text_of(k_ink, 16);
  text.font_family = SharedString::from_static("DejaVu Sans Mono");
  return text;
}

// A label with its own accessibility name, so that tests find it.
Div named_label(const char* name, const char* text) {
  return div()
      .id(ElementId(SharedString(fmt::format("label-{}", name))))
      .role(A11yRole::Label)
      .aria_label(SharedString::from_static(name))
      .child(SelectableText(SharedString::from_static(name), SharedString::from_static(text)));
}

Div panel() {
  return div()
      .padding(DefiniteLength(px(8)))
      .border_widths(AbsoluteLength(px(1)))
      .border_color(k_faint)
      .corner_radii(AbsoluteLength(px(4)))
      .background(Fill(k_surface));
}

struct SelectionView {
  UniformListScrollHandle scroll;
  // The dialog and the sheet over the page, each a selection scope.
  Entity<SelectionLayers> layers;

  Div render(Window& window, Context<SelectionView>& cx) {
    Div labels = div()
                     .display(Display::Flex)
                     .flex_direction(FlexDirection::Column)
                     .text(label_text())
                     .child(named_label("alpha", "alpha"))
                     .child(named_label("beta", "beta"))
                     .child(named_label("gamma", "gamma"))
                     .flex_grow(1.0f);

    Div paragraph = panel()
                        .id("paragraph")
                        .role(A11yRole::Paragraph)
                        .aria_label(SharedString::from_static("Paragraph"))
                        .size(Size<Length>{px_length(420), Length::automatic()})
                        .child(SelectableText("paragraph-text", SharedString::from_static(k_selection_paragraph)));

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

    Div list = panel()
                   .id("list-box")
                   .role(A11yRole::List)
                   .aria_label(SharedString::from_static("Rows"))
                   .size(sized(420, 150))
                   .child(uniform_list(ElementId::name(SharedString::from_static("rows")), k_list_rows,
                                       [](std::size_t from, std::size_t to, Window&, App&) {
                                         std::vector<AnyElement> rows;
                                         for (std::size_t ix = from; ix < to; ++ix) {
                                           SharedString text(fmt::format("Row {} of {}", ix + 1, k_list_rows));
                                           rows.push_back(into_any_element(
                                               div()
                                                   .size(Size<Length>{fraction(1), px_length(k_list_row_height)})
                                                   .child(SelectableText(ElementId::integer(ix), std::move(text)))));
                                         }
                                         return rows;
                                       })
                              .track_scroll(scroll)
                              .size(sized(402, 132)));

    Div page = view_page()
                   .child(caption("Drag across the labels; a double press selects a word, a triple press a line, "
                                  "shift extends; ctrl-c copies."))
                   .child(div()
                              .display(Display::Flex)
                              .child(std::move(labels))
                              .child(selection_layer_openers(layers, cx.app())))
                   .child(std::move(paragraph))
                   .child(std::move(text_box))
                   .child(std::move(list));
    for (AnyElement& layer : selection_layer_elements(layers, window, cx.app()))
      page.push_child(std::move(layer));
    return page;
  }
};

}  // namespace

AnyView make_selection_view(App& app) {
  Entity<SelectionLayers> layers = make_selection_layers(app);
  return AnyView(app.new_entity<SelectionView>(
      [&](Context<SelectionView>&) { return SelectionView{{}, std::move(layers)}; }));
}

std::optional<SelectionViewSnapshot> selection_view_snapshot(Window& window, App& app, const AnyView& root) {
  const std::optional<Entity<SelectionView>> view = root.entity().downcast<SelectionView>();
  if (!view)
    return std::nullopt;
  SelectionViewSnapshot snapshot;
  snapshot.layers = selection_layers_snapshot(view->read(app).layers, window, app);
  snapshot.selected = text_selection::TextSelection::selected_text(window, app);
  const std::optional<Entity<text_selection::WindowSelectionState>> state =
      text_selection::WindowSelectionState::existing(window.window_id(), app);
  if (!state)
    return snapshot;
  for (const auto& [id, entry] : state->read(app).participants) {
    const std::optional<Entity<text_selection::SelectableTextState>> alive = entry.participant.upgrade();
    if (!alive)
      continue;
    for (const text_selection::TextSelectionRun& run : alive->read(app).runs) {
      const std::string text(run.text.view());
      const std::optional<Point<Pixels>> first = run.layout.position_for_index(0);
      if (!first)
        continue;
      std::vector<float>& xs = snapshot.boundaries[text];
      xs.clear();
      for (std::size_t at = 0; at <= text.size(); ++at) {
        const std::optional<Point<Pixels>> p = run.layout.position_for_index(at);
        if (!p || p->y != first->y)
          break;
        xs.push_back(p->x.value());
      }
      snapshot.middles[text] = first->y.value() + run.layout.line_height().value() / 2;
    }
  }
  return snapshot;
}

}  // namespace fendrel_base::gallery
