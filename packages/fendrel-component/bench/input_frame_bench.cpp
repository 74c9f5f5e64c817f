// A frame of a view with 50 single-line inputs, 5 text areas and one code
// editor of 100,000 lines, each drawn through the input element with its
// options re-applied every frame, against the same view drawing the states'
// bare text elements, in the same run on the test platform. Each frame
// renders, lays out, prepaints and paints the whole tree under the window
// root. The notifications the input states and the window state send during
// an unchanged frame are counted (aim: none).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/input/editor.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/input/textarea.h"
#include "fendrel_component/root/window_state.h"

namespace {

using namespace fendrel;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::InputMode;
using fendrel_base::input::TextareaMode;
namespace input = fendrel_component::input;

// Builds a window of text inputs in one of two forms and times its frames, counting change
// notifications as it goes. InputWindow creates the input states once and shares them with the
// window's view, which calls build on every render to make new elements around those lasting
// states. The wrapped flag picks the input elements or the bare states; cells, texts and state
// setup are the same for both. Observers are attached after the warm-up frames, and run_frames
// turns their shared count into a per-frame counter.
constexpr int k_lines = 50;
constexpr int k_areas = 5;
constexpr std::size_t k_editor_lines = 100'000;

std::string editor_text() {
  std::string text;
  text.reserve(k_editor_lines * 28);
  for (std::size_t line = 0; line < k_editor_lines; ++line)
    text += fmt::format("let value_{} = {} + 1;\n", line, line % 97);
  return text;
}

struct States {
  std::vector<Entity<InputBaseState<InputMode>>> lines;
  std::vector<Entity<InputBaseState<TextareaMode>>> areas;
  std::optional<Entity<InputBaseState<EditorMode>>> editor;
};

AnyElement sized_cell(AnyElement child, float height) {
  Div cell = div();
  cell.style().size.width = Length(px(180));
  cell.style().size.height = Length(px(height));
  cell.push_child(std::move(child));
  return into_any_element(std::move(cell));
}

// Both forms go into cells of the same fixed size, so the page around the fields is laid out
// alike. The editor must exist by now, since it is dereferenced here; the view checks that before
// calling.
AnyElement build(const States& states, bool wrapped) {
  Div page = div();
  page.style().display = Display::Flex;
  page.style().flex_wrap = FlexWrap::Wrap;
  for (std::size_t i = 0; i < states.lines.size(); ++i) {
    // Of the 50 fields, five are disabled (9, 19, up to 49) and five read-only (8, 18, up to 48).
    // Field 0, which gets the focus, is neither.
    AnyElement field = wrapped ? into_any_element(input::Input(input::TextInputState(states.lines[i]))
                                                      .aria_label(SharedString::from_static("Field"))
                                                      .cleanable(false)
                                                      .disabled(i % 10 == 9)
                                                      .readonly(i % 10 == 8))
                               : into_any_element(states.lines[i]);
    page.push_child(sized_cell(std::move(field), 32));
  }
  for (const auto& area : states.areas) {
    AnyElement field = wrapped ? into_any_element(input::Textarea(area)
                                                      .aria_label(SharedString::from_static("Area"))
                                                      .height(Length(px(60))))
                               : into_any_element(area);
    page.push_child(sized_cell(std::move(field), 60));
  }
  AnyElement code = wrapped ? into_any_element(input::Editor(*states.editor)
                                                   .aria_label(SharedString::from_static("Editor"))
                                                   .height(Length(px(300))))
                            : into_any_element(*states.editor);
  Div box = div();
  box.style().size.width = Length(px(700));
  box.style().size.height = Length(px(300));
  box.push_child(std::move(code));
  page.push_child(into_any_element(std::move(box)));
  return into_any_element(std::move(page));
}

struct InputWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  // Shared ownership, because the view's render closure and the observers keep their own copies of
  // these pointers.
  std::shared_ptr<States> states = std::make_shared<States>();
  std::shared_ptr<int> notifications = std::make_shared<int>(0);

