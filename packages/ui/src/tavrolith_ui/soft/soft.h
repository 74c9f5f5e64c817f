// The standard scroll area: `Soft` wraps a scrolling element (a stateful
// div, a uniform list or a virtual list) and fades its content out towards
// an edge while something lies hidden beyond it, into the surface colour
// behind it or, over a glass surface, into bands of the frosted wallpaper.
// Beside it: `floating`, the raised look of floating panels and popovers;
// `MenuScroll`, the scrolling body of a menu; and `loading_text`, the
// one-line "working" indicator.
//
// Threading: main-thread-only, while a window renders.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/color/hsla.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/window.h"
#include "fendrel_base/virtual_list/virtual_list.h"
#include "tavrolith_ui/soft/scroll_ends.h"

namespace fendrel_component::popover {
class Popover;
}  // namespace fendrel_component::popover

namespace tavrolith_ui::soft {

inline constexpr const char* k_soft_keeps_element = "a soft scroller keeps its element";
inline constexpr const char* k_stateful_has_id = "a stateful element has an id";

// How deep a fade reaches into an area `height` high: a fifth of it, at
// least 12 and at most 36 (a height that is not a number gives 12).
float fade_depth(float height);
// How strongly an end with `hidden` pixels beyond it fades over `depth`:
// none up to half a pixel (and for NaN), else hidden ÷ depth up to 1.
std::optional<float> fade_strength(float hidden, float depth);

// The two fades of an area of `bounds`, built and prepainted as roots at
// their places, top first; what a `Soft` paints over its content.
std::vector<fendrel::AnyElement> prepaint_fades(fendrel::Bounds<fendrel::Pixels> bounds, Hidden hidden,
                                                fendrel::Hsla fade_color, float top_radius, float bottom_radius,
                                                fendrel::Window& window, fendrel::App& app);

// The soft scroll container of `E`: styles and children go to the wrapped
// element, which lays out, prepaints and paints as itself; the fades are
// built in prepaint from this frame's scroll state and painted over it.
// Threading: main-thread-only; lives for one frame.
template <class E>
class Soft : public fendrel::Styled<Soft<E>>, public fendrel::ParentElement<Soft<E>> {
 public:
  using ScrollHook = E (*)(E&&, const fendrel::ScrollHandle&);
  using RequestLayoutState = typename E::RequestLayoutState;
  struct PrepaintState {
    typename E::PrepaintState inner;
    std::vector<fendrel::AnyElement> fades;
  };

  Soft(E element, std::shared_ptr<const ScrollEnds> ends, ScrollHook hook, fendrel::Hsla fade_color)
      : m_element(std::move(element)), m_ends(std::move(ends)), m_scroll_hook(hook), m_fade_color(fade_color) {}
  // A moved-from scroller has lost its element.
  Soft(Soft&& other) noexcept
      : m_element(std::exchange(other.m_element, std::nullopt)),
        m_ends(std::move(other.m_ends)),
        m_scroll_hook(std::exchange(other.m_scroll_hook, nullptr)),
        m_fade_color(other.m_fade_color),
        m_top_radius(other.m_top_radius),
        m_bottom_radius(other.m_bottom_radius) {}
  Soft& operator=(Soft&& other) noexcept {
    m_element = std::exchange(other.m_element, std::nullopt);
    m_ends = std::move(other.m_ends);
    m_scroll_hook = std::exchange(other.m_scroll_hook, nullptr);
    m_fade_color = other.m_fade_color;
    m_top_radius = other.m_top_radius;
    m_bottom_radius = other.m_bottom_radius;
    return *this;
  }

  Soft&& top_radius(float radius) && {
    m_top_radius = radius;
    return std::move(*this);
  }
  Soft&& bottom_radius(float radius) && {
    m_bottom_radius = radius;
    return std::move(*this);
  }

