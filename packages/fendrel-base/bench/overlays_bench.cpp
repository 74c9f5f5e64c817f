// Floating overlays on the test platform (no GPU). A frame of a page with a
// stack of 20 toasts spread out under the pointer while its springs run
// (the pointer comes and goes every eight frames, the clock moving 16 ms a
// frame), next to the same stack folded at rest and to the page without a
// stack, in the same run; the difference from the bare page is what the
// stack adds to a frame. Then pointer moves along a row of 50 adjacent
// controls whose hover asks the window's tooltip overlay for their tooltips
// (a tooltip is shown, so each move replaces it at once), next to the same
// row with plain hover styles; each move is the event and the frame after.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_base/toast/toast.h"
#include "fendrel_base/toast/toast_stack.h"
#include "fendrel_base/tooltip/tooltip.h"

namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;

constexpr Hsla k_fill{0.6f, 0.5f, 0.8f, 1};
constexpr Hsla k_card{0.1f, 0.4f, 0.95f, 1};
constexpr std::size_t k_toasts = 20;
constexpr std::size_t k_page_boxes = 100;

Div box(float w, float h, Hsla color) {
  return div().size(Size<Length>{Length(px(w)), Length(px(h))}).background(Fill(color));
}

// What the page around the stack draws in every case.
Div page() {
  Div page = div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).size(Size<Length>{Length(px(800)), Length(px(600))});
  page.style().position = Position::Relative;
  for (std::size_t ix = 0; ix < k_page_boxes; ++ix)
    page.push_child(into_any_element(box(60, 20, k_fill)));
  return page;
}

enum class StackCase { None, FoldedAtRest, SpreadRunning };

struct ToastPage {
  StackCase mode;
  fendrel_base::toast::ToastStackState state;
  std::uint64_t frame = 0;

  PointerWindow::Build build() {
    return [this](Window&, App&) {
      Div root = page();
      if (mode == StackCase::None)
        return into_any_element(std::move(root));
      if (mode == StackCase::SpreadRunning)
        state.set_hovered(frame++ / 8 % 2 == 0);
      fendrel_base::toast::ToastStack stack =
          fendrel_base::toast::toast_stack("toasts", state).anchor(AnchorCorner::TopRight);
      for (std::size_t ix = 0; ix < k_toasts; ++ix) {
        fendrel_base::toast::Toast card = fendrel_base::toast::toast().child(box(220, 48, k_card));
        stack = auto(std::move(stack)).item(SharedString(fmt::format("toast-{}", ix)), std::move(card));
      }
      stack.style().position = Position::Absolute;
      stack.style().inset.top = Length(px(12));
      stack.style().inset.right = Length(px(12));
      stack.style().size.width = Length(px(240));
      root.push_child(into_any_element(std::move(stack)));
      return into_any_element(std::move(root));
    };
  }
};

void toast_frame(benchmark::State& bench, StackCase mode) {
  auto setup = std::make_shared<ToastPage>(ToastPage{mode, {}, 0});
  PointerWindow window(setup->build(), {px(800), px(600)}, false);
  // Measured heights and widths, then the springs at rest.
  for (int warm = 0; warm < 60; ++warm) {
    window.cx.advance_clock(16ms);
    window.frame();
  }
  for (auto _ : bench) {
    if (mode == StackCase::SpreadRunning)
      window.cx.advance_clock(16ms);
    window.frame();
  }
}

// ---------------------------------------------------------------------------
// Tooltip triggers

constexpr std::size_t k_triggers = 50;
constexpr float k_trigger_width = 14;

struct TipText {
  Div render(Window&, Context<TipText>&) { return box(40, 16, k_card); }
};

struct TriggerRow {
  bool tooltips;
  std::optional<Entity<fendrel_base::tooltip::TooltipOverlay>> overlay;
  std::vector<std::shared_ptr<CheckedCell<Bounds<Pixels>>>> bounds;

