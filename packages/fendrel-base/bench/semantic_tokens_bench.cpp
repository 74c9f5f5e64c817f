// How much the code editor's semantic tokens and document colours cost, each
// case against a baseline of the same run:
// - a 100,000-token answer of a token source taken into the editor (the
//   refresh, its delay on the virtual clock, the decoding into named ranges
//   and the store), against decoding the same numbers into a plain vector of
//   integers;
// - one frame of a code editor showing 100 lines from the middle of a
//   100,000-line text, with one keyword token on every line and a colour on
//   every tenth (the text element reads both for the visible lines and a
//   resolver styles the keywords), against the same frame with no tokens
//   and no colours.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "generated_code.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/element/text_element.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/language.h"

namespace {

using namespace fendrel_base::input;
using fendrel::App;
using fendrel::ByteRange;
using fendrel::Context;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::Window;

constexpr std::size_t k_lines = 100'000;
constexpr std::size_t k_tokens = 100'000;
constexpr std::size_t k_shown_lines = 100;
constexpr float k_editor_width = 1'000;

// Every line of the generated code starts "    let": one keyword token a
// line, four characters in.
SemanticTokens keyword_tokens(std::uint32_t length) {
  SemanticTokens tokens;
  tokens.data.reserve(k_tokens * 5);
  for (std::size_t i = 0; i < k_tokens; ++i) {
    const std::uint32_t group[] = {i == 0 ? 0U : 1U, 4, length, 0, 0};
    tokens.data.insert(tokens.data.end(), std::begin(group), std::end(group));
  }
  return tokens;
}

// Answers at once with whatever `reply` holds when asked.
class TokenSource final : public SemanticTokenProvider {
 public:
  SemanticTokensLegend legend() const override { return {{"keyword", "function"}, {}}; }
  fendrel::Task<base::Result<SemanticTokens>> semantic_tokens(const Rope&, ByteRange, Window&, App&) override {
    return fendrel::Task<base::Result<SemanticTokens>>::ready(*reply);
  }

  const SemanticTokens* reply = nullptr;
};

// Styles keywords bold and in a colour of their own.
class KeywordStyles final : public HighlightStyleResolver {
 public:
  std::optional<fendrel::HighlightStyle> style(std::string_view name) const override {
    if (name != "keyword")
      return std::nullopt;
    fendrel::HighlightStyle style;
    style.color = fendrel::hsla(0.6F, 0.8F, 0.4F, 1);
    style.font_weight = fendrel::FontWeight::bold();
    return style;
  }
};

// A code editor drawn by its text element in a window of the test platform,
// 100 lines tall, holding the generated code with an empty history.
class Editor {
 public:
  using State = InputBaseState<EditorMode>;
  using Cx = Context<State>;

