// File-type symbols and tints: the symbol names, every extension row once,
// the whole-name rows and their edges, the brand colours with their
// lightness bounds, and names of every wrong shape.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/components/symbol.h"

namespace tavrolith_ui::components {
namespace {

using fendrel::Hsla;

// Both palettes share a muted colour that differs from the brand colours tested below, so a
// fallback cannot pass for a brand tint. They differ in theme and in mode, which selects the
// lightness bound.
const TintPalette k_dark{fendrel::hsla(0.6f, 0.1f, 0.5f, 1), theme::ThemeChoice::Tavrolith, true};
const TintPalette k_light{fendrel::hsla(0.6f, 0.1f, 0.5f, 1), theme::ThemeChoice::Sage, false};

TEST(Symbols, NamesInOrderAndEveryOneIsAnAsset) {
  // The count, the names and the last ordinal are pinned together: 107 is one less than 108, so
  // the loop below can cast every value from zero up to a real symbol.
  EXPECT_EQ(k_symbols, 108u);
  EXPECT_EQ(name(Symbol::Chat), "chat");
  EXPECT_EQ(name(Symbol::FolderOpen), "folder-open");
  EXPECT_EQ(name(Symbol::Settings2), "settings-2");
  EXPECT_EQ(name(Symbol::LangTypescript), "lang-typescript");
  EXPECT_EQ(name(Symbol::OpenaiMark), "openai-mark");
  EXPECT_EQ(name(Symbol::MuseMark), "muse-mark");
  EXPECT_EQ(static_cast<int>(Symbol::MuseMark), 107);
  for (std::size_t value = 0; value < k_symbols; ++value) {
    const std::string path = asset_path(static_cast<Symbol>(value));
    EXPECT_TRUE(assets::asset_bytes(path)) << path;
  }
}

TEST(FileSymbol, EveryExtensionRowOnce) {
  // Each row lists extensions that share a symbol. The last row holds those that must fall
  // through: one letter too many (tsxx), one too few (j), a long form of a known one (markdown),
  // and the empty extension.
  struct Row {
    std::vector<const char*> extensions;
    Symbol symbol;
  } rows[] = {
      {{"ts", "mts", "cts"}, Symbol::LangTypescript},
      {{"js", "mjs", "cjs"}, Symbol::LangJavascript},
      {{"tsx", "jsx"}, Symbol::LangReact},
      {{"py", "pyi", "pyw", "ipynb"}, Symbol::LangPython},
      {{"htm", "html"}, Symbol::LangHtml},
      {{"css", "scss", "sass", "less"}, Symbol::LangCss},
      {{"java"}, Symbol::LangJava},
      {{"php"}, Symbol::LangPhp},
      {{"dart"}, Symbol::LangDart},
      {{"sql"}, Symbol::LangSql},
      {{"sh", "zsh", "bash", "fish", "ps1", "bat", "cmd"}, Symbol::SquareTerminal},
      {{"md", "mdx", "txt", "rst", "log"}, Symbol::FileText},
      {{"json", "jsonc", "json5", "yaml", "yml", "toml"}, Symbol::Braces},
      {{"ini", "cfg", "conf", "config", "properties", "editorconfig"}, Symbol::Settings},
      {{"png", "jpg", "jpeg", "gif", "bmp", "ico", "tif", "tiff", "webp", "avif"}, Symbol::Image},
      {{"svg"}, Symbol::FileSvg},
      {{"pdf"}, Symbol::FilePdf},
      {{"csv", "tsv"}, Symbol::FileCsv},
      {{"xml", "xsl", "xsd", "plist"}, Symbol::FileXml},
      {{"zip", "tar", "tgz", "rar", "bz2", "gz", "7z", "xz"}, Symbol::FileZip},
      {{"mp4", "mov", "mkv", "avi", "webm"}, Symbol::Video},
      {{"mp3", "wav", "ogg", "m4a", "flac"}, Symbol::Music},
      {{"db", "sqlite", "sqlite3"}, Symbol::Database},
      {{"lock"}, Symbol::Lock},
      {{"c", "h", "m", "r", "rs", "go", "cc", "cs", "rb", "kt", "ex", "hs", "mm", "pl", "tf", "cpp", "cxx", "hpp",
        "kts", "lua", "zig", "exs", "vue", "gql", "nix", "wgsl", "glsl", "swift", "scala", "astro", "proto", "svelte",
        "gradle", "graphql"},
       Symbol::FileCode},
      {{"d", "exe", "", "tsxx", "j", "markdown"}, Symbol::File},
  };
  for (const Row& row : rows)
    for (const char* extension : row.extensions) {
      // With the empty extension this makes "name.", a name that ends in its dot.
      const std::string file = std::string("name.") + extension;
      EXPECT_EQ(file_symbol(file), row.symbol) << file;
    }
}

TEST(FileSymbol, WholeNamesAndTheirEdges) {
  // Whole names win over extensions and ignore case: package.json is Npm although json alone gives
  // Braces, and license.md is License, not FileText. The tailwind prefix includes its final dot,
  // so "tailwind.config" falls back to the config extension and gives Settings. ".git" also
  // matches as a prefix, as .github shows. Otherwise the last dot decides: a.lockb.json is Braces,
  // and ".rs" counts as an extension with nothing before it.
  struct Case {
    const char* file;
    Symbol symbol;
  } cases[] = {
      {"README.MD", Symbol::FileText},
      {"Makefile", Symbol::FileCode},
      {"justfile", Symbol::FileCode},
      {"Dockerfile", Symbol::FileCode},
      {".npmrc", Symbol::Npm},
      {"package.json", Symbol::Npm},
      {"PACKAGE-LOCK.JSON", Symbol::Npm},
      {"LICENSE", Symbol::License},
      {"licence", Symbol::License},
      {"COPYING", Symbol::License},
      {"notice", Symbol::License},
      {"license.md", Symbol::License},
      {"licence.txt", Symbol::License},
      {"licenses", Symbol::File},
      {"tailwind.config.js", Symbol::Tailwind},
      {"tailwind.config.", Symbol::Tailwind},
      {"tailwind.config", Symbol::Settings},
      {"tailwind.config.ts", Symbol::Tailwind},
      {".gitignore", Symbol::Git},
      {".github", Symbol::Git},
      {".git", Symbol::Git},
      {".gi", Symbol::File},
      {".env", Symbol::Settings},
      {".env.local", Symbol::Settings},
      {"pnpm-lock.yaml", Symbol::Lock},
      {"bun.lockb", Symbol::Lock},
      {"Cargo.lock", Symbol::Lock},
      {"a.lockb.json", Symbol::Braces},
      {".rs", Symbol::FileCode},
      {"x.c", Symbol::FileCode},
      {"archive.tar.gz", Symbol::FileZip},
      {"noext", Symbol::File},
  };
  for (const Case& c : cases)
    EXPECT_EQ(file_symbol(c.file), c.symbol) << c.file;
}

TEST(FileSymbol, BadNamesGiveTheFallback) {
  // The ending is a known one, so it is the length of the name, just over 1 MiB, that has to lead
  // to the fallback.
  const std::string megabyte = std::string(1 << 20, 'a') + ".rs";
  const std::string long_dots(1 << 20, '.');
  // The byte strings are, in turn, bytes that never occur in UTF-8, a two-byte character cut
  // short, and an encoded surrogate; all three carry known extensions, so the encoding alone
  // rejects them. The substr expression keeps just the "a" and yields "a.". The last name is valid
  // UTF-8 with an unknown extension.
  for (const std::string& bad : {std::string(), std::string("."), std::string("..."), std::string("\xff\xfe.rs"),
                                 std::string("caf\xc3.ts"), std::string("\xed\xa0\x80.py"), megabyte, long_dots,
                                 std::string("a\0.rs", 5).substr(0, 1) + ".", std::string("name.\xc3\xa9")}) {
    // Only the size is printed on failure, since the name may be a megabyte long or not be text.
    EXPECT_EQ(file_symbol(bad), Symbol::File) << bad.size();
    EXPECT_EQ(file_tint(bad, k_dark), k_dark.muted) << bad.size();
  }
  // UTF-8 that is not ASCII is a name like any other.
  EXPECT_EQ(file_symbol("caf\xc3\xa9.ts"), Symbol::LangTypescript);
}

TEST(FileTint, BrandColoursWithinTheirLightnessBounds) {
  const auto lightness = [](std::uint32_t rgb) { return fendrel::rgb(rgb).to_hsla().l; };
  struct Case {
    const char* file;
    std::uint32_t brand;
  } cases[] = {
      {"run.sh", 0x4EAA25},      {".gitignore", 0xF05032}, {"a.ts", 0x3178C6},      {"a.js", 0xF7DF1E},
      {"a.py", 0x3776AB},        {"a.html", 0xE34F26},     {"a.css", 0x663399},     {"a.tsx", 0x61DAFB},
      {"A.java", 0xE76F00},      {"a.php", 0x777BB4},      {"a.dart", 0x0175C2},    {"a.sql", 0x336791},
      {"package.json", 0xCB3837}, {"tailwind.config.js", 0x06B6D4}, {"a.c", 0x5C6BC0}, {"a.h", 0x5C6BC0},
      {"a.rs", 0xDEA584},        {"a.go", 0x00ADD8},       {"a.cpp", 0x00599C},     {"a.hpp", 0x00599C},
      {"a.cs", 0x512BD4},        {"a.rb", 0xCC342D},       {"a.kts", 0x7F52FF},     {"a.exs", 0x6E4A7E},
      {"a.hs", 0x5D4F85},        {"a.tf", 0x7B42BC},       {"a.lua", 0x000080},     {"a.zig", 0xF7A41D},
      {"a.vue", 0x41B883},       {"a.graphql", 0xE10098},  {"a.nix", 0x5277C3},     {"a.swift", 0xF05138},
      {"a.scala", 0xDC322F},     {"a.astro", 0xFF5D01},    {"a.svelte", 0xFF3E00},  {"Dockerfile", 0x2496ED},
  };
  for (const Case& c : cases) {
    const Hsla brand = fendrel::rgb(c.brand).to_hsla();
    const Hsla dark = file_tint(c.file, k_dark);
    const Hsla light = file_tint(c.file, k_light);
    // Hue and saturation are compared exactly, because only the lightness may be moved to keep a
    // tint readable.
    EXPECT_EQ(dark.h, brand.h) << c.file;
    EXPECT_EQ(dark.s, brand.s) << c.file;
    // Dark mode raises the lightness to at least 0.6 and light mode lowers it to at most 0.42. For
    // a.js, 0xF7DF1E has (247 + 30) / 510 ≈ 0.54, so it becomes 0.6 in dark and 0.42 in light. For
    // a.rs, about 0.69 is kept in dark.
    EXPECT_EQ(dark.l, std::max(lightness(c.brand), 0.6f)) << c.file;
    EXPECT_EQ(light.l, std::min(lightness(c.brand), 0.42f)) << c.file;
    EXPECT_EQ(dark.a, 1.0f);
  }
  EXPECT_NEAR(file_tint("init.lua", k_dark).l, 0.6f, 1e-6f);
  // 0x000080 has a lightness of 128 / 510 ≈ 0.251, already under the light bound, so it is not
  // changed.
  EXPECT_NEAR(file_tint("init.lua", k_light).l, 0.25f, 0.002f) << "navy keeps its own lightness";
  EXPECT_NEAR(file_tint("app.js", k_light).l, 0.42f, 1e-6f);
  // These names have no brand colour, though several have a symbol of their own. Makefile shares
  // FileCode with Dockerfile, which does have a tint, so the tint cannot be derived from the
  // symbol.
  for (const char* plain : {"Makefile", "main.zz", "a.proto", "a.m", "README.md", "a.png", "a.lock", ""})
    EXPECT_EQ(file_tint(plain, k_light), k_light.muted) << plain;
  // The muted colour and the mode are those of the dark palette, so the theme alone turns the
  // brand colours off.
  const TintPalette muted_only{k_dark.muted, theme::ThemeChoice::Viduzevava, true};
  EXPECT_EQ(file_tint("a.rs", muted_only), muted_only.muted);
  EXPECT_EQ(file_tint("package.json", muted_only), muted_only.muted);
}

}  // namespace
}  // namespace tavrolith_ui::components
