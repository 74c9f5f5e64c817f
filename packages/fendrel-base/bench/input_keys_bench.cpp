// What a key costs from the keystroke to the frame that shows it, in a
// focused code editor (no highlighter) rendered as a view, 1,000 px square,
// in an active window of the test platform with its own fonts, after
// `fendrel_base::init` (the framework's bindings and the base library's,
// among them the 49 of "Input"). The editor holds a generated 100,000-line
// text with 100 carets, one in every 1,000 lines, the primary at the middle,
// each inside the "value_" every line has, after its "a".
//
// Every iteration puts the input back as it found it, so each one measures
// the same work: "right" then "left", and "backspace" then "a" (each caret
// deletes the "a" before it and types it back), each keystroke followed by
// a whole frame. Times are per keystroke (half an iteration); the Backspace
// figure is thus the mean of a Backspace and a typed letter. The restoring
// keys hold no modifier: a modifier press alone redraws the editor (its
// cursor shape follows alt), which would add a frame to the key after it.
//
// Each is measured in the same run:
// - through the keymap, the key pressed as a user presses it: the key down
//   (matched against the keymap and dispatched to the input's listeners, or
//   handed to the input handler as text), the frame, then the key up;
// - the same with the whole press, key up included, typed by
//   `simulate_keystrokes` before the frame: the key up then finds the window
//   changed and the window draws a frame of its own to match it, so this
//   pays two frames a keystroke;
// - the same handlers called directly in an update of the input (`right`
//   and `left`; `backspace` and the typed text's `replace_text_in_range`),
//   with the same frames: the keymap path's ratio to it is the dispatch's
//   overhead;
// - the frames alone, nothing changed between them.
// The aim is under 2 ms from a keystroke to its frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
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
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/base/state.h"

namespace {

using namespace fendrel_base::input;
using fendrel::App;
using fendrel::Context;
using fendrel::Window;

constexpr std::size_t k_lines = 100'000;
constexpr std::size_t k_carets = 100;
constexpr float k_window_side = 1'000;
// Where each caret sits in its line ("    let value_N = ..."): just after
// the "a" of "value_", away from the indentation and from any bracket, so
// Backspace deletes that letter and typing "a" puts it back.
constexpr std::size_t k_caret_column = 10;

const std::string& ik_text() {
  static const std::string text = bench::generated_code_lines(k_lines);
  return text;
}

// The window's root: a column filling the window, the editor its child.
struct KeysRoot {
  std::optional<fendrel::Entity<InputBaseState<EditorMode>>> input;

  fendrel::Div render(Window&, Context<KeysRoot>&) {
    fendrel::Div column = bench::window_column();
    if (input)
      column = auto(std::move(column)).child(*input);
    return column;
  }
};

// The focused code editor of the header, drawn once and scrolled to its
// primary caret.
class KeysEditor {
 public:
  using State = InputBaseState<EditorMode>;
  using Cx = Context<State>;

  KeysEditor() {
    m_cx.update([](App& app) { fendrel_base::init(app); });
    m_window = fendrel::testing::open_view<KeysRoot>(
        m_cx, [](Context<KeysRoot>&) { return KeysRoot{}; }, {fendrel::px(k_window_side), fendrel::px(k_window_side)});
    fendrel::testing::in_window(m_cx, m_window, [&](Window& window, App& app) {
      m_input = app.new_entity<State>([&](Cx& cx) { return State::make(window, cx); });
      std::optional<fendrel::Entity<KeysRoot>> root = window.root_view()->entity().template downcast<KeysRoot>();
      app.update_entity(*root, [&](KeysRoot& r, Context<KeysRoot>& rc) {
        r.input = m_input;
        rc.notify();
      });
      window.focus(app.read_entity(*m_input).focus_handle());
    });
    fendrel::testing::test_window(m_cx, m_window).simulate_active_status_change(true);
    run([&](State& s, Window& w, Cx& cx) {
      s.replace_text_in_ranges({{{0, 0}, ik_text()}}, w, cx);
      s.history().clear();
      std::vector<CursorSelection> list;
      for (const std::size_t at : carets(s.text())) {
        CursorSelection caret;
        caret.start = caret.end = at;
        caret.id = list.size();
        list.push_back(caret);
      }
      s.set_selections(Selections(std::move(list)));
    });
    frame();
    // A move scrolls the primary caret into view; from then on every frame
    // shows the same rows.
    keys("right");
    keys("left");
    frame();
  }

