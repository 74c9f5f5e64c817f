// The loading placeholders, the thread placeholder,
// the earlier-messages row, the storage notice and its Retry.
#include "desktop/ai/storage/loading_view.h"

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "fendrel/elements/animation.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace storage {

namespace {

using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using tavrolith_ui::theme::Palette;

// Both opacities are alphas for `bone_color`, which puts them on the palette's text colour, so the
// placeholders follow the theme instead of having a colour of their own.
constexpr float k_bone_opacity = 0.09f;
constexpr float k_track_opacity = 0.1f;
// One period is one run of `t` from 0 to 1. `bar_position` goes through a whole sine in it, so the
// bar visits both ends of its track and is back in the middle after 1.8 seconds.
constexpr std::chrono::milliseconds k_bar_period{1800};
constexpr std::chrono::milliseconds k_pulse_period{1600};

fendrel::Div bone_block(fendrel::Length width, float height, float radius, fendrel::Hsla color) {
  fendrel::Div bone = fendrel::div();
  fendrel::StyleRefinement& s = bone.style();
  s.size = fendrel::SizeRefinement<Length>{width, Length(px(height))};
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(radius)));
  s.background = fendrel::Fill(color);
  // Without this, a row or column short of space could squeeze the block below the size asked for.
  s.flex_shrink = 0.0f;
  return bone;
}

fendrel::Div loading_flex(fendrel::FlexDirection direction, float gap) {
  fendrel::Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = direction;
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  return made;
}

}  // namespace

// The opacity replaces the alpha of the text colour and is not multiplied with it. The colour is a
// copy, so the palette stays as it was.
fendrel::Hsla bone_color(const Palette& palette, float opacity) {
  fendrel::Hsla color = palette.text;
  color.a = opacity;
  return color;
}

// One number carries two units: up to 1 it is a share of the parent's width, above 1 it is pixels.
// So 0.74 gives 74%, 1 gives the full width and 220 gives 220 px.
fendrel::Length bone_width(float width) {
  // The negated comparison matters for NaN, which compares false with everything: it enters this
  // branch and becomes 0, as zero and negative widths do. Written as `width <= 1.0f`, the test
  // would let NaN through to the pixel case.
  if (!(width > 1.0f))
    return Length(fendrel::relative(std::isfinite(width) && width > 0 ? width : 0.0f));
  return Length(px(width));
}

// Stands for a message of the user. The row spans the full width because `FlexEnd` can only push
// the block to the right edge when there is free space beside it.
fendrel::Div bubble_bone(const Palette& palette, float width) {
  fendrel::Div row = loading_flex(fendrel::FlexDirection::Row, 0);
  row.style().justify_content = fendrel::AlignContent::FlexEnd;
  row.style().size.width = Length(fendrel::relative(1));
  return std::move(row).child(bone_block(bone_width(width), 40, 12, bone_color(palette, k_bone_opacity)));
}

// Stands for a reply: a round 18 px mark with a short name bar, then one 12 px high line for each
// entry of `widths`, read by `bone_width`. An empty span leaves the header alone.
fendrel::Div reply_bones(std::span<const float> widths, const Palette& palette) {
  const fendrel::Hsla color = bone_color(palette, k_bone_opacity);
  fendrel::Div header = loading_flex(fendrel::FlexDirection::Row, 8);
  header.style().align_items = fendrel::AlignItems::Center;
  // `auto(...)` moves the element into a temporary, so the chain builds on that temporary and its
  // result can be assigned back to the emptied `header`.
  header = auto(std::move(header)).child(bone_block(Length(px(18)), 18, 9999, color)).child(
      bone_block(Length(px(72)), 10, 5, color));
  fendrel::Div column = loading_flex(fendrel::FlexDirection::Column, 12);
  column.style().size.width = Length(fendrel::relative(1));
  column = auto(std::move(column)).child(std::move(header));
  for (const float width : widths)
    column = auto(std::move(column)).child(bone_block(bone_width(width), 12, 6, color));
  return column;
}

// The left edge of the bar as a share of the track, from 0 to 0.7. With the bar 0.3 wide, its
// right edge reaches exactly 1.0 at the far end, so a change of either number needs the other. `t`
// = 0 gives 0.35, 0.25 gives 0.7 and 0.75 gives 0; 1 gives 0.35 again, so the repeat shows no
// jump.
float bar_position(float t) { return 0.35f + 0.35f * std::sin(2.0f * std::numbers::pi_v<float> * t); }

