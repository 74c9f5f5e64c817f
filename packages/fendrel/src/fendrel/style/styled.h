// The `Styled` builder mixin: one rvalue-qualified builder method per style
// field (generated from style_fields.def) plus the few compound builders,
// each writing into the element's base style refinement.
#pragma once

#include <utility>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/style/style.h"

namespace fendrel {

// CRTP base of every element that has a style: `Derived` provides
// `StyleRefinement& style()`, its base refinement. Builders are rvalue-qualified
// and return the element itself, so `div().display(Display::Flex).gap(px(8))`
// moves one element along and copies nothing; calling one on a named element
// needs std::move, which makes the hand-over visible.
//
// A builder hands back the element it was called on, so `d = std::move(d).gap(x)`
// move-assigns `d` to itself, and a self-moved std::vector or std::string
// comes out empty (shadows, listeners, children lost). Extend a named element
// through a temporary instead: `d = auto(std::move(d)).gap(x)`.
//
// Every builder sets the field in the refinement as a refinement would: a
// composite field given whole sets every component; a composite field given
// one component value sets every component to it; `text` merges the given
// text refinement into the one already built. Main-thread-only, like the
// elements that use it.
template <class Derived>
class Styled {
 public:
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge)                                             \
  Derived&& name(typename FieldMerge<style_merge::Merge, Type>::Value value)&& {                        \
    FieldMerge<style_merge::Merge, Type>::set(self().style_field(&StyleRefinement::name), std::move(value)); \
    return std::move(self());                                                                            \
  }                                                                                                      \
  template <class M = FieldMerge<style_merge::Merge, Type>>                                              \
  Derived&& name(typename M::Component component)&& {                                                    \
    M::set(self().style_field(&StyleRefinement::name), M::uniform(std::move(component)));                \
    return std::move(self());                                                                            \
  }
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_FIELD

  // The field that a builder method sets. A `Derived` that wants to know
  // which fields were set declares its own.
  template <class T, class Owner>
  T& style_field(T Owner::*field) {
    return refinement().*field;
  }

  // Hides overflow on both axes, keeps lines whole and cuts them at their end
  // with "…".
  Derived&& truncate() && {
    StyleRefinement& style = refinement();
    style.overflow.x = Overflow::Hidden;
    style.overflow.y = Overflow::Hidden;
    style.text.white_space = WhiteSpace::Nowrap;
    style.text.text_overflow = TextOverflow::truncate(ellipsis());
    return std::move(self());
  }

  // Cuts a line that does not fit at its end with "…".
  Derived&& text_ellipsis() && {
    refinement().text.text_overflow = TextOverflow::truncate(ellipsis());
    return std::move(self());
  }

  // Cuts a line that does not fit at its start with "…".
  Derived&& text_ellipsis_start() && {
    refinement().text.text_overflow = TextOverflow::truncate_start(ellipsis());
    return std::move(self());
  }

  // Two soft black shadows, replacing any shadows set before.
  Derived&& shadow_md() && {
    const Hsla shade = Hsla::black().with_alpha(0.1f);
    refinement().box_shadow = std::vector<BoxShadow>{
        {shade, {Pixels(0), Pixels(4)}, Pixels(6), Pixels(-1), false},
        {shade, {Pixels(0), Pixels(2)}, Pixels(4), Pixels(-2), false},
    };
    return std::move(self());
  }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
  StyleRefinement& refinement() { return self().style(); }

  static SharedString ellipsis() { return SharedString::from_static("\u2026"); }
};

}  // namespace fendrel