  KeysEditor(const KeysEditor&) = delete;
  KeysEditor& operator=(const KeysEditor&) = delete;

  // The carets' offsets, the primary (the middle one) first.
  static std::vector<std::size_t> carets(const Rope& text) {
    std::vector<std::size_t> offsets;
    offsets.push_back(text.line_start(k_lines / 2 + 500) + k_caret_column);
    for (std::size_t i = 0; i < k_carets; ++i)
      if (i != k_carets / 2)
        offsets.push_back(text.line_start(i * (k_lines / k_carets) + 500) + k_caret_column);
    return offsets;
  }

  // `keystrokes` typed into the window, what they queued run, and a frame.
  // The key up comes before the frame, and the window draws a frame of its
  // own to match it against what the key changed.
  void keys(std::string_view keystrokes) {
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(m_cx, m_window), keystrokes);
    m_cx.run_until_parked();
    frame();
  }

  // What pressing `keystroke` delivers, as `simulate_keystrokes` delivers it.
  static std::vector<fendrel::PlatformInput> press_of(std::string_view keystroke) {
    std::expected<fendrel::Keystroke, fendrel::InvalidKeystrokeError> parsed = fendrel::Keystroke::parse(keystroke);
    if (!parsed)
      throw std::runtime_error("the keystroke \"" + std::string(keystroke) + "\" does not parse");
    return fendrel::keystroke_inputs(*parsed, {}, {});
  }

  // One key press as a user types it: the frame follows the key down, what
  // it queued run, and the key up (and the modifiers' release) comes after
  // the frame.
  void press(const std::vector<fendrel::PlatformInput>& inputs) {
    fendrel::testing::TestWindow& window = fendrel::testing::test_window(m_cx, m_window);
    for (const fendrel::PlatformInput& input : inputs) {
      static_cast<void>(window.simulate_input(input));
      if (input.kind() == fendrel::PlatformInputKind::KeyDown) {
        m_cx.run_until_parked();
        frame();
      }
    }
    m_cx.run_until_parked();
  }

  std::uint64_t frames_drawn() { return fendrel::testing::frames_drawn(m_cx, m_window); }

  // `f(state, window, cx)` in one update of the input, what it queued run,
  // and a frame.
  template <class F>
  void call(F&& f) {
    run(std::forward<F>(f));
    frame();
  }

  void frame() { static_cast<void>(fendrel::testing::draw_frame(m_cx, m_window)); }

  const State& state() {
    return m_cx.with_app([&](App& app) -> const State& { return app.read_entity(*m_input); });
  }