// Swings between 1 and 0.5: full at `t` = 0, half at 0.5 and full again at 1, so the loop closes
// without a step.
float pulse_opacity(float t) { return 0.75f + 0.25f * std::cos(2.0f * std::numbers::pi_v<float> * t); }

fendrel::AnyElement progress_bar(const Palette& palette) {
  fendrel::Div bar = fendrel::div();
  {
    fendrel::StyleRefinement& s = bar.style();
    // Taken out of the flow, the bar is placed by its left inset alone, which the animation sets
    // on each frame. Its relative sizes refer to the track: 0.3 of 168 px is about 50 px.
    s.position = fendrel::Position::Absolute;
    s.inset.top = Length(px(0));
    s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(0.3f)), Length(fendrel::relative(1))};
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
    s.background = fendrel::Fill(palette.accent);
  }
  // The easing is linear because the sine in `bar_position` already slows the bar at both ends;
  // another curve would distort that swing.
  fendrel::Animation swing =
      auto(fendrel::Animation(k_bar_period)).repeat().with_easing(&fendrel::easing::linear).with_frame_rate(60);
  auto moving = fendrel::with_animation(std::move(bar), fendrel::ElementId::name(fendrel::SharedString("ai-loading-bar")),
                                        std::move(swing), [](fendrel::Div part, float t) {
                                          part.style().inset.left = Length(fendrel::relative(bar_position(t)));
                                          return part;
                                        });
  fendrel::Div track = bone_block(Length(px(168)), 4, 9999, bone_color(palette, k_track_opacity));
  // Makes the track the box that the absolute bar is positioned and sized against.
  track.style().position = fendrel::Position::Relative;
  track.style().overflow.x = fendrel::Overflow::Hidden;
  track.style().overflow.y = fendrel::Overflow::Hidden;
  return fendrel::into_any_element(std::move(track).child(std::move(moving)));
}

// Fades the element as a whole by its opacity, on top of the alpha that its blocks' colours
// already have.
fendrel::AnyElement pulsing(fendrel::Div element, fendrel::ElementId id) {
  fendrel::Animation pulse =
      auto(fendrel::Animation(k_pulse_period)).repeat().with_easing(&fendrel::easing::linear).with_frame_rate(30).sync();
  return fendrel::into_any_element(
      fendrel::with_animation(std::move(element), std::move(id), std::move(pulse), [](fendrel::Div shown, float t) {
        shown.style().opacity = pulse_opacity(t);
        return shown;
      }));
}

}  // namespace storage

namespace {

using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using tavrolith_ui::theme::Palette;

fendrel::ElementId loading_id(const char* name) { return fendrel::ElementId::name(fendrel::SharedString(name)); }

fendrel::Div loading_column(float gap) {
  fendrel::Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Column;
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  return made;
}

}  // namespace

fendrel::AnyElement Ai::thread_placeholder(const Palette& palette) const {
  static constexpr std::array<float, 3> k_first{0.90f, 0.74f, 0.82f};
  static constexpr std::array<float, 2> k_second{0.66f, 0.86f};
  // The skeleton around it keeps the distance from the sides.
  fendrel::Div block = loading_column(28);
  // Two exchanges of a bubble and a reply, with uneven line widths so that they look like text.
  // The bubbles are given in pixels, the reply lines as shares of the width.
  block = auto(std::move(block))
              .child(storage::bubble_bone(palette, 220))
              .child(storage::reply_bones(k_first, palette))
              .child(storage::bubble_bone(palette, 300))
              .child(storage::reply_bones(k_second, palette));
  // One animation wraps the whole column, so all its blocks dim in step.
  return storage::pulsing(std::move(block), loading_id("ai-thread-loading-messages"));
}

