// The kit gallery's "kits" view drawn headless on the GPU, for both kits in
// both modes, matches its reference pictures; its accessibility tree names
// every type entry, shadow level and named colour; and the program takes
// --theme and --dark as the shell's other options.
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"
#include "kit_gallery_views.h"

namespace tavrolith_ui::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// The shell with `arguments` given as on the command line.
GalleryShell kits_shell(std::initializer_list<std::string_view> arguments) {
  // A new shell is made on each call, so options taken for one case don't carry over into the
  // next.
  GalleryShell shell = kit_gallery_shell();
  // The loop keeps an iterator because the value callback moves it too. For {"--theme",
  // "tavrolith_glass", "--dark"} the callback steps from the first to the second item, and the
  // loop's own step then lands on "--dark". An option that asks for a value must therefore have
  // one after it in the list.
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const std::string_view argument = *it;
    const base::Result<bool> taken = shell.parse_option(argument, [&]() -> base::Result<std::string_view> {
      ++it;
      return *it;
    });
    // An error and a success holding false both fail here. `argument` was copied before the
    // callback could move the iterator, so the message names the option and not its value.
    EXPECT_TRUE(taken && *taken) << argument;
  }
  return shell;
}

TEST(KitsView, MatchesItsReferenceForBothKitsInBothModes) {
  fendrel::testing::use_test_fonts();
  struct Case {
    std::initializer_list<std::string_view> arguments;
    const char* reference;
  } cases[] = {
      {{}, "kit-gallery-kits-tavrolith-light"},
      {{"--dark"}, "kit-gallery-kits-tavrolith-dark"},
      {{"--theme", "tavrolith_glass"}, "kit-gallery-kits-glass-light"},
      {{"--theme", "tavrolith_glass", "--dark"}, "kit-gallery-kits-glass-dark"},
  };
  // The argument lists are bound by aggregate initialisation, which keeps their backing arrays
  // alive as long as `cases`. Giving Case a constructor that takes the lists would end that, and
  // they would dangle here.
  for (const Case& c : cases) {
    const GalleryShell shell = kits_shell(c.arguments);
    const GalleryView* view = shell.find_view("kits");
    // Fatal, because the view is dereferenced in the next step.
    ASSERT_NE(view, nullptr);
    const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, ShellRunOptions{});
    ASSERT_TRUE(drawn) << drawn.error().message;
    // With default options one layout pixel gives one picture pixel, so the width is the view's
    // own.
    EXPECT_EQ(drawn->pixels.width(), static_cast<int>(view->size.width.value()));
    fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_UI_REFERENCES, TAVROLITH_UI_RENDER_OUTPUT},
                                               c.reference);
  }
}

TEST(KitsView, NamesEveryEntryLevelAndColour) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = kits_shell({"--theme", "tavrolith_glass"});
  ShellRunOptions options;
  // The tree read through `drawn->a11y` below has to be asked for.
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("kits"), options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  // A set folds equal labels together, so the counts below are 0 or 1: they tell that a label is
  // present, not that just one node has it.
  std::set<std::string> labels;
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.label)
      labels.insert(*node.label);
  // Labels are compared whole, so rewording one in the view, even by a space, fails here.
  for (const char* label : {"0 display 22/600/26 Ag", "15 mono 12/400/18 Ag", "shadow level 1 floating",
                            "shadow level 10 pressed", "shadow level 0", "track_on", "standard_track_disabled",
                            "focus_ring"})
    EXPECT_EQ(labels.count(label), 1u) << label;
}

// The "assets" view shows every picture of the table (all but its two
// fonts), each cell named by its path.
TEST(AssetsView, NamesEveryEntryByItsPath) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = kit_gallery_shell();
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("assets"), options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  std::set<std::string> images;
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.role == fendrel::A11yRole::Image && node.label)
      images.insert(*node.label);
  // This counts distinct labels on image nodes. Two pictures with the same label would count once
  // and an unlabelled one not at all, so either makes the number fall short. Adding or removing a
  // picture in the view means changing it.
  EXPECT_EQ(images.size(), 172u);
  for (const char* path : {"icons/paperclip.svg", "icons/muse-mark.svg", "mascots/gem.svg", "brand/tavrolith-128.png"})
    EXPECT_EQ(images.count(path), 1u) << path;
}

