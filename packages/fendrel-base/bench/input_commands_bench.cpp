// What the input's commands and pointer cost, in windows of the test platform
// with its own fonts, after `fendrel_base::init` (the framework's bindings and
// the base library's), each input rendered as a view in a column filling the
// window. Each case runs against a baseline in the same run:
// - copying a 10,000,000-byte selection of a text area (the selected text
//   collected and written to the clipboard as its item), through the keymap
//   ("ctrl-c" pressed in the window), by "input::Copy" dispatched to the
//   focused input and by the state's own `copy`, against a `memcpy` of the
//   same bytes into a buffer made beforehand. Aim: within 3× the `memcpy`.
//   The keystroke also holds the caret solid, which redraws the input: the
//   window draws that frame before it dispatches the next key, so the
//   keymap case pays for one frame of the text area a copy;
// - 1,000 letters typed an iteration through the window's key dispatch
//   (each press as a user makes it: key down, what it queued run, key up)
//   into the first of 1 and of 200 single-line inputs. The 200 are all
//   rendered in every frame, or all drawn as cached views, or all alive but
//   the first undrawn: every one has its keystroke interceptor. Each is
//   measured with its frames (the window draws the frame showing a key
//   before it dispatches the next one), against the typed text's handler
//   called directly with the same frames and against the frames alone;
//   and with the frames off the clock, the key against the handler. Aim:
//   200 inputs add under 20 µs a keystroke;
// - one drag step in a focused 100,000-line text area: a move with the left
//   button held 80 px past the bottom (then, the next step, the top) edge,
//   one tick of the auto-scroll it started and the frame that follows,
//   against that frame alone with nothing changed. Steps go down and up in
//   turn, so the text stays near its middle; each scrolls it by the tick's
//   full speed (and the head's own reveal) and moves the selection's head.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_input.h"
#include "bench_ratio.h"
#include "generated_code.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/platform/keystroke_inputs.h"
#include "fendrel/platform/platform.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"

namespace {

using namespace std::chrono_literals;
using namespace fendrel_base::input;
using fendrel::App;
using fendrel::Context;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::Window;

constexpr std::size_t k_copy_bytes = 10'000'000;
constexpr std::size_t k_keystrokes = 1'000;
constexpr std::size_t k_many_inputs = 200;
constexpr std::size_t k_drag_lines = 100'000;
// How far past the edge the drag holds the pointer: beyond the band where
// the auto-scroll's speed grows, so every tick moves the text by the most.
constexpr float k_drag_beyond = 80;

// How a window's root draws its inputs.
enum class CbDrawn : std::uint8_t {
  Plain,   // each input renders in every frame
  Cached,  // each input a cached view of a fixed size: it renders again
           // only when notified, and replays its last frame otherwise
  First,   // only the first input is drawn; the others live undrawn, their
           // keystroke interceptors installed all the same
};

// The size each input's cached view is laid out at.
constexpr float k_cached_width = 560;
constexpr float k_cached_height = 40;

// The window's root: a column filling the window, the inputs its children.
template <class M>
struct CbRoot {
  std::vector<fendrel::Entity<InputBaseState<M>>> inputs;
  CbDrawn drawn = CbDrawn::Plain;

  fendrel::Div render(Window&, Context<CbRoot>&) {
    fendrel::Div column = bench::window_column();
    const fendrel::StyleRefinement cached =
        fendrel::StyleBuilder()
            .size(fendrel::Size<fendrel::Length>{px(k_cached_width), px(k_cached_height)})
            .value();
    for (const fendrel::Entity<InputBaseState<M>>& input : inputs) {
      if (drawn == CbDrawn::First && &input != &inputs.front())
        break;
      if (drawn == CbDrawn::Cached)
        column = auto(std::move(column)).child(fendrel::cached_view(fendrel::AnyView(input), cached));
      else
        column = auto(std::move(column)).child(input);
    }
    return column;
  }
};

// `count` inputs of mode `M` in an active window of the given size, drawn
// once, the first focused and holding `text` with an empty history.
template <class M>
class CbWindow {
 public:
  using State = InputBaseState<M>;
  using Cx = Context<State>;

