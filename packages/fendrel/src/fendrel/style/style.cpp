// Refining styles and merging refinements, walked over style_fields.def.
#include "fendrel/style/style.h"

namespace fendrel {

// Both walks take the refinement's owned half first and then its plain
// values, the order in which they lie in memory: a frame's refinements are
// mostly out of cache by the time they are applied, and a front-to-back walk
// lets the prefetcher keep up. Fields are independent, so the order changes
// no result.
void Style::refine(const StyleRefinement& refinement) {
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge)
#define FENDREL_STYLE_OWNED_FIELD(name, Type, default_value, Merge) \
  FieldMerge<style_merge::Merge, Type>::refine(name, refinement.name);
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_OWNED_FIELD
#undef FENDREL_STYLE_FIELD
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge) \
  FieldMerge<style_merge::Merge, Type>::refine(name, refinement.name);
#define FENDREL_STYLE_OWNED_FIELD(name, Type, default_value, Merge)
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_OWNED_FIELD
#undef FENDREL_STYLE_FIELD
}

Style Style::refined(const StyleRefinement& refinement) const {
  Style result = *this;
  result.refine(refinement);
  return result;
}

void StyleRefinement::refine(const StyleRefinement& other) {
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge)
#define FENDREL_STYLE_OWNED_FIELD(name, Type, default_value, Merge) \
  FieldMerge<style_merge::Merge, Type>::merge(name, other.name);
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_OWNED_FIELD
#undef FENDREL_STYLE_FIELD
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge) \
  FieldMerge<style_merge::Merge, Type>::merge(name, other.name);
#define FENDREL_STYLE_OWNED_FIELD(name, Type, default_value, Merge)
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_OWNED_FIELD
#undef FENDREL_STYLE_FIELD
}

StyleRefinement StyleRefinement::refined(const StyleRefinement& other) const {
  StyleRefinement result = *this;
  result.refine(other);
  return result;
}

}  // namespace fendrel
