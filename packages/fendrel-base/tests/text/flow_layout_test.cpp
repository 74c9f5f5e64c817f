// Breaking flows into lines on the test platform's text system (10 px per
// character at any size, ascent 0.8 and descent 0.2 of the font size, cap
// height 0.7): empty flows and hard lines, code spans that move whole or
// break between words and graphemes, bold words at their bold width, images
// and objects on the line's middle and baseline, scaled to the line when
// they are too wide, text stretched to its line, shared baselines, and code
// span boxes that stay inside their line.
#include "fendrel_base/text/flow_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::text::inline_flow {
namespace {

using namespace fendrel;
using fendrel::testing::Blank;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::TestAppContext;

MeasureItem flow_text_item(std::string text, std::vector<HighlightEntry> highlights = {}) {
  return {MeasureItem::Text{{}, std::move(highlights), SharedString(text)}};
}

MeasureItem flow_image_item() { return {MeasureItem::Image{}}; }
MeasureItem flow_object_item() { return {MeasureItem::Object{}}; }

InlineHighlight flow_code() {
  InlineHighlight code;
  code.style.background_color = Hsla{0.5f, 0.2f, 0.9f, 1};
  code.size_scale = 0.875f;
  code.font_family = SharedString("Mono");
  return code;
}

InlineHighlight flow_bold() {
  InlineHighlight bold;
  bold.style.font_weight = FontWeight::bold();
  return bold;
}

// A style whose lines are exactly `line_height` high.
TextStyle flow_style(float line_height = 20, float font_size = 16) {
  TextStyle style;
  style.font_size = AbsoluteLength(px(font_size));
  style.line_height = DefiniteLength(px(line_height));
  return style;
}

// The font size that puts the baseline 15 px below the top of a 20 px line:
// (20 − F) / 2 + 0.8 F = 15.
constexpr float k_baseline_15_font = 50.0f / 3.0f;

struct Flow {
  std::vector<MeasureItem> items;
  std::vector<std::optional<Size<Pixels>>> sizes;
  std::vector<std::optional<MeasuredInlineObject>> objects;
};

Flow flow_of(std::vector<MeasureItem> items) {
  Flow flow;
  flow.sizes.resize(items.size());
  flow.objects.resize(items.size());
  flow.items = std::move(items);
  return flow;
}

std::vector<const PositionedText*> flow_texts(const InlineFlowLayout& layout) {
  std::vector<const PositionedText*> out;
  for (const PositionedFragment& fragment : layout.fragments)
    if (const auto* text = std::get_if<PositionedText>(&fragment))
      out.push_back(text);
  return out;
}

std::vector<std::string> flow_line_texts(const InlineFlowLayout& layout) {
  std::vector<std::string> lines;
  float top = -1;
  for (const PositionedText* text : flow_texts(layout)) {
    if (text->line_bounds.origin.y.value() != top) {
      lines.emplace_back();
      top = text->line_bounds.origin.y.value();
    }
    lines.back() += text->text.view();
  }
  return lines;
}

class FlowLayoutTest : public ::testing::Test {
 protected:
  InlineFlowLayout lay_out(const Flow& flow, std::optional<float> wrap, const TextStyle& style = flow_style()) {
    return in_window(cx, window, [&](Window& w, App& app) {
      std::optional<Pixels> wrap_width;
      if (wrap)
        wrap_width = px(*wrap);
      return layout_measured_flow(flow.items, flow.sizes, flow.objects, wrap_width, style, w, app);
    });
  }