  CbWindow(std::size_t count, fendrel::Size<Pixels> size, std::string_view text, CbDrawn drawn = CbDrawn::Plain)
      : m_drawn(drawn) {
    m_cx.update([](App& app) { fendrel_base::init(app); });
    m_window = fendrel::testing::open_view<CbRoot<M>>(
        m_cx, [](Context<CbRoot<M>>&) { return CbRoot<M>{}; }, size);
    fendrel::testing::in_window(m_cx, m_window, [&](Window& window, App& app) {
      for (std::size_t i = 0; i < count; ++i)
        m_inputs.push_back(app.new_entity<State>([&](Cx& cx) { return State::make(window, cx); }));
      std::optional<fendrel::Entity<CbRoot<M>>> root = window.root_view()->entity().template downcast<CbRoot<M>>();
      app.update_entity(*root, [&](CbRoot<M>& r, Context<CbRoot<M>>& rc) {
        r.inputs = m_inputs;
        r.drawn = drawn;
        rc.notify();
      });
      window.focus(app.read_entity(m_inputs.front()).focus_handle());
    });
    fendrel::testing::test_window(m_cx, m_window).simulate_active_status_change(true);
    run([&](State& s, Window& w, Cx& cx) {
      s.replace_text_in_ranges({{{0, 0}, text}}, w, cx);
      s.history().clear();
    });
    frame();
  }

  CbWindow(const CbWindow&) = delete;
  CbWindow& operator=(const CbWindow&) = delete;

  // `f(state, window, cx)` in one update of the focused input, and what it
  // queued run.
  template <class F>
  void run(F&& f) {
    fendrel::testing::in_window(m_cx, m_window, [&](Window& window, App& app) {
      app.update_entity(m_inputs.front(), [&](State& s, Cx& cx) { f(s, window, cx); });
    });
    m_cx.run_until_parked();
  }

  // One key press as a user makes it, each of its events delivered and
  // what it queued run: any modifier's press, the key down, the key up and
  // the modifier's release.
  void press(const std::vector<fendrel::PlatformInput>& inputs) {
    for (const fendrel::PlatformInput& input : inputs)
      deliver(input);
  }

  // `action` dispatched to the focused element, as a binding dispatches
  // it, and what it queued run.
  void dispatch(fendrel::BoxedAction action) {
    fendrel::testing::in_window(m_cx, m_window,
                                [&](Window& window, App& app) { window.dispatch_action(std::move(action), app); });
    m_cx.run_until_parked();
  }

  // One event delivered to the window, and what it queued run.
  void deliver(const fendrel::PlatformInput& input) {
    static_cast<void>(fendrel::testing::test_window(m_cx, m_window).simulate_input(input));
    m_cx.run_until_parked();
  }

  // The clock moved on by `duration`, and what came due run.
  void advance(fendrel::Duration duration) {
    m_cx.advance_clock(duration);
    m_cx.run_until_parked();
  }

  void frame() { static_cast<void>(fendrel::testing::draw_frame(m_cx, m_window)); }

  const State& state(std::size_t i = 0) {
    return m_cx.with_app([&](App& app) -> const State& { return app.read_entity(m_inputs[i]); });
  }
  std::size_t count() const { return m_inputs.size(); }
  CbDrawn drawn() const { return m_drawn; }
  std::uint64_t frames_drawn() { return fendrel::testing::frames_drawn(m_cx, m_window); }

  std::optional<std::string> clipboard_text() {
    return m_cx.with_app([](App& app) -> std::optional<std::string> {
      std::optional<fendrel::ClipboardItem> item = app.platform()->read_from_clipboard();
      return item ? item->text() : std::nullopt;
    });
  }
  void clear_clipboard() {
    m_cx.with_app([](App& app) { app.platform()->write_to_clipboard(fendrel::ClipboardItem::new_string("")); });
  }

