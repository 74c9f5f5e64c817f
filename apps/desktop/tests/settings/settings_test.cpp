// settings.json: defaults, every refusal leaving the file byte for byte,
// the clamp of the zoom, the old ids, the written form, and the writer's
// failures.
#include "desktop/settings/settings.h"

#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "desktop_testing/state_files.h"
#include "support/temp_folder.h"

namespace desktop::settings {
namespace {

using desktop::testing::file_bytes;
using desktop::testing::file_mode;
using desktop::testing::temporary_files;
using desktop::testing::write_bytes;

// Compared whole against what a save of a default Settings writes, so key order, the two-space
// indent and the missing final newline all count. A setting without a value is written as null and
// an empty map as {} on one line. Changing a default, or adding a key, means changing this text
// too.
constexpr std::string_view k_default_file = R"({
  "theme": "tavrolith_glass",
  "dark": true,
  "title_font": "geist",
  "text_font": "inter",
  "zoom_percent": 100,
  "background": null,
  "background_sound": false,
  "alert_sounds": false,
  "glass": {
    "tint": 100,
    "outer": 100,
    "panel": 100,
    "cards": 100,
    "blur": 25
  },
  "surfaces": {
    "outer": {
      "hue": null,
      "strength": 100,
      "brightness": 100
    },
    "center": {
      "hue": null,
      "strength": 100,
      "brightness": 100
    },
    "cards": {
      "hue": null,
      "strength": 100,
      "brightness": 100
    },
    "glass_border": true,
    "border_brightness": 100,
    "border_style": "soft"
  },
  "reduce_motion": null,
  "shortcuts": {},
  "onboarding": null
})";

TEST(Settings, NoFileGivesTheDefaultsAndAnEmptyObjectWritesEveryKeyInOrder) {
  engine::test::TempFolder temp;
  // A missing file counts as a successful read, not an error: value() is taken without a check, so
  // a refusal here would fail the test.
  const Settings missing = Settings::load(temp / "settings.json").value();
  EXPECT_EQ(missing, Settings{});
  EXPECT_EQ(missing.theme, ThemeChoice::TavrolithGlass);
  EXPECT_TRUE(missing.dark);
  EXPECT_EQ(missing.zoom_percent, 100);
  write_bytes(temp / "settings.json", "{}");
  const Settings empty = Settings::load(temp / "settings.json").value();
  EXPECT_EQ(empty, Settings{});
  ASSERT_TRUE(Settings::save(empty, temp / "settings.json"));
  EXPECT_EQ(file_bytes(temp / "settings.json"), k_default_file);
  // The written text also has to read back to the defaults, which ties the reader and the writer
  // to the same keys and ids.
  EXPECT_EQ(Settings::parse(k_default_file).value(), Settings{});
}

TEST(Settings, AcceptedFilesReadAsTheTableSays) {
  struct Case {
    const char* json;
    // Applied to a default Settings to build the expected one, so a case states just what its JSON
    // changes. An empty body means the file must read the same as the defaults.
    std::function<void(Settings&)> expect;
    const char* why;
  };
  const std::vector<Case> cases = {
      {R"({"zoom_percent": 20})", [](Settings& s) { s.zoom_percent = 50; }, "below 50 reads 50"},
      {R"({"zoom_percent": 350})", [](Settings& s) { s.zoom_percent = 200; }, "above 200 reads 200"},
      {R"({"zoom_percent": 0})", [](Settings& s) { s.zoom_percent = 50; }, "0 is read, then clamped"},
      {R"({"theme": "mossvane"})", [](Settings& s) { s.theme = ThemeChoice::Tavrolith; }, "the old theme id"},
      {R"({"surfaces": {"border_style": "line"}})", [](Settings&) {}, "the old rim id is soft"},
      {R"({"surfaces": {"border_style": "glow"}})",
       [](Settings& s) { s.surfaces.border_style = tavrolith_ui::theme::RimStyle::Glow; },
       "only the border style changes; tones, border and brightness keep their defaults"},
      {R"({"glass": {"blur": 7}})", [](Settings& s) { s.glass.blur = 7; }, "other glass values keep defaults"},
      {R"({"unknown": [1, {"x": null}], "dark": false})", [](Settings& s) { s.dark = false; },
       "unknown keys are skipped"},
      {R"({"reduce_motion": null, "background": null, "onboarding": null,
           "surfaces": {"outer": {"hue": null}}})",
       [](Settings&) {}, "nulls of optional keys"},
      {R"({"reduce_motion": true, "background": "/pics/a b.png", "title_font": "theme",
           "text_font": "instrument_serif"})",
       [](Settings& s) {
         s.reduce_motion = true;
         s.background = "/pics/a b.png";
         s.title_font = Typeface::Theme;
         s.text_font = Typeface::InstrumentSerif;
       },
       "set values"},
      {R"({"onboarding": {"step": "import"}})",
       [](Settings& s) { s.onboarding = Onboarding{0, SetupStep::Import, std::nullopt, std::nullopt}; },
       "an onboarding record with defaults"},
      {R"({"onboarding": {"version": 1, "step": "done", "completed_at": 1700000000, "outcome": "existing"}})",
       [](Settings& s) { s.onboarding = Onboarding{1, SetupStep::Done, 1700000000, SetupOutcome::Existing}; },
       "a finished onboarding record"},
  };
  for (const Case& c : cases) {
    Settings expected;
    c.expect(expected);
    base::Result<Settings> read = Settings::parse(c.json);
    // Checked before the dereference below. A failed ASSERT leaves the whole test, so the cases
    // after it don't run.
    ASSERT_TRUE(read) << c.why;
    EXPECT_EQ(*read, expected) << c.why;
  }
}

