// How fast an input's text element draws, in a code editor 1,000 px tall in
// a window of the test platform whose text is shaped by the real font back
// end (the tree's own fonts, DejaVu Sans Mono as the text font), each case
// against a baseline of the same run:
// - one frame (prepaint and paint into the scene) of a 100,000-line text
//   scrolled to its middle, against shaping the lines that frame shows with
//   `WindowTextSystem::shape_line`, warm (the same strings every time, so the
//   line-layout cache answers): what the element adds over the shaping it
//   cannot avoid. Painting the glyphs into the scene is most of a frame and
//   no part of that baseline, so a second one draws the same rows as a
//   column of the framework's plain text in the same window: the
//   difference from it is the element's own work;
// - one character typed at the caret in the middle of that text, with the
//   frame after it, against the same warm shaping;
// - one frame of a single 1 MB line with soft wrap off, cold (its first byte
//   changed since the last frame) against shaping a line not shaped before, and
//   warm (unchanged) against shaping the same line warm. The element shapes
//   whole buffer lines, so the whole line is what both sides pay for; a
//   third baseline shapes only the part the frame shows, to tell how far the
//   warm frame is from an element that cut its rows to the bounds.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "generated_code.h"
#include "fendrel/app/app.h"
#include "fendrel/app/application.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_dispatcher.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/element/text_element.h"
#include "fendrel_base/input/base/state.h"

namespace {

using namespace fendrel_base::input;
using fendrel::AnyElement;
using fendrel::AnyWindowHandle;
using fendrel::App;
using fendrel::Context;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::SharedString;
using fendrel::Size;
using fendrel::TextRun;
using fendrel::Window;

constexpr std::size_t k_lines = 100'000;
constexpr std::size_t k_long_line_bytes = 1u << 20;
constexpr float k_editor_width = 1'000;
constexpr float k_editor_height = 1'000;

const std::string& code_text() {
  static const std::string text = bench::generated_code_lines(k_lines);
  return text;
}

// 1 MB of code on one line.
const std::string& long_line() {
  static const std::string line = [] {
    std::string out;
    for (std::size_t i = 0; out.size() < k_long_line_bytes; ++i) {
      out.append("let value_");
      out.append(std::to_string(i));
      out.append(" = compute(value, \"name\"); ");
    }
    out.resize(k_long_line_bytes);
    return out;
  }();
  return line;
}

fendrel::TextStyle editor_text_style() {
  fendrel::TextStyle style;
  style.font_family = SharedString::from_static("DejaVu Sans Mono");
  return style;
}

// The test platform with the real font back end in place of its monospace
// stand-in: every call but `text_system` goes to the test platform, so its
// windows, displays and dispatcher behave as in the tests.
class RealFontsPlatform final : public fendrel::Platform {
 public:
  RealFontsPlatform(std::shared_ptr<fendrel::testing::TestPlatform> inner,
                    std::shared_ptr<fendrel::PlatformTextSystem> fonts)
      : m_inner(std::move(inner)), m_fonts(std::move(fonts)) {}

