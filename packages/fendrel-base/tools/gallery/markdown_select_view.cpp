#include "markdown_select_view.h"

#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

const std::string_view k_markdown_select_source =
    "Agents reply in **rich text**: read the [guide](https://example.com/guide) or the "
    "[local notes](file:///tmp/notes.txt) first.\n"
    "\n"
    "```\n"
    "fn main() {\n"
    "    println!(\"hi\");\n"
    "}\n"
    "```\n"
    "\n"
    "- first step\n"
    "- second step\n"
    "\n"
    "| Name | Value |\n"
    "| --- | --- |\n"
    "| alpha | 1 |\n"
    "| beta | 2 |\n";

namespace {

using namespace fendrel;

class MarkdownSelectView {
 public:
  bool copy_mode = false;

  AnyElement render(Window&, Context<MarkdownSelectView>& cx) {
    const WeakEntity<MarkdownSelectView> owner = cx.weak_entity();
    button::Button toggle = button::button("copy-mode")
                                .accessibility_label(SharedString::from_static("Copy mode"))
                                .display(Display::Flex)
                                .align_items(AlignItems::Center)
                                .justify_content(AlignContent::Center)
                                .size(sized(120, 28))
                                .background(Fill(copy_mode ? k_accent_soft : k_rail))
                                .text(text_of(k_ink, 13))
                                .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
                                .on_click([owner](const ClickEvent&, Window&, App& app) {
                                  if (std::optional<Entity<MarkdownSelectView>> view = owner.upgrade())
                                    view->update(app, [](MarkdownSelectView& v, Context<MarkdownSelectView>& cx) {
                                      v.copy_mode = !v.copy_mode;
                                      cx.notify();
                                    });
                                });
    text::text_view::TextView shown =
        text::text_view::TextView::markdown("select-text", SharedString(k_markdown_select_source)).copy_mode(copy_mode);
    return into_any_element(div()
                                .size(Size<Length>{fraction(1), fraction(1)})
                                .background(Fill(k_surface))
                                .display(Display::Flex)
                                .flex_direction(FlexDirection::Column)
                                .gap(DefiniteLength(px(12)))
                                .padding(DefiniteLength(px(16)))
                                .child(with_focus_ring(std::move(toggle), 6).child(copy_mode ? "Copy mode: markdown"
                                                                                             : "Copy mode: plain"))
                                .child(std::move(shown)));
  }
};

}  // namespace

AnyView make_markdown_select_view(App& app) {
  return AnyView(app.new_entity<MarkdownSelectView>([](Context<MarkdownSelectView>&) { return MarkdownSelectView{}; }));
}

std::optional<MarkdownSelectSnapshot> markdown_select_snapshot(Window& window, App& app, const AnyView& root) {
  std::optional<Entity<MarkdownSelectView>> view = root.entity().downcast<MarkdownSelectView>();
  if (!view)
    return std::nullopt;
  return MarkdownSelectSnapshot{view->read(app).copy_mode, text_selection::TextSelection::selected_text(window, app)};
}

}  // namespace fendrel_base::gallery