 private:
  fendrel::testing::TestAppContext m_cx;
  fendrel::AnyWindowHandle m_window;
  std::vector<fendrel::Entity<State>> m_inputs;
  CbDrawn m_drawn;
};

// What pressing `keystroke` delivers, as the platform delivers a typed key.
std::vector<fendrel::PlatformInput> cb_press_of(std::string_view keystroke) {
  std::expected<fendrel::Keystroke, fendrel::InvalidKeystrokeError> parsed = fendrel::Keystroke::parse(keystroke);
  if (!parsed)
    throw std::runtime_error("the keystroke \"" + std::string(keystroke) + "\" does not parse");
  return fendrel::keystroke_inputs(*parsed, {}, {});
}

// ---------------------------------------------------------------------------
// Copying a 10 MB selection

// Whole generated lines, a little over the bytes the selection covers.
const std::string& cb_copy_source() {
  static const std::string text = bench::generated_code_lines(k_copy_bytes / 45);
  return text;
}

using CbTextarea = CbWindow<TextareaMode>;

// Every case makes its own windows and drops them when it ends, so that
// no case runs beside another's windows and what their frames left in the
// heap.

// A focused text area holding the source, its first 10,000,000 bytes
// selected.
std::unique_ptr<CbTextarea> cb_copy_area() {
  if (cb_copy_source().size() < k_copy_bytes)
    throw std::runtime_error("the copy source is shorter than the selection");
  auto made = std::make_unique<CbTextarea>(1, fendrel::Size<Pixels>{px(1'000), px(1'000)}, cb_copy_source());
  made->run([](CbTextarea::State& s, Window&, CbTextarea::Cx&) {
    CursorSelection selection;
    selection.start = 0;
    selection.end = k_copy_bytes;
    s.set_selections(Selections({selection}));
  });
  made->frame();
  return made;
}

// Whether the clipboard holds the selection, after the copy `copy_once`.
template <class Copy>
bool cb_copies_the_selection(benchmark::State& state, CbTextarea& area, Copy&& copy_once) {
  area.clear_clipboard();
  copy_once();
  const std::optional<std::string> text = area.clipboard_text();
  if (!text || text->size() != k_copy_bytes || std::memcmp(text->data(), cb_copy_source().data(), 64) != 0) {
    state.SkipWithError("the copy did not put the selection on the clipboard");
    return false;
  }
  return true;
}

// The copies, and the frames drawn a copy.
template <class Copy>
void cb_copy_loop(benchmark::State& state, CbTextarea& area, Copy&& copy_once) {
  if (!cb_copies_the_selection(state, area, copy_once))
    return;
  const std::uint64_t frames_at_start = area.frames_drawn();
  for (auto _ : state)
    copy_once();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_copy_bytes));
  state.counters["frames"] = static_cast<double>(area.frames_drawn() - frames_at_start) /
                             static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void copy_keymap(benchmark::State& state) {
  const std::unique_ptr<CbTextarea> made = cb_copy_area();
  CbTextarea& area = *made;
  const std::vector<fendrel::PlatformInput> press = cb_press_of("ctrl-c");
  cb_copy_loop(state, area, [&] { area.press(press); });
}

void copy_action(benchmark::State& state) {
  const std::unique_ptr<CbTextarea> made = cb_copy_area();
  CbTextarea& area = *made;
  cb_copy_loop(state, area, [&] { area.dispatch(Copy().boxed_clone()); });
}

void copy_handler(benchmark::State& state) {
  const std::unique_ptr<CbTextarea> made = cb_copy_area();
  CbTextarea& area = *made;
  cb_copy_loop(state, area, [&] {
    area.run([](CbTextarea::State& s, Window& w, CbTextarea::Cx& cx) { s.copy(w, cx); });
  });
}

void copy_memcpy(benchmark::State& state) {
  const std::string& source = cb_copy_source();
  std::unique_ptr<char[]> target(new char[k_copy_bytes]);
  std::memset(target.get(), 0, k_copy_bytes);
  for (auto _ : state) {
    std::memcpy(target.get(), source.data(), k_copy_bytes);
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_copy_bytes));
}

// ---------------------------------------------------------------------------
// Keystrokes among 1 and 200 inputs

using CbInputs = CbWindow<InputMode>;

// A window tall enough to draw every one of the case's single-line inputs
// (its first argument), drawn as its second says.
std::unique_ptr<CbInputs> cb_inputs(const benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const fendrel::Size<Pixels> size{px(600), px(static_cast<float>(count) * 48 + 100)};
  return std::make_unique<CbInputs>(count, size, "", static_cast<CbDrawn>(state.range(1)));
}

void cb_empty_the_input(CbInputs& inputs) {
  inputs.run([](CbInputs::State& s, Window& w, CbInputs::Cx& cx) {
    s.replace_text_in_ranges({{{0, s.text().len()}, ""}}, w, cx);
    s.history().clear();
  });
  inputs.frame();
}