  // The carets' heads in text order.
  std::vector<std::size_t> heads() {
    std::vector<std::size_t> out;
    for (const CursorSelection& selection : state().selections())
      out.push_back(selection.head());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  template <class F>
  void run(F&& f) {
    fendrel::testing::in_window(m_cx, m_window, [&](Window& window, App& app) {
      app.update_entity(*m_input, [&](State& s, Cx& cx) { f(s, window, cx); });
    });
    m_cx.run_until_parked();
  }

  fendrel::testing::TestAppContext m_cx;
  fendrel::AnyWindowHandle m_window;
  std::optional<fendrel::Entity<State>> m_input;
};

KeysEditor& ik_editor() {
  static KeysEditor* editor = new KeysEditor();
  return *editor;
}

// The carets where they started, in text order.
std::vector<std::size_t> ik_home(KeysEditor& editor) {
  std::vector<std::size_t> home = KeysEditor::carets(editor.state().text());
  std::sort(home.begin(), home.end());
  return home;
}

// Whether the editor is as the setup left it: the whole text, the 100
// carets at their places, the last frame at the primary caret's rows.
bool ik_steady(benchmark::State& state, KeysEditor& editor) {
  if (editor.state().text().len() != ik_text().size()) {
    state.SkipWithError("the text did not come back");
    return false;
  }
  if (editor.heads() != ik_home(editor)) {
    state.SkipWithError("the carets did not come back");
    return false;
  }
  const std::optional<LastLayout>& last = editor.state().last_layout();
  const std::size_t primary_line = k_lines / 2 + 500;
  if (!last || last->visible_start > primary_line || last->visible_end <= primary_line) {
    state.SkipWithError("the frame does not show the primary caret");
    return false;
  }
  state.counters["rows"] = static_cast<double>(last->visible_rows.size());
  return true;
}

// The key `there` (through `deliver`), checked to reach the input once
// before the loop: `effect` tells whether it did what its handler does;
// `back` puts the input back.
template <class Deliver, class Effect>
bool ik_reaches(benchmark::State& state, KeysEditor& editor, Deliver&& deliver, std::string_view there,
                std::string_view back, Effect&& effect, const char* failure) {
  deliver(editor, there);
  const bool reached = effect(editor);
  deliver(editor, back);
  if (!reached)
    state.SkipWithError(failure);
  return reached;
}

bool ik_moved_right(KeysEditor& editor) {
  std::vector<std::size_t> home = ik_home(editor);
  for (std::size_t& at : home)
    ++at;
  return editor.heads() == home;
}

bool ik_deleted(KeysEditor& editor) { return editor.state().text().len() == ik_text().size() - k_carets; }

void ik_by_press(KeysEditor& editor, std::string_view key) { editor.press(KeysEditor::press_of(key)); }
void ik_by_keys(KeysEditor& editor, std::string_view key) { editor.keys(key); }

// Two keystrokes an iteration; the frames drawn per keystroke, those the
// window drew itself included.
void ik_finish(benchmark::State& state, KeysEditor& editor, std::uint64_t frames_at_start) {
  const auto keystrokes = static_cast<std::int64_t>(state.iterations() * 2);
  state.SetItemsProcessed(keystrokes);
  state.counters["frames"] = static_cast<double>(editor.frames_drawn() - frames_at_start) /
                             static_cast<double>(std::max<std::int64_t>(keystrokes, 1));
  ik_steady(state, editor);
}

// `there` then `back` through the keymap, each pressed as a user presses
// it (the frame before the key up), or, with `release_first`, typed whole
// by `simulate_keystrokes` before the frame.
template <class Effect>
void ik_keymap_pair(benchmark::State& state, std::string_view there, std::string_view back, bool release_first,
                    Effect&& effect, const char* failure) {
  KeysEditor& editor = ik_editor();
  if (!ik_steady(state, editor))
    return;
  if (release_first) {
    if (!ik_reaches(state, editor, ik_by_keys, there, back, effect, failure))
      return;
    const std::uint64_t start = editor.frames_drawn();
    for (auto _ : state) {
      editor.keys(there);
      editor.keys(back);
    }
    ik_finish(state, editor, start);
  } else {
    if (!ik_reaches(state, editor, ik_by_press, there, back, effect, failure))
      return;
    const std::vector<fendrel::PlatformInput> there_press = KeysEditor::press_of(there);
    const std::vector<fendrel::PlatformInput> back_press = KeysEditor::press_of(back);
    const std::uint64_t start = editor.frames_drawn();
    for (auto _ : state) {
      editor.press(there_press);
      editor.press(back_press);
    }
    ik_finish(state, editor, start);
  }
}

// `there` then `back` as handler calls in updates of the input.
template <class There, class Back>
void ik_direct_pair(benchmark::State& state, There&& there, Back&& back) {
  KeysEditor& editor = ik_editor();
  if (!ik_steady(state, editor))
    return;
  const std::uint64_t start = editor.frames_drawn();
  for (auto _ : state) {
    editor.call(there);
    editor.call(back);
  }
  ik_finish(state, editor, start);
}

// ---------------------------------------------------------------------------
// Right (and Left back)

constexpr const char* k_right_failed = "\"right\" did not move the carets";

void right_keymap(benchmark::State& state) {
  ik_keymap_pair(state, "right", "left", false, ik_moved_right, k_right_failed);
}

void right_keymap_release_first(benchmark::State& state) {
  ik_keymap_pair(state, "right", "left", true, ik_moved_right, k_right_failed);
}

void right_direct(benchmark::State& state) {
  ik_direct_pair(
      state, [](KeysEditor::State& s, Window& w, KeysEditor::Cx& cx) { static_cast<void>(s.right(w, cx)); },
      [](KeysEditor::State& s, Window& w, KeysEditor::Cx& cx) { static_cast<void>(s.left(w, cx)); });
}

// ---------------------------------------------------------------------------
// Backspace (and the letter typed back)

constexpr const char* k_backspace_failed = "\"backspace\" did not delete at the carets";

void backspace_keymap(benchmark::State& state) {
  ik_keymap_pair(state, "backspace", "a", false, ik_deleted, k_backspace_failed);
}

void backspace_keymap_release_first(benchmark::State& state) {
  ik_keymap_pair(state, "backspace", "a", true, ik_deleted, k_backspace_failed);
}

void backspace_direct(benchmark::State& state) {
  ik_direct_pair(
      state, [](KeysEditor::State& s, Window& w, KeysEditor::Cx& cx) { s.backspace(w, cx); },
      [](KeysEditor::State& s, Window& w, KeysEditor::Cx& cx) { s.replace_text_in_range(std::nullopt, "a", w, cx); });
}

// ---------------------------------------------------------------------------
// The frames alone

void frame_only(benchmark::State& state) {
  KeysEditor& editor = ik_editor();
  if (!ik_steady(state, editor))
    return;
  const std::uint64_t start = editor.frames_drawn();
  for (auto _ : state) {
    editor.frame();
    editor.frame();
  }
  ik_finish(state, editor, start);
}

}  // namespace