  PointerWindow::Build build() {
    for (std::size_t ix = 0; ix < k_triggers; ++ix)
      bounds.push_back(std::make_shared<CheckedCell<Bounds<Pixels>>>());
    return [this](Window&, App& app) {
      if (tooltips && !overlay) {
        overlay = app.new_entity<fendrel_base::tooltip::TooltipOverlay>(
            [](Context<fendrel_base::tooltip::TooltipOverlay>&) { return fendrel_base::tooltip::TooltipOverlay(); });
      }
      Div row = div().display(Display::Flex);
      row.style().position = Position::Relative;
      for (std::size_t ix = 0; ix < k_triggers; ++ix) {
        Div trigger = box(k_trigger_width, 24, k_fill).position(Position::Relative);
        if (!tooltips) {
          row.push_child(into_any_element(std::move(trigger)
                                              .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_card)); })
                                              .id(ElementId::named_integer("trigger"_ss, ix))));
          continue;
        }
        auto cell = bounds[ix];
        auto requests = fendrel_base::tooltip::hover_requests(overlay->downgrade(), [cell](Window&, App&) {
          return std::optional(fendrel_base::tooltip::tooltip_request(
              [](Window&, App& app) { return AnyView(app.new_entity<TipText>([](Context<TipText>&) { return TipText{}; })); },
              *cell->borrow()));
        });
        Stateful<Div> control = std::move(trigger).on_hover(requests).id(ElementId::named_integer("trigger"_ss, ix));
        row.push_child(into_any_element(fendrel_base::element_ext::on_prepaint(
            std::move(control), [cell](Bounds<Pixels> b, Window&, App&) { *cell->borrow_mut() = b; })));
      }
      Div root = div().size(Size<Length>{Length(px(800)), Length(px(600))}).padding(DefiniteLength(px(100)));
      root.push_child(into_any_element(std::move(row)));
      if (overlay)
        root.push_child(into_any_element(*overlay));
      return into_any_element(std::move(root));
    };
  }
};

void trigger_moves(benchmark::State& bench, bool tooltips) {
  auto setup = std::make_shared<TriggerRow>(TriggerRow{tooltips, std::nullopt, {}});
  PointerWindow window(setup->build(), {px(800), px(600)}, false);
  auto x_of = [](std::size_t ix) { return 100 + k_trigger_width * static_cast<float>(ix) + k_trigger_width / 2; };
  window.move(x_of(0), 110);
  // The first tooltip comes up after its delay; from then on each move
  // replaces it at once.
  window.cx.advance_clock(800ms);
  window.cx.run_until_parked();
  window.frame();
  std::size_t next = 1;
  for (auto _ : bench) {
    window.move(x_of(next), 110);
    next = (next + 1) % k_triggers;
  }
  if (tooltips) {
    const bool shown = window.cx.with_app(
        [&](App& app) { return setup->overlay->read(app).current().has_value(); });
    if (!shown)
      bench.SkipWithError("no tooltip was shown while the pointer moved along the row");
  }
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("toast_frame/spread_20_springs_running",
                               [](benchmark::State& s) { toast_frame(s, StackCase::SpreadRunning); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("toast_frame/folded_20_at_rest",
                               [](benchmark::State& s) { toast_frame(s, StackCase::FoldedAtRest); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("toast_frame/no_stack", [](benchmark::State& s) { toast_frame(s, StackCase::None); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("trigger_move/tooltip_triggers", [](benchmark::State& s) { trigger_moves(s, true); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("trigger_move/plain_hover_styles", [](benchmark::State& s) { trigger_moves(s, false); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per frame", "toast_frame/no_stack")
      .difference("what a spread stack of 20 with running springs adds to a frame",
                  "toast_frame/spread_20_springs_running", "toast_frame/no_stack")
      .difference("what a folded stack of 20 at rest adds to a frame", "toast_frame/folded_20_at_rest",
                  "toast_frame/no_stack")
      .times(benchmark::kMicrosecond, bench::Per::Item, "microseconds per pointer move and its frame")
      .ratio("a move over tooltip triggers against one over plain hover styles", "trigger_move/tooltip_triggers",
             "trigger_move/plain_hover_styles");
  return bench::run(reporter);
}
