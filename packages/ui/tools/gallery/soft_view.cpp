// The "soft" view: a 300-row list, a uniform list and a virtual list, each
// in a soft scroll area whose ends fade while rows lie hidden, on the
// centre surface (frosted over the --wallpaper picture on glass palettes).
// Down and Up scroll the uniform and the virtual list by 40 pixels; the
// first list scrolls by the wheel and keeps its own offset.
#include "kit_gallery_views.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/view/view.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window.h"
#include "fendrel_base/virtual_list/virtual_list.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {

namespace {

using namespace fendrel;
namespace vl = fendrel_base::virtual_list;

constexpr std::size_t k_soft_rows = 300;
// Shared by the row builder and the virtual list's size table, which have to agree. 300 rows of 28
// make 8400 pixels of content for a panel 300 high.
constexpr float k_soft_row_height = 28;

// Paint step of the canvas behind the lists. It looks the picture up at each paint and draws
// nothing when no `GlassImage` global has been set.
struct SoftWallpaper {
  void operator()(Bounds<Pixels> bounds, NoState&, Window& window, App& app) const {
    if (app.has_global<soft::GlassImage>())
      soft::paint_glass_picture(bounds, app.global<soft::GlassImage>().image, window);
  }
};

// The canvas wants a prepaint step as well, but the wallpaper has nothing to prepare or hand on to
// its paint step.
void soft_prepaint_nothing(Bounds<Pixels>, Window&, App&) {}

// All three lists build their rows here, so differences between them come from the scrolling and
// not the content. `i` counts from zero and the label from one: index 299 reads "Row 300".
Div soft_gallery_row(std::size_t i, const theme::Palette& p) {
  Div row = div();
  row.style().size.height = Length(px(k_soft_row_height));
  // The first list is a flex column of fixed height. If rows could shrink, they would be squeezed
  // towards fitting it instead of overflowing, and there would be less or nothing to scroll.
  row.style().flex_shrink = 0.0f;
  row.style().padding.left = DefiniteLength(px(12));
  row.style().display = Display::Flex;
  row.style().align_items = AlignItems::Center;
  row.style().text.color = p.text;
  // A faint band per row, so the fades show over the rows themselves.
  row.style().background = Fill(p.text.with_alpha(0.12f));
  row.style().margin.left = Length(px(8));
  row.style().margin.right = Length(px(8));
  row.style().text.font_size = AbsoluteLength(px(13));
  return std::move(row).child(SharedString(fmt::format("Row {}", i + 1)));
}

// The surface a list sits on: the centre colour, rounded.
Div soft_gallery_panel(const theme::Palette& p) {
  // The 10 pixel corner radius is repeated as `top_radius` and `bottom_radius` on the soft areas
  // in `render`, so that the fades follow the panel's corners. Change them together.
  Div panel = div();
  panel.style().size = SizeRefinement<Length>{Length(px(220)), Length(px(300))};
  panel.style().background = Fill(p.center);
  panel.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(10)));
  panel.style().overflow.x = Overflow::Hidden;
  panel.style().overflow.y = Overflow::Hidden;
  return panel;
}

struct SoftView {
  // The scroll handles live in the view because the list elements are rebuilt at each render and
  // could not carry the position over themselves.
  UniformListScrollHandle uniform;
  vl::VirtualListScrollHandle virtual_handle;
  // One entry per row, built once with the view and shared with the virtual list through the
  // pointer. The vector is const, so other sizes would mean a new vector.
  vl::ItemSizes sizes = std::make_shared<const std::vector<Size<Pixels>>>(
      k_soft_rows, Size<Pixels>{px(220), px(k_soft_row_height)});

  std::optional<FocusHandle> focus;

  // Offsets run from 0 at the top down to `-max` at the end, so a negative `dy` moves towards the
  // last row. With a `max` of 8100 and an offset of -8090, a `dy` of -40 gives -8130, which is
  // clamped to -8100. A list with nothing to scroll has a `max` of 0 and stays at 0.
  void scroll_by(float dy) {
    for (ScrollHandle handle : {uniform.base_handle(), virtual_handle.base_handle()}) {
      const float max = handle.max_offset().height.value();
      const float y = std::clamp(handle.offset().y.value() + dy, -max, 0.0f);
      handle.set_offset({px(0), px(y)});
    }
  }