int main(int argc, char** argv) {
  (void)ik_text();
  auto add = [](const char* name, void (*run)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMicrosecond)->UseRealTime();
  };
  add("right/keymap", right_keymap);
  add("right/keymap_release_first", right_keymap_release_first);
  add("right/direct", right_direct);
  add("backspace/keymap", backspace_keymap);
  add("backspace/keymap_release_first", backspace_keymap_release_first);
  add("backspace/direct", backspace_direct);
  add("frame_only", frame_only);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Item, "µs per keystroke", "frame_only")
      .ratio("Right (and Left back) at 100 carets through the keymap, against the handlers called directly, each "
             "with its frame",
             "right/keymap", "right/direct")
      .ratio("Backspace (and the letter typed back) at 100 carets through the keymap, against the handlers called directly, "
             "each with its frame",
             "backspace/keymap", "backspace/direct")
      .ratio("Right with the key released before the frame (the window draws one more to match the key up), "
             "against the handlers called directly",
             "right/keymap_release_first", "right/direct")
      .ratio("Backspace with the key released before the frame, against the handlers called directly",
             "backspace/keymap_release_first", "backspace/direct")
      .counter("frames per keystroke, Right through the keymap", "right/keymap", "frames")
      .counter("frames per keystroke, Right released before the frame", "right/keymap_release_first", "frames")
      .counter("frames per keystroke, Backspace through the keymap", "backspace/keymap", "frames");
  return bench::run(reporter);
}