  TestAppContext cx;
  AnyWindowHandle window = open_view<Blank>(cx, [](auto&) { return Blank{}; });
};

TEST_F(FlowLayoutTest, EmptyFlowsHardLinesAndNoWrapWidth) {
  // No bytes and no objects: nothing, and no wrap width whatever was asked.
  const InlineFlowLayout empty = lay_out(flow_of({flow_text_item(""), flow_text_item("")}), 100);
  EXPECT_TRUE(empty.fragments.empty());
  EXPECT_EQ(empty.size, (Size<Pixels>{px(0), px(0)}));
  EXPECT_EQ(empty.wrap_width, std::nullopt);

  struct Case {
    const char* name;
    std::string text;
    std::optional<float> wrap;
    std::vector<std::string> lines;
    float height;
    float width;
  };
  const std::string long_line(60, 'x');
  const Case cases[] = {
      // The empty middle line is one line high.
      {"a, two line feeds, b", "a\n\nb", std::nullopt, {"a", "b"}, 60, 10},
      {"a long line without a wrap width", long_line, std::nullopt, {long_line}, 20, 600},
      {"the same line wrapped", long_line, 250, {long_line.substr(0, 25), long_line.substr(25, 25), long_line.substr(50)},
       60, 250},
      // The space after "bbb" no longer fits: the line breaks before "bbb".
      {"words wrap at spaces", "aaa bbb ccc", 75, {"aaa ", "bbb ccc"}, 40, 70},
  };
  for (const Case& c : cases) {
    const InlineFlowLayout layout = lay_out(flow_of({flow_text_item(c.text)}), c.wrap);
    EXPECT_EQ(flow_line_texts(layout), c.lines) << c.name;
    EXPECT_FLOAT_EQ(layout.size.height.value(), c.height) << c.name;
    EXPECT_FLOAT_EQ(layout.size.width.value(), c.width) << c.name;
  }
  // The middle line of "a\n\nb" is empty: b sits on the third line.
  const InlineFlowLayout three = lay_out(flow_of({flow_text_item("a\n\nb")}), std::nullopt);
  ASSERT_EQ(flow_texts(three).size(), 2u);
  EXPECT_FLOAT_EQ(flow_texts(three)[1]->line_bounds.origin.y.value(), 40);
}

TEST_F(FlowLayoutTest, CodeSpansMoveWholeThenBreakBetweenWordsThenGraphemes) {
  const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
  struct Case {
    const char* name;
    std::string text;
    // The code span's bytes.
    ByteRange code;
    float wrap;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // 50 px of text, then a span of 40 px plus its 4 px box: it moves on.
      {"a span that fits moves whole", "aaaa bbbb", {5, 9}, 80, {"aaaa ", "bbbb"}},
      {"a span wider than the line breaks between words", "aa bb cc", {0, 8}, 50, {"aa ", "bb ", "cc"}},
      {"a word wider than the line breaks between graphemes", "abcdefg", {0, 7}, 30, {"ab", "cd", "ef", "g"}},
      // Five code points in one grapheme cluster: never cut.
      {"an emoji sequence stays whole", "ab" + family, {0, 2 + family.size()}, 30, {"ab", family}},
  };
  for (const Case& c : cases) {
    const InlineFlowLayout layout = lay_out(flow_of({flow_text_item(c.text, {{c.code, flow_code()}})}), c.wrap);
    EXPECT_EQ(flow_line_texts(layout), c.lines) << c.name;
  }
}

TEST_F(FlowLayoutTest, ABoldWordWrapsAtItsBoldWidth) {
  cx.platform()->test_text_system()->set_bold_glyph_width(20);
  // "aaa " is 40 px, "bbb" 30 px in the base font: they share a line of 75
  // px, but bold "bbb" is 60 px and moves on.
  struct Case {
    const char* name;
    std::vector<HighlightEntry> highlights;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"regular", {}, {"aaa bbb"}},
      {"bold", {{{4, 7}, flow_bold()}}, {"aaa ", "bbb"}},
  };
  for (const Case& c : cases) {
    const InlineFlowLayout layout = lay_out(flow_of({flow_text_item("aaa bbb", c.highlights)}), 75);
    EXPECT_EQ(flow_line_texts(layout), c.lines) << c.name;
  }
}

TEST_F(FlowLayoutTest, ImagesSitOnTheLinesMiddleAndFitTheLine) {
  struct Case {
    const char* name;
    Size<Pixels> image;
    std::optional<float> wrap;
    // The image's placed bounds, the line's height.
    Bounds<Pixels> placed;
    float line_height;
  };
  const Case cases[] = {
      // A 40 px image on a 20 px line with its baseline 15 px down: ascent
      // 25, so the line grows to 25 above and 15 below and the image fills it.
      {"a tall image", {px(30), px(40)}, std::nullopt, {{px(0), px(0)}, {px(30), px(40)}}, 40},
      {"a zero-height image has no ascent", {px(30), px(0)}, std::nullopt, {{px(0), px(15)}, {px(30), px(0)}}, 20},
      {"an image of no size at all", {px(0), px(0)}, 100, {{px(0), px(15)}, {px(0), px(0)}}, 20},
      // Wider than the line: scaled down to it, keeping its proportions.
      // Its bottom rests on the baseline: the ascent never exceeds the height.
      {"an oversized image", {px(400), px(20)}, 100, {{px(0), px(10)}, {px(100), px(5)}}, 20},
      {"an oversized image without a wrap width", {px(400), px(20)}, std::nullopt,
       {{px(0), px(0)}, {px(400), px(20)}}, 20},
  };
  for (const Case& c : cases) {
    Flow flow = flow_of({flow_image_item()});
    flow.sizes[0] = c.image;
    const InlineFlowLayout layout = lay_out(flow, c.wrap, flow_style(20, k_baseline_15_font));
    ASSERT_EQ(layout.fragments.size(), 1u) << c.name;
    const auto* image = std::get_if<PositionedImage>(&layout.fragments[0]);
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_NEAR(image->bounds.origin.y.value(), c.placed.origin.y.value(), 1e-3) << c.name;
    EXPECT_NEAR(image->bounds.size.width.value(), c.placed.size.width.value(), 1e-3) << c.name;
    EXPECT_NEAR(image->bounds.size.height.value(), c.placed.size.height.value(), 1e-3) << c.name;
    EXPECT_NEAR(layout.size.height.value(), c.line_height, 1e-3) << c.name;
  }
}

