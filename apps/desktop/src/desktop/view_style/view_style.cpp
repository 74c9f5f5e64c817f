// The style shortcuts.
#include "desktop/view_style/view_style.h"

namespace desktop::view_style {

using namespace fendrel;

// Each shortcut writes its values into the refinement the caller passes and leaves the other
// fields alone, so calls add up, and where two set the same field the later one wins. Plain floats
// become pixel lengths, apart from the font weight.
void width(StyleRefinement& style, float value) { style.size.width = Length(px(value)); }
void height(StyleRefinement& style, float value) { style.size.height = Length(px(value)); }
void full(StyleRefinement& style) {
  style.size.width = Length(relative(1));
  style.size.height = Length(relative(1));
}
void column(StyleRefinement& style) {
  style.display = Display::Flex;
  style.flex_direction = FlexDirection::Column;
}
void row(StyleRefinement& style) {
  style.display = Display::Flex;
  style.flex_direction = FlexDirection::Row;
}
void gap(StyleRefinement& style, float value) {
  style.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(value)), DefiniteLength(px(value))};
}
void pad(StyleRefinement& style, float top, float right, float bottom, float left) {
  style.padding.top = DefiniteLength(px(top));
  style.padding.right = DefiniteLength(px(right));
  style.padding.bottom = DefiniteLength(px(bottom));
  style.padding.left = DefiniteLength(px(left));
}
void top_radius(StyleRefinement& style, float value) {
  style.corner_radii.top_left = AbsoluteLength(px(value));
  style.corner_radii.top_right = AbsoluteLength(px(value));
}
void text(StyleRefinement& style, float size, float weight, Hsla color) {
  style.text.font_size = AbsoluteLength(px(size));
  style.text.font_weight = FontWeight{weight};
  style.text.color = color;
}
// A zero basis with equal grow factors lets siblings share the main axis evenly instead of by
// content: in flex layout, three such items in a 300 px row without gaps get 100 px each, minimum
// sizes aside.
void grow(StyleRefinement& style) {
  style.flex_grow = 1.0f;
  style.flex_shrink = 1.0f;
  style.flex_basis = Length(relative(0));
}

}  // namespace desktop::view_style