  fendrel::Hsla fade_color() const { return m_fade_color; }
  float top_radius() const { return m_top_radius; }
  float bottom_radius() const { return m_bottom_radius; }
  const std::shared_ptr<const ScrollEnds>& ends() const { return m_ends; }
  bool has_element() const { return m_element.has_value(); }

  // The wrapped element; fatal once it is gone.
  E& element() {
    if (!m_element)
      fendrel::fatal(k_soft_keeps_element);
    return *m_element;
  }
  fendrel::StyleRefinement& style() { return element().style(); }
  void push_child(fendrel::AnyElement child) { element().push_child(std::move(child)); }

  std::optional<fendrel::ElementId> id() const {
    return m_element ? m_element->id() : std::nullopt;
  }
  std::optional<fendrel::A11yRole> a11y_role() const
    requires fendrel::HasA11yRole<E>
  {
    return m_element ? m_element->a11y_role() : std::nullopt;
  }
  void write_a11y_info(fendrel::A11yNode& node) const
    requires fendrel::WritesA11yInfo<E>
  {
    if (m_element)
      m_element->write_a11y_info(node);
  }

  std::pair<fendrel::LayoutId, RequestLayoutState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                  fendrel::Window& window, fendrel::App& app) {
    if (!m_element)
      fendrel::fatal(k_soft_keeps_element);
    if (ScrollHook hook = std::exchange(m_scroll_hook, nullptr)) {
      if (!id)
        fendrel::fatal(k_stateful_has_id);
      const fendrel::ScrollHandle handle = window.with_element_state<fendrel::ScrollHandle>(
          *id, [](std::optional<fendrel::ScrollHandle> kept, fendrel::Window&) {
            fendrel::ScrollHandle h = kept ? std::move(*kept) : fendrel::ScrollHandle();
            return std::pair(h, h);
          });
      E wrapped = std::move(*m_element);
      m_element.reset();
      m_element.emplace(hook(std::move(wrapped), handle));
      m_ends = scroll_ends(handle);
    }
    return m_element->request_layout(id, window, app);
  }

  PrepaintState prepaint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
                         RequestLayoutState& state, fendrel::Window& window, fendrel::App& app) {
    if (!m_element)
      fendrel::fatal(k_soft_keeps_element);
    // The keyboard's focus comes to rest clear of the fades, not under
    // them. A list brings its rows into view by its own rule.
    if constexpr (std::is_same_v<E, fendrel::Stateful<fendrel::Div>>)
      m_element->interactivity().extras().reveal_margin = fade_depth(bounds.size.height.value());
    PrepaintState out{m_element->prepaint(id, bounds, state, window, app), {}};
    const Hidden hidden = m_ends ? m_ends->hidden() : Hidden{};
    out.fades = prepaint_fades(bounds, hidden, m_fade_color, m_top_radius, m_bottom_radius, window, app);
    return out;
  }

  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             RequestLayoutState& state, PrepaintState& prepainted, fendrel::Window& window, fendrel::App& app) {
    if (!m_element)
      fendrel::fatal(k_soft_keeps_element);
    m_element->paint(id, bounds, state, prepainted.inner, window, app);
    for (fendrel::AnyElement& fade : prepainted.fades)
      fade.paint(window, app);
  }

 private:
  std::optional<E> m_element;
  std::shared_ptr<const ScrollEnds> m_ends;
  ScrollHook m_scroll_hook = nullptr;
  fendrel::Hsla m_fade_color;
  float m_top_radius = 0;
  float m_bottom_radius = 0;
};

// The element wrapped with fades over `handle`, which the caller has made
// it track.
Soft<fendrel::Stateful<fendrel::Div>> soft_edges(fendrel::Stateful<fendrel::Div> element,
                                                const fendrel::ScrollHandle& handle, fendrel::Hsla fade_color);
Soft<fendrel::UniformList> soft_edges(fendrel::UniformList element, const fendrel::UniformListScrollHandle& handle,
                                      fendrel::Hsla fade_color);