  Div render(Window& window, Context<SoftView>& cx) {
    App& app = cx.app();
    if (!focus) {
      focus.emplace(app.focus_handles());
      window.focus(*focus);
    }
    // The key handler holds the view weakly, so it does not keep the view alive and does nothing
    // once the view is gone.
    const WeakEntity<SoftView> weak = cx.weak_entity();
    const theme::Palette& p = app.global<theme::Palette>();
    // The fades take the panel's own fill colour, so rows seem to sink into the surface.
    const Hsla fade = p.center;

    Stateful<Div> rows = div().id("soft rows");
    rows.style().overflow.y = Overflow::Scroll;
    rows.style().display = Display::Flex;
    rows.style().flex_direction = FlexDirection::Column;
    rows.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    // All 300 rows are built at each render here, while the other two lists build just the range
    // they are asked for.
    for (std::size_t i = 0; i < k_soft_rows; ++i)
      rows.push_child(into_any_element(soft_gallery_row(i, p)));
    auto plain = soft::soft_scroll(std::move(rows), fade).top_radius(10).bottom_radius(10);

    // The callback captures `p` by value, which copies the whole palette, so it does not depend on
    // a reference taken during this render. `to` is exclusive.
    UniformList uniform_rows = uniform_list(ElementId::name(SharedString("soft uniform")), k_soft_rows,
                                            [p](std::size_t from, std::size_t to, Window&, App&) {
                                              std::vector<AnyElement> out;
                                              for (std::size_t i = from; i < to; ++i)
                                                out.push_back(into_any_element(soft_gallery_row(i, p)));
                                              return out;
                                            });
    uniform_rows.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    // The same handle goes to the list and to `soft_edges`, so the fades go by the position the
    // list really has.
    auto uniform_soft =
        soft::soft_edges(std::move(uniform_rows).track_scroll(uniform), uniform, fade).top_radius(10).bottom_radius(10);

    // This callback captures nothing and reads the palette from the global when it is called.
    // `range.end` is exclusive.
    vl::VirtualList virtual_rows = vl::virtual_list(
        cx.entity(), ElementId::name(SharedString("soft virtual")), fendrel::layout::Axis::Vertical, sizes,
        [](SoftView&, vl::ItemRange range, Window&, Context<SoftView>& cx) {
          const theme::Palette& p = cx.app().global<theme::Palette>();
          std::vector<Div> out;
          for (std::size_t i = range.start; i < range.end; ++i)
            out.push_back(soft_gallery_row(i, p));
          return out;
        });
    virtual_rows.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    auto virtual_soft = soft::soft_edges(std::move(virtual_rows).track_scroll(virtual_handle), virtual_handle, fade)
                            .top_radius(10)
                            .bottom_radius(10);

    // Absolute with zero insets, it fills the root, which is `Relative` for that purpose, padding
    // included. It is added before `columns` so that the lists are painted over it.
    auto wallpaper = canvas(&soft_prepaint_nothing, SoftWallpaper{});
    wallpaper.style().position = Position::Absolute;
    wallpaper.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
    Div columns = div().display(Display::Flex).gap(DefiniteLength(px(24)));
    columns = auto(std::move(columns))
                  .child(soft_gallery_panel(p).child(std::move(plain)))
                  .child(soft_gallery_panel(p).child(std::move(uniform_soft)))
                  .child(soft_gallery_panel(p).child(std::move(virtual_soft)));
    return div()
        .track_focus(*focus)
        .on_key_down([weak](const KeyDownEvent& event, Window&, App& app) {
          const std::string& key = event.keystroke.key;
          if (key != "up" && key != "down")
            return;
          if (std::optional<Entity<SoftView>> view = weak.upgrade())
            app.update_entity(*view, [&](SoftView& v, Context<SoftView>& cx) {
              // `scroll_by` changes just the handles, so `notify` has to follow for the view to be
              // drawn again.
              v.scroll_by(key == "down" ? -40.0f : 40.0f);
              cx.notify();
            });
        })
        .position(Position::Relative)
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(p.outer.with_alpha(1)))
        .padding(DefiniteLength(px(24)))
        .child(std::move(wallpaper))
        .child(std::move(columns));
  }
};

}  // namespace

AnyView make_soft_view(App& app) {
  return AnyView(app.new_entity<SoftView>([](Context<SoftView>&) { return SoftView{}; }));
}

}  // namespace tavrolith_ui::gallery