TEST_F(FlowLayoutTest, ObjectsWithoutAnElementShrinkToTheLineAndElementsOverflow) {
  struct Case {
    const char* name;
    bool element;
    float width;
    float height;
  };
  const Case cases[] = {
      {"drawn as its label: scaled to the wrap width", false, 100, 10},
      {"with an element of its own: overflows", true, 300, 20},
  };
  for (const Case& c : cases) {
    Flow flow = flow_of({flow_object_item()});
    MeasuredInlineObject object;
    object.width = px(300);
    object.height = px(c.element ? 20 : 30);
    object.baseline = px(c.element ? 15 : 24);
    object.font_size = px(16);
    if (c.element)
      object.element = std::make_shared<std::optional<AnyElement>>();
    flow.objects[0] = object;
    const InlineFlowLayout layout = lay_out(flow, 100);
    ASSERT_EQ(layout.fragments.size(), 1u) << c.name;
    const auto& placed = std::get<PositionedObject>(layout.fragments[0]);
    EXPECT_NEAR(placed.object.width.value(), c.width, 1e-3) << c.name;
    EXPECT_NEAR(placed.object.height.value(), c.height, 1e-3) << c.name;
    if (!c.element) {
      EXPECT_NEAR(placed.object.baseline.value(), 8, 1e-3) << c.name;
      EXPECT_NEAR(placed.object.font_size.value(), 16.0f / 3, 1e-3) << c.name;
    }
  }
}

TEST_F(FlowLayoutTest, TextStretchesToItsLineAndScalesShareABaseline) {
  struct Case {
    const char* name;
    Flow flow;
    TextStyle style;
    // The first text fragment's top and height.
    float top;
    float height;
  };
  Flow beside_image = flow_of({flow_text_item("ab"), flow_image_item()});
  beside_image.sizes[1] = Size<Pixels>{px(10), px(40)};
  const float font = k_baseline_15_font;
  const Case cases[] = {
      // The image raises the line to 40 px: the text grows by its smaller gap.
      {"on a line raised by a tall image", beside_image, flow_style(20, font), 0, 40},
      // A 10 px line for 16 px text: shrinks by 3 px at each end, less than
      // half its height.
      {"on a line lower than the font", flow_of({flow_text_item("ab")}), flow_style(10, 16), 0, 10},
      {"on a line of its own height", flow_of({flow_text_item("ab")}), flow_style(20, 16), 0, 20},
  };
  for (const Case& c : cases) {
    const InlineFlowLayout layout = lay_out(c.flow, std::nullopt, c.style);
    const std::vector<const PositionedText*> texts = flow_texts(layout);
    ASSERT_FALSE(texts.empty()) << c.name;
    EXPECT_NEAR(texts[0]->bounds.origin.y.value(), c.top, 1e-3) << c.name;
    EXPECT_NEAR(texts[0]->bounds.size.height.value(), c.height, 1e-3) << c.name;
  }

  // Two text sizes on one line: separate fragments, separate sizes, one
  // baseline (top + the grown ascent, which is the middle plus half of
  // ascent − descent).
  InlineHighlight half;
  half.size_scale = 0.5f;
  const InlineFlowLayout mixed =
      lay_out(flow_of({flow_text_item("abcd", {{{2, 4}, half}})}), std::nullopt, flow_style(20, 16));
  const std::vector<const PositionedText*> texts = flow_texts(mixed);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_FLOAT_EQ(texts[0]->font_size.value(), 16);
  EXPECT_FLOAT_EQ(texts[1]->font_size.value(), 8);
  auto baseline = [](const PositionedText& text) {
    const float size = text.font_size.value();
    return text.bounds.origin.y.value() + text.bounds.size.height.value() * 0.5f + (0.8f * size - 0.2f * size) * 0.5f;
  };
  EXPECT_NEAR(baseline(*texts[0]), baseline(*texts[1]), 1e-3);
}