TEST(Settings, OldIdsAreWrittenBackAsTheirNewOnesAndShortcutsInByteOrder) {
  engine::test::TempFolder temp;
  // The shortcuts are given out of order on purpose. Byte order puts capitals before small
  // letters, Z being 0x5A and a being 0x61, so "Zed" comes out ahead of "apple", where an order
  // that ignores case would put it last.
  write_bytes(temp / "settings.json",
              R"({"theme": "mossvane", "surfaces": {"border_style": "line"},
                  "shortcuts": {"zoom_in": "ctrl-=", "close_tab": "ctrl-w", "Zed": "x", "apple": "y"},
                  "extra": 1})");
  Settings settings = Settings::load(temp / "settings.json").value();
  ASSERT_TRUE(Settings::save(settings, temp / "settings.json"));
  const std::string bytes = file_bytes(temp / "settings.json");
  // The closing quote is part of the search, so "tavrolith_glass" in the output would not match.
  EXPECT_NE(bytes.find(R"("theme": "tavrolith",)"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(R"("border_style": "soft")"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("extra"), std::string::npos) << "an unknown key is gone after a save";
  EXPECT_NE(bytes.find(R"("shortcuts": {
    "Zed": "x",
    "apple": "y",
    "close_tab": "ctrl-w",
    "zoom_in": "ctrl-="
  },)"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.back(), '\n');
}

TEST(Settings, StringsEscapeOnlyQuotesBackslashesAndControlCharacters) {
  Settings settings;
  // The key holds a quote, a backslash and control characters from both groups: those with a short
  // escape, such as \n, and those without, 0x01 and 0x1f. The value holds two-byte and
  // four-byte-free text (é and €), a slash and 0x7f, which must all pass through as they are.
  settings.shortcuts["k\"\\\b\t\n\f\r\x01\x1f"] = "\xC3\xA9\xE2\x82\xAC/\x7f";
  const std::string bytes = settings.encode().value();
  // Two literals joined: the raw one holds the escapes as visible backslash sequences, while the
  // ordinary one turns \xC3 and the rest into real bytes, which a raw literal would leave as text.
  EXPECT_NE(bytes.find(R"("k\"\\\b\t\n\f\r\u0001\u001f": ")"
                       "\xC3\xA9\xE2\x82\xAC/\x7f\""),
            std::string::npos)
      << bytes;
  EXPECT_EQ(Settings::parse(bytes).value(), settings);
}

// Every refused read gives the read message and leaves the file as it was.
TEST(Settings, EveryRefusalGivesTheReadMessageAndLeavesTheFileByteForByte) {
  // The range cases sit outside the number's type, where the read fails instead of clamping: a
  // zoom of 350 fits 16 bits and becomes 200, but 70000 exceeds 65535 and is refused. In the same
  // way 256 and 65536 are one past the 8-bit and 16-bit limits. The last case shows that an
  // unknown key, though skipped, doesn't excuse the nesting of its value.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty file", ""},
      {"cut in the middle", R"({"theme": "tavrolith", "dar)"},
      {"70000 does not fit 16 bits", R"({"zoom_percent": 70000})"},
      {"negative zoom", R"({"zoom_percent": -5})"},
      {"fractional zoom", R"({"zoom_percent": 12.5})"},
      {"a zoom given as a string", R"({"zoom_percent": "100"})"},
      {"capitalised theme id", R"({"theme": "Tavrolith"})"},
      {"unknown theme id", R"({"theme": "solarized"})"},
      {"unknown typeface", R"({"text_font": "comic_sans"})"},
      {"unknown rim style", R"({"surfaces": {"border_style": "dotted"}})"},
      {"unknown setup step", R"({"onboarding": {"step": "later"}})"},
      {"dark null", R"({"dark": null})"},
      {"glass null", R"({"glass": null})"},
      {"a glass value beyond 8 bits", R"({"glass": {"tint": 256}})"},
      {"a hue beyond 16 bits", R"({"surfaces": {"outer": {"hue": 65536}}})"},
      {"a repeated key", R"({"dark": true, "dark": false})"},
      {"a repeated nested key", R"({"glass": {"blur": 1, "blur": 2}})"},
      {"a number", "5"},
      {"a string", "\"{}\""},
      {"two values", "{} {}"},
      {"not UTF-8", "{\"shortcuts\": {\"a\": \"\xff\xfe\"}}"},
      {"nested 200 deep", std::string(200, '[') + std::string(200, ']')},
      {"a key nested 200 deep", "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}"},
  };
  engine::test::TempFolder temp;
  const auto path = temp / "settings.json";
  for (const auto& [why, bytes] : cases) {
    write_bytes(path, bytes);
    base::Result<Settings> read = Settings::load(path);
    ASSERT_FALSE(read) << why;
    EXPECT_EQ(read.error().message, k_read_error) << why;
    // Compared with this case's own bytes, since the one path is rewritten for each case. A load
    // that repaired the file or replaced it with defaults would fail here.
    EXPECT_EQ(file_bytes(path), bytes) << why;
  }
}

