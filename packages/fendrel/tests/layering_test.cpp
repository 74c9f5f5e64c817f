// The core of the UI framework includes no window-system, GPU or font-library
// header, no header of its own back ends and nothing of the programs: back
// ends include the core, never the reverse, so the core builds and links
// without them. And no source of the repository move-assigns an element to
// itself through a builder, which empties its lists.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/include_rules.h"

namespace fendrel {
namespace {

namespace fs = std::filesystem;
using testing::IncludeRule;

// Folders under src/fendrel that are back ends; every other folder is core.
bool is_back_end(const fs::path& relative) {
  static const char* const back_ends[] = {"gles", "sdl", "headless", "testing", "fonts", "dbus"};
  // An empty path has no first component, and the loop below would dereference the end iterator.
  if (relative.begin() == relative.end())
    return false;
  // Compares the whole first component only. "gles/renderer.h" is a back end, while a folder
  // called "testing" deeper down does not make its files one.
  for (const char* name : back_ends)
    if (*relative.begin() == name)
      return true;
  return false;
}

// What the core must not include.
constexpr IncludeRule k_core_rules[] = {
      {R"(^SDL2?/|^SDL[_.])", "SDL"},
      {R"(^GLES\d?/|^GL/|^KHR/|^glad/)", "GL"},
      {R"(^EGL/)", "EGL"},
      {R"(^ft2build\.h$|^freetype2?/)", "FreeType"},
      {R"(^hb\.h$|^hb-|^harfbuzz/)", "HarfBuzz"},
      {R"(^fontconfig/)", "fontconfig"},
      {R"(^sdbus-c\+\+/)", "sdbus-c++"},
      {R"(^engine/|^apps/|^desktop/)", "a program's header"},
      {R"(^fendrel/(sdl|gles|headless|fonts|testing|dbus)/)", "a back end's header"},
};

// The D-Bus library is the D-Bus back end's own business: only the .cpp
// files of dbus folders include it, so no header hands its types on.
constexpr IncludeRule k_dbus_library_rules[] = {
    {R"(^sdbus-c\+\+/)", "sdbus-c++ outside a dbus folder's .cpp file"},
};

// Accepts a .cpp file with a folder named exactly "dbus" at whatever depth above it. Using
// parent_path() leaves out the file name, so only folders count.
bool may_use_dbus_library(const fs::path& relative) {
  if (relative.extension() != ".cpp")
    return false;
  for (const fs::path& part : relative.parent_path())
    if (part == "dbus")
      return true;
  return false;
}

// Ties the shared check to the core's rules. An empty result means that the header is allowed.
std::string forbidden_reason(const std::string& header) { return testing::forbidden_reason(header, k_core_rules); }

TEST(Layering, CoreIncludesNoPlatformGpuFontOrProgramHeader) {
  fs::path core = fs::path(FENDREL_SOURCE_DIR) / "src" / "fendrel";
  // A wrong source directory stops the test here, before the scan is asked to walk it.
  ASSERT_TRUE(fs::is_directory(core)) << core;
  // The predicate marks the files to leave out, since back ends may include what the core may not.
  // It expects paths relative to the scanned folder.
  std::vector<std::string> found = testing::forbidden_includes(core, k_core_rules, is_back_end);
  std::string report;
  for (const std::string& line : found)
    report += "\n  " + line;
  EXPECT_TRUE(found.empty()) << "the core includes forbidden headers:" << report;
}

TEST(Layering, OnlyTheDbusBackEndsSourcesIncludeTheDbusLibrary) {
  fs::path sources = fs::path(FENDREL_SOURCE_DIR) / "src" / "fendrel";
  std::vector<std::string> found = testing::forbidden_includes(sources, k_dbus_library_rules, may_use_dbus_library);
  std::string report;
  for (const std::string& line : found)
    report += "\n  " + line;
  EXPECT_TRUE(found.empty()) << "the D-Bus library is included outside the back end's sources:" << report;

  // Tests the exemption by itself, because an empty scan could also come from a predicate that
  // lets too much through. The paths need not exist: only their text is examined. "dbusx/a.cpp"
  // shows that a folder must match in full.
  const std::pair<const char*, bool> paths[] = {
      {"dbus/connection.cpp", true}, {"testing/dbus/fake_settings_portal.cpp", true},
      {"dbus/connection.h", false},  {"app/app.cpp", false}, {"dbusx/a.cpp", false},
  };
  for (const auto& [path, allowed] : paths)
    EXPECT_EQ(may_use_dbus_library(path), allowed) << path;
}

TEST(Layering, RulesCatchEachForbiddenFamily) {
  struct Case {
    const char* header;
    bool forbidden;
  };
  // The allowed headers include near misses. "fendrel/sdlx.h" passes because the rule wants a
  // slash right after "sdl", while "hb-ft.h" is caught by its prefix "hb-".
  const Case cases[] = {
      {"SDL2/SDL.h", true},         {"SDL.h", true},          {"GLES3/gl3.h", true},
      {"EGL/egl.h", true},          {"ft2build.h", true},     {"freetype/freetype.h", true},
      {"hb.h", true},               {"hb-ft.h", true},        {"harfbuzz/hb.h", true},
      {"fontconfig/fontconfig.h", true}, {"engine/logs.h", true}, {"fendrel/scene/scene.h", false},
      {"base/result.h", false},     {"vector", false},        {"unicode/brkiter.h", false},
      {"fendrel/sdl/sdl_window.h", true}, {"fendrel/gles/renderer.h", true}, {"fendrel/headless/pixmap.h", true},
      {"fendrel/fonts/font_system.h", true}, {"fendrel/testing/test_platform.h", true},
      {"fendrel/platform/platform.h", false}, {"fendrel/sdlx.h", false},
      {"sdbus-c++/sdbus-c++.h", true}, {"fendrel/dbus/connection.h", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(!forbidden_reason(c.header).empty(), c.forbidden);
  }
}

// `x = std::move(x).builder(...)`, where the builder hands back `x` itself.
bool is_self_move_through_builder(const std::string& line) {
  // The first group wants the start of the line or a character that is not a dot, a word character
  // or ">". This rules out members such as "s->div" and the tail of a longer name. \2 demands the
  // same name inside std::move, and the final dot demands a call made directly on it. The pattern
  // is static so that it is compiled once, not for each line.
  static const std::regex pattern(R"((^|[^.\w>])([A-Za-z_]\w*) = std::move\(\2\)\.)");
  return std::regex_search(line, pattern);
}

TEST(Layering, NoSourceMoveAssignsAnElementToItselfThroughABuilder) {
  // The sources are expected two folders below the repository root, so both "packages" and "apps"
  // can be reached from here.
  const fs::path repository = fs::path(FENDREL_SOURCE_DIR).parent_path().parent_path();
  std::vector<std::string> found;
  for (const char* top : {"packages", "apps"}) {
    // The iterator throws if the folder does not exist, so a missing tree fails the test instead
    // of passing unscanned.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(repository / top)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
        continue;
      const std::string relative = fs::relative(path, repository).string();
      // The slashes on both sides make these match whole folder names. Paths are made relative
      // first, so a folder above the repository cannot exclude everything.
      if (relative.find("/third_party/") != std::string::npos || relative.find("/fixtures/") != std::string::npos)
        continue;
      // This file spells the pattern out in the strings of the next test and would report itself.
      if (path.filename() == "layering_test.cpp")
        continue;
      std::ifstream in(path);
      std::string line;
      // Counts from 1, as editors do. The plain searches come first so that the slower regex sees
      // few lines. A line with "//" in it is passed over entirely, even when code stands before
      // the comment.
      for (int number = 1; std::getline(in, line); ++number)
        if (line.find(" = std::move(") != std::string::npos && line.find("//") == std::string::npos &&
            is_self_move_through_builder(line))
          found.push_back(relative + ":" + std::to_string(number) + ": " + line);
    }
  }
  EXPECT_TRUE(found.empty()) << "write `x = auto(std::move(x)).builder(...)`:\n"
                             << [&] {
                                  // The list is joined inside a lambda because gtest evaluates a
                                  // streamed message only when the check fails.
                                  std::string all;
                                  for (const std::string& f : found)
                                    all += f + "\n";
                                  return all;
                                }();
}

TEST(Layering, TheSelfMoveRuleCatchesOnlyTheSameName) {
  EXPECT_TRUE(is_self_move_through_builder("    div = std::move(div).child(x);"));
  // The "(" before the name counts as a boundary, so an assignment inside a fold expression is
  // caught too.
  EXPECT_TRUE(is_self_move_through_builder("((div = std::move(div).template on_action<K>(f)), ...);"));
  // The auto(...) makes a separate object first, so the builder does not return a reference to the
  // variable being assigned. The text after "= " is then not "std::move(", and the pattern does
  // not match.
  EXPECT_FALSE(is_self_move_through_builder("    div = auto(std::move(div)).child(x);"));
  // A dot stands before "item", so the left side is a member and not the variable being moved,
  // although the two names are equal.
  EXPECT_FALSE(is_self_move_through_builder("  delta.item = std::move(item).value_or(\"\");"));
  EXPECT_FALSE(is_self_move_through_builder("  s->div = std::move(div).child(x);"));
  EXPECT_FALSE(is_self_move_through_builder("  Div placed = std::move(d).position(p);"));
}

}  // namespace
}  // namespace fendrel