// Whether the window drew its inputs as it was asked to (every one, so
// each is live, or the first alone), and the focused one takes typed
// letters.
bool cb_inputs_ready(benchmark::State& state, CbInputs& inputs) {
  for (std::size_t i = 0; i < inputs.count(); ++i) {
    const bool meant = i == 0 || inputs.drawn() != CbDrawn::First;
    if (inputs.state(i).last_layout().has_value() != meant) {
      state.SkipWithError("the window did not draw the inputs it was meant to");
      return false;
    }
  }
  inputs.press(cb_press_of("a"));
  const bool typed = inputs.state().text().len() == 1;
  cb_empty_the_input(inputs);
  if (!typed)
    state.SkipWithError("a typed letter did not reach the focused input");
  state.counters["inputs"] = static_cast<double>(inputs.count());
  return typed;
}

// 1,000 keystrokes an iteration, and the frames drawn a keystroke: the
// emptying's own frame, one an iteration, is not the keystrokes'.
void cb_count_frames(benchmark::State& state, CbInputs& inputs, std::uint64_t frames_at_start) {
  const auto keystrokes = static_cast<std::int64_t>(state.iterations() * k_keystrokes);
  state.SetItemsProcessed(keystrokes);
  state.counters["frames"] = static_cast<double>(inputs.frames_drawn() - frames_at_start -
                                                 static_cast<std::uint64_t>(state.iterations())) /
                             static_cast<double>(std::max<std::int64_t>(keystrokes, 1));
}

// A letter typed at the focused input's caret by the handler a typed key's
// text reaches, in an update of the input.
void cb_letter_by_handler(CbInputs& inputs) {
  inputs.run(
      [](CbInputs::State& s, Window& w, CbInputs::Cx& cx) { s.replace_text_in_range(std::nullopt, "a", w, cx); });
}

// `letter(inputs)` 1,000 times an iteration, each putting one letter in
// the focused input; the text is emptied between iterations, off the
// clock.
template <class Letter>
void cb_letters(benchmark::State& state, Letter&& letter) {
  const std::unique_ptr<CbInputs> made = cb_inputs(state);
  CbInputs& inputs = *made;
  if (!cb_inputs_ready(state, inputs))
    return;
  const std::uint64_t frames_at_start = inputs.frames_drawn();
  for (auto _ : state) {
    for (std::size_t i = 0; i < k_keystrokes; ++i)
      letter(inputs);
    state.PauseTiming();
    if (inputs.state().text().len() != k_keystrokes) {
      state.SkipWithError("not every letter reached the input");
      break;
    }
    cb_empty_the_input(inputs);
    state.ResumeTiming();
  }
  cb_count_frames(state, inputs, frames_at_start);
}

// Typed: no frame is asked for, as a key down that finds the window
// changed since its last frame draws one before it is dispatched, so
// every keystroke but the first pays for the frame showing the one before.
void keys_typed(benchmark::State& state) {
  const std::vector<fendrel::PlatformInput> press = cb_press_of("a");
  cb_letters(state, [&](CbInputs& inputs) { inputs.press(press); });
}

// By the handler the typed text reaches, called in an update of the input,
// each edit with the frame showing it: what the keystroke path adds to
// this is the key's dispatch, the interceptors' included.
void keys_direct(benchmark::State& state) {
  cb_letters(state, [](CbInputs& inputs) {
    cb_letter_by_handler(inputs);
    inputs.frame();
  });
}

// The key's own cost with no frame in it: 1,000 letters an iteration, each
// press timed from its key down to its key up with the frame between them
// drawn off the clock, so every key down finds the window drawn. With
// `keymap` false the letter goes to the handler the typed text reaches
// instead, in an update of the input, timed the same way.
void cb_timed_typing(benchmark::State& state, bool keymap) {
  const std::unique_ptr<CbInputs> made = cb_inputs(state);
  CbInputs& inputs = *made;
  if (!cb_inputs_ready(state, inputs))
    return;
  const std::vector<fendrel::PlatformInput> press = cb_press_of("a");
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    Clock::duration spent{};
    for (std::size_t i = 0; i < k_keystrokes; ++i) {
      if (keymap) {
        Clock::time_point start = Clock::now();
        for (const fendrel::PlatformInput& input : press) {
          inputs.deliver(input);
          if (input.kind() == fendrel::PlatformInputKind::KeyDown) {
            spent += Clock::now() - start;
            inputs.frame();
            start = Clock::now();
          }
        }
        spent += Clock::now() - start;
      } else {
        const Clock::time_point start = Clock::now();
        cb_letter_by_handler(inputs);
        spent += Clock::now() - start;
        inputs.frame();
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
    if (inputs.state().text().len() != k_keystrokes) {
      state.SkipWithError("not every letter reached the input");
      break;
    }
    cb_empty_the_input(inputs);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_keystrokes));
}

