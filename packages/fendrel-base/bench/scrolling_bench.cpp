// Scrolling on the test platform (no GPU). A 100,000-row virtual list: one
// frame scrolled to the middle, and 100 frames of wheel scrolling, each a
// wheel event followed by a frame, next to the framework's uniform list over
// the same rows and to a plain column of the rows they show, in the same
// run; the difference from the column is the list's own work. Then 1,000
// moves of a held scrollbar thumb within one 1/120 s interval, against the
// same moves over a plain mouse-move listener, counting the redraws they
// ask for (one at once and at most one trailing).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_base/virtual_list/virtual_list.h"

namespace {

using namespace fendrel;
using fendrel_base::virtual_list::ItemRange;
using fendrel_base::virtual_list::ItemSizes;
using fendrel_base::virtual_list::VirtualList;
using fendrel_base::virtual_list::VirtualListScrollHandle;

constexpr std::size_t k_rows = 100'000;
// With a height of 800 this shows 33 whole rows and a third of another, which is where the row
// counts in list_frame and column_frame come from.
constexpr float k_row = 24;
constexpr float k_width = 600;
constexpr float k_height = 800;
constexpr Hsla k_fill{0.6f, 0.5f, 0.8f, 1};

// One filled div and nothing else, so a row draws one quad and the number of quads can stand for
// the number of rows.
Div row() {
  return div().size(Size<Length>{Length(DefiniteLength::from_fraction(1)), Length(px(k_row))}).background(Fill(k_fill));
}

Size<Length> list_size() { return Size<Length>{Length(px(k_width)), Length(px(k_height))}; }

// The sizes sit behind a shared pointer made once in virtual_at_middle, so rendering doesn't build
// 100,000 entries again on each frame.
struct Virtual {
  VirtualListScrollHandle scroll;
  ItemSizes sizes;
  VirtualList render(Window&, Context<Virtual>& cx) {
    VirtualList list = fendrel_base::virtual_list::virtual_list(
        cx.entity(), ElementId::name(SharedString("rows")), layout::Axis::Vertical, sizes,
        [](Virtual&, ItemRange range, Window&, Context<Virtual>&) {
          // The range is half-open: rows are built from start up to but not including end, and the
          // vector holds just those, however long the list is.
          std::vector<Div> rows;
          rows.reserve(range.size());
          for (std::size_t ix = range.start; ix < range.end; ++ix)
            rows.push_back(row());
          return rows;
        });
    VirtualList tracked = std::move(list).track_scroll(scroll);
    return std::move(tracked).size(list_size());
  }
};

// The counterpart of Virtual: it gives the list a row count in place of a size per row, and builds
// the same row() elements under the same size and scroll offset.
struct Uniform {
  UniformListScrollHandle scroll;
  UniformList render(Window&, Context<Uniform>&) {
    return uniform_list(ElementId::name(SharedString("rows")), k_rows,
                        [](std::size_t from, std::size_t to, Window&, App&) {
                          std::vector<AnyElement> rows;
                          rows.reserve(to - from);
                          for (std::size_t ix = from; ix < to; ++ix)
                            rows.push_back(into_any_element(row()));
                          return rows;
                        })
        .track_scroll(scroll)
        .size(list_size());
  }
};

// The rows the lists show at the middle, as a column.
struct Column {
  // Set by column_frame to 34, which makes 816 px of rows; the hidden overflow cuts off the 16 px
  // beyond the height.
  std::size_t count = 0;
  Div render(Window&, Context<Column>&) {
    Div column = div().size(list_size()).overflow(Overflow::Hidden);
    for (std::size_t ix = 0; ix < count; ++ix)
      column.push_child(into_any_element(row()));
    return column;
  }
};

// Opens one window of the lists' size with a V as its root view, and drives it by hand through
// frame() and wheel(). Each benchmark run makes its own, so no scroll position carries over.
template <class V>
struct BenchWindow {
  testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit BenchWindow(V view) {
    // The view is moved into its entity inside the nested callbacks, so they can build it only
    // once. They capture the constructor's parameter by reference and must run before it returns.
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(k_width), px(k_height)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(app.new_entity<V>([&](Context<V>&) { return std::move(view); }));
      });
    });
    // Puts the pointer over the list, at the same point that wheel() sends its events to.
    cx.platform()->window(handle.id)->simulate_mouse_position({px(100), px(100)});
    cx.platform()->window(handle.id)->simulate_resize({px(k_width), px(k_height)});
  }

  // One frame: every view renders, then the arena's clear as after
  // presenting. Returns the quads drawn.
  std::size_t frame() { return fendrel::testing::draw_frame(cx, handle, /*refresh=*/true); }

  // A negative amount scrolls down, in line with the negative offsets of k_middle.
  void wheel(float pixels) { fendrel::testing::dispatch_wheel(cx, handle, {px(100), px(100)}, pixels); }
};