std::optional<fendrel::AnyElement> Ai::earlier_messages(const Thread& thread, Cx& cx) {
  // `history_start` is the position of the first message held in the thread, hence also the number
  // of messages before it: 80 gives "Show 80 earlier messages", 1 gives the singular, and 0 means
  // that nothing is left to fetch.
  if (thread.history_start == 0)
    return std::nullopt;
  fendrel::Div row = fendrel::div();
  row.style().display = fendrel::Display::Flex;
  row.style().justify_content = fendrel::AlignContent::Center;
  row.style().padding.top = row.style().padding.bottom = DefiniteLength(px(6));
  // Tested before the error, so while a page is being read the row shows the working line and no
  // button, even if an earlier error is still stored.
  if (thread.loading_history) {
    // The kit's working line, unlike the button: it keeps its own distance
    // from the rim. Its animated text draws glyphs a reader does not get:
    // the row names itself.
    row.style().padding.left = row.style().padding.right = DefiniteLength(px(12));
    const fendrel::SharedString loading = fendrel::SharedString::from_static("Loading earlier messages…");
    return fendrel::into_any_element(std::move(row)
                                         .id("ai-earlier-messages")
                                         .role(fendrel::A11yRole::Label)
                                         .aria_label(loading)
                                         .child(tavrolith_ui::soft::loading_text(7, loading, cx.app())));
  }
  // Picks the icon and label and guards the dereference of `history_error` for the tooltip. The
  // click does the same in both cases.
  const bool failed = thread.history_error.has_value();
  fendrel_component::button::Button more =
      fendrel_component::button::Button(loading_id("ai-history-more"))
          .icon(tavrolith_ui::components::icon(failed ? tavrolith_ui::components::Symbol::RefreshCw
                                                      : tavrolith_ui::components::Symbol::ArrowUp))
          .label(failed ? std::string("Couldn't load earlier messages · Try again")
                        : fmt::format("Show {} earlier message{}", thread.history_start,
                                      thread.history_start == 1 ? "" : "s"))
          .ghost()
          .on_click(cx.template listener<fendrel::ClickEvent>(
              [id = thread.id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                // The listener holds the thread's id, not a reference, since the click comes long
                // after this call has returned. An empty optional leaves no task to detach.
                if (std::optional<fendrel::Task<base::Result<void>>> reading = ai.read_history(id, false, icx))
                  reading->detach();
              }));
  // Why the page failed, for the user to judge the retry by.
  if (failed)
    more = auto(std::move(more)).tooltip(fendrel::SharedString(*thread.history_error));
  return fendrel::into_any_element(std::move(row).id("ai-earlier-messages").child(std::move(more)));
}

std::optional<fendrel::AnyElement> Ai::storage_notice(const Palette& palette, Cx& cx) {
  // While loading, the notice stays hidden even with an error set.
  if (!persistence || persistence->loading || !persistence->error)
    return std::nullopt;
  // `failed` tells a failed load from a failed save, and `retry_storage` branches on the same
  // flag, so the headline matches what Retry will do.
  const std::string headline = persistence->failed ? "Could not load chats." : "Chat changes are not saved.";
  fendrel::Div notice = fendrel::div();
  fendrel::StyleRefinement& s = notice.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Row;
  s.align_items = fendrel::AlignItems::Center;
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(12)), DefiniteLength(px(12))};
  s.padding = fendrel::EdgesRefinement<DefiniteLength>{DefiniteLength(px(12)), DefiniteLength(px(24)),
                                                       DefiniteLength(px(12)), DefiniteLength(px(24))};
  s.flex_shrink = 0.0f;
  s.text.font_size = fendrel::AbsoluteLength(px(12));
  s.background = fendrel::Fill(palette.center);

  fendrel::Div words = fendrel::div();
  words.style().flex_grow = 1.0f;
  // A zero basis with growth gives the text the width left beside the button, and the zero minimum
  // lets it become narrower than its content, so a long message does not push Retry out.
  words.style().flex_basis = Length(px(0));
  words.style().min_size.width = Length(px(0));
  words.style().text.font_size = fendrel::AbsoluteLength(px(12));
  words.style().text.color = palette.text;
  words = auto(std::move(words)).child(fendrel::SharedString(headline + " " + *persistence->error));

  fendrel_component::button::Button retry =
      fendrel_component::button::Button(loading_id("ai-retry-save"))
          .label("Retry")
          .primary()
          .on_click(cx.template listener<fendrel::ClickEvent>(
              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                ai.retry_storage(window, icx);
              }));
  retry.style().flex_shrink = 0.0f;
  retry.style().corner_radii =
      fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(9999)));
  retry.style().padding.left = retry.style().padding.right = DefiniteLength(px(14));
  return fendrel::into_any_element(std::move(notice).id("ai-storage-notice").child(std::move(words)).child(std::move(retry)));
}

void Ai::retry_storage(fendrel::Window& window, Cx& cx) {
  if (!persistence)
    return;
  // Cleared before the new attempt starts, so an error which that attempt sets at once is not
  // wiped.
  persistence->error.reset();
  // After a failed load the load is repeated from the same path; otherwise the state in memory is
  // saved again.
  if (persistence->failed) {
    persistence->loading = true;
    load_saved(persistence->path, project, window, cx);
  } else {
    save_now(cx);
  }
  // Needed in both branches: clearing the error changes what `storage_notice` returns, and the
  // view has to be drawn again to show it.
  cx.notify();
}

}  // namespace desktop::ai
