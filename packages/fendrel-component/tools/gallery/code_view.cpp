// The "code" view: two columns of replies, each a component text view over
// markdown with the default style (the built-in light highlight theme), so
// the theme's code-block function colours them.
#include "code_view.h"

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/text/compat.h"
#include "fendrel_component/text/style.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;

// Adjacent literals join into one string, so each markdown line needs its own "\n"; without it a
// closing fence would run on from the code and not end the block.
constexpr const char* k_code_left =
    "Python:\n\n"
    "```python\n"
    "def greet(name: str) -> str:\n"
    "    # say hello\n"
    "    return f\"hello {name}\"\n"
    "```\n\n"
    "Rust:\n\n"
    "```rust\n"
    "fn main() {\n"
    "    let total: u32 = (1..=3).sum(); // six\n"
    "    println!(\"{total}\");\n"
    "}\n"
    "```\n";

// The outer fence has four backticks, so the inner three do not close it. In the diff, the leading
// space marks a context line and must stay: with it, both sides of the hunk have the two lines
// that "-1,2 +1,2" states.
constexpr const char* k_code_right =
    "Markdown with a fence inside:\n\n"
    "````markdown\n"
    "# Notes\n"
    "Some *text* and `code`.\n"
    "```python\n"
    "x = [1, 2]\n"
    "```\n"
    "````\n\n"
    "A diff:\n\n"
    "```diff\n"
    "--- a/tab.rs\n"
    "+++ b/tab.rs\n"
    "@@ -1,2 +1,2 @@\n"
    "-let open = false;\n"
    "+let open = true;\n"
    " // unchanged\n"
    "```\n";

// The font is fixed, while the text colour follows the theme.
TextStyleRefinement code_view_text(const theme::Theme& theme) {
  TextStyleRefinement text;
  text.font_family = SharedString::from_static("DejaVu Sans");
  text.font_size = AbsoluteLength(px(13));
  text.color = theme.colors.foreground;
  return text;
}

// Both strings are wrapped without a copy and so must be static. The id has to differ between the
// columns. The height follows the text, the width does not.
Div code_view_column(const char* id, const char* markdown, const theme::Theme& theme) {
  return div()
      .size(Size<Length>{Length(px(400)), Length::automatic()})
      .flex_shrink(0.0f)
      .text(code_view_text(theme))
      .child(text::compat::TextView::markdown(SharedString::from_static(id), SharedString::from_static(markdown))
                 .style(text::style::TextViewStyle{}));
}

// Holds no state. Paddings, gap and columns need 16 + 400 + 20 + 400 + 16 = 852 pixels; the
// columns do not shrink in a narrower window.
struct CodeView {
  Div render(Window&, Context<CodeView>& cx) {
    const theme::Theme& theme = theme::Theme::global(cx.app());
    return div()
        .display(Display::Flex)
        .gap(DefiniteLength(px(20)))
        .padding(DefiniteLength(px(16)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(theme.colors.background))
        .child(code_view_column("code-left", k_code_left, theme))
        .child(code_view_column("code-right", k_code_right, theme));
  }
};

}  // namespace

AnyView make_code_view(App& app) {
  return AnyView(app.new_entity<CodeView>([](Context<CodeView>&) { return CodeView{}; }));
}

}  // namespace fendrel_component::gallery