  explicit InputWindow(bool wrapped) {
    cx.update([](App& app) { fendrel_component::init(app); });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(1200), px(900)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& window, App& app) {
        Entity<fendrel::testing::Tree> content = app.new_entity<fendrel::testing::Tree>(
            [&](Context<fendrel::testing::Tree>&) {
              return fendrel::testing::Tree{[states = states, wrapped](Window&, App&) {
                // Creating the states needs an open window, so the window opens first and its view
                // draws an empty div until the editor, the last state to be made, is there.
                if (!states->editor)
                  return into_any_element(div());
                return build(*states, wrapped);
              }};
            });
        return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& rcx) {
          return fendrel_base::root::Root(AnyView(content), window, rcx);
        }));
      });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    const std::string code = editor_text();
    fendrel::testing::in_window(cx, handle, [&](Window& window, App& app) {
      for (int i = 0; i < k_lines; ++i)
        states->lines.push_back(make<InputMode>(fmt::format("field {}", i), window, app));
      for (int i = 0; i < k_areas; ++i)
        states->areas.push_back(make<TextareaMode>(fmt::format("area {}\nsecond line", i), window, app));
      states->editor = make<EditorMode>(code, window, app);
      states->lines.front().update(app, [&](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>&) {
        s.focus(window, app);
      });
    });
    // These frames come before the observers are attached, so notifications from filling, focusing
    // and first drawing the states stay out of the count.
    for (int warm = 0; warm < 4; ++warm)
      frame();
    cx.update([&](App& app) {
      // Each observer gets a copy of this lambda, and all copies raise the same integer through
      // the shared pointer. Detaching keeps an observation alive without a handle to store.
      auto count = [counter = notifications](auto, App&) { ++*counter; };
      for (const auto& line : states->lines)
        app.observe(line, count).detach();
      for (const auto& area : states->areas)
        app.observe(area, count).detach();
      app.observe(*states->editor, count).detach();
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        if (auto state = fendrel_component::root::WindowState::entity(window, app))
          app.observe(*state, count).detach();
      }));
    });
  }

  // Creates the state first and fills it in a separate update. The cursor is set after the text,
  // so each state starts with it at 0, however long its text.
  template <class M>
  Entity<InputBaseState<M>> make(const std::string& text, Window& window, App& app) {
    Entity<InputBaseState<M>> state = app.new_entity<InputBaseState<M>>(
        [&](Context<InputBaseState<M>>& scx) { return InputBaseState<M>::make(window, scx); });
    state.update(app, [&](InputBaseState<M>& s, Context<InputBaseState<M>>& scx) {
      s.set_value(text, window, scx);
      s.set_cursor_to(0);
    });
    return state;
  }

  // refresh asks for a redraw even though nothing changed; without it an idle window would have no
  // reason to draw. The value draw returns is consumed at once, before another frame can start.
  // Running until parked then finishes the tasks the frame set off, so their cost and their
  // notifications belong to this frame.
  void frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    cx.with_app([&](App& app) {
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        window.refresh();
        ArenaClearNeeded clear = window.draw(app);
        std::move(clear).clear(app);
      }));
    });
    cx.run_until_parked();
  }
};

void run_frames(benchmark::State& state, bool wrapped) {
  InputWindow window(wrapped);
  // The count is compared with its value at the start of the loop and divided by the frames drawn:
  // 600 more notifications over 300 frames would report 2.0. With no frames it reports 0 instead
  // of dividing by zero.
  const int before = *window.notifications;
  std::int64_t frames = 0;
  for (auto _ : state) {
    window.frame();
    ++frames;
  }
  state.counters["notifications"] =
      frames == 0 ? 0.0 : static_cast<double>(*window.notifications - before) / static_cast<double>(frames);
}

// BENCHMARK registers functions that take just the state, so these two fix the flag.
void with_inputs(benchmark::State& state) { run_frames(state, true); }
void bare_states(benchmark::State& state) { run_frames(state, false); }

}  // namespace

BENCHMARK(with_inputs)->Name("frame_inputs/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bare_states)->Name("frame_inputs/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  // Both names and the "notifications" key must match the registrations and the counter set in
  // run_frames.
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_inputs/baseline")
      .ratio("a frame of 50 inputs, 5 text areas and a 100,000-line editor through the input element against "
             "their bare text elements (aim: within 1.3)",
             "frame_inputs/ours", "frame_inputs/baseline")
      .counter("notifications per unchanged frame through the input element (aim: 0)", "frame_inputs/ours",
               "notifications")
      .counter("notifications per unchanged frame, bare", "frame_inputs/baseline", "notifications");
  return bench::run(reporter);
}
