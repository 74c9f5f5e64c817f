// The style of a run of text (`TextStyle`) and its refinement, generated from
// text_style_fields.def, with the decorations and overflow records they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel/geometry/length.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/font_properties.h"
#include "fendrel/style/optional_field.h"

namespace fendrel {

struct HighlightStyle;

// A line under the glyphs. Plain value. A set underline replaces a previous
// one whole (colour, thickness and waviness together).
struct UnderlineStyle {
  Pixels thickness;
  // Absent: the text colour.
  std::optional<Hsla> color;
  bool wavy = false;

  friend bool operator==(const UnderlineStyle&, const UnderlineStyle&) = default;
};

// A line through the glyphs. Plain value.
struct StrikethroughStyle {
  Pixels thickness;
  // Absent: the text colour.
  std::optional<Hsla> color;

  friend bool operator==(const StrikethroughStyle&, const StrikethroughStyle&) = default;
};

// How a line that does not fit is cut: at its end with `text` appended
// (Truncate), or at its start with `text` put first (TruncateStart). Plain
// value; the text is shared.
struct TextOverflow {
  enum class Kind : std::uint8_t { Truncate, TruncateStart };

  Kind kind = Kind::Truncate;
  SharedString text;

  static TextOverflow truncate(SharedString text) { return {Kind::Truncate, std::move(text)}; }
  static TextOverflow truncate_start(SharedString text) { return {Kind::TruncateStart, std::move(text)}; }

  friend bool operator==(const TextOverflow&, const TextOverflow&) = default;
};

// `Normal` wraps lines; `Nowrap` keeps each line whole.
enum class WhiteSpace : std::uint8_t { Normal, Nowrap };
template <>
struct CompactNiche<WhiteSpace> : ByteEnumNiche<WhiteSpace> {};

enum class TextAlign : std::uint8_t { Left, Center, Right };
template <>
struct CompactNiche<TextAlign> : ByteEnumNiche<TextAlign> {};

namespace text_style_defaults {
// The default line height as a fraction of the font size: the golden ratio as
// a 32-bit float.
inline constexpr float k_golden_ratio = 1.618034f;
}  // namespace text_style_defaults

struct TextStyleRefinement;

// The resolved style of a run of text; its defaults are the window's base text
// style (1 rem ".SystemUIFont" at weight 400, opaque black, line height
// 1.618034 × the font size, wrapping, left-aligned, no decorations).
//
// Plain value: copying takes another reference to the shared family string and
// font lists, so copies may be dropped on any thread. Equality compares every
// field: colours bitwise, numbers by ordinary float equality.
struct TextStyle {
#define FENDREL_TEXT_STYLE_FIELD(name, Type, default_value) Type name = default_value;
#include "fendrel/style/text_style_fields.def"
#undef FENDREL_TEXT_STYLE_FIELD

  // Replaces every field that `refinement` sets, in declaration order; unset
  // fields keep their value. Nothing is merged inside a field.
  void refine(const TextStyleRefinement& refinement);
  TextStyle refined(const TextStyleRefinement& refinement) const;

  // The fields of this style that `refinement` does not already set to an
  // equal value, as a refinement: a field is unset when the refinement sets it
  // to this style's value and holds this style's value otherwise; an absent
  // optional field of this style stays unset. Numbers compare by ordinary
  // float equality here (0 equals −0, a NaN equals nothing), colours bitwise.
  TextStyleRefinement subtract(const TextStyleRefinement& refinement) const;

  // Applies a highlight in place: its weight and style replace ours; its
  // colour is laid over ours (keeping our alpha); its fade multiplies our
  // alpha by 1 − the fade clamped to 0..1; its background and decorations
  // replace ours. Unset highlight fields change nothing.
  void highlight(const HighlightStyle& highlight);

  // The font size in pixels: the size itself, or the rems times `rem_size`.
  Pixels font_size_in_pixels(Pixels rem_size) const;
  // The line height in pixels, unrounded: a fraction times the font size in
  // pixels, or the absolute length (rems times `rem_size`).
  Pixels line_height_in_pixels(Pixels rem_size) const;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The two halves of a text refinement's fields (text_style_fields.def): the
// ones whose values own memory, and the plain values. Apart, the plain half
// is copied, moved and dropped as one block, and the owned half's presence
// flags share a cache line or two instead of spreading over the whole.
struct TextStyleRefinementOwnedFields {
#define FENDREL_TEXT_STYLE_FIELD(name, Type, default_value)
#define FENDREL_TEXT_STYLE_OWNED_FIELD(name, Type, default_value) OptionalOf<Type> name{};
#include "fendrel/style/text_style_fields.def"
#undef FENDREL_TEXT_STYLE_OWNED_FIELD
#undef FENDREL_TEXT_STYLE_FIELD

  friend bool operator==(const TextStyleRefinementOwnedFields&, const TextStyleRefinementOwnedFields&) = default;
};

struct TextStyleRefinementValueFields {
#define FENDREL_TEXT_STYLE_FIELD(name, Type, default_value) OptionalOf<Type> name{};
#define FENDREL_TEXT_STYLE_OWNED_FIELD(name, Type, default_value)
#include "fendrel/style/text_style_fields.def"
#undef FENDREL_TEXT_STYLE_OWNED_FIELD
#undef FENDREL_TEXT_STYLE_FIELD

  friend bool operator==(const TextStyleRefinementValueFields&, const TextStyleRefinementValueFields&) = default;
};
static_assert(std::is_trivially_copyable_v<TextStyleRefinementValueFields>,
              "a field that owns memory is listed as an owned text style field");

// A text style with every field optional: set fields replace the target's,
// unset ones leave it. Fields that are optional in `TextStyle` keep their
// optional type, so a refinement can set them but never clear them. The
// default has every field unset.
//
// Plain value, copied like `TextStyle`; a list of refinements (the window's
// text-style stack) is copied element by element.
struct TextStyleRefinement : TextStyleRefinementOwnedFields, TextStyleRefinementValueFields {
  // Written out, not defaulted: `{}` on the aggregate would zero-fill all of
  // it before setting the presence flags, and every style and refinement
  // holds one. Each field has an initializer of its own.
  TextStyleRefinement() noexcept {}  // NOLINT(modernize-use-equals-default)

  // Merges `other` into this refinement: every field that `other` sets
  // replaces ours, so refining a style by the result equals refining it by
  // this refinement and then by `other`. Nearly every box's text refinement
  // is empty, so that case returns after reading the presence flags.
  void refine(const TextStyleRefinement& other) {
    if (!other.is_empty())
      replace_set_fields(other);
  }

  // No field is set. Reads every presence flag without branching.
  bool is_empty() const {
    bool any_set = false;
#define FENDREL_TEXT_STYLE_FIELD(name, Type, default_value) any_set |= name.has_value();
#include "fendrel/style/text_style_fields.def"
#undef FENDREL_TEXT_STYLE_FIELD
    return !any_set;
  }

  friend bool operator==(const TextStyleRefinement&, const TextStyleRefinement&) = default;

 private:
  void replace_set_fields(const TextStyleRefinement& other);
};

}  // namespace fendrel
