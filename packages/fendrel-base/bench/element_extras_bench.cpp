// What the text element's extras add to a frame (prepaint and paint into the
// scene) of an input 1,000 px tall in a window of the test platform, with its
// own fonts, each case against the same frame without the extra, in the same
// run:
// - a focused code editor (no highlighter) at the middle of a 100,000-line
//   text with one selection over all of it, against the same editor with a
//   caret only: the selection is shaded on the visible rows alone, so it
//   should cost what a few rows of shading cost;
// - the same editor with find open on a query that matches 1,000 times in
//   the text, 3 of them on screen, against find closed: the matches off
//   screen should cost nothing;
// - a text area holding 1,000 inline tokens, in the steady state (frames
//   after the first, nothing changed), against the same text without
//   tokens.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "generated_code.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/element/text_element.h"
#include "fendrel_base/input/base/inline_token.h"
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
using fendrel::Window;

constexpr std::size_t k_lines = 100'000;
constexpr std::size_t k_middle = k_lines / 2;
// The frame shows the rows from this line on.
constexpr std::size_t k_first_shown = k_middle - 10;
constexpr float k_box_width = 1'000;
constexpr float k_box_height = 1'000;

constexpr std::string_view k_query = "needle";
constexpr std::size_t k_matches = 1'000;
// The lines of the three matches the frame shows.
constexpr std::size_t k_shown_matches[] = {k_middle, k_middle + 5, k_middle + 10};

// Whether line `line` of the code text holds the query: the three shown
// ones, and those numbered 60 past a hundred but the last three of them
// (so the text holds 1,000 matches), none of which the frame shows.
bool ex_holds_needle(std::size_t line) {
  for (std::size_t shown : k_shown_matches)
    if (line == shown)
      return true;
  return line % 100 == 60 && line < k_lines - 300;
}

// The generated code, "// note" turned into "// needle" on the lines above.
const std::string& code_text() {
  static const std::string text = [] {
    const std::string plain = bench::generated_code_lines(k_lines);
    std::string out;
    out.reserve(plain.size() + 2 * k_matches);
    std::size_t line = 0;
    for (std::size_t at = 0; at < plain.size(); ++line) {
      const std::size_t end = plain.find('\n', at) + 1;
      const std::string_view row = std::string_view(plain).substr(at, end - at);
      const std::size_t note = row.rfind("// note");
      if (ex_holds_needle(line) && note != std::string_view::npos) {
        out.append(row.substr(0, note));
        out.append("// needle\n");
      } else {
        out.append(row);
      }
      at = end;
    }
    return out;
  }();
  return text;
}

// 2,000 lines of a composer's text, every other one mentioning a file
// ("see @src/file_N.cpp for the details of the change"), the mentions its
// 1,000 tokens.
constexpr std::size_t k_composer_lines = 2'000;

const InputContent& composer() {
  static const InputContent content = [] {
    std::string text;
    std::vector<InlineTokenSpan> tokens;
    for (std::size_t i = 0; i < k_composer_lines; ++i) {
      if (i % 2 == 0) {
        text += "see ";
        const std::string path = "src/file_" + std::to_string(i) + ".cpp";
        const std::string mention = "@" + path;
        tokens.push_back({InlineToken("file:" + path, mention), {text.size(), text.size() + mention.size()}});
        text += mention + " for the details of the change\n";
      } else {
        text += "and the plain words of a paragraph that goes on for a while\n";
      }
    }
    return InputContent{SharedString(text), std::move(tokens)};
  }();
  return content;
}

// An input of mode `M`, 1,000 px square, drawn by its text element in an
// active window of the test platform, holding a given text with an empty
// history. Frames are drawn whole, every view rendered afresh.
template <class M>
class Box {
 public:
  using State = InputBaseState<M>;
  using Cx = Context<State>;

  explicit Box(std::string_view text) {
    m_window = fendrel::testing::open_view<fendrel::testing::Tree>(
        m_cx,
        [this](Context<fendrel::testing::Tree>&) {
          return fendrel::testing::Tree{[this](Window&, App&) { return build(); }};
        },
        {px(k_box_width + 100), px(k_box_height + 100)});
    in_window([&](Window& window, App& app) {
      m_input = app.new_entity<State>([&](Cx& cx) { return State::make(window, cx); });
    });
    fendrel::testing::test_window(m_cx, m_window).simulate_active_status_change(true);
    run([&](State& s, Window& w, Cx& cx) {
      s.replace_text_in_ranges({{{0, 0}, text}}, w, cx);
      s.history().clear();
    });
  }

  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  template <class F>
  decltype(auto) in_window(F&& f) {
    return fendrel::testing::in_window(m_cx, m_window, std::forward<F>(f));
  }