void keys_dispatch_only(benchmark::State& state) { cb_timed_typing(state, true); }
void keys_handler_only(benchmark::State& state) { cb_timed_typing(state, false); }

// 1,000 frames an iteration, nothing changed between them.
void keys_frame_only(benchmark::State& state) {
  const std::unique_ptr<CbInputs> made = cb_inputs(state);
  CbInputs& inputs = *made;
  if (!cb_inputs_ready(state, inputs))
    return;
  for (auto _ : state)
    for (std::size_t i = 0; i < k_keystrokes; ++i)
      inputs.frame();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_keystrokes));
}

// ---------------------------------------------------------------------------
// A drag step with auto-scroll

// A focused text area of 100,000 lines scrolled to its middle, a left
// press there starting a pointer selection that the steps extend.
std::unique_ptr<CbTextarea> cb_drag_area() {
  auto made = std::make_unique<CbTextarea>(1, fendrel::Size<Pixels>{px(1'000), px(1'000)},
                                           bench::generated_code_lines(k_drag_lines));
  made->run([](CbTextarea::State& s, Window&, CbTextarea::Cx& cx) {
    const Pixels line_height = s.last_layout()->line_height;
    s.update_scroll_offset(Point<Pixels>{px(0), -line_height * static_cast<float>(k_drag_lines / 2)}, cx);
  });
  made->frame();
  const fendrel::Bounds<Pixels> b = made->state().input_bounds();
  const Point<Pixels> centre{b.origin.x + b.size.width * 0.5f, b.origin.y + b.size.height * 0.5f};
  made->deliver(fendrel::MouseDownEvent{centre, fendrel::MouseButton::Left, 1, {}, false});
  made->frame();
  return made;
}

// Where a step holds the pointer: past the bottom edge, or past the top.
Point<Pixels> cb_drag_point(CbTextarea& area, bool down) {
  const fendrel::Bounds<Pixels> b = area.state().input_bounds();
  const Pixels y = down ? b.origin.y + b.size.height + px(k_drag_beyond) : b.origin.y - px(k_drag_beyond);
  return {b.origin.x + b.size.width * 0.5f, y};
}

// One step: the move with the button held, one auto-scroll tick, the frame.
void cb_drag_step(CbTextarea& area, Point<Pixels> where) {
  area.deliver(fendrel::MouseMoveEvent{where, fendrel::MouseButton::Left, {}});
  area.advance(16ms);
  area.frame();
}

