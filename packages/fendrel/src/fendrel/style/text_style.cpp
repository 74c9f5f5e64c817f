// Refining, subtracting and highlighting text styles.
#include "fendrel/style/text_style.h"

#include <algorithm>

#include "fendrel/style/highlight.h"

namespace fendrel {

// Refining a style field: a set refinement value replaces the field whole
// (for an optional field, the field becomes present with it).
template <class T>
static void refine_field(T& target, const OptionalOf<T>& refinement) {
  if (refinement)
    target = *refinement;
}

// Subtracting one field: unset when the refinement already sets the style's
// value, otherwise the style's value (an absent optional stays unset).
template <class T>
static OptionalOf<T> subtract_field(const T& value, const OptionalOf<T>& refinement) {
  if constexpr (IsOptional<T>::value) {
    if (!value || (refinement && *refinement == *value))
      return std::nullopt;
    return value;
  } else {
    if (refinement && *refinement == value)
      return std::nullopt;
    return value;
  }
}

void TextStyle::refine(const TextStyleRefinement& refinement) {
  if (refinement.is_empty())
    return;
#define FENDREL_TEXT_STYLE_FIELD(name, Type, default_value) refine_field<Type>(name, refinement.name);
#include "fendrel/style/text_style_fields.def"
#undef FENDREL_TEXT_STYLE_FIELD
}

TextStyle TextStyle::refined(const TextStyleRefinement& refinement) const {
  TextStyle result = *this;
  result.refine(refinement);
  return result;
}

TextStyleRefinement TextStyle::subtract(const TextStyleRefinement& refinement) const {
  TextStyleRefinement result;
#define FENDREL_TEXT_STYLE_FIELD(name, Type, default_value) result.name = subtract_field<Type>(name, refinement.name);
#include "fendrel/style/text_style_fields.def"
#undef FENDREL_TEXT_STYLE_FIELD
  return result;
}

void TextStyle::highlight(const HighlightStyle& highlight) {
  if (highlight.font_weight)
    font_weight = *highlight.font_weight;
  if (highlight.font_style)
    font_style = *highlight.font_style;
  if (highlight.color)
    color = color.blend(*highlight.color);
  if (highlight.fade_out)
    color.a *= 1.0f - std::clamp(*highlight.fade_out, 0.0f, 1.0f);
  if (highlight.background_color)
    background_color = highlight.background_color;
  if (highlight.underline)
    underline = highlight.underline;
  if (highlight.strikethrough)
    strikethrough = highlight.strikethrough;
}

Pixels TextStyle::font_size_in_pixels(Pixels rem_size) const { return font_size.to_pixels(rem_size); }

Pixels TextStyle::line_height_in_pixels(Pixels rem_size) const {
  return line_height.to_pixels(font_size_in_pixels(rem_size), rem_size);
}

void TextStyleRefinement::replace_set_fields(const TextStyleRefinement& other) {
#define FENDREL_TEXT_STYLE_FIELD(name, Type, default_value) \
  if (other.name)                                           \
    name = other.name;
#include "fendrel/style/text_style_fields.def"
#undef FENDREL_TEXT_STYLE_FIELD
}

}  // namespace fendrel
