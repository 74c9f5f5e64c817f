// Resolving a node's box model against its containing block.
#include "fendrel/layout/box_model.h"

namespace fendrel::layout {

OptionalSize apply_aspect_ratio(OptionalSize known, std::optional<float> ratio) {
  if (!ratio || *ratio <= 0)
    return known;
  if (known.width && !known.height)
    known.height = *known.width / *ratio;
  else if (known.height && !known.width)
    known.width = *known.height * *ratio;
  return known;
}

// What both resolutions share once the lengths are known: box-sizing and the
// room for scroll bars.
static void finish(BoxModel& box, const NodeStyle& style) {
  if (style.box_sizing == BoxSizing::ContentBox) {
    Size<float> extra = box.padding_border();
    auto add = [](std::optional<float>& value, float amount) {
      if (value)
        *value += amount;
    };
    for (OptionalSize* sizes : {&box.size, &box.min_size, &box.max_size}) {
      add(sizes->width, extra.width);
      add(sizes->height, extra.height);
    }
  }
  // A vertical scroll bar takes width, a horizontal one height.
  box.scrollbar = {style.overflow.y == Overflow::Scroll ? style.scrollbar_width : 0.0f,
                   style.overflow.x == Overflow::Scroll ? style.scrollbar_width : 0.0f};
}

BoxModel BoxModel::resolve(const NodeStyle& style, const OptionalSize& parent_size) {
  BoxModel box;
  // Percentages of padding and margins on every side refer to the containing
  // block's width (CSS Box 3 §5.1); unknown, they count as zero.
  std::optional<float> inline_reference = parent_size.width;
  box.padding =
      style.padding.map([&](LengthPercentage v) { return std::max(0.0f, v.resolve_or_zero(inline_reference)); });
  box.border =
      style.border.map([&](LengthPercentage v) { return std::max(0.0f, v.resolve_or_zero(inline_reference)); });
  box.margin = style.margin.map([&](LengthPercentageAuto v) -> std::optional<float> {
    if (v.is_auto())
      return std::nullopt;
    return v.resolve(inline_reference).value_or(0.0f);
  });
  box.size = {style.size.width.resolve(parent_size.width), style.size.height.resolve(parent_size.height)};
  box.min_size = {style.min_size.width.resolve(parent_size.width), style.min_size.height.resolve(parent_size.height)};
  box.max_size = {style.max_size.width.resolve(parent_size.width), style.max_size.height.resolve(parent_size.height)};
  box.aspect_ratio = style.aspect_ratio;
  finish(box, style);
  return box;
}

void BoxModel::resolve_fixed(const NodeStyle& style, BoxModel& box) {
  // Every length is in pixels or auto: its value is the resolved length, and
  // no kind needs telling apart beyond auto.
  auto nonnegative = [](LengthPercentage v) { return std::max(0.0f, v.value()); };
  auto unless_auto = [](LengthPercentageAuto v) { return v.is_auto() ? std::nullopt : std::optional(v.value()); };
  box.padding = style.padding.map(nonnegative);
  box.border = style.border.map(nonnegative);
  box.margin = style.margin.map(unless_auto);
  box.size = {unless_auto(style.size.width), unless_auto(style.size.height)};
  box.min_size = {unless_auto(style.min_size.width), unless_auto(style.min_size.height)};
  box.max_size = {unless_auto(style.max_size.width), unless_auto(style.max_size.height)};
  box.aspect_ratio = style.aspect_ratio;
  finish(box, style);
}

OptionalSize BoxModel::clamped_preferred_size() const {
  OptionalSize preferred = apply_aspect_ratio(size, aspect_ratio);
  Size<float> floor = padding_border();
  return {preferred.width
              ? std::optional(std::max(css_clamp(*preferred.width, min_size.width, max_size.width), floor.width))
              : std::nullopt,
          preferred.height
              ? std::optional(std::max(css_clamp(*preferred.height, min_size.height, max_size.height), floor.height))
              : std::nullopt};
}

}  // namespace fendrel::layout
