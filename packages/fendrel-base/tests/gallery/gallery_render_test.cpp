// Pixel tests of the gallery's views: each drawn by a window of the
// application over a headless GPU window, with the tree's own fonts and after
// its case's script of input when it has one, matches its reference picture
// at the scales of 1 and 2. Beside them, an enter
// effect drawn by the same GPU renderer at set points of the virtual clock,
// and views of the gallery itself on the test platform's virtual clock: the
// stream view's new words rising in opacity one after the other, and the
// markdown-select view's found matches, highlighted, scrolled into view and
// stepped through by "Next"; and a picture whose load ends after a
// headless run's first frames, in the picture the run takes.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/bounded_file.h"
#include "fendrel/app/asset_source.h"
#include "fendrel/elements/img.h"
#include "fendrel/headless/gpu_canvas.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_base/motion/effects.h"
#include "gallery_headless.h"
#include "gallery_script.h"
#include "gallery_views.h"
#include "markdown_select_view.h"
#include "stream_view.h"
#include "selection_view.h"

namespace fendrel_base::gallery {
namespace {

struct RenderCase {
  const char* view;
  float scale;
  const char* reference;
  // Input run before the picture is taken (see gallery_script.h); none
  // when null. "{LABEL}" stands for the centre of the node so labelled in
  // the view's accessibility tree at rest.
  const char* script = nullptr;
  // A file of tests/fixtures/text the view reads as its `--html`; none when
  // null.
  const char* html = nullptr;
  // A file of tests/fixtures/text the view reads as its `--markdown`; none
  // when null.
  const char* markdown = nullptr;
  // The view's `--dark`.
  bool dark = false;
  // The view's `--find`; none when null.
  const char* find = nullptr;
};

// Each input is typed into, pasted into and undone in its own order, so the
// read-outs differ; then the code editor (whose "(" closes its pair) and
// the number field are focused in turn and typed, composed and pasted into
// through the platform's text input, each left with escape so no caret
// blinks in the picture; the pointer then leaves the buttons.
constexpr const char* k_input_state_script =
    "click {Type into single-line input}; click {Type into single-line input}; "
    "click {Paste into single-line input}; click {Paste into single-line input}; click {Undo single-line input}; "
    "click {Type into text area}; click {Paste into text area}; click {Type into text area}; "
    "click {Undo text area}; "
    "click {Text area text}; key up; key ctrl-alt-down; key shift-left; key escape; "
    "click {Type into code editor}; click {Paste into code editor}; click {Paste into code editor}; "
    "click {Undo code editor}; click {Undo code editor}; click {Redo code editor}; "
    "click {Code editor text}; type  ok(; compose ^ = \u00ea; paste a\\nb; key escape; "
    "click {Number field text}; type 1234; compose \uff15 = \uff15; paste 67; key escape; "
    "move 320,4";

// The code editor's text holds "text" twice: the first is replaced alone,
// then every match left, through its find field's buttons.
constexpr const char* k_input_state_replace_script =
    "click {Paste into code editor}; click {Type into code editor}; click {Paste into code editor}; "
    "click {Replace in code editor}; click {Replace all in code editor}; move 320,4";

// The form by the pointer and the clipboard: a double click selects "these"
// in the single-line input and copies it; in the text area two alt-clicks
// at the ends of the first two lines add cursors beside the caret, and the
// paste puts the word at all three; in the code editor a triple click
// selects the second line.
constexpr const char* k_selection_drag = "drag 36,85 200,214";
constexpr const char* k_selection_dialog_drag = "click {Open selection dialog}; drag 278,369 20,640";

constexpr const char* k_form_clicks_script =
    "type copy these words; click 170,64 2; key ctrl-c; "
    "click 300,108; type one; key enter; type two; key enter; type three; "
    "click 300,108 1 alt; click 300,128 1 alt; key ctrl-v; "
    "click 300,212; type let x = 1; key enter; type let y = 2; click 180,232 3";

// `script` with each "{LABEL}" replaced by "X,Y", the centre of the node so
// labelled when `view` is at rest (drawn at the scale of 1, where device
// pixels are logical pixels).
base::Result<std::string> with_places(const GalleryView& view, std::string script) {
  HeadlessRunOptions options;
  options.a11y = true;
  const HeadlessRunResult still = TRY(run_gallery_headless(view, options));
  for (std::size_t at = script.find('{'); at != std::string::npos; at = script.find('{', at)) {
    const std::size_t end = script.find('}', at);
    if (end == std::string::npos)
      return base::failure("a { without its }");
    const std::string label = script.substr(at + 1, end - at - 1);
    const fendrel::A11yRect* bounds = nullptr;
    for (const auto& [id, node] : still.a11y->nodes) {
      if (node.label == label && node.bounds)
        bounds = &*node.bounds;
    }
    if (bounds == nullptr)
      return base::failure("no node is labelled " + label);
    const std::string place = fmt::format("{},{}", (bounds->x0 + bounds->x1) / 2, (bounds->y0 + bounds->y1) / 2);
    script.replace(at, end + 1 - at, place);
    at += place.size();
  }
  return script;
}

const RenderCase k_cases[] = {
    {"controls", 1, "gallery-controls"},
    {"controls", 2, "gallery-controls@2x"},
    {"motion", 1, "gallery-motion"},
    {"motion", 2, "gallery-motion@2x"},
    {"arcs", 1, "gallery-arcs"},
    {"arcs", 2, "gallery-arcs@2x"},
    {"scrolling", 1, "gallery-scrolling"},
    {"scrolling", 2, "gallery-scrolling@2x"},
    {"modal", 1, "gallery-modal"},
    {"modal", 2, "gallery-modal@2x"},
    {"overlays", 1, "gallery-overlays"},
    {"overlays", 2, "gallery-overlays@2x"},
    {"display-map", 1, "gallery-display-map"},
    {"display-map", 2, "gallery-display-map@2x"},
    {"token-lines", 1, "gallery-token-lines"},
    {"token-lines", 2, "gallery-token-lines@2x"},
    {"input-state", 1, "gallery-input-state", k_input_state_script},
    {"input-state", 2, "gallery-input-state@2x", k_input_state_script},
    {"input-state", 1, "gallery-input-state-replaced", k_input_state_replace_script, nullptr, nullptr, false, "text"},
    {"single-line", 1, "gallery-single-line"},
    {"single-line", 2, "gallery-single-line@2x"},
    {"text-area", 1, "gallery-text-area"},
    {"text-area", 2, "gallery-text-area@2x"},
    {"code-editor", 1, "gallery-code-editor"},
    {"code-editor", 2, "gallery-code-editor@2x"},
    // A press on the editing box's padding, beside its text, focuses it and
    // leaves its selection and second caret where the view put them.
    {"code-editor", 1, "gallery-code-editor-focused", "click 111,455"},
    {"code-editor", 2, "gallery-code-editor-focused@2x", "click 111,455"},
    {"form", 1, "gallery-form", "type Hello; key tab; type one; key enter; type two; key shift-left shift-left"},
    {"form", 2, "gallery-form@2x"},
    {"form", 1, "gallery-form-clicks", k_form_clicks_script},
    {"form", 2, "gallery-form-clicks@2x", k_form_clicks_script},
    {"document-outline", 1, "gallery-document-outline", nullptr, "outline.html"},
    {"document-outline", 2, "gallery-document-outline@2x", nullptr, "outline.html"},
    {"document-outline", 1, "gallery-document-outline-reply", nullptr, nullptr, "reply.md"},
    {"document-outline", 2, "gallery-document-outline-reply@2x", nullptr, nullptr, "reply.md"},
    // A drag from inside "alpha" into the paragraph's second row: the
    // highlight on every piece between, none on the button.
    // The task box's check mark and the pictures from data URLs decode on
    // the loader; the run waits for them before its last frame.
    {"markdown-fixture", 1, "gallery-markdown-fixture"},
    {"markdown-fixture", 2, "gallery-markdown-fixture@2x"},
    {"markdown-fixture", 1, "gallery-markdown-fixture-dark", nullptr, nullptr, nullptr, true},
    {"markdown-mixed", 1, "gallery-markdown-mixed"},
    // Without a command: the heading says so over an empty list.
    {"stream", 1, "gallery-stream"},
    // A drag from the paragraph through the code block into the list: the
    // highlight on every block between.
    {"markdown-select", 1, "gallery-markdown-select", "drag 120,70 110,250"},
    // The pointer resting on the web link redraws nothing of the message.
    {"links", 1, "gallery-links", "move 40,71"},
    {"selection", 1, "gallery-selection", k_selection_drag},
    {"selection", 2, "gallery-selection@2x", k_selection_drag},
    // The dialog over the page, with a drag from inside its text down over
    // the page behind: only the dialog's text is highlighted.
    {"selection", 1, "gallery-selection-dialog", k_selection_dialog_drag},
};

class GalleryRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(GalleryRender, MatchesReference) {
  const RenderCase& param = GetParam();
  fendrel::testing::use_test_fonts();
  const GalleryView* view = find_gallery_view(param.view);
  ASSERT_NE(view, nullptr);
  HeadlessRunOptions options;
  options.scale = param.scale;
  if (param.script) {
    base::Result<std::string> script = with_places(*view, param.script);
    ASSERT_TRUE(script) << script.error().message;
    base::Result<std::vector<ScriptStep>> steps = parse_script(*script);
    ASSERT_TRUE(steps) << steps.error().message;
    options.script = std::move(*steps);
  }
  if (param.html) {
    base::Result<std::string> html =
        base::read_whole_file(std::filesystem::path(FENDREL_BASE_FIXTURES) / "text" / param.html, 1 << 20);
    ASSERT_TRUE(html) << html.error().message;
    options.input.html = std::move(*html);
  }
  if (param.markdown) {
    base::Result<std::string> markdown =
        base::read_whole_file(std::filesystem::path(FENDREL_BASE_FIXTURES) / "text" / param.markdown, 1 << 20);
    ASSERT_TRUE(markdown) << markdown.error().message;
    options.input.markdown = std::move(*markdown);
  }
  options.input.dark = param.dark;
  if (param.find)
    options.input.find = std::string(param.find);
  base::Result<HeadlessRunResult> drawn = run_gallery_headless(*view, options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  EXPECT_EQ(drawn->pixels.width(), static_cast<std::int32_t>(view->size.width.value() * param.scale));
  fendrel::testing::expect_matches_reference(drawn->pixels, {FENDREL_BASE_REFERENCES, FENDREL_BASE_RENDER_OUTPUT},
                                             param.reference);
}

INSTANTIATE_TEST_SUITE_P(GalleryViews, GalleryRender, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                           std::string name = info.param.reference;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

TEST(GalleryRender, EveryViewHasAReference) {
  for (const GalleryView& view : gallery_views()) {
    bool covered = false;
    for (const RenderCase& c : k_cases)
      covered = covered || std::string_view(c.view) == view.name;
    EXPECT_TRUE(covered) << view.name;
  }
}

// ---------------------------------------------------------------------------
// An enter effect in pixels

using namespace std::chrono_literals;
using fendrel::Duration;
using fendrel::headless::Pixmap;

// A window of 64 × 40 on the test platform's virtual clock, white, with a
// blue 20 × 20 box at (20, 10) that enters by sliding in from 12 px to its
// left and fading in, linearly over 200 ms. Each frame is drawn by the GPU
// renderer and read back.
class EnterStage {
 public:
  static constexpr std::int32_t k_width = 64;
  static constexpr std::int32_t k_height = 40;
  static constexpr std::int32_t k_box_left = 20;
  static constexpr std::int32_t k_box_size = 20;
  static constexpr std::int32_t k_middle_row = 20;

  explicit EnterStage(bool reduced) {
    using namespace fendrel;
    if (reduced)
      m_cx.update([](App& app) { app.set_reduced_motion(true); });
    m_handle = fendrel::testing::open_view<fendrel::testing::Tree>(
        m_cx,
        [](auto&) {
          return fendrel::testing::Tree{[](Window&, App&) {
            Div box = fendrel::testing::sized(div(), k_box_size, k_box_size).background(Fill(hsla(2.0f / 3, 1, 0.5f, 1)));
            Div stage = fendrel::testing::sized(div(), k_width, k_height).background(Fill(hsla(0, 0, 1, 1)));
            stage.style().padding.left = DefiniteLength(px(k_box_left));
            stage.style().padding.top = DefiniteLength(px(10));
            return into_any_element(
                std::move(stage).child(motion::EffectTransition(200ms, [](float t) { return t; })
                                           .effect({motion::TransitionEffect::Kind::OffsetLeft, -12, 0})
                                           .effect({motion::TransitionEffect::Kind::Opacity, 0, 1})
                                           .apply(std::move(box), "enter")));
          }};
        },
        {px(k_width), px(k_height)});
    // The play starts with the first frame.
    frame();
  }

  // Moves the virtual clock to `at` after the first frame and draws there.
  void advance_to(Duration at) {
    if (at > m_at)
      m_cx.advance_clock(at - m_at);
    m_at = std::max(m_at, at);
    frame();
  }

  base::Result<Pixmap> pixels(fendrel::headless::GpuCanvas& canvas) {
    const fendrel::Scene* scene = fendrel::testing::test_window(m_cx, m_handle).last_drawn_scene();
    if (scene == nullptr)
      return base::failure("nothing drawn");
    TRY(canvas.draw(*scene, fendrel::Rgba{1, 1, 1, 1}));
    return canvas.read_pixels();
  }

 private:
  void frame() {
    fendrel::testing::test_window(m_cx, m_handle).simulate_request_frame({.must_present = false, .must_render = true});
  }

  fendrel::testing::TestAppContext m_cx;
  fendrel::AnyWindowHandle m_handle;
  Duration m_at{};
};

// The first column of the middle row that is not the white backdrop.
std::optional<std::int32_t> first_inked_column(const Pixmap& pixels) {
  for (std::int32_t x = 0; x < pixels.width(); ++x) {
    const auto pixel = pixels.pixel(x, EnterStage::k_middle_row);
    if (pixel[0] < 250 || pixel[1] < 250 || pixel[2] < 250)
      return x;
  }
  return std::nullopt;
}

// The blue box at `opacity` over white, blended as the renderer blends.
void expect_box_colour(const Pixmap& pixels, std::int32_t x, float opacity) {
  const auto pixel = pixels.pixel(x, EnterStage::k_middle_row);
  const int faded = static_cast<int>(255 * (1 - opacity) + 0.5f);
  EXPECT_NEAR(pixel[0], faded, 3) << "red at column " << x;
  EXPECT_NEAR(pixel[1], faded, 3) << "green at column " << x;
  EXPECT_NEAR(pixel[2], 255, 3) << "blue at column " << x;
  EXPECT_EQ(pixel[3], 255) << "alpha at column " << x;
}

TEST(EnterEffectPixels, SlidesAndFadesInOnTheVirtualClockAndReducedMotionShowsTheEnd) {
  base::Result<std::unique_ptr<fendrel::headless::GpuCanvas>> canvas = fendrel::headless::GpuCanvas::create(
      {fendrel::DevicePixels(EnterStage::k_width), fendrel::DevicePixels(EnterStage::k_height)});
  ASSERT_TRUE(canvas) << canvas.error().message;
  struct Frame {
    Duration at;
    // Where the box's left edge is; none while it is fully transparent.
    std::optional<std::int32_t> left;
    float opacity;
    const char* why;
  };
  struct Run {
    bool reduced;
    std::vector<Frame> frames;
  };
  const Run runs[] = {
      {false,
       {
           {0ms, std::nullopt, 0, "the first frame: 12 px to the left and transparent, so nothing shows"},
           {100ms, EnterStage::k_box_left - 6, 0.5f, "half way: 6 px to the left and half opaque"},
           {200ms, EnterStage::k_box_left, 1, "the end: at rest and opaque"},
           {500ms, EnterStage::k_box_left, 1, "the end holds after the play"},
       }},
      {true, {{0ms, EnterStage::k_box_left, 1, "reduced motion: the first frame already shows the end"}}},
  };
  for (const Run& run : runs) {
    EnterStage stage(run.reduced);
    for (const Frame& frame : run.frames) {
      SCOPED_TRACE(frame.why);
      stage.advance_to(frame.at);
      base::Result<Pixmap> drawn = stage.pixels(**canvas);
      ASSERT_TRUE(drawn) << drawn.error().message;
      const std::optional<std::int32_t> left = first_inked_column(*drawn);
      ASSERT_EQ(left, frame.left);
      if (!left)
        continue;
      // The box covers 20 whole columns from its left edge, in one colour.
      for (std::int32_t x : {*left, *left + EnterStage::k_box_size / 2, *left + EnterStage::k_box_size - 1})
        expect_box_colour(*drawn, x, frame.opacity);
      expect_box_colour(*drawn, *left + EnterStage::k_box_size, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Gallery views on the test platform's virtual clock

using fendrel::App;
using fendrel::Window;

// A glyph the last frame drew: where, and how opaque. Plain value.
struct ClockGlyph {
  float x = 0;
  float y = 0;
  float alpha = 0;
};

// A view of the gallery in a window of the view's size on the test
// platform (monospace glyphs 10 px wide), with the gallery's start-up and
// window root. Frames are drawn, and the clock moves, only when the test
// says.
class ClockWindow {
 public:
  ClockWindow(const GalleryView& view, GalleryInput input, bool reduced = false) {
    m_cx.update([&](App& app) {
      start_gallery(app, std::move(input));
      if (reduced)
        app.set_reduced_motion(true);
    });
    handle = m_cx.update([&](App& app) {
      base::Result<fendrel::AnyWindowHandle> opened = app.open_window(
          gallery_window_options(view, view.size),
          [&](Window& window, App& app) { return make_gallery_root(view, window, app, &m_made); });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    frame();
  }
  ClockWindow(const ClockWindow&) = delete;
  ClockWindow& operator=(const ClockWindow&) = delete;

  void frame() {
    fendrel::testing::in_window(m_cx, handle, [](Window& window, App&) { window.refresh(); });
    fendrel::testing::test_window(m_cx, handle).simulate_request_frame();
    m_cx.run_until_parked();
  }
  void advance(Duration by) {
    m_cx.advance_clock(by);
    m_cx.run_until_parked();
  }
  void click(float x, float y) {
    const fendrel::Point<fendrel::Pixels> at{fendrel::px(x), fendrel::px(y)};
    fendrel::testing::TestWindow& shown = fendrel::testing::test_window(m_cx, handle);
    shown.simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
    frame();
    shown.simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
    frame();
  }

  // `f(App&, const AnyView& made)` with the view the window shows.
  template <class F>
  decltype(auto) with_view(F&& f) {
    return m_cx.update([&](App& app) { return f(app, *m_made); });
  }
  std::optional<MarkdownSelectSnapshot> markdown_select() {
    return fendrel::testing::in_window(
        m_cx, handle, [&](Window& window, App& app) { return markdown_select_snapshot(window, app, *m_made); });
  }

  // The glyphs of the last frame, top to bottom, left to right.
  std::vector<ClockGlyph> glyphs() {
    return fendrel::testing::in_window(m_cx, handle, [](Window& window, App&) {
      std::vector<ClockGlyph> out;
      for (const fendrel::MonochromeSprite& sprite : window.rendered_frame().scene.monochrome_sprites())
        out.push_back({sprite.bounds.origin.x.value(), sprite.bounds.origin.y.value(), sprite.color.a});
      std::sort(out.begin(), out.end(),
                [](const ClockGlyph& a, const ClockGlyph& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
      return out;
    });
  }
  // The quads of the last frame filled with `color`, top to bottom.
  std::vector<fendrel::Bounds<fendrel::Pixels>> quads_of(fendrel::Hsla color) {
    return fendrel::testing::in_window(m_cx, handle, [color](Window& window, App&) {
      std::vector<fendrel::Bounds<fendrel::Pixels>> out;
      for (const fendrel::Quad& quad : window.rendered_frame().scene.quads())
        if (quad.background.solid == color)
          out.push_back({{fendrel::px(quad.bounds.origin.x.value()), fendrel::px(quad.bounds.origin.y.value())},
                         {fendrel::px(quad.bounds.size.width.value()), fendrel::px(quad.bounds.size.height.value())}});
      std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.origin.y < b.origin.y; });
      return out;
    });
  }

  fendrel::AnyWindowHandle handle;

 private:
  fendrel::testing::TestAppContext m_cx;
  std::optional<fendrel::AnyView> m_made;
};

// The stream view as the gallery shows it, fed in process.
GalleryView fed_stream_view() {
  const GalleryView* stream = find_gallery_view("stream");
  if (stream == nullptr)
    throw std::runtime_error("no stream view");
  GalleryView fed = *stream;
  fed.make = &make_fed_stream_view;
  return fed;
}

// The opacity of each glyph of the text's first row by its column (10 px
// each) from the row's first glyph; a column without a glyph drew nothing.
std::map<int, float> stream_row_alphas(const std::vector<ClockGlyph>& glyphs, float list_top) {
  std::map<int, float> out;
  const auto first = std::find_if(glyphs.begin(), glyphs.end(), [&](const ClockGlyph& g) { return g.y >= list_top; });
  if (first == glyphs.end())
    return out;
  for (auto glyph = first; glyph != glyphs.end() && glyph->y < first->y + 5; ++glyph)
    out[static_cast<int>(std::lround((glyph->x - first->x) / 10.0f))] = glyph->alpha;
  return out;
}

// "The reply " is shown whole; "grows word by word" then arrives as one
// read of the program's output. Its four words start 50 ms apart and each
// turns opaque along the view's curve over 300 ms, so at 0, 150 and 300 ms
// each word is more opaque than the next; under reduced motion the first
// frame shows them whole.
TEST(GalleryStreamFade, NewWordsRiseInOpacityWordByWordAndShowWholeUnderReducedMotion) {
  const GalleryView view = fed_stream_view();
  const text::TextViewMotion motion = stream_view_motion();
  // The first column of each word of "The reply grows word by word" and
  // its place among the new words (none for the words shown before).
  struct Word {
    int from;
    int to;
    std::optional<int> arrived;
  };
  const std::vector<Word> words = {{0, 3, {}}, {4, 9, {}}, {10, 15, 0}, {16, 20, 1}, {21, 23, 2}, {24, 28, 3}};
  struct Run {
    bool reduced;
    std::vector<Duration> frames;
  };
  const Run runs[] = {{false, {0ms, 150ms, 300ms}}, {true, {0ms}}};
  for (const Run& run : runs) {
    ClockWindow window(view, {}, run.reduced);
    ASSERT_TRUE(window.with_view([](App& app, const fendrel::AnyView& made) {
      return feed_stream_view(app, made, "The reply ");
    }));
    window.advance(1000ms);
    window.frame();
    ASSERT_TRUE(window.with_view([](App& app, const fendrel::AnyView& made) {
      return feed_stream_view(app, made, "grows word by word");
    }));
    window.advance(Duration::zero());
    Duration at = Duration::zero();
    for (const Duration frame : run.frames) {
      SCOPED_TRACE(fmt::format("{} ms{}", std::chrono::duration_cast<std::chrono::milliseconds>(frame).count(),
                               run.reduced ? ", reduced motion" : ""));
      window.advance(frame - at);
      at = frame;
      window.frame();
      const std::optional<StreamViewSnapshot> shown =
          window.with_view([](App& app, const fendrel::AnyView& made) { return stream_view_snapshot(app, made); });
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->fed, 28u);
      const std::map<int, float> alphas = stream_row_alphas(window.glyphs(), shown->list_top);
      ASSERT_TRUE(alphas.contains(0)) << "the shown words are drawn";
      std::optional<float> before;
      for (const Word& word : words) {
        float expected = 1;
        if (word.arrived && !run.reduced) {
          const Duration elapsed = frame - motion.stagger * *word.arrived;
          expected = elapsed >= motion.duration ? 1.0f
                     : elapsed <= Duration::zero()
                         ? motion.easing.sample(0)
                         : motion.easing.sample(std::chrono::duration<float>(elapsed) /
                                                std::chrono::duration<float>(motion.duration));
        }
        for (int column = word.from; column < word.to; ++column) {
          const auto found = alphas.find(column);
          EXPECT_NEAR(found == alphas.end() ? 0.0f : found->second, expected, 0.02f) << "column " << column;
        }
        // Word by word: none is more opaque than the one before it.
        if (before) {
          EXPECT_LE(expected, *before);
        }
        before = expected;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Find in the markdown-select view

// Where the "Next" button lies in the bar on the test platform: the copy
// mode button's 120 px, the bar's 12 px gap, then Next's 64 px.
constexpr float k_find_next_x = 16 + 120 + 12 + 32;
constexpr float k_find_next_y = 30;

// Draws until the view no longer brings a match into view (a few frames:
// the reveal starts after the first, and the scrolled line reports back).
MarkdownSelectSnapshot find_settled(ClockWindow& window) {
  std::optional<MarkdownSelectSnapshot> seen = window.markdown_select();
  for (int i = 0; i < 10 && seen && (seen->revealing || (seen->current && !seen->highlighted)); ++i) {
    window.frame();
    seen = window.markdown_select();
  }
  window.frame();
  seen = window.markdown_select();
  if (!seen)
    throw std::runtime_error("not the markdown-select view");
  return *seen;
}

bool find_inside(const fendrel::Bounds<fendrel::Pixels>& quad, const MarkdownSelectSnapshot& seen) {
  return quad.origin.y.value() >= seen.area_top && quad.bottom().value() <= seen.area_bottom;
}

// "lantern" lies twice below the fold. The first is highlighted in the
// stronger colour and scrolled just into view; "Next" scrolls on to the
// second, and after it round to the first again, which the scroll back up
// leaves at the top of the area.
TEST(GalleryMarkdownSelectFind, TheFirstMatchIsScrolledIntoViewAndNextGoesOnRoundTheEnd) {
  const GalleryView* view = find_gallery_view("markdown-select");
  ASSERT_NE(view, nullptr);
  GalleryInput input;
  input.find = "lantern";
  ClockWindow window(*view, std::move(input));
  const MarkdownSelectSnapshot first = find_settled(window);
  ASSERT_EQ(first.matches.size(), 2u);
  EXPECT_EQ(first.current, 0u);
  EXPECT_TRUE(first.highlighted);
  EXPECT_FALSE(first.revealing) << "the line showed whole in the end";
  EXPECT_GT(first.scrolled, 0) << "the first match lay below the fold";
  std::vector<fendrel::Bounds<fendrel::Pixels>> current = window.quads_of(k_markdown_select_current);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_TRUE(find_inside(current[0], first));
  EXPECT_NEAR(current[0].size.width.value(), 70, 0.5) << "seven letters";
  // Scrolled just far enough: the line's bottom is at the area's bottom.
  EXPECT_GT(current[0].bottom().value(), first.area_bottom - 30);

  window.click(k_find_next_x, k_find_next_y);
  const MarkdownSelectSnapshot second = find_settled(window);
  EXPECT_EQ(second.current, 1u);
  EXPECT_FALSE(second.revealing);
  EXPECT_GT(second.scrolled, first.scrolled) << "the second match lies further down";
  current = window.quads_of(k_markdown_select_current);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_TRUE(find_inside(current[0], second));
  EXPECT_GT(current[0].bottom().value(), second.area_bottom - 30);

  window.click(k_find_next_x, k_find_next_y);
  const MarkdownSelectSnapshot again = find_settled(window);
  EXPECT_EQ(again.current, 0u) << "after the last match comes the first";
  EXPECT_FALSE(again.revealing);
  EXPECT_LT(again.scrolled, second.scrolled);
  EXPECT_GT(again.scrolled, 0);
  current = window.quads_of(k_markdown_select_current);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_TRUE(find_inside(current[0], again));
  EXPECT_LT(current[0].origin.y.value(), again.area_top + 30) << "scrolled up just far enough: at the top";
}

// What `--find` finds: matches within one paragraph, code block or table
// cell, never across the line feeds and spaces the flat text puts between
// them, and nothing at all for an empty text, one longer than the document
// or bytes that are no text; none of them fails, scrolls or highlights.
TEST(GalleryMarkdownSelectFind, OnlyTextWithinOneLeafIsFoundAndBadTextFindsNothing) {
  const GalleryView* view = find_gallery_view("markdown-select");
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* what;
    std::string query;
    std::size_t matches;
  };
  const Case cases[] = {
      {"a word twice below the fold", "lantern", 2},
      {"in a list item", "second step", 1},
      {"in the code block", "println!(\"hi\")", 1},
      {"in a table cell", "alpha", 1},
      {"an empty text", "", 0},
      {"longer than the document", std::string(k_markdown_select_source) + " and more", 0},
      {"across two list items", "step\nsecond", 0},
      {"from the paragraph into the code block", "first.\nfn main", 0},
      {"across two table cells", "alpha 1", 0},
      {"across two table rows", "1\nbeta", 0},
      {"the markdown, not the text", "**rich text**", 0},
      {"no UTF-8", "\xff\xfe", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GalleryInput input;
    input.find = c.query;
    ClockWindow window(*view, std::move(input));
    const MarkdownSelectSnapshot seen = find_settled(window);
    ASSERT_EQ(seen.matches.size(), c.matches);
    EXPECT_EQ(seen.highlighted, c.matches > 0);
    EXPECT_FALSE(seen.revealing);
    const std::vector<fendrel::Bounds<fendrel::Pixels>> current = window.quads_of(k_markdown_select_current);
    EXPECT_EQ(current.size(), c.matches > 0 ? 1u : 0u);
    if (c.matches == 0) {
      EXPECT_EQ(seen.scrolled, 0);
      EXPECT_TRUE(window.quads_of(k_markdown_select_match).empty());
      // "Next" with nothing found does nothing.
      window.click(k_find_next_x, k_find_next_y);
      const MarkdownSelectSnapshot after = find_settled(window);
      EXPECT_FALSE(after.current.has_value());
      EXPECT_EQ(after.scrolled, 0);
    }
  }
}

}  // namespace
// The selection view on the test platform, whose shell delivers no touch:
// with its "Simulated touch" switch on, the left button is a finger, so a
// press held still long-presses the word under it and a drag is a touch
// drag that leaves the selection alone; off, the same input is a click and
// a drag selection.
TEST(GallerySelectionTouch, TheSwitchTurnsTheLeftButtonIntoAFinger) {
  using namespace fendrel;
  struct Case {
    bool touch;
    const char* held;
    const char* dragged;
  };
  const Case cases[] = {{false, "", "alpha\nbeta\ngam"}, {true, "beta", "beta"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.touch ? "touch" : "pointer");
    fendrel::testing::TestAppContext cx;
    cx.update([](App& app) { start_gallery(app); });
    const GalleryView* view = find_gallery_view("selection");
    ASSERT_NE(view, nullptr);
    std::optional<AnyView> made;
    const AnyWindowHandle handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, view->size});
      return *app.open_window(std::move(options),
                              [&](Window& window, App& app) { return make_gallery_root(*view, window, app, &made); });
    });
    fendrel::testing::TestWindow& shown = fendrel::testing::test_window(cx, handle);
    auto frame = [&] {
      shown.simulate_request_frame({.must_present = false, .must_render = true});
      cx.run_until_parked();
    };
    auto input = [&](PlatformInput event) {
      shown.simulate_input(std::move(event));
      cx.run_until_parked();
      frame();
    };
    auto seen = [&] {
      return *fendrel::testing::in_window(
          cx, handle, [&](Window& window, App& app) { return selection_view_snapshot(window, app, *made); });
    };
    frame();
    cx.update([&](App& app) { set_selection_view_touch(*made, c.touch, app); });
    frame();
    const SelectionViewSnapshot at_rest = seen();
    ASSERT_EQ(at_rest.simulated_touch, c.touch);
    ASSERT_EQ(at_rest.boundaries.count("beta"), 1u);
    const Point<Pixels> beta{px(at_rest.boundaries.at("beta").at(1) + 1), px(at_rest.middles.at("beta"))};
    const Point<Pixels> alpha{px(at_rest.boundaries.at("alpha").at(0) + 1), px(at_rest.middles.at("alpha"))};
    const Point<Pixels> gamma{px(at_rest.boundaries.at("gamma").at(3) + 1), px(at_rest.middles.at("gamma"))};

    input(MouseDownEvent{beta, MouseButton::Left, 1, {}, false});
    cx.advance_clock(600ms);
    cx.run_until_parked();
    frame();
    input(MouseUpEvent{beta, MouseButton::Left, 1, {}});
    EXPECT_EQ(seen().selected, c.held);

    input(MouseDownEvent{alpha, MouseButton::Left, 1, {}, false});
    input(MouseMoveEvent{gamma, MouseButton::Left, {}});
    input(MouseUpEvent{gamma, MouseButton::Left, 1, {}});
    EXPECT_EQ(seen().selected, c.dragged);
    cx.advance_clock(1s);
    cx.run_until_parked();
  }
}

namespace {

// An embedded picture whose bytes are held back until its view has been
// drawn twice: its load ends only after the run's first frames are drawn,
// in the same turn of the loop as the picture would be taken.
class HeldPicture final : public fendrel::AssetSource {
 public:
  void drawn() {
    {
      const std::lock_guard lock(m_mutex);
      ++m_draws;
    }
    m_changed.notify_all();
  }
  base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view) const override {
    std::unique_lock lock(m_mutex);
    // A bound, not a pause: a run that stops drawing must not hang the test.
    m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_draws >= 2; });
    constexpr std::string_view k_red_square =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
        R"(<rect width="40" height="40" fill="#ff0000"/></svg>)";
    return std::vector<std::uint8_t>(k_red_square.begin(), k_red_square.end());
  }
  base::Result<std::vector<std::string>> list(std::string_view) const override {
    return std::vector<std::string>{};
  }

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  int m_draws = 0;
};

struct HeldPictureView {
  std::shared_ptr<HeldPicture> source;

  fendrel::Div render(fendrel::Window&, fendrel::Context<HeldPictureView>&) {
    using namespace fendrel;
    source->drawn();
    return div()
        .size({Length(px(60)), Length(px(60))})
        .background(Fill(Hsla{0, 0, 1, 1}))
        .child(img(ImageSource(std::string_view("held.svg"))).size({Length(px(40)), Length(px(40))}));
  }
};

TEST(GalleryHeadlessRun, APictureWhoseLoadEndsAfterTheFirstFramesIsInThePicture) {
  using namespace fendrel;
  auto source = std::make_shared<HeldPicture>();
  GalleryShell shell;
  shell.program = "held-picture";
  shell.start = [source](App& app) { app.set_asset_source(source); };
  shell.make_root = [source](const GalleryView&, Window&, App& app) {
    return AnyView(app.new_entity<HeldPictureView>([&](Context<HeldPictureView>&) { return HeldPictureView{source}; }));
  };
  shell.add_view(GalleryView{"held", "a picture that loads late", {px(60), px(60)}, nullptr});
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, shell.views().front(), ShellRunOptions{});
  ASSERT_TRUE(drawn) << drawn.error().message;
  const auto middle = drawn->pixels.pixel(20, 20);
  EXPECT_EQ((std::array<std::uint8_t, 3>{middle[0], middle[1], middle[2]}), (std::array<std::uint8_t, 3>{255, 0, 0}))
      << "the picture's middle is red";
  const auto beside = drawn->pixels.pixel(50, 50);
  EXPECT_EQ((std::array<std::uint8_t, 3>{beside[0], beside[1], beside[2]}), (std::array<std::uint8_t, 3>{255, 255, 255}))
      << "beside it the view's white";
}

// A view whose colour comes from work on a worker that ends only after the
// view has been drawn twice, and then asks for a frame, as a folder read
// does: red once the work has ended, white before.
struct LateWorkView {
  std::shared_ptr<HeldPicture> gate;
  bool done = false;

  fendrel::Div render(fendrel::Window&, fendrel::Context<LateWorkView>&) {
    using namespace fendrel;
    gate->drawn();
    return div().size({Length(px(60)), Length(px(60))}).background(Fill(done ? Hsla{0, 1, 0.5f, 1} : Hsla{0, 0, 1, 1}));
  }
};

TEST(GalleryHeadlessRun, AViewsWorkThatEndsAfterTheFirstFramesIsInThePicture) {
  using namespace fendrel;
  auto gate = std::make_shared<HeldPicture>();
  auto shown = std::make_shared<std::optional<Entity<LateWorkView>>>();
  GalleryShell shell;
  shell.program = "late-work";
  shell.make_root = [gate, shown](const GalleryView&, Window&, App& app) {
    Entity<LateWorkView> view =
        app.new_entity<LateWorkView>([&](Context<LateWorkView>&) { return LateWorkView{gate}; });
    view.update(app, [&](LateWorkView&, Context<LateWorkView>& cx) {
      cx.spawn([gate](WeakEntity<LateWorkView> weak, AsyncApp& async) -> Task<void> {
          Task<void> work = async.background_executor().spawn([gate]() -> Task<void> {
            static_cast<void>(gate->load("held.svg"));
            co_return;
          });
          co_await std::move(work);
          static_cast<void>(async.update_entity(weak, [](LateWorkView& v, Context<LateWorkView>& cx) {
            v.done = true;
            cx.notify();
          }));
        }).detach();
    });
    *shown = view;
    return AnyView(view);
  };
  shell.settling = [shown](App& app) { return *shown && !(*shown)->read(app).done; };
  shell.add_view(GalleryView{"late", "a view whose work ends late", {px(60), px(60)}, nullptr});
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, shell.views().front(), ShellRunOptions{});
  ASSERT_TRUE(drawn) << drawn.error().message;
  const auto middle = drawn->pixels.pixel(30, 30);
  EXPECT_EQ((std::array<std::uint8_t, 3>{middle[0], middle[1], middle[2]}), (std::array<std::uint8_t, 3>{255, 0, 0}))
      << "the work had ended when the picture was taken";
}

}  // namespace

}  // namespace fendrel_base::gallery
