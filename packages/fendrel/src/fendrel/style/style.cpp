// Refining styles and merging refinements, walked over style_fields.def.
#include "fendrel/style/style.h"

namespace fendrel {

void Style::refine(const StyleRefinement& refinement) {
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge) \
  FieldMerge<style_merge::Merge, Type>::refine(name, refinement.name);
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_FIELD
}

Style Style::refined(const StyleRefinement& refinement) const {
  Style result = *this;
  result.refine(refinement);
  return result;
}

void StyleRefinement::refine(const StyleRefinement& other) {
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge) \
  FieldMerge<style_merge::Merge, Type>::merge(name, other.name);
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_FIELD
}

StyleRefinement StyleRefinement::refined(const StyleRefinement& other) const {
  StyleRefinement result = *this;
  result.refine(other);
  return result;
}

}  // namespace fendrel
