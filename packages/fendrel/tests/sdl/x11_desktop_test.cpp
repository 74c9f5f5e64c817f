// The desktop scale rule of the SDL shell on X11 (an Xft.dpi resource found
// in the desktop's resources, and the scale it gives) and the image type the
// shell asks a clipboard owner for.
#include "fendrel/sdl/x11_desktop.h"
#include "fendrel/sdl/x11_clipboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fendrel::sdl {
namespace {

// Runs three tables of cases through scale_for_xft_dpi, xft_dpi_resource and pick_image_target,
// one function to a test. The first two are links of one chain: xft_dpi_resource picks the text of
// the value out of the resources, and scale_for_xft_dpi turns such text into a scale. Input with
// nothing usable in it must come back as scale 1 or as std::nullopt.
TEST(X11DesktopScale, XftDpiOver96RoundedToAQuarterAtLeastOne) {
  struct Case {
    std::string_view dpi;
    float scale;
    const char* why;
  };
  // The scale is dpi / 96, rounded to quarters and held between 1 and 8: 110 / 96 is 1.146, or
  // 4.58 quarters, which rounds to 5 quarters, 1.25. Quarters are exact in a float, so EXPECT_EQ
  // can compare them without a tolerance.
  const Case cases[] = {
      {"96", 1, "the base density"},
      {"120", 1.25f, "a quarter step"},
      {"144", 1.5f, "a half step"},
      {"192", 2, "double density"},
      {"72", 1, "below the base is still 1"},
      {"110", 1.25f, "1.146 rounds to the nearest quarter"},
      {"100.8", 1, "1.05 rounds down"},
      {" 192 ", 2, "white space around the number"},
      {"192.0", 2, "a decimal number"},
      {"288", 3, "triple density"},
      {"100000", 8, "an absurd density stops at 8"},
      {"", 1, "empty"},
      {"high", 1, "not a number"},
      {"192dpi", 1, "trailing text"},
      {"-192", 1, "negative"},
      {"0", 1, "zero"},
      {"nan", 1, "not a number, spelled as one"},
      {"inf", 1, "infinite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(scale_for_xft_dpi(c.dpi), c.scale) << "Xft.dpi \"" << c.dpi << "\"";
  }
}

TEST(X11DesktopScale, FindsXftDpiInTheDesktopsResources) {
  struct Case {
    std::string_view resources;
    std::optional<std::string> dpi;
    const char* why;
  };
  const Case cases[] = {
      {"Xft.dpi:\t192\n", "192", "as xrdb stores it"},
      {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", "144", "among other Xft resources"},
      {"*dpi: 120\n", "120", "a loose binding matches as in Xlib"},
      {"Xft.dpi: 96\nXft.dpi: 192\n", "192", "the later entry wins"},
      {"Xcursor.size: 24\n", std::nullopt, "no Xft.dpi"},
      {"", std::nullopt, "no resources at all"},
      {"Xft.dpi", std::nullopt, "a line without a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Comparing optionals tells absence from an empty value: a line without a colon must give
    // std::nullopt, not "".
    EXPECT_EQ(xft_dpi_resource(c.resources), c.dpi);
  }
}

TEST(X11ClipboardTarget, TheFirstImageFormatOfferedInTheFormatsOrder) {
  struct Case {
    std::vector<std::string> targets;
    std::optional<ImageFormat> expected;
  };
  // The order of the formats decides, not the owner's: image/png is offered last in the third case
  // and still wins over image/bmp and image/jpeg. image/jpg and image/tif are accepted as
  // spellings of Jpeg and Tiff.
  const Case cases[] = {
      {{"TARGETS", "UTF8_STRING", "text/plain"}, std::nullopt},
      {{}, std::nullopt},
      {{"image/bmp", "image/jpeg", "image/png"}, ImageFormat::Png},
      {{"image/gif", "image/jpg"}, ImageFormat::Jpeg},
      {{"image/tif", "image/x-icon"}, ImageFormat::Tiff},
      // Only the exact MIME spelling counts.
      {{"IMAGE/PNG", "image/png;charset=x", "image/svg"}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pick_image_target(c.targets), c.expected) << ::testing::PrintToString(c.targets);
}

}  // namespace
}  // namespace fendrel::sdl
