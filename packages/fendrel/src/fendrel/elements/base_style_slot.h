// An element's base style, and later, in the same bytes, the style that its
// request layout computed from it.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "fendrel/style/style.h"
#include "fendrel/util/fatal.h"

namespace fendrel {

// Holds the base refinement while a view builds the element. Request layout
// computes the element's style from it; when no state style took part, that
// style is all any later phase needs (a later style starts from it and adds
// the state styles), so it replaces the refinement here instead of taking
// three quarters of a kilobyte more of the frame's arena, written to lines
// that a frame of thousands of elements has long pushed out of the cache.
// The refinement's lines were just read, so the style is written into the
// cache. Move-only, like the element holding it.
class BaseStyleSlot {
 public:
  // Default-initialised, not value-initialised: the members' own
  // initializers are all a fresh refinement needs, and value-initialising
  // would zero three quarters of a kilobyte first.
  BaseStyleSlot() noexcept { ::new (static_cast<void*>(&m_refinement)) StyleRefinement; }
  BaseStyleSlot(BaseStyleSlot&& other) noexcept : m_computed(other.m_computed) {
    if (m_computed)
      std::construct_at(&m_style, std::move(other.m_style));
    else
      std::construct_at(&m_refinement, std::move(other.m_refinement));
  }
  BaseStyleSlot& operator=(BaseStyleSlot&& other) noexcept {
    if (this != &other) {
      destroy();
      m_computed = other.m_computed;
      if (m_computed)
        std::construct_at(&m_style, std::move(other.m_style));
      else
        std::construct_at(&m_refinement, std::move(other.m_refinement));
    }
    return *this;
  }
  BaseStyleSlot(const BaseStyleSlot&) = delete;
  BaseStyleSlot& operator=(const BaseStyleSlot&) = delete;
  ~BaseStyleSlot() { destroy(); }

  // Whether the computed style has replaced the refinement.
  bool computed() const { return m_computed; }
  // The refinement, to build or read. Fatal once the style replaced it: only
  // a view's render writes it, and only request layout reads it.
  StyleRefinement& refinement() {
    if (m_computed)
      replaced();
    return m_refinement;
  }
  const StyleRefinement& refinement() const {
    if (m_computed)
      replaced();
    return m_refinement;
  }
  // The computed style; only when `computed()`.
  const Style& style() const { return m_style; }
  // The style computed from the refinement with no state style applied:
  // the one kept, or a fresh one refined from the base.
  Style base_refined() const {
    if (m_computed)
      return m_style;
    Style style;
    style.refine(m_refinement);
    return style;
  }
  // Moves the refinement out and puts a default style in its place, for the
  // caller to refine from it; the style then counts as computed, and must
  // be the refinement applied to a default style and nothing more (else the
  // refinement goes back with `restore`).
  // Fatal when the style is computed already: request layout runs once.
  StyleRefinement start_computing() {
    StyleRefinement refinement = std::move(this->refinement());
    std::destroy_at(&m_refinement);
    ::new (static_cast<void*>(&m_style)) Style;
    m_computed = true;
    return refinement;
  }
  // The computed style, to write; only when `computed()`.
  Style& computed_style() { return m_style; }
  // Puts `refinement` back in place of the computed style.
  void restore(StyleRefinement&& refinement) {
    std::destroy_at(&m_style);
    std::construct_at(&m_refinement, std::move(refinement));
    m_computed = false;
  }

 private:
  void destroy() {
    if (m_computed)
      std::destroy_at(&m_style);
    else
      std::destroy_at(&m_refinement);
  }
  [[noreturn]] static void replaced() {
    fatal("an element's base style was used after its request layout replaced it with the computed style");
  }

  // First, so that the clear's destructor finds it on the line it reads
  // anyway for the owned fields that follow.
  bool m_computed = false;
  union {
    StyleRefinement m_refinement;
    Style m_style;
  };
};

}  // namespace fendrel
