// Drawing a paragraph on the test platform, in the monospace test font (10
// px per character): the form each mix of inline nodes takes, the cached
// highlights and links and when they are rebuilt, the highlight of each
// mark, the ids of the image form, linked images' clicks over the test
// platform's recorded URLs, and document images that never reach a FIFO, a
// device, a directory or the network.
#include "fendrel_base/text/paragraph_render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/text/inline.h"
#include "fendrel_base/text/inline_flow.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::text {
namespace {

using namespace fendrel;
using fendrel::testing::draw_frame;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::PointerWindow;
using fendrel::testing::sized;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;

// The marks are passed on as given, with no check against the text, which lets tests hand in
// ranges that do not fit.
InlineNode para_text(std::string text, std::vector<MarkedRange> marks = {}) {
  return InlineNode(text).with_marks(std::move(marks));
}

// With a link, the mark sits on the image node itself, which makes the drawn picture, or the text
// in its place, clickable.
ImageNode para_image(std::string url, std::string alt, std::optional<std::string> link = std::nullopt) {
  ImageNode image;
  image.url = SharedString(url);
  image.alt = SharedString(alt);
  if (link)
    image.link = LinkMark{SharedString(*link)};
  return image;
}

InlineNode para_image_node(ImageNode image) {
  InlineNode node(SharedString{});
  node.image = std::move(image);
  return node;
}

// Fixture for tests that draw a paragraph in a real test window and look at the resulting scene.
// gtest builds a new one for each test, so every test starts with its own application context.
class ParagraphDrawing : public ::testing::Test {
 protected:
  // The retained layouts live outside the fixture and outlast a test. They are cleared on both
  // sides so that a layout kept by one test cannot stand in for one that the next should compute.
  void SetUp() override { RETAINED_LAYOUTS().clear(); }
  void TearDown() override { RETAINED_LAYOUTS().clear(); }

  // The glyphs drawn in the first frame of a window showing `paragraph`.
  std::size_t glyphs_of(std::shared_ptr<Paragraph> paragraph, NodeContext context = {}) {
    // Each call opens a new window but draws the same shared paragraph, so what the paragraph
    // caches survives from one call to the next. The cache test below relies on this.
    const AnyWindowHandle window = open_view<Tree>(cx, [paragraph, context](auto&) {
      return Tree{[paragraph, context](Window& window, App& app) {
        // The box has the size of the window, 300 by 100 pixels, which leaves room for 30
        // characters in a line at 10 pixels each.
        return into_any_element(sized(div(), 300, 100).child(paragraph->render(std::nullopt, context, window, app)));
      }};
    }, {px(300), px(100)});
    draw_frame(cx, window, true);
    // A drawn letter is one monochrome sprite, and a space adds none: "refused words" counts 12,
    // not 13. That makes the number a simple measure of which text reached the screen.
    return in_window(cx, window,
                     [](Window& w, App&) { return w.rendered_frame().scene.monochrome_sprites().size(); });
  }

