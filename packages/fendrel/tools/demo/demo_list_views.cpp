// The long-list, uniform-list and motion demo views.
#include "demo_list_views.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "fendrel/app/async_context.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/view/view.h"

namespace fendrel::demo {

namespace {

using namespace std::chrono_literals;

// Provides three views, a list of rows with varying heights, a list of equal rows and a pair of
// animations, plus a background task that keeps them moving. Row looks are computed from a number
// by mix, so nothing but the ids is stored for a row of the long list. LongListView keeps its ids
// and its ListState in step by changing both in the same method. The task from start_list_demo
// wakes on a timer, finds out which view is the window's root and changes it through its entity.
constexpr Hsla k_backdrop = hsla(0.6f, 0.15f, 0.95f, 1);
constexpr Hsla k_ink = hsla(0.6f, 0.3f, 0.3f, 1);
constexpr std::size_t k_long_list_rows = 100'000;
constexpr std::size_t k_uniform_rows = 10'000;

Size<Length> sized(float width, float height) { return {Length(px(width)), Length(px(height))}; }
Size<Length> full_width(float height) { return {Length(DefiniteLength::from_fraction(1)), Length(px(height))}; }
// Edges run top, right, bottom, left, so the fourth value is the left one.
Edges<Length> left_margin(float x) { return {Length(px(0)), Length(px(0)), Length(px(0)), Length(px(x))}; }

// A cheap mix of the bits of an id, for looks that vary from row to row.
std::uint32_t mix(std::uint32_t id) {
  // Unsigned arithmetic wraps, so the multiplication is well defined for any id. Zero stays zero,
  // while 1 becomes 2146159355. The same id gives the same result, which lets a row be rebuilt at
  // any time with the same look.
  id ^= id >> 16;
  id *= 0x7feb352dU;
  id ^= id >> 15;
  return id;
}

// A row: a coloured bar whose length comes from the id, in a band as high
// as the id says.
Div row_of(std::uint32_t id, float height, float hue) {
  // Lengths run from 40 to 239: id 0 gives 40, and id 1 gives 40 + 155 = 195.
  const float bar = 40.0f + static_cast<float>(mix(id) % 200);
  return div()
      .size(full_width(height))
      .padding(DefiniteLength(px(3)))
      .background(Fill(id % 2 == 0 ? hsla(0, 0, 1, 1) : k_backdrop))
      .child(div()
                 .size(Size<Length>{Length(px(bar)), Length(DefiniteLength::from_fraction(1))})
                 .corner_radii(AbsoluteLength(px(3)))
                 .background(Fill(hsla(hue, 0.55f, 0.6f, 1))));
}

struct UniformListDemo {
  // Kept in the view so that a scroll request made between frames is still there when render hands
  // the handle to the rebuilt list.
  UniformListScrollHandle scroll;

  Div render(Window&, Context<UniformListDemo>&) {
    return div()
        .size(sized(320, 240))
        .background(Fill(k_backdrop))
        .padding(DefiniteLength(px(8)))
        .child(uniform_list(ElementId::name("rows"_ss), k_uniform_rows,
                            [](std::size_t from, std::size_t to, Window&, App&) {
                              std::vector<AnyElement> rows;
                              // Builds just the half-open range asked for, not all 10,000 rows.
                              // Each row is 24 high, so about nine fit in the 224 high list, and
                              // the different hue on every tenth row gives the eye a mark while
                              // scrolling.
                              for (std::size_t ix = from; ix < to; ++ix)
                                rows.push_back(into_any_element(
                                    row_of(static_cast<std::uint32_t>(ix), 24, ix % 10 == 0 ? 0.0f : 0.6f)));
                              return rows;
                            })
                   .track_scroll(scroll)
                   .size(sized(304, 224)));
  }

  // Brings `item` to the middle of the list at the next frame.
  void show(std::size_t item, Context<UniformListDemo>& cx) {
    // The request only records the wish in the handle; notify is what asks for the frame that
    // carries it out.
    scroll.request_scroll_to_item(item, ItemScrollAlignment::Center);
    cx.notify();
  }
};

struct MotionDemo {
  // The side the spring's thumb heads for.
  bool right = false;

  Div render(Window&, Context<MotionDemo>&) {
    // A spinner of eight dots; a bright spot runs round once a second.
    Div spinner = div().display(Display::Flex).gap(DefiniteLength(px(4)));
    // Each dot runs its own animation of the same length and differs only by its offset, so each
    // needs an id of its own.
    for (int dot = 0; dot < 8; ++dot)
      spinner.push_child(into_any_element(with_animation(
          div().size(sized(10, 10)).corner_radii(AbsoluteLength(px(5))).background(Fill(k_ink)),
          ElementId::named_integer("dot"_ss, static_cast<std::uint64_t>(dot)),
          Animation(1s).repeat(),
          [dot](Div element, float progress) {
            // The phase is how far the bright spot has moved on past this dot, in dots. Adding 8
            // keeps the dividend from going negative, as fmod would keep the sign.
            const float phase = std::fmod(progress * 8.0f - static_cast<float>(dot) + 8.0f, 8.0f);
            // Brightness fades over three dots. At progress 0.25 the spot is at dot 2, which has
            // opacity 1; dot 1 has 0.75, dot 0 has 0.5 and the rest have 0.25.
            return std::move(element).opacity(0.25f + 0.75f * std::max(0.0f, 1.0f - phase / 3.0f));
          })));
    // A thumb on a track that springs from side to side.
    Div thumb = div().size(sized(24, 24)).corner_radii(AbsoluteLength(px(12))).background(Fill(hsla(0.35f, 0.6f, 0.45f, 1)));
    // The thumb's end position of 136 is the track's 160 less the thumb's 24, so it stops flush
    // with the right end. Flipping `right` only changes the goal, and the spring supplies the
    // positions between, applied as a left margin.
    Div track = div()
                    .size(sized(160, 24))
                    .corner_radii(AbsoluteLength(px(12)))
                    .background(Fill(hsla(0, 0, 0.85f, 1)))
                    .child(with_spring(std::move(thumb), ElementId::name("thumb"_ss),
                                       SpringAnimation{std::nullopt, SpringConfig{170, 18, 1}, right ? 136.0f : 0.0f,
                                                       0.01f, SpringMode::Animate},
                                       [](Div element, float x) { return std::move(element).margin(left_margin(x)); }));
    return div()
        .size(sized(240, 100))
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(20)))
        .padding(DefiniteLength(px(16)))
        .background(Fill(k_backdrop))
        .child(std::move(spinner))
        .child(std::move(track));
  }
};

}  // namespace