// Whether the area is ready: wholly inside the window, selecting, its
// first step down scrolling and extending the selection, its step up
// scrolling back and pulling the selection's head back with it.
bool cb_drag_ready(benchmark::State& state, CbTextarea& area) {
  if (area.state().input_bounds().size.height > px(1'000) || !area.state().selecting()) {
    state.SkipWithError("the text area is not inside the window with a pointer selection");
    return false;
  }
  const Pixels start = area.state().scroll_handle().offset().y;
  cb_drag_step(area, cb_drag_point(area, true));
  const Pixels down = area.state().scroll_handle().offset().y;
  const std::size_t head = area.state().selections().primary().head();
  cb_drag_step(area, cb_drag_point(area, false));
  const Pixels back = area.state().scroll_handle().offset().y;
  if (!(down < start) || !(back > down) || head <= area.state().selections().primary().head()) {
    state.SkipWithError("a drag step past the edge did not scroll and select");
    return false;
  }
  state.counters["px_down"] = (start - down).value();
  state.counters["px_up"] = (back - down).value();
  return true;
}

void drag_step(benchmark::State& state) {
  const std::unique_ptr<CbTextarea> made = cb_drag_area();
  CbTextarea& area = *made;
  if (!cb_drag_ready(state, area))
    return;
  const Point<Pixels> below = cb_drag_point(area, true);
  const Point<Pixels> above = cb_drag_point(area, false);
  for (auto _ : state) {
    cb_drag_step(area, below);
    cb_drag_step(area, above);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
}

void drag_frame_only(benchmark::State& state) {
  const std::unique_ptr<CbTextarea> made = cb_drag_area();
  CbTextarea& area = *made;
  if (!cb_drag_ready(state, area))
    return;
  for (auto _ : state) {
    area.frame();
    area.frame();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
}

}  // namespace

int main(int argc, char** argv) {
  (void)cb_copy_source();
  auto add = [](const char* name, void (*run)(benchmark::State&)) {
    return benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMicrosecond)->UseRealTime();
  };
  add("copy/keymap", copy_keymap);
  add("copy/action", copy_action);
  add("copy/handler", copy_handler);
  add("copy/memcpy", copy_memcpy);
  // Each keystroke case: 1 input, then 200 drawn as `CbDrawn` says.
  const auto cases = [](benchmark::internal::Benchmark* run) {
    const auto many = static_cast<std::int64_t>(k_many_inputs);
    run->ArgNames({"inputs", "drawn"})->Args({1, 0})->Args({many, 0})->Args({1, 1})->Args({many, 1});
    run->Args({many, 2});
  };
  for (auto* run :
       {add("keys/typed", keys_typed), add("keys/direct", keys_direct), add("keys/frame_only", keys_frame_only)})
    cases(run);
  for (auto* run : {benchmark::RegisterBenchmark("keys/dispatch_only", keys_dispatch_only),
                    benchmark::RegisterBenchmark("keys/handler_only", keys_handler_only)})
    cases(run->Unit(benchmark::kMicrosecond)->UseManualTime());
  add("drag/step", drag_step);
  add("drag/frame_only", drag_frame_only);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Item, "µs per item")
      .ratio("copying 10,000,000 selected bytes through the keymap, against a memcpy of them", "copy/keymap",
             "copy/memcpy")
      .ratio("copying them by the action dispatched to the focused input, against a memcpy of them", "copy/action",
             "copy/memcpy")
      .ratio("copying them by the state's copy handler, against a memcpy of them", "copy/handler", "copy/memcpy")
      .counter("frames per copy through the keymap", "copy/keymap", "frames")
      .counter("frames per copy by the action", "copy/action", "frames")
      .difference("199 more inputs, each rendered in every frame: what they add to 1,000 keystrokes with the frames "
                  "off the clock (ms per 1,000 = µs a keystroke)",
                  "keys/dispatch_only/inputs:200/drawn:0", "keys/dispatch_only/inputs:1/drawn:0")
      .difference("the same for the typed text's handler alone", "keys/handler_only/inputs:200/drawn:0",
                  "keys/handler_only/inputs:1/drawn:0")
      .difference("199 more inputs as cached views: what they add to 1,000 keystrokes, frames off the clock",
                  "keys/dispatch_only/inputs:200/drawn:1", "keys/dispatch_only/inputs:1/drawn:1")
      .difference("the same for the typed text's handler alone", "keys/handler_only/inputs:200/drawn:1",
                  "keys/handler_only/inputs:1/drawn:1")
      .difference("199 more inputs alive but undrawn (their interceptors alone): what they add to 1,000 keystrokes",
                  "keys/dispatch_only/inputs:200/drawn:2", "keys/dispatch_only/inputs:1/drawn:0")
      .difference("199 more inputs rendered in every frame: what they add to 1,000 keystrokes and their frames",
                  "keys/typed/inputs:200/drawn:0", "keys/typed/inputs:1/drawn:0")
      .difference("199 more inputs as cached views: what they add to 1,000 keystrokes and their frames",
                  "keys/typed/inputs:200/drawn:1", "keys/typed/inputs:1/drawn:1")
      .difference("199 more inputs rendered in every frame: what they add to 1,000 frames alone",
                  "keys/frame_only/inputs:200/drawn:0", "keys/frame_only/inputs:1/drawn:0")
      .difference("199 more inputs as cached views: what they add to 1,000 frames alone",
                  "keys/frame_only/inputs:200/drawn:1", "keys/frame_only/inputs:1/drawn:1")
      .counter("frames per keystroke, 200 inputs rendered in every frame", "keys/typed/inputs:200/drawn:0", "frames")
      .counter("frames per keystroke, 200 inputs as cached views", "keys/typed/inputs:200/drawn:1", "frames")
      .ratio("a drag step past the edge of 100,000 lines (move, auto-scroll tick, frame), against the frame alone",
             "drag/step", "drag/frame_only")
      .counter("pixels the first drag step down scrolls", "drag/step", "px_down")
      .counter("pixels the step up after it scrolls", "drag/step", "px_up");
  return bench::run(reporter);
}