  fendrel::BackgroundExecutor background_executor() const override { return m_inner->background_executor(); }
  fendrel::ForegroundExecutor foreground_executor() const override { return m_inner->foreground_executor(); }
  std::shared_ptr<fendrel::PlatformTextSystem> text_system() const override { return m_fonts; }
  std::unique_ptr<fendrel::PlatformKeyboardLayout> keyboard_layout() const override {
    return m_inner->keyboard_layout();
  }
  std::shared_ptr<fendrel::PlatformKeyboardMapper> keyboard_mapper() const override {
    return m_inner->keyboard_mapper();
  }
  void on_keyboard_layout_change(std::move_only_function<void()> callback) override {
    m_inner->on_keyboard_layout_change(std::move(callback));
  }
  void run(std::move_only_function<void()> on_finish_launching) override { m_inner->run(std::move(on_finish_launching)); }
  void quit() override { m_inner->quit(); }
  void on_quit(std::move_only_function<bool()> callback) override { m_inner->on_quit(std::move(callback)); }
  std::vector<std::shared_ptr<fendrel::PlatformDisplay>> displays() const override { return m_inner->displays(); }
  std::shared_ptr<fendrel::PlatformDisplay> primary_display() const override { return m_inner->primary_display(); }
  std::optional<fendrel::WindowId> active_window() const override { return m_inner->active_window(); }
  base::Result<std::unique_ptr<fendrel::PlatformWindow>> open_window(fendrel::WindowId handle,
                                                                     fendrel::WindowParams params) override {
    return m_inner->open_window(handle, std::move(params));
  }
  void set_cursor_style(fendrel::CursorStyle style) override { m_inner->set_cursor_style(style); }
  void hide_cursor_until_mouse_moves() override { m_inner->hide_cursor_until_mouse_moves(); }
  std::optional<fendrel::WindowButtonLayout> button_layout() const override { return m_inner->button_layout(); }
  fendrel::ThermalState thermal_state() const override { return m_inner->thermal_state(); }
  void on_thermal_state_change(std::move_only_function<void()> callback) override {
    m_inner->on_thermal_state_change(std::move(callback));
  }
  void on_system_sleep(std::move_only_function<void()> callback) override {
    m_inner->on_system_sleep(std::move(callback));
  }
  void on_system_wake(std::move_only_function<void()> callback) override {
    m_inner->on_system_wake(std::move(callback));
  }
  void write_to_clipboard(fendrel::ClipboardItem item) override { m_inner->write_to_clipboard(std::move(item)); }
  std::optional<fendrel::ClipboardItem> read_from_clipboard() override { return m_inner->read_from_clipboard(); }
  void write_to_primary(fendrel::ClipboardItem item) override { m_inner->write_to_primary(std::move(item)); }
  std::optional<fendrel::ClipboardItem> read_from_primary() override { return m_inner->read_from_primary(); }

 private:
  std::shared_ptr<fendrel::testing::TestPlatform> m_inner;
  std::shared_ptr<fendrel::PlatformTextSystem> m_fonts;
};

// A code editor 1,000 px square drawn by its text element in a window of
// the test platform with real fonts, holding a given text with an empty
// history. Frames are drawn whole, every view rendered afresh.
class Editor {
 public:
  using State = InputBaseState<EditorMode>;
  using Cx = Context<State>;

  template <class F>
  decltype(auto) with_app(F&& f) {
    fendrel::AppBorrow app = m_application->cell()->borrow_mut();
    return std::forward<F>(f)(*app);
  }
  template <class F>
  decltype(auto) update(F&& f) {
    fendrel::AppBorrow app = m_application->cell()->borrow_mut();
    return app->update(std::forward<F>(f));
  }

  template <class F>
  decltype(auto) in_window(F&& f) {
    return with_app([&](App& app) {
      auto result = app.update_window(*m_window, [&](fendrel::AnyView&, Window& window, App& app) { return f(window, app); });
      if (!result)
        throw std::runtime_error(result.error().message);
      if constexpr (!std::is_void_v<std::invoke_result_t<F&, Window&, App&>>)
        return std::move(*result);
    });
  }

  explicit Editor(std::string_view text) {
    fendrel::testing::use_test_fonts();
    m_dispatcher = std::make_shared<fendrel::testing::TestDispatcher>(fendrel::testing::TestDispatcherOptions{});
    m_test_platform = std::make_shared<fendrel::testing::TestPlatform>(m_dispatcher);
    m_previous_sink = fendrel::set_log_sink(std::make_shared<fendrel::testing::CapturedLogs>());
    m_application.emplace(fendrel::Application::with_platform(
        std::make_shared<RealFontsPlatform>(m_test_platform, std::make_shared<fendrel::fonts::FontSystem>())));
    update([&](App& app) {
      fendrel::WindowOptions options;
      options.window_bounds =
          fendrel::WindowBounds::windowed({{}, {px(k_editor_width + 100), px(k_editor_height + 100)}});
      base::Result<AnyWindowHandle> handle = app.open_window(std::move(options), [&](Window&, App& app) {
        return fendrel::AnyView(app.new_entity<fendrel::testing::Tree>([this](Context<fendrel::testing::Tree>&) {
          return fendrel::testing::Tree{[this](Window&, App&) { return build(); }};
        }));
      });
      if (!handle)
        throw std::runtime_error("cannot open the window: " + handle.error().message);
      m_window = *handle;
    });
    in_window([&](Window& window, App& app) {
      m_input = app.new_entity<State>([&](Cx& cx) { return State::make(window, cx); });
    });
    run([&](State& s, Window& w, Cx& cx) {
      s.replace_text_in_ranges({{{0, 0}, text}}, w, cx);
      s.history().clear();
    });
    m_dispatcher->run_until_parked();
  }