// Row 50,000 at the top of the list: -(100,000 / 2) × 24 = -1,200,000 px. Content above the view
// has a negative offset, and a float holds this value exactly.
constexpr float k_middle = -static_cast<float>(k_rows / 2) * k_row;

Virtual virtual_at_middle() {
  Virtual view{VirtualListScrollHandle(),
               std::make_shared<const std::vector<Size<Pixels>>>(k_rows, Size<Pixels>{px(k_width), px(k_row)})};
  // Set before the window opens, so the first frame is already at the middle and no timed frame
  // has to jump there.
  view.scroll.set_offset({px(0), px(k_middle)});
  return view;
}

Uniform uniform_at_middle() {
  Uniform view;
  view.scroll.set_offset({px(0), px(k_middle)});
  return view;
}

template <class V>
void list_frame(benchmark::State& bench, V view) {
  BenchWindow<V> window(std::move(view));
  // Three untimed frames first, so that the costs of the first layout stay out of the measurement.
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t quads = 0;
  for (auto _ : bench)
    quads = window.frame();
  bench.counters["rows_drawn"] = static_cast<double>(quads);
  // 800 / 24 is cut to 33, the number of whole rows that fit. A list that drew less would look
  // fast for the wrong reason, so the run is marked as failed.
  if (quads < static_cast<std::size_t>(k_height / k_row))
    bench.SkipWithError("the list drew fewer rows than fill its height");
}

void column_frame(benchmark::State& bench) {
  // 33 whole rows plus one for the part row at the bottom, the rows a list shows when its offset
  // lies on a row's edge as k_middle does.
  BenchWindow<Column> window(Column{static_cast<std::size_t>(k_height / k_row) + 1});
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t quads = 0;
  for (auto _ : bench)
    quads = window.frame();
  bench.counters["rows_drawn"] = static_cast<double>(quads);
}

template <class V>
void list_wheel(benchmark::State& bench, V view) {
  BenchWindow<V> window(std::move(view));
  // Draws the list once so that the first wheel event has something laid out to land on.
  window.frame();
  for (auto _ : bench) {
    // 50 × 37 = 1,850 px each way, so every pass ends at the offset it started from. As 37 isn't a
    // multiple of 24, the frames also stop partway through rows: the first step passes one row and
    // 13 px of the next.
    for (int i = 0; i < 100; ++i) {
      // Down 50 frames and back up 50, so every run covers the same rows.
      window.wheel(i < 50 ? -37.0f : 37.0f);
      // A frame after each event makes the list handle every step separately.
      window.frame();
    }
  }
  // One item is one wheel event with its frame, so the time per item is the time of one frame and
  // not of the whole pass of 100.
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * 100);
}

// ---------------------------------------------------------------------------
// Thumb drags

constexpr int k_moves = 1000;

// A 300 × 200 container over 20,000 px of content, with a scrollbar over
// it, or with a plain mouse-move listener in its place; counts renders.
struct DragWindow {
  // The first three members must stay declared before w: members are initialised in this order,
  // and w's render callback copies them. The counters are shared pointers so that the callback and
  // this struct see the same values.
  std::shared_ptr<int> renders = std::make_shared<int>(0);
  std::shared_ptr<float> seen = std::make_shared<float>(0);
  ScrollHandle handle;
  testing::PointerWindow w;

  explicit DragWindow(bool scrollbar)
      : w(
            [renders = renders, seen = seen, handle = handle, scrollbar](Window&, App&) {
              // Counts every render of the root, which redraws() reads before and after its
              // frames.
              ++*renders;
              // Without shrinking, the content keeps its 20,000 px even where a flex layout would
              // squeeze it into the 200 px container, which would leave nothing to scroll.
              Div content = div().size(Size<Length>{Length(px(300)), Length(px(20000))}).flex_shrink(0.0f);
              Div scroller = div()
                                 .size(Size<Length>{Length(px(300)), Length(px(200))})
                                 .id("scroller")
                                 .overflow_scroll()
                                 .track_scroll(handle)
                                 .child(std::move(content));
              Div root = div().size(Size<Length>{Length(px(300)), Length(px(200))}).child(std::move(scroller));
              // Always showing the scrollbar means that the constructor's press finds a thumb
              // without a hover or a scroll first.
              if (scrollbar)
                return into_any_element(std::move(root).child(
                    fendrel_base::scrollbar::Scrollbar(handle).show(fendrel_base::scrollbar::ScrollbarShowMode::Always)));
              // The listener only stores the position, so its cost is close to that of delivering
              // the event; it changes nothing that is drawn.
              return into_any_element(std::move(root).id("plain").on_mouse_move(
                  [seen](const MouseMoveEvent& event, Window&, App&) { *seen = event.position.y.value(); }));
            },
            {px(300), px(200)}, false) {
    // The thumb has to be laid out before the press below can hit it. That press holds the button
    // down until the destructor, so all of moves() counts as one drag.
    w.frame();
    // The thumb sits at the top of the track at the right edge.
    w.press(294, 4);
  }
  ~DragWindow() {
    // Ends the drag first, then closes the window, then lets the queued work finish while the
    // context in w still exists.
    w.release(294, 4);
    static_cast<void>(w.cx.with_app([&](App& app) {
      return app.update_window(w.handle, [](AnyView&, Window& window, App&) { window.remove_window(); });
    }));
    w.cx.run_until_parked();
  }