// One of 18, 26, 34, 42 or 50, fixed by the id alone, so a row keeps its height when rows are
// inserted above it.
float LongListView::row_height(std::uint32_t id) { return 18.0f + static_cast<float>(mix(id) % 5) * 8.0f; }

List LongListView::render(Window&, Context<LongListView>&) {
  return list(state,
              [ids = row_ids](std::size_t ix, Window&, App&) {
                // An index past the end falls back to id 0 instead of reading outside the ids. The
                // callback holds its own copy of `row_ids` and does not refer to the view.
                const std::uint32_t id = ix < ids->size() ? (*ids)[ix] : 0;
                return into_any_element(row_of(id, row_height(id), static_cast<float>(id % 12) / 12.0f));
              })
      .size(sized(320, 240));
}

void LongListView::append_rows(std::size_t count) {
  // The old size is read before the loop, as it is the place where the new rows begin. The splice
  // replaces the empty range there with `count` rows, so the list state learns of the same change
  // as the ids.
  const std::size_t at = row_ids->size();
  for (std::size_t i = 0; i < count; ++i)
    row_ids->push_back(next_id++);
  state.splice(at, at, count);
}

// New rows take fresh ids although they go to the front: with 0, 1, 2 present and next_id at 3,
// adding two gives 3, 4, 0, 1, 2. Rows already there keep their ids and so their looks. Collecting
// the ids first means the existing ones are shifted once, not once per row.
void LongListView::insert_rows_above(std::size_t count) {
  std::vector<std::uint32_t> added;
  for (std::size_t i = 0; i < count; ++i)
    added.push_back(next_id++);
  row_ids->insert(row_ids->begin(), added.begin(), added.end());
  state.splice(0, 0, count);
}

AnyView make_long_list(App& app) {
  return AnyView(app.new_entity<LongListView>([](Context<LongListView>&) {
    // The state starts with no items because append_rows reports the rows to it; starting with the
    // full number would count them twice.
    LongListView view{ListState(0, ListGravity::Top, px(320))};
    view.row_ids->reserve(k_long_list_rows);
    view.append_rows(k_long_list_rows);
    view.state.follow_end();
    return view;
  }));
}

AnyView make_uniform_list(App& app) {
  return AnyView(app.new_entity<UniformListDemo>([](Context<UniformListDemo>&) {
    UniformListDemo view;
    // Asked for before the first render, so the list opens around row 5000 rather than at the top.
    view.scroll.request_scroll_to_item(5000, ItemScrollAlignment::Center);
    return view;
  }));
}

AnyView make_motion(App& app) {
  return AnyView(app.new_entity<MotionDemo>([](Context<MotionDemo>&) { return MotionDemo{}; }));
}

// Returns nothing for a view that has no periodic change. The name picks the timer period only;
// what happens on a tick depends on the type of the window's root view.
std::optional<Task<void>> start_list_demo(App& app, std::string_view view, AnyWindowHandle window) {
  if (view != "long-list" && view != "uniform-list" && view != "motion")
    return std::nullopt;
  // The callback runs on after this call, when the characters behind the string_view may be gone,
  // so it captures a string of its own.
  const std::string name(view);
  return app.spawn([window, name](AsyncApp& async) -> Task<void> {
    for (std::uint64_t tick = 0;; ++tick) {
      co_await async.background_executor().timer(name == "long-list" ? 150ms : 1500ms);
      base::Result<void> ticked = async.update([&](App& app) {
        // The outcome of update_window is dropped, so a failure there does not end the loop; only
        // a failed async.update does.
        static_cast<void>(app.update_window(window, [&](AnyView& root, Window&, App& app) {
          if (auto list = root.entity().downcast<LongListView>()) {
            list->update(app, [](LongListView& view, Context<LongListView>& cx) {
              view.append_rows(1);
              cx.notify();
            });
          } else if (auto uniform = root.entity().downcast<UniformListDemo>()) {
            uniform->update(app, [tick](UniformListDemo& view, Context<UniformListDemo>& cx) {
              // Jumps are scattered but repeatable: tick 0 goes to row 0 and tick 1 to 2146159355
              // % 10000 = 9355. The remainder keeps the row within the list.
              view.show(static_cast<std::size_t>(mix(static_cast<std::uint32_t>(tick)) % k_uniform_rows), cx);
            });
          } else if (auto motion = root.entity().downcast<MotionDemo>()) {
            motion->update(app, [](MotionDemo& view, Context<MotionDemo>& cx) {
              view.right = !view.right;
              cx.notify();
            });
          }
        }));
      });
      if (!ticked)
        co_return;
    }
  });
}

}  // namespace fendrel::demo
