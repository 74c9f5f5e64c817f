// The icon: its names and their built-in files, the SVG element it becomes
// (edge, colour, flex shrink, source), and what a window shows of it, missing
// and refused sources included.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/styled/size.h"

namespace fendrel_component::icon {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;
using styled::ComponentSize;

// Checks icons at three levels: the built-in SVG files behind the names, the Svg element an Icon
// turns into, and the sprites a test window paints from it. The element tests convert icons
// directly with a chosen inherited colour and fallback edge, so they need no window. The window
// tests wrap a build callback in IconWindow, draw frames, then read back the sprites and the
// captured error logs. That callback installs the built-in asset source first, because icons given
// by name or path load their files through the app.
const Hsla k_inherited{0.0f, 0.0f, 0.2f, 1.0f};
const Hsla k_own{0.6f, 0.8f, 0.5f, 1.0f};

std::string text_of(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::uint8_t> bytes_of(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// The sharing test builds two separate buffers from this text, equal in content but not in
// address.
constexpr std::string_view k_square_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><rect width="24" height="24" fill="currentColor"/></svg>)";

// Leaves the height unset, which makes a half-given style; the edge tests need that to see whether
// the missing side is filled in.
Icon width_only(Icon icon, float width) {
  icon.style().size.width = Length(px(width));
  return icon;
}

// Only the colour is set, so a div given this refinement leaves the font size to its surroundings.
TextStyleRefinement text_color(Hsla color) {
  TextStyleRefinement text;
  text.color = color;
  return text;
}

// The icon arrives by value because into_svg is called on an rvalue. The fallback is the edge used
// when the icon has neither a size nor a style size of its own.
Svg into(Icon icon, Pixels fallback = px(16)) { return std::move(icon).into_svg(k_inherited, fallback); }

// ---------------------------------------------------------------------------
// Sizes

TEST(ComponentSizeTest, ACustomLengthThatIsNotAUsableLengthCountsAsZero) {
  struct Case {
    float length;
    float expected;
  };
  const Case cases[] = {
      {14, 14},
      {0, 0},
      {-3, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 0},
      {-std::numeric_limits<float>::infinity(), 0},
  };
  for (const Case& c : cases) {
    const ComponentSize size = ComponentSize::custom(px(c.length));
    // Comparing with 0 also covers NaN: a NaN that got through would equal nothing and fail here.
    EXPECT_EQ(size.custom_length().value(), c.expected) << c.length;
    // The cleaned length must reach both sides of the element, so custom(-3 px) ends as 0 px by 0
    // px.
    Svg svg = into(Icon(IconName::Check).with_size(size));
    EXPECT_EQ(svg.style().size.width, Length(px(c.expected))) << c.length;
    EXPECT_EQ(svg.style().size.height, Length(px(c.expected))) << c.length;
    // The same rule for a bad fallback edge.
    Svg fallback = into(Icon(IconName::Check), px(c.length));
    EXPECT_EQ(fallback.style().size.width, Length(px(c.expected))) << c.length;
  }
  // A size built without arguments is Medium, not some unset state.
  EXPECT_EQ(ComponentSize(), ComponentSize::Medium);
  // Equality sees the cleaned length: -1 px is held as 0 px, so the two compare equal.
  EXPECT_EQ(ComponentSize::custom(px(-1)), ComponentSize::custom(px(0)));
  // A custom length of zero stays distinct from the smallest named size.
  EXPECT_NE(ComponentSize::custom(px(0)), ComponentSize::XSmall);
}

// ---------------------------------------------------------------------------
// Names and the built-in files

TEST(IconNameTest, EveryMemberIsItsStemInCapitalisedWordsAndNamesItsFile) {
  struct Entry {
    std::string_view member;
    std::string_view stem;
  };
  // The entries expand from the .def file in its own order. The loop below pairs them with
  // all_icon_names() by index, so both must keep that order.
  const Entry entries[] = {
#define FENDREL_ICON(member, stem) {#member, stem},
#include "fendrel_component/icon/icon_names.def"
#undef FENDREL_ICON
  };
  ASSERT_EQ(std::size(entries), 104u);
  // Stops the test if the counts differ, since the loop indexes all_icon_names() with positions
  // taken from entries.
  ASSERT_EQ(all_icon_names().size(), 104u);
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    std::string expected;
    // Starts true so that the first letter is raised; each dash is dropped and raises the
    // character after it. "a-large-small" becomes "ALargeSmall", and "building-2" becomes
    // "Building2" because toupper leaves a digit as it is.
    bool capital = true;
    for (char ch : entries[i].stem) {
      if (ch == '-') {
        capital = true;
        continue;
      }
      // toupper is undefined for negative values other than EOF, hence the step through unsigned
      // char.
      expected.push_back(capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch);
      capital = false;
    }
    EXPECT_EQ(entries[i].member, expected);
    const IconName name = all_icon_names()[i];
    EXPECT_EQ(icon_stem(name), entries[i].stem);
    EXPECT_EQ(icon_asset_path(name), "icons/" + std::string(entries[i].stem) + ".svg");
    EXPECT_EQ(icon_path(name).view(), icon_asset_path(name));
  }
  // The loop takes its expected stems from the .def file itself, so these literal paths pin a few
  // names independently of it.
  EXPECT_EQ(icon_asset_path(IconName::ALargeSmall), "icons/a-large-small.svg");
  EXPECT_EQ(icon_asset_path(IconName::Building2), "icons/building-2.svg");
  EXPECT_EQ(icon_asset_path(IconName::WindowRestore), "icons/window-restore.svg");
  EXPECT_EQ(icon_asset_path(IconName::Loader), "icons/loader.svg");
}

TEST(BuiltinIconsTest, EveryNameLoadsAndRasterisesToANonEmptyMask) {
  const std::shared_ptr<AssetSource> source = builtin_asset_source();
  // The renderer shares the source, so it can find the file from the path alone; the direct load
  // below checks the same path without rendering.
  const SvgRenderer renderer(source);
  for (IconName name : all_icon_names()) {
    const SharedString path = icon_path(name);
    base::Result<std::optional<std::vector<std::uint8_t>>> loaded = source->load(path.view());
    // Two layers are tested: the Result says whether loading worked, the optional whether the file
    // exists.
    ASSERT_TRUE(loaded && *loaded) << path.view();
    base::Result<std::optional<AlphaMask>> mask =
        renderer.render_alpha_mask(SvgMaskParams{path, {DevicePixels(32), DevicePixels(32)}});
    ASSERT_TRUE(mask) << path.view() << ": " << mask.error().message;
    ASSERT_TRUE(*mask) << path.view();
    // A render can succeed and still give a mask of zeros, which would show as an invisible icon,
    // so at least one pixel needs some alpha.
    EXPECT_TRUE(std::any_of((*mask)->bytes.begin(), (*mask)->bytes.end(), [](std::uint8_t a) { return a > 0; }))
        << path.view() << " draws nothing";
  }
  // An unknown path is a successful load with an empty optional, not an error.
  base::Result<std::optional<std::vector<std::uint8_t>>> missing = source->load("icons/not-an-icon.svg");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST(BuiltinIconsTest, TheSourceListsEveryIconUnderIconsAndNothingElsewhere) {
  const std::shared_ptr<AssetSource> source = builtin_asset_source();
  // With the slash, without it, or as the empty root, the folder gives the same list, and the
  // entries are full paths such as "icons/loader.svg".
  for (std::string_view folder : {"icons/", "icons", ""}) {
    base::Result<std::vector<std::string>> listed = source->list(folder);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 104u) << folder;
    // The count alone would accept a wrong file in place of a right one, so each path is looked up
    // as well.
    for (IconName name : all_icon_names())
      EXPECT_NE(std::find(listed->begin(), listed->end(), icon_asset_path(name)), listed->end()) << folder;
  }
  // A folder that holds nothing gives an empty list, not an error.
  base::Result<std::vector<std::string>> elsewhere = source->list("images/");
  ASSERT_TRUE(elsewhere);
  EXPECT_TRUE(elsewhere->empty());
}

// Nothing built in can run a script, show a picture or reach out; every line
// is drawn 1.5 wide.
TEST(BuiltinIconsTest, NoFileHoldsAScriptAnImageOrALinkAndEveryStrokeIsOneAndAHalf) {
  const std::shared_ptr<AssetSource> source = builtin_asset_source();
  for (IconName name : all_icon_names()) {
    // The first dereference opens the Result, the second the optional inside it.
    const std::string text = text_of(**source->load(icon_asset_path(name)));
    // The space in " on" makes it match the start of an attribute such as onclick, not letters
    // inside a longer word. It also means that no word in a file may begin with "on" after a
    // space. "url(" rules out paint references too, such as fill="url(#a)".
    for (std::string_view banned : {"<script", "<image", "href", "url(", "<foreignObject", "<style", " on"}) {
      EXPECT_EQ(text.find(banned), std::string::npos) << icon_asset_path(name) << " holds " << banned;
    }
    // The one URL is the SVG namespace.
    std::string without_namespace = text;
    const std::string xmlns = "xmlns=\"http://www.w3.org/2000/svg\"";
    // Must hold before the erase below, because std::string::erase throws when its position is
    // npos.
    ASSERT_NE(without_namespace.find(xmlns), std::string::npos) << icon_asset_path(name);
    // Only the first declaration is removed, so a second one in the same file would fail the "://"
    // check.
    without_namespace.erase(without_namespace.find(xmlns), xmlns.size());
    EXPECT_EQ(without_namespace.find("://"), std::string::npos) << icon_asset_path(name);
    std::size_t widths = 0;
    // Each search starts one past the last match; starting at the match itself would find it for
    // ever.
    for (std::size_t at = text.find("stroke-width=\""); at != std::string::npos;
         at = text.find("stroke-width=\"", at + 1)) {
      ++widths;
      // The 18 characters are 14 for stroke-width=" plus 3 for 1.5 and 1 for the closing quote.
      // Including that quote makes a value such as 1.55 fail.
      EXPECT_EQ(text.substr(at, 18), "stroke-width=\"1.5\"") << icon_asset_path(name);
    }
    // Without a count, a file with no stroke width at all would pass the loop unexamined.
    EXPECT_GE(widths, 1u) << icon_asset_path(name);
  }
  // The filled star is filled; the plain one is not.
  EXPECT_NE(text_of(**source->load("icons/star-fill.svg")).find("fill=\"currentColor\""), std::string::npos);
  EXPECT_EQ(text_of(**source->load("icons/star.svg")).find("fill=\"currentColor\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// The SVG element

TEST(IconTest, TheEdgeComesFromTheSizeThenTheStyleThenTheText) {
  struct Case {
    const char* name;
    Icon icon;
    Length width;
    // An automatic height stands for "the style must hold no height", which the loop checks
    // separately.
    Length height;
  };
  // Not const, because the loop moves each icon out of its case. Named sizes are expected in rems,
  // so into_svg passes them on unresolved. The Large case shows a size replacing the style: its 10
  // px width gives way to 1.5 rem on both sides.
  Case cases[] = {
      {"no size, no style: the text size", Icon(IconName::Check), px(14), px(14)},
      {"XSmall", Icon(IconName::Check).with_size(ComponentSize::XSmall), rems(0.75f), rems(0.75f)},
      {"Medium", Icon(IconName::Check).with_size(ComponentSize::Medium), rems(1), rems(1)},
      {"Large over a 10 px style width", width_only(Icon(IconName::Check), 10).with_size(ComponentSize::Large),
       rems(1.5f), rems(1.5f)},
      {"Custom 40", Icon(IconName::Check).with_size(ComponentSize::custom(px(40))), px(40), px(40)},
      {"a width-only style leaves the height", width_only(Icon(IconName::Check), 10), px(10), Length::automatic()},
  };
  for (Case& c : cases) {
    // The 14 px fallback should appear only in the first case, where the icon has neither a size
    // nor a style.
    Svg svg = std::move(c.icon).into_svg(k_inherited, px(14));
    EXPECT_EQ(svg.style().size.width.value_or(Length::automatic()), c.width) << c.name;
    // A style with only a width counts as a given size: the fallback does not fill in the height,
    // which stays unset.
    if (c.height.is_auto())
      EXPECT_FALSE(svg.style().size.height) << c.name;
    else
      EXPECT_EQ(svg.style().size.height, c.height) << c.name;
  }
}

TEST(IconTest, TheOwnColourWinsAndTheIconNeverShrinks) {
  Svg inherited = into(Icon(IconName::Bot));
  EXPECT_EQ(inherited.style().text.color, k_inherited);
  // Asks for a shrink of 1 on purpose: the conversion overrides it with 0, while the icon's own
  // text colour survives.
  Svg own = into(Icon(IconName::Bot).flex_shrink(1.0f).text_color(k_own));
  EXPECT_EQ(own.style().text.color, k_own);
  EXPECT_EQ(own.style().flex_shrink, 0.0f);
  EXPECT_EQ(inherited.style().flex_shrink, 0.0f);
}

TEST(IconTest, SourcesAreSharedAndEqualBytesShareOneImageKey) {
  const Icon by_name = Icon::build(IconName::Bot);
  const Icon by_path = Icon().path("icons/bot.svg");
  // Both sources must hold a path before the next line dereferences them.
  ASSERT_TRUE(by_name.source().as_path() && by_path.source().as_path());
  EXPECT_EQ(by_name.source().as_path()->view(), by_path.source().as_path()->view());

  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes_of(k_square_svg));
  const Icon shared = Icon().data(bytes);
  const Icon copy = shared;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(copy.source().as_data()->get(), bytes.get());
  // The three owners are bytes, shared and copy, so copying an icon shares its buffer. The count
  // has to be read here, before further icons take the same pointer.
  EXPECT_EQ(bytes.use_count(), 3);

  // A second buffer at another address: a key made from the pointer would differ below, one made
  // from the content does not.
  const std::vector<std::uint8_t> same = bytes_of(k_square_svg);
  Svg first = into(Icon().data(bytes));
  // Goes in as a span rather than a shared pointer, so both ways of giving data must lead to the
  // same key.
  Svg second = into(Icon().data(std::span<const std::uint8_t>(same)));
  ASSERT_TRUE(first.data_key() && second.data_key());
  EXPECT_EQ(first.data_key()->view(), second.data_key()->view());
  Svg other = into(Icon().data(bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")));
  EXPECT_NE(other.data_key()->view(), first.data_key()->view());
}

// ---------------------------------------------------------------------------
// In a window

struct IconWindow {
  explicit IconWindow(PointerWindow::Build build) : window(std::move(build), {px(200), px(100)}, false) {}
  // Returns a copy, so a test keeps its own list apart from the window's scene.
  std::vector<MonochromeSprite> sprites() {
    const auto all = window.scene().monochrome_sprites();
    return {all.begin(), all.end()};
  }
  // Keeps only what the icon code logged under its own target. The SVG element logs under another
  // one, which the tests read separately.
  std::vector<std::string> errors() { return window.cx.logs().messages(LogLevel::Error, "fendrel_component::icon"); }
  PointerWindow window;
};

// Called inside the build callbacks, where the App is at hand, before the icons are returned.
void use_builtin_icons(App& app) { app.set_asset_source(builtin_asset_source()); }

TEST(IconWindowTest, AnIconIsASquareOfTheSurroundingTextInItsColour) {
  struct Case {
    const char* name;
    AbsoluteLength text_size;
    float rem;
    float edge;
  };
  // The second case resolves 0.875 × 16 to 14 px and the third 1 × 20 to 20 px, so an edge fixed
  // at 14 or 16 px would fail.
  const Case cases[] = {
      {"14 px text", px(14), 16, 14},
      {"0.875 rem text at a 16 px rem", rems(0.875f), 16, 14},
      {"1 rem text at a 20 px rem", rems(1), 20, 20},
  };
  for (const Case& c : cases) {
    // Captures the case by value, because the window keeps the callback and calls it to build its
    // content.
    IconWindow w([c](Window& window, App& app) {
      use_builtin_icons(app);
      window.set_rem_size(px(c.rem));
      TextStyleRefinement text;
      text.font_size = c.text_size;
      // The colour is set on the surrounding div and not on the icon, so finding it on the sprite
      // proves that it was inherited.
      text.color = k_own;
      return into_any_element(div().display(Display::Flex).text(text).child(Icon(IconName::Check)));
    });
    w.window.frame();
    const auto sprites = w.sprites();
    // One icon must give exactly one sprite, and the index below relies on it.
    ASSERT_EQ(sprites.size(), 1u) << c.name;
    EXPECT_EQ(sprites[0].bounds.size.width.value(), c.edge) << c.name;
    EXPECT_EQ(sprites[0].bounds.size.height.value(), c.edge) << c.name;
    EXPECT_EQ(sprites[0].color, k_own) << c.name;
    EXPECT_TRUE(w.errors().empty()) << c.name;
  }
}

TEST(IconWindowTest, AMissingPathAndRefusedBytesLogOnceEachAndDrawNothing) {
  // Held by a shared pointer that the callback captures, so each build hands over the same bytes.
  const auto garbage = std::make_shared<const std::vector<std::uint8_t>>(bytes_of("this is not an SVG document"));
  IconWindow w([garbage](Window&, App& app) {
    use_builtin_icons(app);
    return into_any_element(div()
                                .text(text_color(k_own))
                                .child(Icon().path("icons/not-an-icon.svg"))
                                .child(Icon().path("icons/not-an-icon.svg"))
                                .child(Icon().path("icons/also-missing.svg"))
                                .child(Icon().data(garbage)));
  });
  // Several frames show that the logging does not repeat. Four failing icons over three frames
  // could give twelve errors; three are expected, one for each distinct source, since two icons
  // share a path.
  for (int i = 0; i < 3; ++i)
    w.window.frame();
  EXPECT_TRUE(w.sprites().empty());
  const std::vector<std::string> errors = w.errors();
  ASSERT_EQ(errors.size(), 3u);
  // The errors follow the order of the children, with the repeated path adding nothing between the
  // first and the second.
  EXPECT_NE(errors[0].find("icons/not-an-icon.svg"), std::string::npos);
  EXPECT_NE(errors[1].find("icons/also-missing.svg"), std::string::npos);
  // Bytes have no path to name, so the message says where they are held instead.
  EXPECT_NE(errors[2].find("held in memory"), std::string::npos);
  // The failure is reported by the icon alone; the SVG element must not log it a second time.
  EXPECT_TRUE(w.window.cx.logs().messages(LogLevel::Error, "fendrel::elements::svg").empty());
}

// An icon clipped away whole asks the renderer for nothing; an icon of no
// size asks, and the renderer's refusal is logged. Neither draws.
TEST(IconWindowTest, AnIconInAZeroSizedContainerDrawsNothing) {
  struct Case {
    const char* name;
    bool clipped;
    std::optional<float> edge;  // none: the icon's own size
    // Whether the SVG element is expected to log a refusal; no case expects a sprite.
    bool refused;
  };
  // The NaN edge behaves like edge 0, because ComponentSize::custom turns it into zero before the
  // element is made.
  const Case cases[] = {
      {"a clipping container of no size", true, std::nullopt, false},
      {"an icon of edge 0", false, 0.0f, true},
      {"a NaN edge", false, std::numeric_limits<float>::quiet_NaN(), true},
  };
  for (const Case& c : cases) {
    IconWindow w([c](Window&, App& app) {
      use_builtin_icons(app);
      // The box has no size in any case, but only the first one hides its overflow. In the others
      // the icon lies outside the box's area and is still painted, which is how the renderer comes
      // to be asked.
      Div box = div().size(Size<Length>{Length(px(0)), Length(px(0))}).text(text_color(k_own));
      if (c.clipped)
        box.style().overflow = Point<Overflow>::Refinement{Overflow::Hidden, Overflow::Hidden};
      Icon icon(IconName::Check);
      // auto(...) moves the icon into a fresh temporary, with_size works on that, and the result
      // is assigned back, so the moved-from icon is never read.
      if (c.edge)
        icon = auto(std::move(icon)).with_size(ComponentSize::custom(px(*c.edge)));
      return into_any_element(std::move(box).child(std::move(icon)));
    });
    w.window.frame();
    EXPECT_TRUE(w.sprites().empty()) << c.name;
    const std::vector<std::string> refusals = w.window.cx.logs().messages(LogLevel::Error, "fendrel::elements::svg");
    // Once for each frame that painted the icon.
    EXPECT_EQ(refusals.empty(), !c.refused) << c.name;
    for (const std::string& refusal : refusals)
      EXPECT_EQ(refusal, "failed to paint an SVG: can't render at a zero size") << c.name;
    // Each refusal names the place where the icon was made, here.
    for (const fendrel::testing::CapturedLogs::Record& record : w.window.cx.logs().records()) {
      // Skips records from other targets and levels, which need not carry this location.
      if (record.level != LogLevel::Error || record.target != "fendrel::elements::svg")
        continue;
      ASSERT_TRUE(record.location) << c.name;
      EXPECT_STREQ(record.location->file_name(), __FILE__) << c.name;
    }
    // A zero edge is no fault of the source, so the icon's own target stays silent.
    EXPECT_TRUE(w.errors().empty()) << c.name;
  }
}

}  // namespace
}  // namespace fendrel_component::icon