TEST(KitGalleryOptions, ThemeTakesAPresetIdAndNothingElse) {
  // One shell takes all the values in turn, so a later preset must be accepted after an earlier
  // one has been set.
  GalleryShell shell = kit_gallery_shell();
  for (const char* good : {"tavrolith", "tavrolith_glass", "sage", "mossvane"}) {
    const base::Result<bool> taken =
        shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return std::string_view(good); });
    EXPECT_TRUE(taken && *taken) << good;
  }
  // The id must match exactly: "Sage" differs only in case, "glass" is just part of an id, and
  // quotes or a backslash are not stripped.
  for (const char* bad : {"Sage", "glass", "", "\"sage\"", "sage\\"}) {
    const base::Result<bool> taken =
        shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return std::string_view(bad); });
    // Fatal, because reading the error needs a failed result. The message repeats the value as it
    // was given, so "\"sage\"" shows up with its quotes.
    ASSERT_FALSE(taken) << bad;
    EXPECT_EQ(taken.error().message, fmt::format("--theme takes a theme preset id, not {}", bad));
  }
  const base::Result<bool> unknown =
      shell.parse_option("--glass", [&]() -> base::Result<std::string_view> { return std::string_view(); });
  // An option the shell doesn't know is a success holding false, which sets it apart from a known
  // option with a bad value, reported as an error.
  EXPECT_TRUE(unknown && !*unknown);
}

// The run's status is a wait status and not the exit code itself, so the code is unpacked from it.
// A program ended by a signal gives -1, which equals neither the 0 nor the 1 that the test
// expects.
int kit_gallery_exit_code(const fendrel::testing::ToolRun& run) {
  return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

// The program itself: its views, the picture of the chosen kit and mode
// with no display, and one line naming a bad option.
TEST(KitGalleryTool, ListsDrawsAndRefuses) {
  fendrel::testing::use_test_fonts();
  const fendrel::testing::ToolRun list = fendrel::testing::run_tool(TAVROLITH_KIT_GALLERY, "--list");
  EXPECT_EQ(kit_gallery_exit_code(list), 0) << list.output;
  // The whole output is compared, so the order of the views and the last newline count, and a new
  // view has to be added here.
  EXPECT_EQ(list.output, "kits\nassets\npalette\nloaders\ncontrols\nedges\nsoft\nrims\nmetal\n");

  const std::filesystem::path out = std::filesystem::path(TAVROLITH_UI_RENDER_OUTPUT) / "tool-kits-glass-dark.png";
  std::filesystem::create_directories(out.parent_path());
  // A picture left by an earlier run would otherwise be read below even if the program wrote
  // nothing. Removing a file that isn't there is no error.
  std::filesystem::remove(out);
  // `env -u` takes both display variables away from the child alone, so this process keeps its
  // own.
  const fendrel::testing::ToolRun drawn =
      fendrel::testing::run_tool("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(TAVROLITH_KIT_GALLERY),
                                 "--headless --view kits --theme tavrolith_glass --dark --png " + out.string());
  ASSERT_EQ(kit_gallery_exit_code(drawn), 0) << drawn.output;
  const base::Result<fendrel::headless::Pixmap> picture = fendrel::headless::read_png(out);
  ASSERT_TRUE(picture) << picture.error().message;
  // This is the reference that the last case of MatchesItsReferenceForBothKitsInBothModes uses, so
  // the program and the in-process drawing must give the same picture.
  fendrel::testing::expect_matches_reference(*picture, {TAVROLITH_UI_REFERENCES, TAVROLITH_UI_RENDER_OUTPUT},
                                             "kit-gallery-kits-glass-dark");

  const fendrel::testing::ToolRun bad = fendrel::testing::run_tool(TAVROLITH_KIT_GALLERY, "--theme Sage");
  EXPECT_EQ(kit_gallery_exit_code(bad), 1);
  // The error has to be the first line. Only the start is compared because the usage text follows
  // it.
  EXPECT_TRUE(bad.output.starts_with("tavrolith-kit-gallery: --theme takes a theme preset id, not Sage\n"))
      << bad.output;
  EXPECT_NE(bad.output.find("usage: tavrolith-kit-gallery"), std::string::npos);
}

}  // namespace
}  // namespace tavrolith_ui::gallery
