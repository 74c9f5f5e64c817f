// One whole frame of a window on the test platform without a GPU: a view of
// 1,000 base controls (buttons, checkboxes, and switches with a track and a
// thumb) is rendered, laid out, prepainted and painted; next to the same
// tree built from plain stateful divs with the same styles, focus handles,
// roles and listeners, in the same run. The ratio is what the controls'
// own work (style slots, keyed focus handles, shared handlers) costs.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/checkbox/checkbox.h"
#include "fendrel_base/switch/switch.h"

namespace {

using namespace fendrel;
using namespace fendrel_base;

// A row joins the column only once it is full, so this has to stay a multiple of `k_per_row`: 1000
// / 25 gives 40 full rows, and controls left over in a part-filled row would be built but not
// shown.
constexpr int k_controls = 1000;
constexpr int k_per_row = 25;
constexpr Hsla k_fill{0.6f, 0.5f, 0.8f, 1};
constexpr Hsla k_on{0.3f, 0.5f, 0.5f, 1};
constexpr Hsla k_border{0.6f, 0.5f, 0.3f, 1};

Size<Length> sized(float width, float height) { return {Length(px(width)), Length(px(height))}; }

// Sets the background alone and leaves the other fields of the refinement at their defaults, so a
// state slot filled with it asks for a change of colour and nothing else.
StyleRefinement fill(Hsla color) {
  StyleRefinement style;
  style.background = Fill(color);
  return style;
}

// What the owner of the controls keeps; clicks would write it.
struct Model {
  int clicks = 0;
};

// `Controls` builds base controls; `Plain` builds what they amount to.
template <bool Controls>
struct Grid {
  // Shared, because each listener holds its own copy of the pointer and so keeps the model alive
  // on its own.
  std::shared_ptr<Model> model = std::make_shared<Model>();

  // The kind comes from `i % 3` and the on state from `i % 2`, so the pattern repeats every six:
  // button on, checkbox off, switch on, button off, checkbox on, switch off. Both variants take
  // the same path for the same `i`, which keeps their trees comparable; a change to one branch
  // needs its match in the other.
  AnyElement control(int i, Window& window, App& app) {
    const bool on = i % 2 == 0;
    // Takes any arguments, so the one lambda serves `on_click` and `on_change` alike. The count is
    // changed through the pointer, so the lambda need not be mutable.
    auto count = [model = model](auto&&...) { ++model->clicks; };
    switch (i % 3) {
      case 0:
        // Both branches return, so no case runs on into the next, and the branch not chosen is not
        // instantiated for this `Controls`.
        if constexpr (Controls)
          return into_any_element(button::button(ElementId(i))
                                      .size(sized(30, 14))
                                      .background(Fill(k_fill))
                                      .border_widths(AbsoluteLength(px(1)))
                                      .border_color(k_border)
                                      .selected(on)
                                      .styles([](button::ButtonStyles s) {
                                        s.selected = fill(k_on);
                                        return s;
                                      })
                                      .on_click(count));
        else
          return into_any_element(plain(i, window, app, A11yRole::Button, on, std::nullopt).on_click(count));
      case 1:
        if constexpr (Controls)
          return into_any_element(checkbox::checkbox(ElementId(i))
                                      .size(sized(30, 14))
                                      .background(Fill(k_fill))
                                      .border_widths(AbsoluteLength(px(1)))
                                      .border_color(k_border)
                                      .state(on ? checkbox::CheckboxState::Checked : checkbox::CheckboxState::Unchecked)
                                      .styles([](checkbox::CheckboxStyles s) {
                                        s.checked = fill(k_on);
                                        return s;
                                      })
                                      .on_change(count));
        else
          return into_any_element(
              plain(i, window, app, A11yRole::CheckBox, on, on ? A11yToggled::True : A11yToggled::False)
                  .on_click(count));
      // The track's id is nested under the switch's own id, so the name "track" can repeat in
      // every switch without a clash. The plain side sets the outer background here because
      // `plain` gives a switch none; when off it is `k_on` at zero alpha, so a background is set
      // in both states.
      default:
        if constexpr (Controls)
          return into_any_element(
              switch_::switch_(ElementId(i))
                  .size(sized(30, 14))
                  .checked(on)
                  .styles([](switch_::SwitchStyles s) {
                    s.checked = fill(k_on);
                    return s;
                  })
                  .on_change(count)
                  .child(switch_::switch_track(ElementId::named_child(ElementId(i), SharedString::from_static("track")))
                             .checked(on)
                             .size(sized(30, 14))
                             .background(Fill(k_fill))
                             .child(switch_::switch_thumb(on).size(sized(12, 12)).background(Fill(k_border)))));
        else
          return into_any_element(
              plain(i, window, app, A11yRole::Switch, on, on ? A11yToggled::True : A11yToggled::False)
                  .background(on ? Fill(k_on) : Fill(k_on.with_alpha(0)))
                  .on_click(count)
                  .child(div()
                             .id(ElementId::named_child(ElementId(i), SharedString::from_static("track")))
                             .size(sized(30, 14))
                             .background(Fill(k_fill))
                             .child(div().size(sized(12, 12)).background(Fill(k_border)))));
    }
  }

