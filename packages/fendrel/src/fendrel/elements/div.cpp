// The div's style-and-children phases.
#include "fendrel/elements/div.h"

#include "fendrel/element/style_paint.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

std::optional<TextStyleRefinement> text_refinement(const Style& style) {
  if (style.text.is_empty())
    return std::nullopt;
  return style.text;
}

}  // namespace

std::optional<Bounds<Pixels>> overflow_clip(const Style& style, Bounds<Pixels> bounds, Pixels rem_size) {
  const bool clip_x = style.overflow.x != Overflow::Visible;
  const bool clip_y = style.overflow.y != Overflow::Visible;
  if (!clip_x && !clip_y)
    return std::nullopt;
  Bounds<Pixels> inset = bounds;
  if (style.border_color && !(style.border_color->a == 0)) {
    const Edges<AbsoluteLength>& widths = style.border_widths;
    const Pixels top = widths.top.to_pixels(rem_size);
    const Pixels right = widths.right.to_pixels(rem_size);
    const Pixels bottom = widths.bottom.to_pixels(rem_size);
    const Pixels left = widths.left.to_pixels(rem_size);
    inset = {{bounds.origin.x + left, bounds.origin.y + top},
             {bounds.size.width - left - right, bounds.size.height - top - bottom}};
  }
  if (clip_x && clip_y)
    return inset;
  if (clip_x)
    return Bounds<Pixels>{{bounds.origin.x, inset.origin.y}, {bounds.size.width, inset.size.height}};
  return Bounds<Pixels>{{inset.origin.x, bounds.origin.y}, {inset.size.width, bounds.size.height}};
}

std::pair<LayoutId, DivFrameState> Div::request_layout(const std::optional<GlobalElementId>&, Window& window,
                                                       App& app) {
  m_style = Style();
  m_style.refine(m_base_style);
  const LayoutId id = window.with_text_style(text_refinement(m_style), [&] {
    // The children's ids go on the window's shared stack of ids; each
    // child's own request is done (and its ids gone) before the next.
    std::vector<LayoutId>& ids = window.layout_id_scratch();
    const std::size_t start = ids.size();
    detail::ScopeExit truncate{[&] { window.layout_id_scratch().resize(start); }};
    m_children.for_each([&](AnyElement& child) {
      const LayoutId child_id = child.request_layout(window, app);
      window.layout_id_scratch().push_back(child_id);
    });
    return window.request_layout(m_style, std::span<const LayoutId>(ids.data() + start, ids.size() - start), app);
  });
  return {id, DivFrameState{}};
}

std::optional<Hitbox> Div::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, DivFrameState&,
                                    Window& window, App& app) {
  return window.with_text_style(text_refinement(m_style), [&] {
    return window.with_content_mask(overflow_clip(m_style, bounds, window.rem_size()), [&] {
      std::optional<Hitbox> hitbox;
      if (m_style.mouse_cursor)
        hitbox = window.insert_hitbox(bounds, HitboxMode::PassThrough);
      if (m_style.display != Display::None)
        m_children.for_each([&](AnyElement& child) { child.prepaint(window, app); });
      return hitbox;
    });
  });
}

void Div::paint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, DivFrameState&,
                std::optional<Hitbox>& hitbox, Window& window, App& app) {
  if (m_style.visibility == Visibility::Hidden)
    return;
  window.with_element_opacity(m_style.opacity, [&] {
    paint_style(m_style, bounds, window, app, [&](Window& window, App& app) {
      window.with_text_style(text_refinement(m_style), [&] {
        window.with_content_mask(overflow_clip(m_style, bounds, window.rem_size()), [&] {
          if (hitbox && m_style.mouse_cursor)
            window.set_cursor_style(*m_style.mouse_cursor, hitbox->id);
          if (m_style.display != Display::None)
            m_children.for_each([&](AnyElement& child) { child.paint(window, app); });
        });
      });
    });
  });
}

}  // namespace fendrel
