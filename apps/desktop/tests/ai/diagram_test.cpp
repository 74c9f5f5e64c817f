// Diagram blocks: the input limits at their edges, the view box, the raster
// size, the background cut, the claim of finished blocks, the colours and
// the cache's eviction as tables; then drawings through the real helper
// script and the real node (a flowchart, one drawing for one source, a
// theme change while drawing, a kind the renderer does not draw), helpers
// that hang, exit, answer nonsense or too much, a source over the limits
// that never starts a helper, an SVG that names outside files, and a block
// in a reply keeping its height while a change of colours draws it again.
#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/panel_fixture.h"
#include "desktop/shell/look.h"
#include "base/json/value.h"
#include "desktop/ai/mermaid/diagrams.h"
#include "desktop/ai/mermaid/helper.h"
#include "desktop/ai/mermaid/mermaid.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/text/format/markdown.h"
#include "support/temp_folder.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai::mermaid {
namespace {

// Gives an empty string for zero times. With a piece that ends in a line feed the last line stays
// open for the caller: 255 times "a\n" and then "a" make 256 lines.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Each limit is tried on its last passing and first failing value. The line and separator cases
// stay far below 16384 bytes, so a failure there can only come from the limit the case names: 2048
// times "a;" is 4096 bytes.
TEST(DiagramLimits, EdgesOfBytesLinesAndSeparators) {
  struct Case {
    const char* name;
    std::string source;
    bool passes;
  };
  // A trailing line feed opens no new line, so 256 line feeds pass and one more character after
  // them fails. The separators share one count: 1024 braces and 1024 arrows reach 2048 together
  // though neither does alone. The no-break space takes two bytes in UTF-8 and still counts once
  // per character.
  const std::vector<Case> cases = {
      {"16384 bytes", std::string(16384, 'a'), true},
      {"16385 bytes", std::string(16385, 'a'), false},
      {"256 lines", repeated("a\n", 255) + "a", true},
      {"256 lines and a trailing line feed", repeated("a\n", 256), true},
      {"257 lines", repeated("a\n", 256) + "a", false},
      {"2047 separators", repeated("a;", 2047), true},
      {"2048 separators", repeated("a;", 2048), false},
      {"braces and arrows count", repeated("{", 1024) + repeated(">", 1024), false},
      {"Unicode white space counts", repeated("\u00a0", 2048), false},
      {"an empty source", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(within_limits(c.source), c.passes) << c.name;
}

// Width and height are accepted only as a pair of finite numbers above zero. Anything else gives
// nullopt, so callers never divide by or allocate for a zero, negative or infinite size.
TEST(DiagramViewBox, ReadsTheThirdAndFourthNumber) {
  struct Case {
    const char* name;
    std::string svg;
    std::optional<std::pair<float, float>> size;
  };
  // The expected sizes, 120.5 included, are exact in a float, which is why the pairs can be
  // compared with plain equality.
  const std::vector<Case> cases = {
      {"plain", R"(<svg viewBox="0 0 120 80">)", std::pair{120.0f, 80.0f}},
      {"two spaces", R"(<svg viewBox="0  0  120  80">)", std::pair{120.0f, 80.0f}},
      {"commas", R"(<svg viewBox="0,0,120.5,80">)", std::pair{120.5f, 80.0f}},
      {"zero width", R"(<svg viewBox="0 0 0 80">)", std::nullopt},
      {"negative height", R"(<svg viewBox="0 0 10 -8">)", std::nullopt},
      {"not finite", R"(<svg viewBox="0 0 inf 8">)", std::nullopt},
      {"two numbers and a word", R"(<svg viewBox="0 0 wide">)", std::nullopt},
      {"no closing quote", R"(<svg viewBox="0 0 10 10)", std::nullopt},
      {"no view box", R"(<svg width="10" height="10">)", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(view_box(c.svg), c.size) << c.name;
}

TEST(DiagramRaster, AtMostTwiceAndAtMostFourMegapixels) {
  struct Case {
    float width;
    float height;
    std::pair<std::int32_t, std::int32_t> pixels;
  };
  for (const Case& c : {Case{4000, 4000, {2048, 2048}}, Case{100, 50, {200, 100}}, Case{1, 1, {2, 2}},
                       Case{8192, 512, {8192, 512}}, Case{10.2f, 3.3f, {21, 7}}})
    EXPECT_EQ(raster_size(c.width, c.height), c.pixels) << c.width << " × " << c.height;
  // The area of this box, 1e60, is beyond the range of a float, so a product taken in float would
  // become infinite and spoil the scale. The check multiplies in double for the same kind of
  // reason, and its one percent leaves room for rounding up.
  const auto [w, h] = raster_size(1e30f, 1e30f);
  EXPECT_LE(static_cast<double>(w) * h, 4194304.0 * 1.01) << "a huge view box is brought down too";
}

// The cut depends on the exact form of the rect: the fill must be the background colour and the
// last attribute before the tag closes. A rect with another attribute after the fill stays, as
// does one in a nearly equal colour, and text without a rect comes back unchanged.
TEST(DiagramBackground, OnlyTheFirstRectInTheBackgroundColourGoes) {
  struct Case {
    const char* name;
    std::string svg;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"background rect", R"(<svg><rect x="0" fill="#ffffff"/><g/></svg>)", "<svg><g/></svg>"},
      {"another colour", R"(<svg><rect fill="#fafafa"/></svg>)", R"(<svg><rect fill="#fafafa"/></svg>)"},
      {"fill not last", R"(<svg><rect fill="#ffffff" x="1"/></svg>)", R"(<svg><rect fill="#ffffff" x="1"/></svg>)"},
      {"no rect", "<svg/>", "<svg/>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(without_background(c.svg, "#ffffff"), c.kept) << c.name;
}

// The claim through the real markdown reader with the plug-in installed.
std::vector<std::string> claimed(std::string_view markdown) {
  Mermaid plugin(fendrel::SharedString::from_static("ai-diagram"));
  std::vector<std::string> kinds;
  const fendrel_base::text::format::cmark::Node root = fendrel_base::text::format::cmark::parse(markdown, {}).value();
  const fendrel_base::text::MarkdownParseContext cx{markdown, 0};
  for (const auto& child : root.children) {
    // An empty result means the plug-in leaves the block to the reader.
    const std::optional<fendrel_base::text::MarkdownNode> node =
        plugin.parse(fendrel_base::text::MarkdownSyntaxNode(child), cx);
    // A claimed block is written as its kind, a colon and its text, an unclaimed one as the
    // reader's own kind name. That lets one table hold both outcomes, such as "mermaid:graph TD"
    // and "code".
    kinds.push_back(node ? std::string(node->kind.view()) + ":" + std::string(node->text.view())
                         : std::string(fendrel_base::text::format::cmark::kind_name(child.kind)));
  }
  return kinds;
}

// Markdown ends an open code block at the end of the text, so the reader reports a code block
// whether or not its closing fence has come. The plug-in must therefore check the fence itself: it
// has to be at least as long as the opening one, of backticks or tildes. The language is the first
// word of the info string and is matched with its case.
TEST(DiagramClaim, OnlyFinishedMermaidBlocks) {
  using Kinds = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string markdown;
    Kinds kinds;
  };
  const std::vector<Case> cases = {
      {"finished", "```mermaid\ngraph TD\nA-->B\n```\n", {"mermaid:graph TD\nA-->B"}},
      {"no closing fence", "```mermaid\ngraph TD\n", {"code"}},
      {"shorter closing fence", "````mermaid\ngraph TD\n```\n", {"code"}},
      {"longer closing fence", "```mermaid\ngraph TD\n`````\n", {"mermaid:graph TD"}},
      {"tildes", "~~~mermaid\ngraph TD\n~~~\n", {"mermaid:graph TD"}},
      {"capital M", "```Mermaid\ngraph TD\n```\n", {"code"}},
      {"more words in the info string", "```mermaid theme\ngraph TD\n```\n", {"mermaid:graph TD"}},
      {"another language", "```js\nx\n```\n", {"code"}},
      {"a paragraph", "mermaid\n", {"paragraph"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(claimed(c.markdown), c.kinds) << c.name;
  // The check looks at raw source, where a block inside a quotation still carries its quote marks,
  // so these have to be skipped before the fences are compared.
  EXPECT_TRUE(closed_fence("> ```mermaid\n> a\n> ```")) << "quote marks before the fences";
  EXPECT_FALSE(closed_fence("```mermaid")) << "one line has no closing fence";
}

TEST(DiagramColors, PlainHexInEachMode) {
  // Six lower-case digits and nothing else: regex_match needs the whole string to fit, so an alpha
  // pair, a colour name or a CSS function fails.
  const std::regex plain("#[0-9a-f]{6}");
  for (const bool dark : {false, true}) {
    const tavrolith_ui::theme::Palette palette =
        tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, dark);
    const Colors colors = colors_of(palette, palette.card);
    EXPECT_EQ(colors.dark, dark);
    // The colour fields are listed by hand, so a field added to Colors is only checked once it is
    // added here too.
    for (const std::string* c : {&colors.background, &colors.node_fill, &colors.cluster_fill, &colors.node_text,
                                 &colors.text, &colors.line, &colors.border, &colors.note_border, &colors.note_fill})
      EXPECT_TRUE(std::regex_match(*c, plain)) << *c;
    EXPECT_EQ(colors.text, colors.line);
    // Equality has to be stable, because a changed set of colours is what makes the cache draw a
    // source again. Two sets from one palette that differed would cause needless drawings.
    EXPECT_EQ(colors_of(palette, palette.card), colors) << "the same palette gives equal colours";
  }
  const tavrolith_ui::theme::Palette light =
      tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  const tavrolith_ui::theme::Palette dark =
      tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
  // If both modes gave equal colours, a switch between them would not be seen as a change.
  EXPECT_NE(colors_of(light, light.card), colors_of(dark, dark.card));
  // The two ends of the range show that each channel is padded to two digits and reaches ff.
  EXPECT_EQ(hex(fendrel::Hsla::white()), "#ffffff");
  EXPECT_EQ(hex(fendrel::Hsla::black()), "#000000");
}

// Two entries must go to get from 34 to 32. e0 is the oldest but pending, so it is passed over and
// e1 and e2, used at ticks 2 and 3, go instead. Both were last used before the sweep at tick 20.
// Afterwards swept moves up to the current tick, 40.
TEST(DiagramEviction, OldestFinishedUnusedEntriesGoFirst) {
  // 34 entries: e0 … e33, entry i last used at tick i + 1; the last drawing
  // swept at tick 20 and blocks were drawn up to tick 40.
  const auto filled = [](std::uint64_t swept) {
    Diagrams d;
    for (std::uint64_t i = 0; i < 34; ++i)
      d.entries.emplace("e" + std::to_string(i), Entry{Failed{fendrel::SharedString("x")}, i + 1});
    // An entry being drawn has to stay, since its result still needs a place to go.
    d.entries["e0"].diagram = Pending{};
    d.tick = 40;
    d.swept = swept;
    return d;
  };
  Diagrams d = filled(20);
  d.evict();
  EXPECT_EQ(d.entries.size(), 32u);
  EXPECT_TRUE(d.entries.contains("e0")) << "pending entries stay";
  EXPECT_FALSE(d.entries.contains("e1"));
  EXPECT_FALSE(d.entries.contains("e2"));
  EXPECT_TRUE(d.entries.contains("e3"));
  EXPECT_EQ(d.swept, 40u);

  // With swept equal to tick no block has been painted since the last sweep, so the ticks of use
  // cannot tell which entries are still on screen.
  Diagrams idle = filled(40);
  idle.evict();
  EXPECT_EQ(idle.entries.size(), 34u) << "no block drawn since the last drawing: nothing goes";

  // Every entry but e0 was used after tick 1, and e0 is pending. No entry may go, so the count of
  // 32 is a soft cap that visible diagrams can exceed.
  Diagrams shown = filled(1);
  shown.evict();
  EXPECT_EQ(shown.entries.size(), 34u) << "entries shown since the previous drawing stay over the cap";
}

// The script the build placed beside the test program.
std::filesystem::path real_script() {
  const std::optional<std::filesystem::path> script = Helper::installed();
  EXPECT_TRUE(script.has_value()) << "the build places diagram/render.mjs beside the program";
  // A function that returns a value cannot use ASSERT, so a missing script yields a path that does
  // not exist. The calling test then fails in its own checks and an empty optional is not
  // dereferenced.
  return script.value_or("/nonexistent/render.mjs");
}

// Only the node fill varies. Tests give it a colour that none of the other fields has, so finding
// that colour in a picture tells which set of colours drew it.
Colors test_colors(std::string node_fill) {
  Colors c;
  c.background = "#ffffff";
  c.node_fill = std::move(node_fill);
  c.cluster_fill = "#f0f0f0";
  c.node_text = "#111111";
  c.text = "#555555";
  c.line = "#555555";
  c.border = "#888888";
  c.note_border = "#3366cc";
  c.note_fill = "#ddeeff";
  return c;
}

fendrel::SvgRenderer renderer() { return fendrel::SvgRenderer(nullptr); }

// Whether some pixel of the picture is opaque `hex`.
bool has_pixel(const Drawn& drawn, std::string_view color) {
  const std::span<const std::uint8_t> pixels = drawn.image->as_bytes(0);
  // Reads two hex digits at an offset that counts the leading #: for "#d04040", byte(1) is 208 and
  // byte(3) and byte(5) are 64.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(std::stoi(std::string(color.substr(at, 2)), nullptr, 16)); };
  const std::uint8_t r = byte(1), g = byte(3), b = byte(5);
  // The pixels lie in the order blue, green, red, alpha, so the comparison swaps red and blue. The
  // match is exact, which blended edge pixels fail but a filled area meets. Writing i + 3 < size()
  // also holds for an empty buffer, where size() - 3 would wrap round.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    if (pixels[i] == b && pixels[i + 1] == g && pixels[i + 2] == r && pixels[i + 3] == 255)
      return true;
  return false;
}

constexpr std::string_view k_flowchart = "graph TD\n  A[Start] --> B[Done]\n";

// The first half reads the SVG text as the helper sends it; the second takes the same source
// through draw to pixels. Both use one Helper, so the count of starts shows that the process is
// reused.
TEST(DiagramHelper, AFlowchartDrawsInPlainColours) {
  Helper helper(real_script());
  const Colors colors = test_colors("#d04040");
  base::json::Value request = base::json::Value::object();
  request["source"] = std::string(k_flowchart);
  request["colors"] = base::json::Value::object();
  request["colors"]["node_fill"] = colors.node_fill;
  request["colors"]["background"] = colors.background;
  request["font"] = std::string(k_font_family);
  base::Result<std::string> svg = helper.render(base::json::dump(request));
  ASSERT_TRUE(svg.has_value()) << svg.error().message;
  // The drawing must not lean on CSS that a plain SVG renderer would have to work out: a fill it
  // cannot resolve would not come out in the node colour.
  EXPECT_EQ(svg->find("var("), std::string::npos);
  EXPECT_EQ(svg->find("color-mix("), std::string::npos);
  EXPECT_EQ(svg->find("@import"), std::string::npos);
  // References may only point inside the drawing, as url(#name) does; url( followed by a path or
  // an address fails. Searching on from at + 1 keeps the loop moving past each hit.
  for (std::size_t at = svg->find("url("); at != std::string::npos; at = svg->find("url(", at + 1))
    EXPECT_EQ(svg->compare(at, 5, "url(#"), 0) << svg->substr(at, 40);

  const Diagram drawn = draw(k_flowchart, colors, helper, renderer());
  const Drawn* picture = std::get_if<Drawn>(&drawn);
  // The streamed message is only evaluated when the assertion fails, so the std::get on Failed
  // does not throw for a drawing that succeeded.
  ASSERT_NE(picture, nullptr) << std::get<Failed>(drawn).message.view();
  EXPECT_GT(picture->width, 0);
  EXPECT_TRUE(has_pixel(*picture, "#d04040")) << "the nodes are filled in the node colour, not black";
  EXPECT_EQ(helper.starts(), 1u) << "one helper for every drawing";

  // The renderer refuses this kind with a proper answer. The exchange with the helper is still in
  // step, so the process is kept, unlike after a hang or a broken answer.
  const Diagram pie = draw("pie\n  \"a\": 1\n", colors, helper, renderer());
  ASSERT_TRUE(std::holds_alternative<Failed>(pie));
  EXPECT_NE(std::get<Failed>(pie).message.view().find("pie"), std::string_view::npos)
      << "the renderer's own reason: " << std::get<Failed>(pie).message.view();
  EXPECT_EQ(helper.starts(), 1u) << "a renderer error keeps the helper";
}

// A colour the request leaves unset comes from the renderer's own theme of
// the request's mode: light text on a dark drawing, dark text on a light one.
TEST(DiagramHelper, UnsetColoursFollowTheDarkOrLightTheme) {
  // One helper serves both modes, dark first, so a theme that lingered from the first request
  // would show up in the second.
  Helper helper(real_script());
  struct Case {
    bool dark;
    std::string_view text;
  };
  const Case cases[] = {{true, "#fafafa"}, {false, "#27272a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dark);
    base::json::Value request = base::json::Value::object();
    request["source"] = std::string(k_flowchart);
    request["dark"] = c.dark;
    // The empty object is what leaves every colour unset.
    request["colors"] = base::json::Value::object();
    request["font"] = std::string(k_font_family);
    base::Result<std::string> svg = helper.render(base::json::dump(request));
    ASSERT_TRUE(svg.has_value()) << svg.error().message;
    // Hex digits may come in either case, so the search runs on a lower-case copy. The lambda
    // takes unsigned char because std::tolower is undefined for negative values.
    std::string lower = *svg;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    EXPECT_NE(lower.find(c.text), std::string::npos) << *svg;
  }
}

// Every text of a drawing is laid out at the request's font size: edge
// labels and cluster titles as well as node labels, and the boxes widen to
// fit the larger text. A request that names no size keeps the renderer's.
TEST(DiagramHelper, TextTakesTheRequestedFontSize) {
  Helper helper(real_script());
  // Returns the font sizes found in the SVG and the width of its view box. Without a size the key
  // is left out of the request altogether, not sent as null. After a failed render the text is
  // empty, so the sizes are empty and the width is 0, and the checks below fail.
  const auto sizes_and_width = [&](std::optional<int> font_size) {
    base::json::Value request = base::json::Value::object();
    request["source"] = std::string("graph TD\n  subgraph Group\n    A[Start] -->|go on| B[Done]\n  end\n");
    request["colors"] = base::json::Value::object();
    request["font"] = std::string(k_font_family);
    if (font_size)
      request["font_size"] = *font_size;
    base::Result<std::string> svg = helper.render(base::json::dump(request));
    EXPECT_TRUE(svg.has_value()) << svg.error().message;
    std::vector<std::string> sizes;
    const std::string text = svg.value_or("");
    // The pattern itself contains a bracket followed by a quote, which would end a raw string
    // without the extra delimiter.
    const std::regex attribute(R"re(font-size="([0-9.]+)")re");
    // The iterator and its matches point into text, so text has to be a named string that outlives
    // the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator(); ++it)
      sizes.push_back((*it)[1].str());
    const std::optional<std::pair<float, float>> box = view_box(text);
    return std::pair(sizes, box ? box->first : 0.0f);
  };
  const auto [at_14, width_14] = sizes_and_width(k_font_size);
  ASSERT_GE(at_14.size(), 4u) << "two node labels, the edge label and the cluster title";
  for (const std::string& size : at_14)
    EXPECT_EQ(size, "14");
  // This run is the control: a label at 11 proves that the sizes of 14 came from the request and
  // not from the renderer's defaults.
  const auto [own, own_width] = sizes_and_width(std::nullopt);
  EXPECT_NE(std::find(own.begin(), own.end(), "11"), own.end()) << "the renderer's own edge label size";
  EXPECT_GT(width_14, own_width) << "the layout measured the larger text";
  EXPECT_EQ(helper.starts(), 1u);
}

TEST(DiagramHelper, MissingRendererSaysSoAndRefusedSourcesStartNothing) {
  Helper missing(std::nullopt);
  const Diagram none = draw(k_flowchart, test_colors("#d04040"), missing, renderer());
  ASSERT_TRUE(std::holds_alternative<Failed>(none));
  EXPECT_EQ(std::get<Failed>(none).message.view(), k_not_installed);

  // The script is the real one, so the zero starts below come from the refusal and not from a
  // missing renderer. The limits are checked before a process is started.
  Helper helper(real_script());
  const Diagram big = draw(std::string(16385, 'a'), test_colors("#d04040"), helper, renderer());
  ASSERT_TRUE(std::holds_alternative<Failed>(big));
  EXPECT_EQ(std::get<Failed>(big).message.view(), k_too_large);
  EXPECT_EQ(helper.starts(), 0u) << "nothing was sent";
}

// Fake helpers that speak the helper's protocol, each misbehaving on its
// first run only (a marker file remembers the run), then answering with a
// small drawing.
class BadHelpers : public ::testing::Test {
 protected:
  // The first-run code is placed inside the loop over request lines. Code that falls through is
  // followed by the good answer, while code that ends in continue replaces it. The marker is
  // looked up before it is written; the other way round no run would count as the first. The
  // stream closes on return, so the file is complete before a helper starts.
  std::filesystem::path script(std::string_view first_run) {
    const std::filesystem::path path = folder / "helper.mjs";
    std::ofstream out(path);
    out << "import { createInterface } from 'node:readline';\n"
        << "import { existsSync, writeFileSync } from 'node:fs';\n"
        << "const marker = " << "'" << (folder / "ran").string() << "';\n"
        << "const first = !existsSync(marker);\n"
        << "writeFileSync(marker, 'x');\n"
        << "const svg = '<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" "
           "height=\"10\" fill=\"#00ff00\"/></svg>';\n"
        << "for await (const line of createInterface({ input: process.stdin })) {\n"
        << "  if (first) { " << first_run << " }\n"
        << "  process.stdout.write(JSON.stringify({ svg }) + '\\n');\n"
        << "}\n";
    return path;
  }
  engine::test::TempFolder folder;
};

// What a drawing asks the helper for: the mode, the font list, its size and
// the four spacings, read back by a helper that keeps the request.
TEST_F(BadHelpers, ADrawingAsksForTheModeFontAndSpacings) {
  const std::filesystem::path kept = folder / "request.json";
  // The request is saved and then answered as usual, so the drawing succeeds. The write is
  // synchronous and comes before the answer, which means the file is complete once draw has
  // returned.
  Helper helper(script("(await import('node:fs')).writeFileSync('" + kept.string() + "', line);"));
  Colors colors = test_colors("#d04040");
  colors.dark = true;
  ASSERT_TRUE(std::holds_alternative<Drawn>(draw(k_flowchart, colors, helper, renderer())));
  std::ifstream in(kept);
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  base::Result<base::json::Value> request = base::json::parse(line);
  ASSERT_TRUE(request.has_value()) << line;
  EXPECT_EQ((*request)["dark"], true);
  EXPECT_EQ((*request)["font"], std::string(k_font_family));
  EXPECT_EQ((*request)["font_size"], 14);
  // The four spacings travel as one array, so their order is part of the protocol.
  EXPECT_EQ((*request)["spacing"], base::json::Value::array({36, 40, 18, 10}));
  EXPECT_EQ((*request)["colors"]["note_fill"], colors.note_fill);
}

TEST_F(BadHelpers, EachFailsItsDiagramAndTheNextStartsANewHelper) {
  struct Case {
    const char* name;
    std::string first_run;
    std::string_view message;
  };
  // The line that is not JSON ends in continue, so no good answer follows it. The long answer
  // sends 100 pieces of 1048576 bytes, waiting for the pipe to drain, and never a line feed. The
  // size limit must therefore act while the line is still being read, and it has a message of its
  // own.
  const std::vector<Case> cases = {
      {"hangs past the limit", "await new Promise(() => {});", k_engine_failed},
      {"exits during the drawing", "process.exit(3);", k_engine_failed},
      {"answers a line that is not JSON", "process.stdout.write('not json\\n'); continue;", k_engine_failed},
      {"answers 100 MB", "const mb = 'x'.repeat(1 << 20); process.stdout.write('{\"svg\":\"'); "
                         "for (let i = 0; i < 100; i++) { if (!process.stdout.write(mb)) "
                         "await new Promise((r) => process.stdout.once('drain', r)); } continue;",
       k_svg_too_large},
  };
  for (const Case& c : cases) {
    // The cases share one folder. With the marker of the previous case still there, this case's
    // first helper would behave well and nothing would fail.
    std::filesystem::remove(folder / "ran");
    // A short limit keeps the hanging case quick, but it also has to leave the second helper time
    // to start and answer.
    Helper helper(script(c.first_run), std::chrono::milliseconds(1500));
    const Diagram failed = draw("graph TD\n A-->B\n", test_colors("#d04040"), helper, renderer());
    ASSERT_TRUE(std::holds_alternative<Failed>(failed)) << c.name;
    EXPECT_EQ(std::get<Failed>(failed).message.view(), c.message) << c.name;
    // A helper that failed in mid-answer cannot be kept: what it sends late could be taken for the
    // answer to the next request.
    EXPECT_FALSE(helper.running()) << c.name << ": the helper was ended";
    const Diagram next = draw("graph TD\n C-->D\n", test_colors("#d04040"), helper, renderer());
    const Drawn* drawn = std::get_if<Drawn>(&next);
    ASSERT_NE(drawn, nullptr) << c.name << ": " << std::get<Failed>(next).message.view();
    EXPECT_TRUE(has_pixel(*drawn, "#00ff00")) << c.name;
    EXPECT_EQ(helper.starts(), 2u) << c.name << ": a new helper drew the next diagram";
  }
}

TEST_F(BadHelpers, AnSvgLoadsNothingFromOutside) {
  // A red picture on disk that the SVG names by path and by file URL.
  const std::filesystem::path picture = folder / "red.svg";
  // The temporary stream closes at the end of this statement, so the picture is on disk before the
  // SVG that names it is read.
  std::ofstream(picture) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                         << R"(<rect width="4" height="4" fill="#ff0000"/></svg>)";
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                          R"(viewBox="0 0 8 8"><image href=")" +
                          picture.string() + R"(" width="4" height="4"/><image xlink:href="file://)" +
                          picture.string() + R"(" x="4" width="4" height="4"/></svg>)";
  const Diagram read = read_svg(svg, renderer());
  const Drawn* drawn = std::get_if<Drawn>(&read);
  ASSERT_NE(drawn, nullptr) << std::get<Failed>(read).message.view();
  // The drawing itself still succeeds at its usual size, 8 doubled to 16; only the images in it
  // are left out.
  EXPECT_EQ(drawn->image->size(0).width, fendrel::DevicePixels(16));
  const std::span<const std::uint8_t> pixels = drawn->image->as_bytes(0);
  // all_of is true for an empty range, so without this check a picture with no pixels would pass
  // as blank.
  ASSERT_FALSE(pixels.empty());
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; }))
      << "nothing was drawn from the file";
  // A view box with no width cannot be drawn and gets the message about size, not the one about a
  // failed helper.
  const Diagram flat = read_svg(R"(<svg viewBox="0 0 0 10"></svg>)", renderer());
  ASSERT_TRUE(std::holds_alternative<Failed>(flat));
  EXPECT_EQ(std::get<Failed>(flat).message.view(), k_no_size);
}

// The cache in a window of the test platform, with the real helper.
class DiagramCache : public ::testing::Test {
 protected:
  void SetUp() override { h.open(); }
  void TearDown() override {
    // Putting an empty cache in place drops entries and helper while the app still exists. The
    // guard covers a test that ended before the cache was created.
    h.cx.update([](fendrel::App& app) {
      if (app.has_global<Diagrams>())
        app.global_mut<Diagrams>() = Diagrams{};
    });
  }
  Diagram show(const std::string& source, const Colors& colors) {
    return fendrel::testing::in_window(h.cx, *h.window, [&](fendrel::Window& w, fendrel::App& app) {
      return Diagrams::show(source, colors, w, app);
    });
  }
  template <class F>
  decltype(auto) cache(F&& f) {
    return h.cx.update([&](fendrel::App& app) -> decltype(auto) { return f(app.global_mut<Diagrams>()); });
  }
  testing::PanelHarness h;
};

// Entries are found by source. Two requests in one set of colours share an entry and its drawing,
// while a request in other colours makes the entry pending again.
TEST_F(DiagramCache, OneSourceIsDrawnOnceAndAThemeChangeDrawsItAgain) {
  const Colors red = test_colors("#d04040");
  const Colors green = test_colors("#40d040");
  const std::string source(k_flowchart);
  EXPECT_TRUE(std::holds_alternative<Pending>(show(source, red)));
  EXPECT_TRUE(std::holds_alternative<Pending>(show(source, red))) << "two blocks of one source";
  h.cx.run_until_parked();
  EXPECT_EQ(cache([](Diagrams& d) { return d.drawings; }), 1u) << "one entry, one drawing";
  const Diagram first = show(source, red);
  ASSERT_TRUE(std::holds_alternative<Drawn>(first));
  EXPECT_TRUE(has_pixel(std::get<Drawn>(first), "#d04040"));

  // A new theme while the worker draws: whether the drawing was still
  // running or had just ended, the block shows the new colours.
  const Colors blue = test_colors("#4040d0");
  // The added space makes a new source for the cache but the same flowchart to look at.
  show(source + " ", red);
  // Stops as soon as the second drawing is counted, without waiting for everything to settle. The
  // colours then change at the worst moment, and a late result in the old red must not be kept as
  // the blue one.
  h.cx.dispatcher()->run_until([&] { return cache([](Diagrams& d) { return d.drawings; }) == 2; });
  EXPECT_TRUE(std::holds_alternative<Pending>(show(source + " ", blue)));
  h.cx.run_until_parked();
  const Diagram again = show(source + " ", blue);
  ASSERT_TRUE(std::holds_alternative<Drawn>(again));
  EXPECT_TRUE(has_pixel(std::get<Drawn>(again), "#4040d0"));
  EXPECT_FALSE(has_pixel(std::get<Drawn>(again), "#d04040"));
  EXPECT_TRUE(cache([](Diagrams& d) { return d.retired.empty(); })) << "the old pictures left the window";
  static_cast<void>(green);
}

TEST_F(DiagramCache, ASourceOverTheLimitsNeverStartsAHelper) {
  const std::string big(16385, 'a');
  show(big, test_colors("#d04040"));
  h.cx.run_until_parked();
  // The first call only queues the source; this second one, after the work has run, reads the
  // outcome.
  const Diagram shown = show(big, test_colors("#d04040"));
  ASSERT_TRUE(std::holds_alternative<Failed>(shown));
  EXPECT_EQ(std::get<Failed>(shown).message.view(), k_too_large);
  EXPECT_FALSE(cache([](Diagrams& d) { return d.helper != nullptr; })) << "no helper process exists";
}

// A reply holding a diagram, in a window of the test platform with the
// program's look. No worker runs: the test stands in for it.
class DiagramBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    h.cx.update([](fendrel::App& app) {
      testing::program_look(app);
      app.set_global(Diagrams{});
      // The cache takes itself to have a worker already, so it starts none and a source stays
      // pending until the test supplies a picture. This is set before the window opens, because
      // the first paint may ask for the diagram.
      app.global_mut<Diagrams>().busy = true;
    });
    h.open();
    h.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      ai.threads[0].messages.mut() = {
          Message{Role::User, fendrel::SharedString("Draw it"), "1:p", {}, 1767000000, 0},
          Message{Role::Assistant, fendrel::SharedString("Before\n\n```mermaid\ngraph TD\n  A --> B\n```\n\nAfter"),
                  "1:a", {}, 1767000001, 1767000002}};
      cx.notify();
    });
    frame();
  }
  // The tests here hold made-up entries and the busy mark, so the whole cache is replaced.
  void TearDown() override {
    h.cx.update([](fendrel::App& app) { app.global_mut<Diagrams>() = Diagrams{}; });
  }
  // Pending updates run first, so the frame paints the newest state; the second wait finishes what
  // the painting itself set off.
  void frame() {
    h.cx.run_until_parked();
    fendrel::testing::test_window(h.cx, *h.window).simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  // Where the line after the diagram starts, read from the rows the
  // reply's lines reported to the window selection as they painted.
  float after_top() {
    // The last row is the line "After", whose top moves with the height of the diagram above it.
    // The value -1 means nothing was painted, and the test's first check refuses it.
    return h.read([](const Ai& ai, const fendrel::App& app) {
      const auto& rows = ai.parsed->replies.begin()->second.view.read(app).selection_adapter().rows;
      return rows.empty() ? -1.0f : rows.back().origin.y.value();
    });
  }
  // What the worker does with a drawing of `width` × `height`.
  void drawn(float width, float height) {
    // Writes the picture straight into the single entry. For 300 × 240 the frame holds 288000
    // bytes, four for each pixel, all 255 and so opaque white.
    h.cx.update([&](fendrel::App& app) {
      Diagrams& d = app.global_mut<Diagrams>();
      ASSERT_EQ(d.entries.size(), 1u);
      const std::string source = d.entries.begin()->first;
      fendrel::ImageFrame frame{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * 4, 255), {}};
      std::vector<fendrel::ImageFrame> frames;
      frames.push_back(std::move(frame));
      d.entries.begin()->second.diagram =
          Drawn{std::make_shared<const fendrel::RenderImage>(std::move(frames)), width, height};
      // The size is kept by source beside the entries, so it outlives an emptied cache and can
      // hold the diagram's place.
      d.sizes.insert_or_assign(source, std::pair{width, height});
      d.queue.clear();
      app.refresh_windows();
    });
    frame();
  }
  testing::PanelHarness h;
};

// The position of the line after the diagram is taken in four states: source shown, picture drawn,
// waiting in new colours, drawn again. Only the first step may move it.
TEST_F(DiagramBlock, KeepsItsHeightWhileItIsDrawnAgainInNewColours) {
  const float pending = after_top();
  ASSERT_GT(pending, 0) << "the source shows while it is drawn the first time";
  drawn(300, 240);
  const float picture = after_top();
  EXPECT_GT(picture, pending + 100) << "the picture is taller than its two lines of source";

  // Dark mode: the cache empties and the source waits to be drawn again, in
  // the picture's place.
  h.cx.update([](fendrel::App& app) {
    settings::Settings look = shell::built_in_look();
    look.dark = true;
    shell::apply_look(look, app);
    app.refresh_windows();
  });
  frame();
  // Without this check the height could stay equal simply because the old picture was still shown.
  // A single pending entry proves that the change of colours really took the picture away.
  ASSERT_TRUE(h.cx.update([](fendrel::App& app) {
    const Diagrams& d = app.global<Diagrams>();
    return d.entries.size() == 1 && std::holds_alternative<Pending>(d.entries.begin()->second.diagram);
  })) << "the colours changed";
  EXPECT_EQ(after_top(), picture) << "the reply keeps its height while its diagram is drawn again";
  drawn(300, 240);
  EXPECT_EQ(after_top(), picture);
}

// The loop stores one size more than twice k_soft_cap. The sweep then keeps only the size whose
// source is still cached, although the single entry is far below the cap for entries. The sizes
// are thus trimmed by a rule of their own and cannot grow without end.
TEST(DiagramSizes, KeptAcrossAColourChangeAndTrimmedToTheCachedSources) {
  Diagrams d;
  for (std::size_t i = 0; i <= 2 * k_soft_cap; ++i)
    d.sizes.emplace("s" + std::to_string(i), std::pair{10.0f, 20.0f});
  d.entries.emplace("s0", Entry{Failed{fendrel::SharedString("x")}, 1});
  d.tick = 2;
  d.evict();
  EXPECT_EQ(d.sizes.size(), 1u);
  EXPECT_TRUE(d.sizes.contains("s0"));
}

}  // namespace
}  // namespace desktop::ai::mermaid