  TestAppContext cx;
};

TEST_F(ParagraphDrawing, EachMixOfNodesTakesItsForm) {
  struct Case {
    const char* name;
    std::vector<InlineNode> nodes;
    std::size_t glyphs;
  };
  TextMark code;
  code.code = true;
  // The counts add up the letters of the texts and of the alternative texts standing in for
  // pictures: "one" and "three" give 3 + 5 = 8, "alt" and "words" likewise 8. In the case of a
  // mark inside a character, é takes bytes 0 to 2, so {1, 3} starts in its middle; both characters
  // must still be drawn.
  const Case cases[] = {
      {"no inline nodes", {}, 0},
      {"only empty texts", {para_text(""), para_text("")}, 0},
      {"plain text", {para_text("hello"), para_text("there")}, 10},
      {"two images around an empty text: both alt texts",
       {para_image_node(para_image("https://example.com/a.png", "one")), para_text(""),
        para_image_node(para_image("https://example.com/b.png", "three"))},
       8},
      // Text and an image flow together; a remote picture is never loaded,
      // so its alt text stands in.
      {"an image and text", {para_image_node(para_image("https://example.com/a.png", "alt")), para_text("words")}, 8},
      {"inline code", {para_text("call(x)", {{{0, 7}, code}})}, 7},
      // Marks a reader got wrong are cut to the text or dropped, never fatal.
      {"a mark past the text", {para_text("abc", {{{1, 99}, code}})}, 3},
      {"a mark inside a character", {para_text("\xc3\xa9!", {{{1, 3}, code}})}, 2},
      {"an inverted mark", {para_text("abc", {{{2, 1}, code}})}, 3},
  };
  for (const Case& c : cases) {
    // A new paragraph for each case, because the state and the render cache belong to the
    // paragraph and would carry over.
    auto paragraph = std::make_shared<Paragraph>();
    for (const InlineNode& node : c.nodes)
      paragraph->push(node);
    EXPECT_EQ(glyphs_of(paragraph), c.glyphs) << c.name;
  }
}

TEST_F(ParagraphDrawing, ImagesAreKnownByTheirPositionsUnderTheParagraphId) {
  struct Case {
    const char* name;
    std::optional<TextLeafKey> key;
    // The id expected directly above the images' own ids in the element tree.
    ElementId paragraph_id;
  };
  const Case cases[] = {
      {"without a key", std::nullopt, ElementId("p")},
      {"with a key", TextLeafKey{7, 0}, paragraph_element_id(TextLeafKey{7, 0})},
  };
  for (const Case& c : cases) {
    auto paragraph = std::make_shared<Paragraph>();
    // The empty text between the images draws nothing but keeps its place in the node list, so the
    // images have the positions 0 and 2. Counting images alone would give the second one the id 1.
    paragraph->push_image(para_image("one.png", "one"));
    paragraph->push(para_text(""));
    paragraph->push_image(para_image("two.png", "two"));
    // The caller's image source sees where each image sits in the element
    // tree when the picture is asked for.
    auto seen = std::make_shared<std::vector<std::pair<std::string, std::vector<ElementId>>>>();
    NodeContext context;
    // The paragraph asks this function for each image's source. The custom source it returns runs
    // later, while the window lays out or paints the image, and that is when the stack of element
    // ids shows where the image sits.
    context.image_source = std::make_shared<const std::function<ImagePick(const ImageNode&)>>(
        [seen](const ImageNode& image) {
          return ImagePick{ImageSource(std::make_shared<const ImageSource::Custom>(
              [seen, url = image.url.str()](Window& window, App&) -> std::optional<ImageResult> {
                const std::vector<ElementId> stack = window.element_id_stack();
                // Only the last two ids matter, the paragraph's and the image's; what lies above
                // them belongs to the surrounding view. The std::min keeps the start of the range
                // inside a stack that is shorter than two.
                seen->emplace_back(url, std::vector<ElementId>(stack.end() - std::min<std::size_t>(2, stack.size()),
                                                               stack.end()));
                // No result means that the picture is not there yet. The test needs the ids at the
                // time of asking, not a drawn image.
                return std::nullopt;
              })), {}};
        });
    const AnyWindowHandle window = open_view<Tree>(cx, [paragraph, context, key = c.key](auto&) {
      return Tree{[paragraph, context, key](Window& window, App& app) {
        return into_any_element(sized(div(), 300, 100).child(paragraph->render(key, context, window, app)));
      }};
    });
    draw_frame(cx, window, true);
    // The loop below would pass without checking anything if no source had been asked, so an empty
    // list has to stop the test here.
    ASSERT_FALSE(seen->empty()) << c.name;
    const std::vector<ElementId> first = {c.paragraph_id, ElementId::integer(0)};
    const std::vector<ElementId> third = {c.paragraph_id, ElementId::integer(2)};
    // A source may be asked more than once, so each record is checked by its address instead of by
    // its place in the list.
    for (const auto& [url, ids] : *seen)
      EXPECT_EQ(ids, url == "one.png" ? first : third) << c.name << " " << url;
    // Records of "one.png" alone would satisfy the loop above, so the second image must be seen to
    // have been asked for too.
    EXPECT_TRUE(std::ranges::any_of(*seen, [](const auto& s) { return s.first == "two.png"; })) << c.name;
  }
}

TEST_F(ParagraphDrawing, ARefusedPictureShowsItsTextOnItsLine) {
  // The host gives a picture that fails to load (too large to decode): its
  // alternative text is drawn as text of the paragraph, on one line of its
  // own or within its sentence, each letter beside the one before it.
  NodeContext context;
  context.image_source = std::make_shared<const std::function<ImagePick(const ImageNode&)>>([](const ImageNode&) {
    return ImagePick{ImageSource(std::make_shared<const ImageSource::Custom>(
                         [](Window&, App&) -> std::optional<ImageResult> {
                           // An error is a finished answer, unlike std::nullopt, which stands for
                           // a picture still on its way. It is this answer that brings the
                           // alternative text in.
                           return ImageResult(std::unexpected(ImageCacheError::image("too large to decode")));
                         })),
                     {}};
  });
  struct Case {
    const char* name;
    std::vector<InlineNode> nodes;
    std::size_t glyphs;
  };
  // Letters without the spaces: "refused words" has 7 + 5 = 12, and the sentence adds "In" with 2
  // and "goes on" with 6, which makes 20.
  const Case cases[] = {
      {"alone", {para_image_node(para_image("big.png", "refused words"))}, 12},
      {"in a sentence",
       {para_text("In "), para_image_node(para_image("big.png", "refused words")), para_text(" goes on")},
       20},
  };
  for (const Case& c : cases) {
    auto paragraph = std::make_shared<Paragraph>();
    for (const InlineNode& node : c.nodes)
      paragraph->push(node);
    const AnyWindowHandle window = open_view<Tree>(cx, [paragraph, context](auto&) {
      return Tree{[paragraph, context](Window& window, App& app) {
        return into_any_element(sized(div(), 300, 100).child(paragraph->render(std::nullopt, context, window, app)));
      }};
    }, {px(300), px(100)});
    // The glyphs are read after the third frame, so the paragraph has had further frames to settle
    // once the failure is known.
    for (int i = 0; i < 3; ++i)
      draw_frame(cx, window, true);
    // The sprites are copied out of the scene, which belongs to the window and is reachable only
    // inside the callback.
    const std::vector<MonochromeSprite> glyphs = in_window(cx, window, [](Window& w, App&) {
      const auto& sprites = w.rendered_frame().scene.monochrome_sprites();
      return std::vector<MonochromeSprite>(sprites.begin(), sprites.end());
    });
    ASSERT_EQ(glyphs.size(), c.glyphs) << c.name;
    std::vector<float> xs;
    for (const MonochromeSprite& glyph : glyphs) {
      // Comparing each glyph's top with that of the first one shows a text that wrapped or was set
      // apart from its sentence.
      EXPECT_EQ(glyph.bounds.origin.y, glyphs.front().bounds.origin.y) << c.name << ": one line";
      xs.push_back(glyph.bounds.origin.x.value());
    }
    // The order of sprites in the scene is not taken to be the reading order, so the positions are
    // sorted before the width is measured.
    std::sort(xs.begin(), xs.end());
    // This is a lower bound, because spaces widen the line without being counted. Alone, 12
    // letters need at least 110 pixels from first to last, and with its space the text covers 120.
    // Letters drawn over each other, or squeezed into a narrow box, would fall short.
    EXPECT_GE(xs.back() - xs.front(), 10.0f * static_cast<float>(c.glyphs - 1)) << c.name << ": side by side";
  }
}

TEST_F(ParagraphDrawing, DocumentImagesNeverOpenFifosDevicesOrDirectories) {
  // mkdtemp writes the chosen name over the X characters, so this has to be an array that can be
  // changed and not a pointer to a literal.
  char pattern[] = "/tmp/tavrolith-para-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::filesystem::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A byte waits in the FIFO: anything that read it would take it.
  const int pipe_end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  // Opening the FIFO for both reading and writing keeps the test from waiting for a partner, and
  // holding this end open keeps the waiting byte in the pipe.
  ASSERT_GE(pipe_end, 0);
  ASSERT_EQ(::write(pipe_end, "x", 1), 1);
  // The FIFO appears as a bare path and as a file URL, since both forms could lead to it. The
  // other entries are a device, a directory, a remote address and a data URL whose content is not
  // valid base64.
  const std::string cases[] = {fifo.string(), "file://" + fifo.string(), "/dev/null", dir.string(),
                               "http://127.0.0.1:9/x.png", "data:image/png;base64,%%%"};
  for (const std::string& url : cases) {
    auto paragraph = std::make_shared<Paragraph>();
    paragraph->push_image(para_image(url, "altshown"));
    // The alt text shows in the very first frame: nothing waits for a load.
    EXPECT_EQ(glyphs_of(paragraph), 8u) << url;
    // Work queued by the drawing runs to its end here, so a load started in the background would
    // touch the FIFO before the final check.
    cx.run_until_parked();
  }
  char byte = 0;
  // The byte must still be there after all the cases. Because the pipe was opened with O_NONBLOCK,
  // a missing byte makes this read fail at once instead of hanging the test.
  EXPECT_EQ(::read(pipe_end, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  ::close(pipe_end);
  std::filesystem::remove_all(dir);
}

TEST_F(ParagraphDrawing, TheStateHoldsTheTextAndAStyleCopyKeepsTheCache) {
  auto paragraph = std::make_shared<Paragraph>();
  paragraph->push(para_text("one "));
  paragraph->push(para_text("two"));
  NodeContext context;
  glyphs_of(paragraph, context);
  // Drawing joins the texts of both nodes into the state, the string that selection ranges are
  // measured against.
  EXPECT_EQ(paragraph->state->lock()->text, SharedString("one two"));
  // Holding this pointer keeps the first render alive, so a rebuilt one cannot get the same
  // address and the pointer comparisons below can be relied on.
  const std::shared_ptr<const ParagraphRender> cached = paragraph->render_cache.get();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->text, SharedString("one two"));

  // An equal style in another instance keeps the render.
  NodeContext copied;
  // The copy has equal values at another address. Comparing styles by pointer would rebuild the
  // render here.
  copied.style = std::make_shared<const TextViewStyle>(*context.style);
  glyphs_of(paragraph, copied);
  EXPECT_EQ(paragraph->render_cache.get(), cached);

  // An unequal style, or another monospace family, builds it again.
  NodeContext changed;
  TextViewStyle other = *context.style;
  // A single changed colour is enough to make the styles unequal, even though this paragraph has
  // no link that would show it.
  other.link_color = Hsla{0.3f, 1, 0.5f, 1};
  changed.style = std::make_shared<const TextViewStyle>(other);
  glyphs_of(paragraph, changed);
  const std::shared_ptr<const ParagraphRender> rebuilt = paragraph->render_cache.get();
  EXPECT_NE(rebuilt, cached);
  // The font family comes from the theme, not from the style in the context, so the cache has to
  // remember it separately. The context stays the same here to show that the family alone triggers
  // the rebuild.
  cx.update([](App& app) { theme::Theme::global_mut(app).tokens.typography.mono_font_family = SharedString("Mono2"); });
  glyphs_of(paragraph, changed);
  EXPECT_NE(paragraph->render_cache.get(), rebuilt);
  EXPECT_EQ(paragraph->render_cache.get()->mono_font_family, SharedString("Mono2"));
}

TEST_F(ParagraphDrawing, LinksAreColouredAndCodeLinksHaveNoUnderline) {
  TextMark link;
  link.link = LinkMark{SharedString("https://a.example")};
  TextMark code_link = link;
  code_link.code = true;
  TextMark reference;
  // A reference link has an empty address and the name "ref"; the address and title come from the
  // definition of that name in the context.
  reference.link = LinkMark{SharedString(), SharedString("ref"), std::nullopt};
  NodeContext context;
  context.link_definitions[SharedString("ref")] = LinkMark{SharedString("https://ref.example"), std::nullopt,
                                                           SharedString("Title")};
  const UnderlineStyle thin{px(1), std::nullopt, false};

  // Plain text keeps its highlights and links in the cache.
  auto paragraph = std::make_shared<Paragraph>();
  // The marks touch without overlapping: {0, 4} is "web " with its space and {4, 7} is "ref". One
  // highlight and one link entry come out of each.
  paragraph->push(para_text("web ref", {{{0, 4}, link}, {{4, 7}, reference}}));
  glyphs_of(paragraph, context);
  const std::shared_ptr<const ParagraphRender> cached = paragraph->render_cache.get();
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->highlights.size(), 2u);
  EXPECT_EQ(cached->highlights[0].second.style.color, context.style->link_color);
  EXPECT_EQ(cached->highlights[0].second.style.underline, thin);
  EXPECT_EQ(cached->highlights[1].second.style.underline, thin);

  // The cache keeps the reference as written; each render resolves it.
  ASSERT_EQ(cached->links.size(), 2u);
  EXPECT_EQ(cached->links[1].second.url, SharedString());
  // Resolving returns a new list and leaves the cached one as it is. The entry keeps its range {4,
  // 7} and takes its address and title from the definition, while the ordinary link at index 0
  // passes through unchanged.
  const std::vector<LinkEntry> resolved = resolve_reference_links(cached->links, context);
  EXPECT_EQ(resolved[1].first, (ByteRange{4, 7}));
  EXPECT_EQ(resolved[1].second.url, SharedString("https://ref.example"));
  EXPECT_EQ(resolved[1].second.title, SharedString("Title"));
  EXPECT_EQ(resolved[0].second, cached->links[0].second);
  // This context has no definitions, and the reference must come back as written instead of being
  // dropped, so the entries keep their positions.
  NodeContext undefined;
  EXPECT_EQ(resolve_reference_links(cached->links, undefined)[1].second, cached->links[1].second);

  // Code makes a flow, whose runs carry the same looks: the code link is
  // coloured but not underlined, the reference resolved.
  Paragraph flowing;
  // In "web code ref" the ranges are "web ", "code" and " ref", 12 bytes in all. The middle mark
  // is both link and code, which is what turns the paragraph into a flow.
  flowing.push(para_text("web code ref", {{{0, 4}, link}, {{4, 8}, code_link}, {{8, 12}, reference}}));
  const std::vector<inline_flow::InlineFlowItem> items =
      cx.update([&](App& app) { return flowing.inline_flow_items(std::nullopt, {}, {}, context, app); });
  // With no image or custom node to divide it, the whole text stays one item, and the three marks
  // become three highlights within it.
  ASSERT_EQ(items.size(), 1u);
  const auto& run = std::get<inline_flow::TextItem>(items[0].value);
  ASSERT_EQ(run.highlights.size(), 3u);
  EXPECT_EQ(run.highlights[0].second.style.underline, thin);
  EXPECT_EQ(run.highlights[1].second.style.color, context.style->link_color);
  // Being code removes the underline but not the link colour, so the link can still be recognised.
  EXPECT_EQ(run.highlights[1].second.style.underline, std::nullopt);
  EXPECT_EQ(run.highlights[1].second.size_scale, 0.875f);
  EXPECT_EQ(run.highlights[2].second.style.underline, thin);
  ASSERT_EQ(run.links.size(), 3u);
  EXPECT_EQ(run.links[2].second.url, SharedString("https://ref.example"));
}

TEST(MarkHighlightTest, EachMarkItsLook) {
  TestAppContext cx;
  NodeContext context;
  TextViewStyle style = *context.style;
  // The code look is emptied and given a colour only, so that the background has to come from
  // code_background. The last check of this test covers the opposite case.
  style.inline_code = {};
  style.inline_code.color = Hsla{0.1f, 1, 0.5f, 1};
  style.code_background = Hsla{0.2f, 0.5f, 0.9f, 1};
  context.style = std::make_shared<const TextViewStyle>(style);
  const Hsla marked{0.15f, 1, 0.5f, 1};

  const UnderlineStyle thin{px(1), std::nullopt, false};
  struct Case {
    const char* name;
    TextMark mark;
    InlineHighlight expected;
  };
  // Applies a setter to a default mark, so that each case below names only the attributes it is
  // about.
  auto mark = [](auto set) {
    TextMark m;
    set(m);
    return m;
  };
  InlineHighlight bold;
  bold.style.font_weight = FontWeight::bold();
  InlineHighlight italic;
  italic.style.font_style = FontStyle::Italic;
  InlineHighlight struck;
  struck.style.strikethrough = StrikethroughStyle{px(1), std::nullopt};
  InlineHighlight underlined;
  underlined.style.underline = thin;
  // Code combines several sources: the colour from the style's code look, the background from
  // code_background, a font size of 0.875 times the text around it and the monospace family.
  InlineHighlight code;
  code.style.color = style.inline_code.color;
  code.style.background_color = style.code_background;
  code.size_scale = 0.875f;
  code.font_family = SharedString("DejaVu Sans Mono");
  InlineHighlight bold_code = code;
  bold_code.style.font_weight = FontWeight::bold();
  // A background mark replaces the one that code brings; the other code attributes stay as they
  // are.
  InlineHighlight marked_code = code;
  marked_code.style.background_color = marked;
  InlineHighlight background;
  background.style.background_color = marked;
  const Case cases[] = {
      {"plain", TextMark{}, InlineHighlight{}},
      {"bold", mark([](TextMark& m) { m.bold = true; }), bold},
      {"italic", mark([](TextMark& m) { m.italic = true; }), italic},
      {"strikethrough", mark([](TextMark& m) { m.strikethrough = true; }), struck},
      {"underline", mark([](TextMark& m) { m.underline = true; }), underlined},
      {"code", mark([](TextMark& m) { m.code = true; }), code},
      {"bold code", mark([](TextMark& m) { m.code = m.bold = true; }), bold_code},
      {"a background over code", mark([&](TextMark& m) { m.code = true; m.background = marked; }), marked_code},
      {"a background", mark([&](TextMark& m) { m.background = marked; }), background},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cx.update([&](App& app) { return mark_highlight(c.mark, context, app); }), c.expected) << c.name;

  // Code with a look of its own keeps its own background.
  style.inline_code.background_color = Hsla{0.5f, 0.5f, 0.5f, 1};
  // The context holds a constant copy made earlier, so a change to the local style has no effect
  // until it is wrapped and assigned again.
  context.style = std::make_shared<const TextViewStyle>(style);
  TextMark just_code;
  just_code.code = true;
  EXPECT_EQ(cx.update([&](App& app) { return mark_highlight(just_code, context, app); }).style.background_color,
            style.inline_code.background_color);
}

TEST(ParagraphElementIdTest, KeyBytesOrP) {
  EXPECT_EQ(paragraph_element_id(std::nullopt), ElementId("p"));
  ElementId::OpaqueId expected;
  // The first number of the key fills bytes 0 to 7 with the lowest byte first, so
  // 0x8000000000000102 puts 0x02 and 0x01 in front and 0x80 into byte 7. The second number, 5,
  // starts at byte 8. Bytes not set here are expected to be zero.
  expected.bytes[0] = 0x02;
  expected.bytes[1] = 0x01;
  expected.bytes[7] = 0x80;
  expected.bytes[8] = 0x05;
  EXPECT_EQ(paragraph_element_id(TextLeafKey{0x8000000000000102ull, 5}), ElementId::opaque(expected));
  // A key made of zeros is still a key and must not be mistaken for the missing one.
  EXPECT_NE(paragraph_element_id(TextLeafKey{0, 0}), ElementId("p"));
}

// Marks a selection drag as under way in the window's selection state and returns that state, so
// the caller can read later whether the flag is still set.
Entity<text_selection::WindowSelectionState> para_start_selecting(PointerWindow& w) {
  return w.cx.update([&](App& app) {
    Entity<text_selection::WindowSelectionState> state =
        text_selection::WindowSelectionState::acquire(w.handle.id, app);
    state.update(app, [](text_selection::WindowSelectionState& kept, Context<text_selection::WindowSelectionState>&) {
      kept.selecting = true;
    });
    return state;
  });
}

TEST(LinkedImageTest, ClicksEndTheSelectionStopAndFollowTheLink) {
  struct Case {
    const char* name;
    MouseButton button;
    bool with_handler;
    std::vector<std::string> opened;
    std::vector<std::string> handled;
  };
  const std::string url = "https://example.com/page";
  // Without a handler the primary and middle buttons open the address and the right one does
  // nothing. A handler replaces the opening and is called for all three buttons.
  const Case cases[] = {
      {"primary, no handler", MouseButton::Left, false, {url}, {}},
      {"middle, no handler", MouseButton::Middle, false, {url}, {}},
      {"right, no handler", MouseButton::Right, false, {}, {}},
      {"primary, a handler", MouseButton::Left, true, {}, {url}},
      {"middle, a handler", MouseButton::Middle, true, {}, {url}},
      {"right, a handler", MouseButton::Right, true, {}, {url}},
  };
  for (const Case& c : cases) {
    // These tests do not use the fixture above, so the retained layouts are cleared by hand before
    // each case.
    RETAINED_LAYOUTS().clear();
    auto handled = std::make_shared<std::vector<std::string>>();
    // Counts clicks that get through to the element around the paragraph; a linked image must keep
    // this at zero.
    auto behind = std::make_shared<int>(0);
    auto paragraph = std::make_shared<Paragraph>();
    // A remote picture is not loaded: its alt text stands in and takes the
    // clicks.
    paragraph->push_image(para_image("https://example.com/logo.png", "logo", url));
    NodeContext context;
    if (c.with_handler)
      context.on_link_click = std::make_shared<const LinkHandler>(
          [handled](SharedString clicked, const ClickEvent&, Window&, App&) { handled->emplace_back(clicked.view()); });
    // The outer element listens for primary and auxiliary clicks alike, so a click of any tested
    // button that was not stopped would be counted.
    PointerWindow w([paragraph, context, behind](Window& window, App& app) {
      auto count = [behind](const ClickEvent&, Window&, App&) { ++*behind; };
      return into_any_element(div()
                                  .id("behind")
                                  .on_click(count)
                                  .on_aux_click(count)
                                  .child(paragraph->render(std::nullopt, context, window, app)));
    });
    // At 10 pixels per character the text "logo" covers 40 pixels, so x = 15 lies on its second
    // letter.
    w.input(MouseDownEvent{{px(15), px(10)}, c.button, 1, {}, false});
    // A selection drag is under way when the button comes up.
    const Entity<text_selection::WindowSelectionState> selection = para_start_selecting(w);
    // The drag was marked after the press, so it is the release that has to end it. If the flag
    // stayed set, the window would go on selecting after the click.
    w.input(MouseUpEvent{{px(15), px(10)}, c.button, 1, {}});
    EXPECT_FALSE(w.cx.update([&](App& app) { return selection.read(app).selecting; })) << c.name;
    EXPECT_EQ(w.cx.platform()->opened_urls(), c.opened) << c.name;
    EXPECT_EQ(*handled, c.handled) << c.name;
    // This holds for the right button without a handler too: the click opens nothing but is still
    // stopped.
    EXPECT_EQ(*behind, 0) << c.name;
  }
}

TEST(LinkedImageTest, AnImageWithoutALinkLetsClicksThrough) {
  auto behind = std::make_shared<int>(0);
  auto paragraph = std::make_shared<Paragraph>();
  paragraph->push_image(para_image("https://example.com/logo.png", "logo"));
  PointerWindow w([paragraph, behind](Window& window, App& app) {
    return into_any_element(div()
                                .id("behind")
                                .on_click([behind](const ClickEvent&, Window&, App&) { ++*behind; })
                                .child(paragraph->render(std::nullopt, NodeContext{}, window, app)));
  });
  // The same spot and order as in the linked case, a press, then the drag flag, then the release,
  // so that the missing link is the only difference.
  w.press(15, 10);
  const Entity<text_selection::WindowSelectionState> selection = para_start_selecting(w);
  w.release(15, 10);
  EXPECT_EQ(*behind, 1);
  // Without a link the image leaves the drag alone, so a selection that ends over a picture is
  // left to the code that handles selections.
  EXPECT_TRUE(w.cx.update([&](App& app) { return selection.read(app).selecting; }));
  EXPECT_TRUE(w.cx.platform()->opened_urls().empty());
}

}  // namespace
}  // namespace fendrel_base::text