  // `f(state, window, cx)` in one update of the input, and what it queued.
  template <class F>
  void run(F&& f) {
    in_window([&](Window& window, App& app) {
      app.update_entity(*m_input, [&](State& state, Cx& cx) { f(state, window, cx); });
    });
    m_cx.run_until_parked();
  }

  // One whole frame: every view renders, the element prepaints and paints
  // into the scene, the arena is cleared as after presenting. Returns the
  // paths the frame drew (shaded ranges, indent guides).
  std::size_t frame() {
    std::size_t paths = 0;
    m_cx.with_app([&](App& app) {
      static_cast<void>(app.update_window(m_window, [&](fendrel::AnyView&, Window& window, App& app) {
        window.refresh();
        fendrel::ArenaClearNeeded clear = window.draw(app);
        paths = window.rendered_frame().scene.paths().size();
        std::move(clear).clear(app);
      }));
    });
    return paths;
  }

  void focus() {
    in_window([&](Window& w, App& app) {
      app.update_entity(*m_input, [&](State& s, Cx&) { s.focus(w, app); });
    });
    m_cx.run_until_parked();
  }

  // The caret at the start of line `line`, then a frame, then the rows
  // scrolled to show line `first` at the top, and two more frames.
  void show(std::size_t line, std::size_t first) {
    run([&](State& s, Window&, Cx&) {
      CursorSelection caret;
      caret.start = caret.end = s.text().line_start(line);
      s.set_selections(Selections({caret}));
    });
    frame();
    const Pixels line_height = in_window([](Window& w, App&) { return w.line_height(); });
    run([&](State& s, Window&, Cx& cx) {
      s.update_scroll_offset(Point<Pixels>{px(0), -(line_height * static_cast<float>(first))}, cx);
    });
    frame();
    frame();
  }

  const State& state() {
    return m_cx.with_app([&](App& app) -> const State& { return app.read_entity(*m_input); });
  }

 private:
  AnyElement build() {
    fendrel::Div holder = fendrel::testing::sized(fendrel::div(), k_box_width, k_box_height)
                              .display(fendrel::Display::Flex)
                              .flex_direction(fendrel::FlexDirection::Column);
    if (m_input)
      holder.push_child(fendrel::into_any_element(TextElement<M>(*m_input, SharedString())));
    return fendrel::into_any_element(std::move(holder));
  }

  fendrel::testing::TestAppContext m_cx;
  AnyWindowHandle m_window;
  std::optional<fendrel::Entity<State>> m_input;
};

using CodeEditor = Box<EditorMode>;
using TextArea = Box<TextareaMode>;

// The focused code editor at the middle of the code text, with a caret at
// the middle line's start.
CodeEditor* ex_middle_editor() {
  auto* made = new CodeEditor(code_text());
  made->focus();
  made->show(k_middle, k_first_shown);
  return made;
}

CodeEditor& caret_editor() {
  static CodeEditor* editor = ex_middle_editor();
  return *editor;
}

// The whole text selected, the caret at its end; the scroll stays put.
CodeEditor& selection_editor() {
  static CodeEditor* editor = [] {
    CodeEditor* made = ex_middle_editor();
    made->run([](CodeEditor::State& s, Window&, CodeEditor::Cx&) {
      CursorSelection all;
      all.start = 0;
      all.end = s.text().len();
      s.set_selections(Selections({all}));
    });
    made->frame();
    made->frame();
    return made;
  }();
  return *editor;
}

CodeEditor& search_editor() {
  static CodeEditor* editor = [] {
    CodeEditor* made = ex_middle_editor();
    made->run([](CodeEditor::State& s, Window&, CodeEditor::Cx& cx) {
      s.set_searchable(true, cx);
      (void)s.open_search(SearchRequest::Find, cx);
      s.update_search_query(k_query, CaseFolding::AsciiFolded, cx);
    });
    made->frame();
    made->frame();
    return made;
  }();
  return *editor;
}