Soft<fendrel_base::virtual_list::VirtualList> soft_edges(fendrel_base::virtual_list::VirtualList element,
                                                         const fendrel_base::virtual_list::VirtualListScrollHandle& handle,
                                                         fendrel::Hsla fade_color);
// The div wrapped with fades over a scroll handle that the `Soft` keeps in
// the window under the div's id, so the offset survives re-renders.
Soft<fendrel::Stateful<fendrel::Div>> soft_scroll(fendrel::Stateful<fendrel::Div> element, fendrel::Hsla fade_color);

// ---------------------------------------------------------------------------
// Floating surfaces

// The look `floating` gives, as the palette and the active kit choose it.
enum class FloatingKind : std::uint8_t { Kit, Glass, Raised };
FloatingKind floating_kind(const fendrel::App& app);
// The colour to fade a floating surface's scroller into: the kit's
// floating-surface colour, the palette's glass fade colour or its raised
// surface, by the same rule.
fendrel::Hsla floating_fade_color(const fendrel::App& app);
// The two glass shadows of a dark or light palette.
std::vector<fendrel::BoxShadow> glass_shadows(bool dark);

// Restyles `style` as a floating surface with corners of `radius`; true
// when the glass look wants its frosted canvas appended.
bool floating_style(fendrel::StyleRefinement& style, float radius, const fendrel::App& app);
// The canvas that paints the frosted glass under a glass surface.
fendrel::AnyElement frosted_layer(float radius);

template <class E>
  requires(!std::is_reference_v<E>)
E floating(E&& element, float radius, const fendrel::App& app) {
  if (floating_style(element.style(), radius, app))
    element.push_child(frosted_layer(radius));
  return std::move(element);
}
fendrel_component::popover::Popover floating(fendrel_component::popover::Popover&& popover, float radius,
                                             const fendrel::App& app);

// ---------------------------------------------------------------------------
// Menu bodies

// A menu's scrolling body in a column frame with the scroll-bar fades over
// its ends. Styles go to the frame. Threading: main-thread-only; built per
// frame.
class MenuScroll : public fendrel::Styled<MenuScroll> {
 public:
  explicit MenuScroll(fendrel::Stateful<fendrel::Div> body) : m_body(std::move(body)) {}
  MenuScroll(MenuScroll&&) noexcept = default;
  MenuScroll& operator=(MenuScroll&&) noexcept = default;

  MenuScroll&& scroll_handle(fendrel::ScrollHandle handle) && {
    m_scroll_handle = std::move(handle);
    return std::move(*this);
  }
  MenuScroll&& fade_color(fendrel::Hsla color) && {
    m_fade_color = color;
    return std::move(*this);
  }
  MenuScroll&& edge_radius(float radius) && {
    m_edge_radius = radius;
    return std::move(*this);
  }
  fendrel::StyleRefinement& style() { return m_frame.style(); }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::Div m_frame;
  fendrel::Stateful<fendrel::Div> m_body;
  std::optional<fendrel::ScrollHandle> m_scroll_handle;
  std::optional<fendrel::Hsla> m_fade_color;
  float m_edge_radius = 0;
};

// ---------------------------------------------------------------------------
// Container shortcuts

// The heading font on the element: the `TitleFont` family and `size` times
// its scale (the size as given, family kept, without the global; a size
// that is not a positive number gives 0).
void heading_style(fendrel::StyleRefinement& style, float size, const fendrel::App& app);
template <class E>
  requires(!std::is_reference_v<E>)
E heading(E&& element, float size, const fendrel::App& app) {
  heading_style(element.style(), size, app);
  return std::move(element);
}

// ---------------------------------------------------------------------------

// A 12-pixel loader of `kind` and the text in the working style, 6 apart.
fendrel::Div loading_text(std::uint8_t kind, fendrel::SharedString text, const fendrel::App& app);

}  // namespace tavrolith_ui::soft