TEST(Settings, UnreadableFilesGiveTheReadMessageAndStayUntouched) {
  engine::test::TempFolder temp;
  // A file of 64 MiB (sparse) is refused unread.
  {
    // Seeking past the end and writing one byte gives a length of 64 MiB + 1 with almost no disk
    // use. The inner scope closes the stream, so the byte is in the file before the load.
    std::ofstream big(temp / "big.json");
    big.seekp(64ll << 20);
    big << '}';
  }
  std::filesystem::create_directories(temp / "folder.json");
  ASSERT_EQ(::mkfifo((temp / "fifo.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", temp / "zero.json");
  // Two of these would trap a plain read: opening a FIFO for reading waits for a writer, and none
  // comes here, while /dev/zero never reaches an end and reports no size that would give it away.
  for (const char* name : {"big.json", "folder.json", "fifo.json", "zero.json"}) {
    base::Result<Settings> read = Settings::load(temp / name);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error().message, k_read_error) << name;
  }
  EXPECT_EQ(std::filesystem::file_size(temp / "big.json"), (64ull << 20) + 1);
  EXPECT_TRUE(std::filesystem::is_empty(temp / "folder.json"));
}

TEST(Settings, ASavedFileIsPrivateAndAFailedSaveLeavesNoTemporaryFile) {
  engine::test::TempFolder temp;
  const auto path = temp / "new/data/settings.json";
  ASSERT_TRUE(Settings::save(Settings{}, path)) << "a missing data folder is created first";
  EXPECT_EQ(file_mode(path), 0600);
  EXPECT_EQ(file_mode(temp / "new/data"), 0700);
  EXPECT_TRUE(temporary_files(path.parent_path()).empty());
  // The baseline for both failed saves below: each must leave exactly these bytes.
  const std::string before = file_bytes(path);

  // A background path that is not UTF-8 cannot be written.
  Settings odd;
  // A Linux path may hold nearly any byte, but 0xff never occurs in valid UTF-8, so this path has
  // no form in the JSON text.
  odd.background = std::filesystem::path("/pics/\xff.png");
  base::Result<void> saved = Settings::save(odd, path);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, k_save_error);
  EXPECT_EQ(file_bytes(path), before);

  // A folder that cannot be written: the old file stays, nothing is left.
  ASSERT_EQ(::chmod(path.parent_path().c_str(), 0500), 0);
  saved = Settings::save(Settings{}, path);
  // The mode is restored before the result is checked, because a failing ASSERT would leave the
  // test with the folder still read-only and its contents could not be removed.
  ASSERT_EQ(::chmod(path.parent_path().c_str(), 0700), 0);
  // Root is not held back by the mode bits, so its save may succeed. The byte comparison below
  // holds even then, as the same defaults are written again.
  if (::geteuid() != 0) {
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, k_save_error);
  }
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_TRUE(temporary_files(path.parent_path()).empty());
}

}  // namespace
}  // namespace desktop::settings
