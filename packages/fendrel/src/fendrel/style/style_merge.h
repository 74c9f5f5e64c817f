// The merge rules that style_fields.def names: for each kind, the shape of the
// field inside a refinement, how a refinement refines a style field, how two
// refinements merge, and how a builder sets the field.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/geometry/corners.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/style/optional_field.h"
#include "fendrel/style/text_style.h"

namespace fendrel {

// The merge kinds, used as tags.
namespace style_merge {
struct Replace {};
struct WholeReplace {};
struct PerEdge {};
struct PerCorner {};
struct PerAxis {};
struct ListReplace {};
struct TextMerge {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
}  // namespace style_merge

// FieldMerge<Merge, T> for a style field of type T:
//   Refinement           the field's type inside StyleRefinement;
//   Value                what the builder method takes;
//   refine(field, r)     applies a refinement's field to a style's field;
//   merge(r, other)      merges a later refinement's field into an earlier one;
//   set(r, value)        what the builder method does to the refinement.
// Composite kinds also give Component and uniform(component), for the builder
// overload that sets every component to one value. Stateless.
template <class Merge, class T>
struct FieldMerge;

// A set value replaces the target's; an optional field stays optional (a
// refinement sets it but never clears it).
template <class T>
struct FieldMerge<style_merge::Replace, T> {
  using Refinement = OptionalOf<T>;
  using Value = SetValueOf<T>;

  static void refine(T& field, const Refinement& refinement) {
    if (refinement)
      field = *refinement;
  }
  static void merge(Refinement& field, const Refinement& other) {
    if (other)
      field = other;
  }
  static void set(Refinement& field, Value value) { field = std::move(value); }
};

// An optional record replaced whole, never merged with the one it replaces.
template <class T>
struct FieldMerge<style_merge::WholeReplace, T> : FieldMerge<style_merge::Replace, T> {
  static_assert(IsOptional<T>::value, "a whole-replaced style field is an optional record");
};

// A set list replaces the target's list by a copy (same shadows, same order);
// lists are never appended, and a set empty list clears the target's.
template <class T>
struct FieldMerge<style_merge::ListReplace, T> : FieldMerge<style_merge::Replace, T> {
  static_assert(style_merge::IsVector<T>::value, "a list-replaced style field is a std::vector");
};

// Edges, corners, sizes and points: component by component, each by the
// Replace rule, through the geometry types' own refinements.
template <class T>
struct CompositeFieldMerge {
  using Refinement = typename T::Refinement;
  using Value = T;

  static void refine(T& field, const Refinement& refinement) { field.refine(refinement); }
  static void merge(Refinement& field, const Refinement& other) { field.refine(other); }
  // Every component set.
  static void set(Refinement& field, const Value& value) { field = Refinement::from(value); }
};

template <class C>
struct FieldMerge<style_merge::PerEdge, Edges<C>> : CompositeFieldMerge<Edges<C>> {
  using Component = C;
  static Edges<C> uniform(C value) { return Edges<C>::all(value); }
};

template <class C>
struct FieldMerge<style_merge::PerCorner, Corners<C>> : CompositeFieldMerge<Corners<C>> {
  using Component = C;
  static Corners<C> uniform(C value) { return Corners<C>::all(value); }
};

template <class C>
struct FieldMerge<style_merge::PerAxis, Size<C>> : CompositeFieldMerge<Size<C>> {
  using Component = C;
  static Size<C> uniform(C value) { return Size<C>::square(value); }
};

template <class C>
struct FieldMerge<style_merge::PerAxis, Point<C>> : CompositeFieldMerge<Point<C>> {
  using Component = C;
  static Point<C> uniform(C value) { return {value, value}; }
};

// The text refinement that descendants inherit: merged field by field, so a
// later refinement that sets only a colour keeps an earlier one's size.
template <>
struct FieldMerge<style_merge::TextMerge, TextStyleRefinement> {
  using Refinement = TextStyleRefinement;
  using Value = TextStyleRefinement;

  static void refine(TextStyleRefinement& field, const Refinement& refinement) { field.refine(refinement); }
  static void merge(Refinement& field, const Refinement& other) { field.refine(other); }
  static void set(Refinement& field, const Value& value) { field.refine(value); }
};

}  // namespace fendrel