// The box around a code span keeps its whole height, from above the
// capitals to below the baseline, whatever the line height: on a tight line
// it reaches past its line rather than being cut to it.
TEST_F(FlowLayoutTest, ACodeSpansBoxIsFourPixelsWiderAndKeepsItsHeightOnATightLine) {
  struct Case {
    const char* name;
    float line_height;
    bool inside_its_line;
  };
  const Case cases[] = {
      {"an ordinary line", 26, true},
      {"a line as high as the font", 16, false},
      {"a line lower than the font", 12, false},
  };
  std::optional<float> full;
  for (const Case& c : cases) {
    const InlineFlowLayout layout =
        lay_out(flow_of({flow_text_item("call(x)\ncall(y)", {{{0, 15}, flow_code()}})}), std::nullopt,
                flow_style(c.line_height, 16));
    const std::vector<const PositionedText*> texts = flow_texts(layout);
    ASSERT_EQ(texts.size(), 2u) << c.name;
    for (const PositionedText* text : texts) {
      ASSERT_TRUE(text->text_box) << c.name;
      const Bounds<Pixels>& box = text->text_box->first;
      EXPECT_FLOAT_EQ(box.size.width.value(), 74) << c.name;
      EXPECT_FLOAT_EQ(text->bounds.size.width.value(), 74) << c.name;
      EXPECT_EQ(text->text_box->second, flow_code().style.background_color) << c.name;
      if (!full)
        full = box.size.height.value();
      EXPECT_FLOAT_EQ(box.size.height.value(), *full) << c.name << ": the same box on every line height";
      const bool inside = box.origin.y.value() >= text->line_bounds.origin.y.value() &&
                          box.bottom().value() <= text->line_bounds.bottom().value() + 1e-4f;
      EXPECT_EQ(inside, c.inside_its_line) << c.name;
      // The runs no longer paint the background themselves.
      for (const HighlightEntry& h : text->highlights)
        EXPECT_EQ(h.second.style.background_color, std::nullopt) << c.name;
    }
    // Each line's box stands at the same place on its own line.
    EXPECT_NEAR(texts[1]->text_box->first.origin.y.value() - texts[1]->line_bounds.origin.y.value(),
                texts[0]->text_box->first.origin.y.value() - texts[0]->line_bounds.origin.y.value(), 1e-4f)
        << c.name;
  }
  ASSERT_TRUE(full);
  EXPECT_GT(*full, 12.0f) << "taller than the tightest line";
}

TEST(LineRangesTest, BreaksBecomeLines) {
  struct Case {
    const char* name;
    std::size_t start;
    std::size_t end;
    std::vector<std::size_t> breaks;
    std::vector<ByteRange> lines;
  };
  const Case cases[] = {
      {"no breaks", 5, 9, {}, {{5, 9}}},
      {"two breaks", 0, 10, {3, 7}, {{0, 3}, {3, 7}, {7, 10}}},
      {"a repeated and a zero break", 0, 10, {0, 4, 4}, {{0, 4}, {4, 10}}},
      {"a break past the end is clamped", 2, 6, {2, 9}, {{2, 4}, {4, 6}}},
      {"an empty hard line is one empty line", 4, 4, {}, {{4, 4}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line_ranges(c.start, c.end, c.breaks), c.lines) << c.name;
}

TEST(WrapFragmentsTest, OnlyFontChangesMeasure) {
  // Every string measures 10 px per byte, 20 when bold.
  const FlowMeasure measure = [](std::string_view text, const InlineHighlight& h) {
    return px(static_cast<float>(text.size()) * (h.style.font_weight ? 20.0f : 10.0f));
  };
  InlineHighlight colour;
  colour.style.color = Hsla{0.1f, 1, 0.5f, 1};
  std::vector<WrapFragment> out;
  push_text_wrap_fragments("ab cd", 0, 5, std::vector<HighlightEntry>{{{0, 5}, colour}}, px(100), measure, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "ab cd");

  out.clear();
  push_text_wrap_fragments("x ab cd", 0, 7, std::vector<HighlightEntry>{{{2, 7}, flow_bold()}}, px(100), measure, out);
  // "x ", "ab" +20, " ", "cd" +20.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].text, "x ");
  EXPECT_EQ(out[1].text, "ab");
  EXPECT_EQ(out[2].kind, WrapFragment::Kind::Inline);
  EXPECT_FLOAT_EQ(out[2].width.value(), 20);
  EXPECT_EQ(out[2].len, 0u);
  EXPECT_EQ(out[3].text, " ");
  EXPECT_EQ(out[5].len, 0u);
}

}  // namespace
}  // namespace fendrel_base::text::inline_flow