  // Moves that the window's input callback delivers, at one instant.
  void moves() {
    // y runs from 20 to 119 and starts over, ten times in 1,000 moves, so each move differs from
    // the one before. The clock isn't advanced here, which keeps all of them within one interval.
    for (int i = 0; i < k_moves; ++i)
      w.window().simulate_input(
          MouseMoveEvent{{px(294), px(20.0f + static_cast<float>(i % 100))}, MouseButton::Left, {}});
  }
  // The frame at once and the one after the interval: how many rendered.
  int redraws() {
    // The first frame takes the redraw asked for at once. Advancing 20 ms passes the interval of
    // about 8.3 ms, so a trailing redraw comes due, and the scheduled frame at the end draws it.
    const int before = *renders;
    w.frame();
    w.cx.advance_clock(std::chrono::milliseconds(20));
    w.cx.run_until_parked();
    w.window().simulate_scheduled_frame();
    return *renders - before;
  }
};

void drag(benchmark::State& bench, bool scrollbar) {
  DragWindow window(scrollbar);
  // Works off what the first frame and the press asked for, so that the first pass counts only its
  // own redraws.
  window.redraws();
  int redraws = 0;
  for (auto _ : bench) {
    window.moves();
    bench.PauseTiming();
    // Drawing is kept out of the time of the moves. The call also lets the interval run out, so
    // the next pass starts a new one; the largest count of all passes is kept.
    redraws = std::max(redraws, window.redraws());
    bench.ResumeTiming();
  }
  bench.counters["redraws_per_1000_moves"] = redraws;
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * k_moves);
  // None would mean that the moves never reached the thumb, and more than two that redraws aren't
  // held back within the interval. The plain listener asks for none, so it isn't checked.
  if (scrollbar && (redraws < 1 || redraws > 2))
    bench.SkipWithError("1,000 moves in one interval should redraw once at once and at most once after");
}

}  // namespace

int main(int argc, char** argv) {
  // The view is made inside the lambda because the library may call it several times while it
  // looks for an iteration count; each call then starts at the middle with a new window.
  benchmark::RegisterBenchmark("list_frame/virtual_100k_middle",
                               [](benchmark::State& s) { list_frame(s, virtual_at_middle()); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("list_frame/uniform_100k_middle",
                               [](benchmark::State& s) { list_frame(s, uniform_at_middle()); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("list_frame/same_rows_as_a_column", column_frame)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("list_wheel/virtual_100_frames",
                               [](benchmark::State& s) { list_wheel(s, virtual_at_middle()); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("list_wheel/uniform_100_frames",
                               [](benchmark::State& s) { list_wheel(s, uniform_at_middle()); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("thumb_drag/1000_moves", [](benchmark::State& s) { drag(s, true); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("thumb_drag/plain_mouse_move_listener", [](benchmark::State& s) { drag(s, false); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // A list_frame iteration is one frame and is reported as it is. A list_wheel iteration is 100
  // frames and a thumb_drag one 1,000 moves, so those are reported per item. The names must match
  // the registered ones, and the counter's name the one set in drag().
  reporter
      .times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per frame",
             "list_frame/same_rows_as_a_column")
      .ratio("a frame of the virtual list against a column of its visible rows", "list_frame/virtual_100k_middle",
             "list_frame/same_rows_as_a_column")
      .ratio("a frame of the virtual list against the uniform list", "list_frame/virtual_100k_middle",
             "list_frame/uniform_100k_middle")
      .times(benchmark::kMillisecond, bench::Per::Item, "milliseconds per wheel frame")
      .ratio("wheel frames of the virtual list against the uniform list", "list_wheel/virtual_100_frames",
             "list_wheel/uniform_100_frames")
      .times(benchmark::kMicrosecond, bench::Per::Item, "microseconds per move")
      .ratio("a thumb drag move against a plain mouse-move listener", "thumb_drag/1000_moves",
             "thumb_drag/plain_mouse_move_listener")
      .counter("redraws that 1,000 moves in one interval asked for", "thumb_drag/1000_moves",
               "redraws_per_1000_moves");
  return bench::run(reporter);
}