  Editor() {
    m_window = fendrel::testing::open_view<fendrel::testing::Tree>(
        m_cx,
        [this](Context<fendrel::testing::Tree>&) {
          return fendrel::testing::Tree{[this](Window& window, App&) { return build(window); }};
        },
        {px(k_editor_width + 100), px(4'000)});
    fendrel::testing::in_window(m_cx, m_window, [&](Window& window, App& app) {
      m_input = app.new_entity<State>([&](Cx& cx) { return State::make(window, cx); });
    });
    run([&](State& s, Window& w, Cx& cx) {
      s.replace_text_in_ranges({{{0, 0}, bench::generated_code_lines(k_lines)}}, w, cx);
      s.history().clear();
      InputEditorStyle style;
      style.highlight_styles = std::make_shared<KeywordStyles>();
      s.set_editor_style(style);
    });
    frame();
  }

  template <class F>
  void run(F&& f) {
    fendrel::testing::in_window(m_cx, m_window, [&](Window& window, App& app) {
      app.update_entity(*m_input, [&](State& state, Cx& cx) { f(state, window, cx); });
    });
    m_cx.run_until_parked();
  }

  void frame() { static_cast<void>(fendrel::testing::draw_frame(m_cx, m_window, true)); }
  void wait(fendrel::Duration time) { m_cx.advance_clock(time); }

  const State& state() {
    return m_cx.with_app([&](App& app) -> const State& { return app.read_entity(*m_input); });
  }

 private:
  fendrel::AnyElement build(Window& window) {
    const float height = window.line_height().value() * static_cast<float>(k_shown_lines);
    fendrel::Div holder = fendrel::testing::sized(fendrel::div(), k_editor_width, height)
                              .display(fendrel::Display::Flex)
                              .flex_direction(fendrel::FlexDirection::Column);
    if (m_input)
      holder.push_child(fendrel::into_any_element(TextElement<EditorMode>(*m_input, fendrel::SharedString())));
    return fendrel::into_any_element(std::move(holder));
  }

  fendrel::testing::TestAppContext m_cx;
  fendrel::AnyWindowHandle m_window;
  std::optional<fendrel::Entity<State>> m_input;
};

// The editor scrolled to the middle of its text after two frames there.
Editor& middle_editor() {
  static Editor* editor = [] {
    auto* made = new Editor();
    made->run([](Editor::State& s, Window& w, Editor::Cx& cx) {
      s.update_scroll_offset(Point<Pixels>{px(0), -(w.line_height() * static_cast<float>(k_lines / 2))}, cx);
    });
    made->frame();
    made->frame();
    return made;
  }();
  return *editor;
}

// Installs or removes the tokens and colours of the frame cases.
void set_features(Editor& editor, bool on) {
  editor.run([&](Editor::State& s, Window&, Editor::Cx&) {
    Lsp& lsp = s.extras().lsp;
    lsp.semantic_tokens.clear();
    lsp.document_colors.clear();
    if (!on)
      return;
    lsp.semantic_tokens = decode_semantic_tokens(keyword_tokens(3), {{"keyword"}, {}});
    std::vector<ColorInformation> colors;
    for (std::uint32_t line = 0; line < k_lines; line += 10) {
      const std::uint32_t at = 35 + static_cast<std::uint32_t>(std::to_string(line).size());
      colors.push_back({LspRange{{line, at}, {line, at + 4}}, LspColor{1, 0.5F, 0, 1}});
    }
    lsp.document_colors = document_colors_from_response(colors);
  });
  editor.frame();
}

// ---------------------------------------------------------------------------
// Taking an answer

// Two answers that differ, so that every pass stores what it decoded.
const SemanticTokens& answer(std::size_t pass) {
  static const SemanticTokens short_tokens = keyword_tokens(3);
  static const SemanticTokens long_tokens = keyword_tokens(4);
  return pass % 2 == 0 ? short_tokens : long_tokens;
}

void token_answer_taken(benchmark::State& state) {
  Editor& editor = middle_editor();
  auto source = std::make_shared<TokenSource>();
  editor.run([&](Editor::State& s, Window&, Editor::Cx&) { s.extras().lsp.semantic_token_provider = source; });
  std::size_t pass = 0;
  for (auto _ : state) {
    source->reply = &answer(pass++);
    editor.run([](Editor::State& s, Window& w, Editor::Cx& cx) { s.refresh_language_features(w, cx); });
    editor.wait(std::chrono::milliseconds(100));
  }
  if (editor.state().extras().lsp.semantic_tokens.size() != k_tokens)
    state.SkipWithError("the answer was not stored");
  editor.run([](Editor::State& s, Window&, Editor::Cx&) {
    s.extras().lsp.semantic_token_provider = nullptr;
    s.extras().lsp.semantic_tokens.clear();
  });
}

// The same numbers read as groups of five into absolute integers: the work
// no decoder can skip.
struct PlainToken {
  std::uint32_t line;
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t type;
};

void plain_decoding(benchmark::State& state) {
  std::size_t pass = 0;
  for (auto _ : state) {
    const std::vector<std::uint32_t>& data = answer(pass++).data;
    std::vector<PlainToken> out;
    std::uint32_t line = 0;
    std::uint32_t start = 0;
    for (std::size_t at = 0; at + 5 <= data.size(); at += 5) {
      if (data[at] != 0) {
        line += data[at];
        start = data[at + 1];
      } else {
        start += data[at + 1];
      }
      out.push_back({line, start, start + data[at + 2], data[at + 3]});
    }
    benchmark::DoNotOptimize(out.data());
  }
}

// ---------------------------------------------------------------------------
// A frame of 100 lines

void frame_with_tokens(benchmark::State& state) {
  Editor& editor = middle_editor();
  set_features(editor, true);
  for (auto _ : state)
    editor.frame();
  state.counters["first_line"] = static_cast<double>(editor.state().last_layout()->visible_start);
  state.counters["lines"] = static_cast<double>(editor.state().last_layout()->lines->size());
  set_features(editor, false);
}

void frame_without_tokens(benchmark::State& state) {
  Editor& editor = middle_editor();
  set_features(editor, false);
  for (auto _ : state)
    editor.frame();
  state.counters["lines"] = static_cast<double>(editor.state().last_layout()->lines->size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("token_answer/ours", token_answer_taken)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("token_answer/baseline", plain_decoding)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("frame_of_100_lines/ours", frame_with_tokens)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("frame_of_100_lines/baseline", frame_without_tokens)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per pass")
      .ratio("a 100,000-token answer taken into the editor, against decoding it into plain integers",
             "token_answer/ours", "token_answer/baseline")
      .ratio("a frame of 100 lines with tokens and colours, against the same frame without", "frame_of_100_lines/ours",
             "frame_of_100_lines/baseline")
      .counter("lines drawn", "frame_of_100_lines/ours", "lines")
      .counter("first line drawn", "frame_of_100_lines/ours", "first_line");
  return bench::run(reporter);
}