  ~Editor() {
    m_application.reset();
    m_dispatcher->run_until_parked();
    fendrel::set_log_sink(m_previous_sink);
  }

  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // `f(state, window, cx)` in one update of the input, and what it queued.
  template <class F>
  void run(F&& f) {
    in_window([&](Window& window, App& app) {
      app.update_entity(*m_input, [&](State& state, Cx& cx) { f(state, window, cx); });
    });
    m_dispatcher->run_until_parked();
  }

  // One whole frame: every view renders, the element prepaints and paints
  // into the scene, the arena is cleared as after presenting.
  void frame() {
    with_app([&](App& app) {
      static_cast<void>(app.update_window(*m_window, [&](fendrel::AnyView&, Window& window, App& app) {
        window.refresh();
        fendrel::ArenaClearNeeded clear = window.draw(app);
        std::move(clear).clear(app);
      }));
    });
  }

  // The caret at `offset`, nothing selected.
  void put_caret(std::size_t offset) {
    run([&](State& s, Window&, Cx&) {
      CursorSelection caret;
      caret.start = caret.end = offset;
      s.set_selections(Selections({caret}));
    });
  }

  // From now on the window shows these rows as a column of plain text in
  // place of the editor, or the editor again.
  void show_column(std::optional<std::vector<SharedString>> rows) { m_column = std::move(rows); }

  // The family of the face the first row of the last frame was shaped
  // with, as the font back end names it.
  std::string first_row_family() {
    const LastLayout& last = *state().last_layout();
    const auto* row = std::get_if<fendrel::ShapedLine>(&last.lines->front().lines[0].content);
    if (row == nullptr || row->layout->runs.empty())
      return {};
    return with_app([&](App& app) {
      auto fonts = std::dynamic_pointer_cast<fendrel::fonts::FontSystem>(app.text_system()->platform_text_system());
      return fonts ? fonts->family_name(row->layout->runs.front().font_id) : std::string();
    });
  }

  const State& state() {
    return with_app([&](App& app) -> const State& { return app.read_entity(*m_input); });
  }


 private:
  AnyElement build() {
    fendrel::TextStyleRefinement text;
    text.font_family = editor_text_style().font_family;
    fendrel::Div holder = fendrel::testing::sized(fendrel::div(), k_editor_width, k_editor_height)
                              .display(fendrel::Display::Flex)
                              .flex_direction(fendrel::FlexDirection::Column)
                              .text(text);
    if (m_column) {
      holder = auto(std::move(holder)).overflow(fendrel::Overflow::Hidden);
      for (const SharedString& row : *m_column)
        holder.push_child(fendrel::into_any_element(fendrel::div().child(row)));
    } else if (m_input) {
      holder.push_child(fendrel::into_any_element(TextElement<EditorMode>(*m_input, SharedString())));
    }
    return fendrel::into_any_element(std::move(holder));
  }

  std::shared_ptr<fendrel::testing::TestDispatcher> m_dispatcher;
  std::shared_ptr<fendrel::testing::TestPlatform> m_test_platform;
  std::shared_ptr<fendrel::LogSink> m_previous_sink;
  std::optional<fendrel::Application> m_application;
  std::optional<AnyWindowHandle> m_window;
  std::optional<fendrel::Entity<State>> m_input;
  std::optional<std::vector<SharedString>> m_column;
};

// The 100,000-line editor after a first frame, scrolled to the middle with
// the caret at the start of the middle line, and a second frame drawn there.
Editor& middle_editor() {
  static Editor* editor = [] {
    auto* made = new Editor(code_text());
    made->put_caret(made->state().text().line_start(k_lines / 2));
    made->frame();
    const Pixels line_height = made->in_window([](Window& w, App&) { return w.line_height(); });
    made->run([&](Editor::State& s, Window&, Editor::Cx& cx) {
      s.update_scroll_offset(Point<Pixels>{px(0), -(line_height * static_cast<float>(k_lines / 2 - 10))}, cx);
    });
    made->frame();
    made->frame();
    if (made->first_row_family() != "DejaVu Sans Mono")
      throw std::runtime_error("the rows were not shaped with DejaVu Sans Mono: " + made->first_row_family());
    return made;
  }();
  return *editor;
}

// The strings of the rows the last frame drew, and shaping them through the
// window's text system with the editor's font and one plain run each.
struct VisibleShaping {
  std::vector<SharedString> rows;
  TextRun run = fendrel::text_run_for(editor_text_style(), 0);
  Pixels font_size;