  // A stateful div with the control's keyed focus handle, role, toggled
  // state and style.
  static Stateful<Div> plain(int i, Window& window, App& app, A11yRole role, bool on,
                             std::optional<A11yToggled> toggled) {
    // The handle is stored under the control's id, so later frames find the same one instead of
    // making a new one each time the tree is rebuilt.
    Entity<FocusHandle> kept = window.use_keyed_state<FocusHandle>(
        ElementId(i), app, [](Window&, Context<FocusHandle>& cx) { return FocusHandle(cx.app().focus_handles()); });
    Stateful<Div> d = div().id(ElementId(i));
    d.style().display = Display::Flex;
    d.style().align_items = AlignItems::Center;
    d.style().justify_content = AlignContent::Center;
    Interactivity& interactivity = d.interactivity();
    interactivity.role = role;
    // A button passes `std::nullopt` and so leaves `extras()` untouched; checkboxes and switches
    // pass true or false.
    if (toggled)
      interactivity.extras().aria().toggled = toggled;
    interactivity.tracked_focus_handle = app.read_entity(kept);
    interactivity.focusable = true;
    // The result is dropped and `d` is used again below, so this relies on the setters changing
    // `d` in place and not moving it into a new value.
    std::move(d).size(sized(30, 14));
    // A switch gets its colours from the caller and from its track, so only buttons and checkboxes
    // take the fill and border here.
    if (role != A11yRole::Switch)
      std::move(d).background(Fill(on ? k_on : k_fill)).border_widths(AbsoluteLength(px(1))).border_color(k_border);
    return d;
  }

  Div render(Window& window, Context<Grid>& cx) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    Div line = div().display(Display::Flex);
    for (int i = 0; i < k_controls; ++i) {
      line.push_child(control(i, window, cx.app()));
      // True at i = 24, 49 and so on up to 999, which closes the fortieth row.
      if ((i + 1) % k_per_row == 0) {
        column.push_child(into_any_element(std::move(line)));
        // The old row was moved into the column, so a fresh one is needed before the next push.
        // After the last control this one stays empty and is dropped.
        line = div().display(Display::Flex);
      }
    }
    return column;
  }
};

template <bool Controls>
struct GridWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  GridWindow() {
    handle = cx.update([](App& app) {
      WindowOptions options;
      // Large enough for the whole grid at the sizes given: 25 controls of 30 px make a row 750 px
      // wide, and 40 rows of 14 px are 560 px high.
      options.window_bounds = WindowBounds::windowed({{}, {px(800), px(600)}});
      return *app.open_window(std::move(options), [](Window&, App& app) {
        return AnyView(app.new_entity<Grid<Controls>>([](Context<Grid<Controls>>&) { return Grid<Controls>{}; }));
      });
    });
  }

  std::size_t frame() { return fendrel::testing::draw_frame(cx, handle); }
};

template <bool Controls>
void frame(benchmark::State& state) {
  // One window serves every iteration, so state keyed by id carries over from frame to frame.
  GridWindow<Controls> grid;
  // These frames are not timed, which keeps first-use work, such as creating the focus handles,
  // out of the result.
  for (int warm = 0; warm < 3; ++warm)
    grid.frame();
  // Overwritten by each frame, so the counter reports the last frame's value and not a sum.
  // Comparing it between the two variants shows whether they draw a like amount.
  std::size_t quads = 0;
  for (auto _ : state)
    quads = grid.frame();
  state.counters["quads"] = static_cast<double>(quads);
}

// The reporter in `main` looks these names up as strings, so a rename has to be made in both
// places.
BENCHMARK(frame<true>)->Name("frame_1k_controls/controls")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frame<false>)->Name("frame_1k_controls/plain_divs")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter
      .times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per frame", "frame_1k_controls/plain_divs")
      .ratio("a frame of 1,000 base controls against the same stateful divs", "frame_1k_controls/controls",
             "frame_1k_controls/plain_divs");
  return bench::run(reporter);
}