// The text area at the middle of the composer's text, focused, with a
// caret at the middle line's start; with or without its tokens.
TextArea* ex_composer_area(bool tokens) {
  auto* made = new TextArea(composer().text.view());
  if (tokens)
    made->run([](TextArea::State& s, Window&, TextArea::Cx& cx) { s.install_tokens(composer(), cx); });
  made->focus();
  made->show(k_composer_lines / 2, k_composer_lines / 2 - 10);
  return made;
}

TextArea& token_area() {
  static TextArea* area = ex_composer_area(true);
  return *area;
}

TextArea& plain_area() {
  static TextArea* area = ex_composer_area(false);
  return *area;
}

// The buffer lines the last frame laid out, and whether it started at the
// expected line: a frame elsewhere would measure other rows.
template <class M>
bool ex_check_frame(benchmark::State& state, Box<M>& box, std::size_t first) {
  const std::optional<LastLayout>& last = box.state().last_layout();
  if (!last || !last->lines) {
    state.SkipWithError("no frame was laid out");
    return false;
  }
  state.counters["rows"] = static_cast<double>(last->visible_rows.size());
  state.counters["paths"] = static_cast<double>(box.frame());
  if (last->visible_start != first) {
    state.SkipWithError("the frame does not start at the expected line");
    return false;
  }
  return true;
}

template <class M>
void ex_frames(benchmark::State& state, Box<M>& box, std::size_t first) {
  box.frame();
  for (auto _ : state)
    box.frame();
  ex_check_frame(state, box, first);
}

// ---------------------------------------------------------------------------
// The code editor

void caret_frame(benchmark::State& state) { ex_frames(state, caret_editor(), k_first_shown); }

void selection_frame(benchmark::State& state) {
  CodeEditor& editor = selection_editor();
  ex_frames(state, editor, k_first_shown);
  const Selections& selections = editor.state().selections();
  if (selections.list().size() != 1 || selections.primary().start != 0 ||
      selections.primary().end != editor.state().text().len())
    state.SkipWithError("the selection does not cover the text");
}

void search_frame(benchmark::State& state) {
  CodeEditor& editor = search_editor();
  ex_frames(state, editor, k_first_shown);
  const SearchSession& search = editor.state().search();
  const LastLayout& last = *editor.state().last_layout();
  std::size_t shown = 0;
  for (const fendrel::ByteRange& match : *search.matcher().matches())
    shown += match.start >= last.visible_bytes.start && match.end <= last.visible_bytes.end ? 1 : 0;
  state.counters["matches"] = static_cast<double>(search.matcher().matches()->size());
  state.counters["shown_matches"] = static_cast<double>(shown);
  if (!search.open() || search.matcher().matches()->size() != k_matches || shown != std::size(k_shown_matches))
    state.SkipWithError("find does not hold 1,000 matches with 3 on screen");
}

// ---------------------------------------------------------------------------
// The text area with tokens

void token_frame(benchmark::State& state) {
  TextArea& area = token_area();
  ex_frames(state, area, k_composer_lines / 2 - 10);
  const InlineTokenStore* store = area.state().token_store();
  state.counters["tokens"] = static_cast<double>(store ? store->size() : 0);
  if (store == nullptr || store->size() != composer().tokens.size())
    state.SkipWithError("the tokens were not installed");
}

void plain_frame(benchmark::State& state) {
  TextArea& area = plain_area();
  ex_frames(state, area, k_composer_lines / 2 - 10);
  if (area.state().token_store() != nullptr)
    state.SkipWithError("the plain text area holds tokens");
}

}  // namespace

int main(int argc, char** argv) {
  (void)code_text();
  (void)composer();
  benchmark::RegisterBenchmark("selection_frame/ours", selection_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("search_frame/ours", search_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("editor_frame/baseline", caret_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("token_frame/ours", token_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("token_frame/baseline", plain_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame")
      .ratio("a frame of the middle of 100,000 lines all selected, against a caret only", "selection_frame/ours",
             "editor_frame/baseline")
      .ratio("a frame of the middle of 100,000 lines with find open on 1,000 matches, 3 on screen, against a caret only", "search_frame/ours",
             "editor_frame/baseline")
      .ratio("a steady frame of a text area with 1,000 tokens, against the same text without them",
             "token_frame/ours", "token_frame/baseline");
  return bench::run(reporter);
}