  explicit VisibleShaping(Editor& editor) {
    const LastLayout& last = *editor.state().last_layout();
    for (const LineLayout& line : *last.lines)
      for (const InputLine& row : line.lines)
        rows.push_back(row.text);
    font_size = editor.in_window(
        [](Window& w, App&) { return editor_text_style().font_size_in_pixels(w.rem_size()); });
  }

  std::size_t shape(Window& window) {
    std::size_t glyphs = 0;
    for (const SharedString& row : rows) {
      run.len = row.size();
      glyphs += window.expect_text_system().shape_line(row, font_size, {&run, 1}, std::nullopt).len();
    }
    return glyphs;
  }
};

// ---------------------------------------------------------------------------
// A frame of the middle of 100,000 lines

void middle_frame(benchmark::State& state) {
  Editor& editor = middle_editor();
  for (auto _ : state)
    editor.frame();
  state.counters["rows"] = static_cast<double>(VisibleShaping(editor).rows.size());
  state.counters["first_line"] = static_cast<double>(editor.state().last_layout()->visible_start);
}

void middle_shaping(benchmark::State& state) {
  Editor& editor = middle_editor();
  VisibleShaping shaping(editor);
  editor.in_window([&](Window& window, App&) {
    for (auto _ : state)
      benchmark::DoNotOptimize(shaping.shape(window));
  });
  state.counters["rows"] = static_cast<double>(shaping.rows.size());
}

// The same rows drawn by the framework's plain text, one row a child of a
// column as tall as the editor: a frame without the element's own work.
void middle_column(benchmark::State& state) {
  Editor& editor = middle_editor();
  VisibleShaping shaping(editor);
  editor.show_column(shaping.rows);
  editor.frame();
  for (auto _ : state)
    editor.frame();
  editor.show_column(std::nullopt);
  editor.frame();
  state.counters["rows"] = static_cast<double>(shaping.rows.size());
}

// ---------------------------------------------------------------------------
// A typed character and the frame after it

// Each pass types the next letter of the alphabet at the caret, so the line
// it lands on is one the layout cache has not seen in the last two frames;
// untimed, the letter is taken out again and the caret put back, so every
// pass types into the same line.
void typed_frame(benchmark::State& state) {
  Editor& editor = middle_editor();
  const std::size_t caret = editor.state().text().line_start(k_lines / 2);
  editor.put_caret(caret);
  editor.frame();
  std::size_t letter = 0;
  for (auto _ : state) {
    const std::string typed(1, static_cast<char>('a' + letter++ % 26));
    editor.run([&](Editor::State& s, Window& w, Editor::Cx& cx) { s.replace_text_in_range(std::nullopt, typed, w, cx); });
    editor.frame();
    state.PauseTiming();
    editor.run([&](Editor::State& s, Window& w, Editor::Cx& cx) {
      s.replace_text_in_ranges({{{caret, caret + 1}, ""}}, w, cx);
      s.history().clear();
    });
    editor.put_caret(caret);
    state.ResumeTiming();
  }
  if (editor.state().text().len() != code_text().size())
    state.SkipWithError("the typed letters were left behind");
}

// ---------------------------------------------------------------------------
// A 1 MB line without soft wrap

Editor& long_line_editor() {
  static Editor* editor = [] {
    auto* made = new Editor(long_line());
    made->run([](Editor::State& s, Window&, Editor::Cx& cx) { s.set_soft_wrap(false, cx); });
    made->put_caret(0);
    made->frame();
    made->frame();
    return made;
  }();
  return *editor;
}

// Untimed before each frame: the line's first byte becomes the next letter.
void long_line_cold(benchmark::State& state) {
  Editor& editor = long_line_editor();
  std::size_t letter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string typed(1, static_cast<char>('a' + letter++ % 26));
    editor.run([&](Editor::State& s, Window& w, Editor::Cx& cx) {
      s.replace_text_in_ranges({{{0, 1}, typed}}, w, cx);
      s.history().clear();
    });
    editor.put_caret(0);
    state.ResumeTiming();
    editor.frame();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_long_line_bytes));
}

void long_line_warm(benchmark::State& state) {
  Editor& editor = long_line_editor();
  editor.frame();
  for (auto _ : state)
    editor.frame();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_long_line_bytes));
}

struct LongLineShaping {
  TextRun run = fendrel::text_run_for(editor_text_style(), k_long_line_bytes);
  Pixels font_size;
  explicit LongLineShaping(Editor& editor)
      : font_size(editor.in_window(
            [](Window& w, App&) { return editor_text_style().font_size_in_pixels(w.rem_size()); })) {}
  std::size_t shape(Window& window, SharedString text) {
    run.len = text.size();
    return window.expect_text_system().shape_line(std::move(text), font_size, {&run, 1}, std::nullopt).len();
  }
};

// Each pass shapes a line no earlier pass shaped (its first bytes count the
// passes), and ends the cache's frame untimed, as a window's frame does, so
// the layouts of old passes are dropped.
void long_line_shaping_cold(benchmark::State& state) {
  Editor& editor = long_line_editor();
  LongLineShaping shaping(editor);
  std::string line = long_line();
  std::size_t pass = 0;
  editor.in_window([&](Window& window, App&) {
    for (auto _ : state) {
      state.PauseTiming();
      const std::string count = std::to_string(pass++);
      line.replace(0, count.size(), count);
      SharedString text(line);
      state.ResumeTiming();
      benchmark::DoNotOptimize(shaping.shape(window, std::move(text)));
      state.PauseTiming();
      window.expect_text_system().line_layout_cache().finish_frame();
      state.ResumeTiming();
    }
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_long_line_bytes));
}

void long_line_shaping_warm(benchmark::State& state) {
  Editor& editor = long_line_editor();
  LongLineShaping shaping(editor);
  const SharedString text(long_line());
  editor.in_window([&](Window& window, App&) {
    shaping.shape(window, text);
    for (auto _ : state)
      benchmark::DoNotOptimize(shaping.shape(window, text));
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_long_line_bytes));
}

// What 1,000 px of the line show at the scroll's start: its first 200
// bytes, more than the monospace face fits in the editor's width.
void long_line_shaping_visible(benchmark::State& state) {
  Editor& editor = long_line_editor();
  LongLineShaping shaping(editor);
  const SharedString text(long_line().substr(0, 200));
  editor.in_window([&](Window& window, App&) {
    for (auto _ : state)
      benchmark::DoNotOptimize(shaping.shape(window, text));
  });
}

}  // namespace

int main(int argc, char** argv) {
  (void)code_text();
  (void)long_line();
  benchmark::RegisterBenchmark("middle_frame/ours", middle_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("middle_frame/baseline", middle_shaping)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("middle_frame/same_rows_as_a_column", middle_column)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("typed_frame/ours", typed_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("long_line_cold/ours", long_line_cold)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("long_line_cold/baseline", long_line_shaping_cold)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("long_line_warm/ours", long_line_warm)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("long_line_warm/baseline", long_line_shaping_warm)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("long_line_visible_part", long_line_shaping_visible)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame")
      .ratio("a frame of the middle of 100,000 lines, against warm shaping of its rows", "middle_frame/ours",
             "middle_frame/baseline")
      .ratio("a frame of the middle of 100,000 lines, against a column of its rows as plain text",
             "middle_frame/ours", "middle_frame/same_rows_as_a_column")
      .ratio("a typed character and its frame, against warm shaping of the frame's rows", "typed_frame/ours",
             "middle_frame/baseline")
      .ratio("a frame of a changed 1 MB line, against shaping the changed line", "long_line_cold/ours",
             "long_line_cold/baseline")
      .ratio("a frame of an unchanged 1 MB line, against shaping the same line warm", "long_line_warm/ours",
             "long_line_warm/baseline")
      .ratio("a frame of an unchanged 1 MB line, against shaping the part it shows", "long_line_warm/ours",
             "long_line_visible_part");
  return bench::run(reporter);
}
