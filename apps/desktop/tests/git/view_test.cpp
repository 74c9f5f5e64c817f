// The source-control page's view: the row kit's tables, and the page in a
// window of the test platform over real repositories, driven by pointer
// presses, wheel turns and keys: ticks, discarding, the page's Up and Down,
// the branch menu and its create form, history paging, the divider, the
// pull-request row's addresses, and the sidebar's column with the form of
// its tab and the note of a history that cannot be read.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/scene/scene.h"
#include "fendrel/testing/window_fixture.h"

#include "desktop/git/sidebar/kit.h"
#include "desktop/github/readings.h"
#include "desktop_testing/a11y_tree.h"
#include "git/git_view_rig.h"

namespace desktop::git {
namespace {

using engine::git::Change;
using engine::git::ChangeKind;
using engine::test::GitRepo;
using fendrel::px;
using testing::Cx;
using testing::GitViewRig;
using tavrolith_ui::theme::Palette;
using tavrolith_ui::theme::ThemeChoice;

// The cut is at the last slash that does not end the path, so "a/b/" gives "b/" in "a", while
// "docs/" has no folder at all.
TEST(GitKit, SplitPathKeepsTrailingSlashesOnTheName) {
  const struct {
    const char* path;
    const char* name;
    // An empty folder and no folder are different answers: "/x" has the folder "", "README.md" has
    // none. A plain string could not tell them apart.
    std::optional<std::string> folder;
  } cases[] = {
      {"README.md", "README.md", std::nullopt},
      {"src/git/sidebar.rs", "sidebar.rs", "src/git"},
      {"docs/", "docs/", std::nullopt},
      {"a/b/", "b/", "a"},
      {"/x", "x", ""},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const sidebar::SplitPath split = sidebar::split_path(c.path);
    EXPECT_EQ(split.name, c.name);
    EXPECT_EQ(split.folder, c.folder);
  }
}

// The renamed and copied marks are the terminal's blue in both modes (a
// clear blue in light mode, never near-black). Every mark reads on the
// sidebar and the canvas it stands on at least at WCAG's 3:1 for marks.
TEST(GitKit, KindMarksTakeTheirLettersAndTheThemesTerminalColours) {
  // The light and dark columns are indexes into the palette's terminal colours, chosen below by
  // palette.dark. They agree in every row, so a mark keeps its index across modes while the colour
  // at that index may change.
  const struct {
    ChangeKind kind;
    const char* mark;
    std::size_t light, dark;
    const char* label;
  } cases[] = {
      {ChangeKind::Modified, "M", 3, 3, "Modified"},
      {ChangeKind::Added, "A", 2, 2, "Added"},
      {ChangeKind::Deleted, "D", 1, 1, "Deleted"},
      {ChangeKind::Renamed, "R", 4, 4, "Renamed from old/name.txt"},
      {ChangeKind::Copied, "C", 4, 4, "Copied from old/name.txt"},
      {ChangeKind::TypeChanged, "T", 3, 3, "Type changed"},
      {ChangeKind::Untracked, "U", 2, 2, "New, not yet tracked"},
      {ChangeKind::Conflicted, "!", 1, 1, "Conflicted"},
  };
  for (const ThemeChoice choice : {ThemeChoice::Tavrolith, ThemeChoice::Viduzevava}) {
    for (const bool dark : {false, true}) {
      const Palette palette = Palette::for_theme(choice, dark);
      const auto ansi = palette.terminal_colors();
      // The sidebar stands on the outer surface, so its background and its text colour come from
      // this variant, while the canvas colour comes from the plain palette.
      const Palette outer_side = palette.on_outer();
      for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.mark, tavrolith_ui::theme::label(choice), palette.dark ? "dark" : "light"));
        Change change{"new/name.txt", std::nullopt, c.kind};
        // Only these two kinds carry an old path, because their labels name it. The others leave
        // it empty, as a change without a former name does.
        if (c.kind == ChangeKind::Renamed || c.kind == ChangeKind::Copied)
          change.old_path = "old/name.txt";
        const sidebar::ChangeMark mark = sidebar::kind_mark(change, palette);
        EXPECT_EQ(mark.mark, c.mark);
        EXPECT_EQ(mark.color, ansi[palette.dark ? c.dark : c.light]);
        EXPECT_EQ(mark.label, c.label);
        // The surface is made opaque first, so that the ratio is taken against the surface's own
        // colour and not against a translucent one.
        for (const fendrel::Hsla surface : {outer_side.outer, palette.center})
          EXPECT_GE(tavrolith_ui::theme::contrast(mark.color, surface.with_alpha(1)), 3.0f)
              << "the mark reads on the sidebar and on the canvas";
        // The blue marks stand apart from the black of the names.
        if (c.light == 4) {
          EXPECT_GE(tavrolith_ui::theme::contrast(mark.color, ansi[0]), 2.0f) << "blue is not black";
        }
        // On a light sidebar the other marks stand out from the names.
        EXPECT_TRUE(palette.dark || c.light == 4 || tavrolith_ui::theme::contrast(mark.color, outer_side.text) >= 2.0f)
            << "the mark's colour stands out from the names";
      }
    }
  }
  // A rename without an old path still gets a label, with nothing after "from", rather than
  // reading an empty optional.
  EXPECT_EQ(sidebar::kind_mark(Change{"x", std::nullopt, ChangeKind::Renamed}, Palette{}).label, "Renamed from ");
  // Index 1 is compared between light and dark. If both modes gave the same colours, the loop
  // above would pass without showing that the marks follow the palette.
  EXPECT_NE(Palette::for_theme(ThemeChoice::Tavrolith, false).terminal_colors()[1],
            Palette::for_theme(ThemeChoice::Tavrolith, true).terminal_colors()[1])
      << "the marks follow the theme";
}

// The expected values lie on a straight ramp of 240 ms that starts at 160: at 220 ms it is (220 -
// 160) / 240 = 0.25, at 280 ms it is 0.5, and from 400 ms on it stays at 1.
TEST(GitKit, TheLoaderStaysInvisibleFor160MsAndIsFullAt400) {
  const struct {
    int ms;
    float opacity;
  } cases[] = {{0, 0}, {100, 0}, {160, 0}, {220, 0.25f}, {280, 0.5f}, {400, 1}, {1000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_NEAR(sidebar::loader_opacity(std::chrono::milliseconds(c.ms)), c.opacity, 1e-4);
  }
}

TEST(GitKit, OneLineShowsControlsAndCutsInTheMiddle) {
  // Line feed, tab and escape each turn into their visible control picture, so a file name or
  // message holding them cannot break the row into two lines.
  EXPECT_EQ(sidebar::one_line("a\nb\tc\x1b"), "a\u240ab\u2409c\u241b");
  // The byte 0xff can never occur in UTF-8, so it becomes one replacement character and the text
  // around it is kept.
  EXPECT_EQ(sidebar::one_line("bad \xff byte"), "bad \ufffd byte");
  // The path has 3000 + 1 + 1000 = 4001 characters. A limit of 21 keeps 10 from the start, the
  // ellipsis and 10 from the end. The limit counts characters and not bytes, since the ellipsis
  // alone takes three bytes in UTF-8.
  const std::string long_path = std::string(3000, 'a') + "/" + std::string(1000, 'z');
  const std::string cut = sidebar::one_line(long_path, 21);
  EXPECT_EQ(cut, "aaaaaaaaaa\u2026zzzzzzzzzz");
  EXPECT_EQ(sidebar::one_line("short", 21), "short");
}

// A repository with a first commit and the given changes on top.
void git_view_changes(const GitRepo& repo) {
  // The three files end up as a modified, an untracked and a staged new one. The page lists them
  // as README.md, a.txt, src/b.txt, and the tests that move or check the selection count on that
  // order.
  repo.write("README.md", "changed\n");
  repo.write("a.txt", "new\n");
  repo.write("src/b.txt", "new\n");
  repo.must({"add", "src/b.txt"});
}

// The set holds paths as git gives them, so pass the full raw path here and not the name drawn on
// the row: src/b.txt, although its box is labelled "Include b.txt".
bool git_view_is_left_out(GitViewRig& rig, const std::string& path) {
  return rig.read([&](const Git& g, const fendrel::App&) { return g.unchecked.contains(path); });
}

// The steps share one set of left-out files, so each press starts from the ticks the one before
// left. The selection is compared with its first value throughout, because a press that fell
// through the tick box to the row would move it.
TEST(GitView, TickBoxesAndTickAllChangeTheTicksWithoutSelectingTheRow) {
  GitRepo repo({.first_commit = true});
  git_view_changes(repo);
  GitViewRig rig;
  rig.start(repo.path());
  ASSERT_EQ(rig.changed_paths().size(), 3u);

  // The first change is selected when the page opens.
  const std::optional<std::string> first = rig.page().selected;
  ASSERT_EQ(first, std::optional<std::string>("README.md"));
  for (const char* name : {"README.md", "a.txt"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(rig.press(fmt::format("Include {}", name)));
    EXPECT_TRUE(git_view_is_left_out(rig, name));
    EXPECT_EQ(rig.page().selected, first) << "the tick box keeps its press";
  }
  // Pressing the same boxes again puts both ticks back, which leaves the set empty for the
  // tick-all steps that follow.
  ASSERT_TRUE(rig.press("Include README.md"));
  ASSERT_TRUE(rig.press("Include a.txt"));
  EXPECT_FALSE(git_view_is_left_out(rig, "a.txt"));

  // With exactly one of three files left out, the boxes are mixed. Tick-all then has to go towards
  // all ticked; turning each box over would leave two files out instead.
  ASSERT_TRUE(rig.press("Include b.txt"));
  ASSERT_TRUE(rig.press("Include every changed file"));
  EXPECT_TRUE(rig.page().unchecked.empty()) << "with one left out, tick-all ticks every file";
  ASSERT_TRUE(rig.press("Include every changed file"));
  EXPECT_EQ(rig.page().unchecked.size(), 3u) << "with none left out, tick-all unticks every file";
  EXPECT_EQ(rig.page().selected, first);
}

// The selected change's "Open in Files" asks the shell to open that file;
// a deleted file has no such button.
TEST(GitView, OpenInFilesOpensTheSelectedChangeButNotADeletedOne) {
  GitRepo repo({.first_commit = true});
  repo.write("README.md", "changed\n");
  // The file has to be committed before it is removed. An untracked file that disappears leaves no
  // change behind, so there would be no deleted row to select.
  repo.write("gone.txt", "x\n");
  repo.commit_all("Add gone");
  // The commit above took in the first edit of README.md, so it needs another to be listed as a
  // change, and it is the first one, which the page selects.
  repo.write("README.md", "changed again\n");
  std::filesystem::remove(repo.path() / "gone.txt");
  GitViewRig rig;
  rig.start(repo.path());
  ASSERT_EQ(rig.page().selected, std::optional<std::string>("README.md"));
  // Whatever starting the page emitted is dropped, so that the list compared below comes from this
  // press only.
  rig.events.clear();
  ASSERT_TRUE(rig.press("Open in Files")) << "the toolbar offers it";
  std::vector<std::filesystem::path> opened;
  for (const GitEvent& event : rig.events)
    if (const auto* open = std::get_if<GitEvent::OpenInFiles>(&event.what))
      opened.push_back(open->path);
  // The event carries the path relative to the repository, as git lists it, so whoever handles it
  // has to join it to the root.
  EXPECT_EQ(opened, std::vector<std::filesystem::path>{"README.md"});
  rig.update([](Git& g, fendrel::Window& w, Cx& cx) { g.select_change("gone.txt", w, cx); });
  rig.frame();
  EXPECT_FALSE(rig.find("Open in Files")) << "a deleted file cannot be opened";
}

// Nothing to commit and a commit to send: the empty changes tab offers the
// push, and its button pushes; level with the remote, it offers nothing.
TEST(GitView, TheEmptyChangesTabOffersThePushAndItsButtonPushes) {
  GitRepo repo({.remote = true, .first_commit = true});
  // The upstream has to exist before the second commit. Then "Second" makes the branch 1 ahead and
  // the page offers a push; without an upstream it would offer to publish the branch.
  repo.must({"push", "-q", "-u", "origin", "main"});
  repo.write("a.txt", "a\n");
  repo.commit_all("Second");
  GitViewRig rig;
  rig.start(repo.path());
  // The canvas's button, right of the sidebar (whose own sync button says
  // more).
  const auto sync_button = [&]() -> std::optional<fendrel::A11yRect> {
    // The text has to match in full and the button has to start right of x 300, which together
    // rule out the sidebar's button. No match gives an empty result, which the last check uses to
    // see the button gone.
    for (const auto& [text, bounds] : rig.labelled())
      if (text == "Push origin" && bounds.x0 > 300)
        return bounds;
    return std::nullopt;
  };
  const std::optional<fendrel::A11yRect> button = sync_button();
  ASSERT_TRUE(button) << "the empty state's sync button";
  rig.click(GitViewRig::middle(*button));
  // Settling lets the push and the status reading after it end, and the new frame then draws the
  // page from that reading before the button is looked for again.
  rig.settle();
  rig.frame();
  EXPECT_EQ(GitRepo::trimmed(repo.must_in(repo.remote(), {"log", "-1", "--format=%s", "main"})), "Second");
  EXPECT_FALSE(sync_button()) << "nothing left to send";
}

TEST(GitView, HoverDiscardAsksAndOnlyDiscardChangesRestoresTheFile) {
  GitRepo repo({.first_commit = true});
  // The committed text is kept before the edit, to compare with what the discard brings back.
  const std::string before = repo.read("README.md");
  repo.write("README.md", "changed\n");
  GitViewRig rig;
  rig.start(repo.path());
  // The tick box stands in for its row: its top and bottom pick out the glyphs of that row, and
  // its middle is where the pointer hovers.
  const std::optional<fendrel::A11yRect> tick = rig.find("Include README.md");
  ASSERT_TRUE(tick);
  // The row's own button, not the canvas toolbar's of the same name.
  const auto row_discard = [&]() -> std::optional<fendrel::A11yRect> {
    // Both discard buttons carry the same label, so the place decides: only one that ends within
    // the sidebar's width belongs to the row.
    for (const auto& [text, bounds] : rig.labelled())
      if (text == "Discard changes" && bounds.x1 <= rig.page().sidebar_width)
        return bounds;
    return std::nullopt;
  };
  // The glyphs and icons the row draws, where it draws them: whatever shows
  // while the pointer is away stays in its place when the button shows.
  const auto row_ink = [&] {
    std::vector<std::pair<float, float>> ink;
    rig.frame();
    const fendrel::Scene* scene = rig.test_window().last_drawn_scene();
    if (scene == nullptr)
      return ink;
    // A sprite counts as the row's when it starts inside the sidebar and its vertical middle lies
    // between the tick box's top and bottom. The middle is used because glyphs differ in height.
    const auto keep = [&](const fendrel::Bounds<fendrel::ScaledPixels>& b) {
      const float mid = b.origin.y.value() + b.size.height.value() / 2;
      if (b.origin.x.value() < rig.page().sidebar_width && mid > tick->y0 && mid < tick->y1)
        ink.emplace_back(b.origin.x.value(), b.origin.y.value());
    };
    for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
      keep(sprite.bounds);
    // Text may be drawn as either kind of sprite, so both lists are gathered and the check does
    // not depend on how glyphs are smoothed.
    for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
      keep(sprite.bounds);
    // The binary search over these positions further down needs them sorted.
    std::sort(ink.begin(), ink.end());
    return ink;
  };
  // The answers are indexes into the question's buttons, 0 for Cancel and 1 for Discard changes.
  // Cancel has to come first: it leaves the file changed, so the second round still has a row to
  // discard.
  for (const std::size_t answer : {0u, 1u}) {
    SCOPED_TRACE(answer);
    // The row's discard button is there only while the pointer is over the
    // row (the question took the pointer away from it).
    rig.move_to({px(900), px(500)});
    EXPECT_FALSE(row_discard());
    const std::vector<std::pair<float, float>> away = row_ink();
    rig.move_to(GitViewRig::middle(*tick));
    const std::vector<std::pair<float, float>> over = row_ink();
    // README.md alone is nine glyphs. Without this floor an empty list would let the loop below
    // pass without comparing anything.
    EXPECT_GE(away.size(), 9u) << "the name and the kind mark";
    // Each position seen with the pointer away must occur again with it over the row. The reverse
    // is not asked for, since the button shown on hover adds ink of its own.
    for (const std::pair<float, float>& at : away)
      EXPECT_TRUE(std::binary_search(over.begin(), over.end(), at))
          << "the discard area keeps its place: the glyph at " << at.first << " moved";
    const std::size_t asked = rig.asked->size();
    const std::optional<fendrel::A11yRect> discard = row_discard();
    ASSERT_TRUE(discard);
    rig.click(GitViewRig::middle(*discard));
    // The count is compared with the one taken just before the click, because the question of the
    // first round is still in the list during the second.
    ASSERT_EQ(rig.asked->size(), asked + 1) << "the button asks first";
    EXPECT_EQ(repo.read("README.md"), "changed\n") << "nothing is discarded before the answer";
    EXPECT_EQ(rig.asked->back().answers, (std::vector<std::string>{"Cancel", "Discard changes"}));
    EXPECT_EQ(rig.page().selected, std::optional<std::string>("README.md"));
    rig.answer(answer);
    rig.settle();
    EXPECT_EQ(repo.read("README.md"), answer == 0 ? std::string("changed\n") : before);
  }
  EXPECT_TRUE(rig.changed_paths().empty());
}

// The steps run in sequence, so each expected path depends on the moves before it. A change in the
// order of the listed files would shift all of them.
TEST(GitView, UpAndDownMoveTheSelectionOnlyWhileThePageItselfIsFocused) {
  GitRepo repo({.first_commit = true});
  git_view_changes(repo);
  GitViewRig rig;
  rig.start(repo.path());
  // The keys go to whatever holds the focus, so the page itself has to have it before the first
  // one is sent.
  rig.update([](Git& g, fendrel::Window& w, Cx&) { w.focus(g.focus); });
  // Shift and ctrl with an arrow leave the selection alone. At both ends a plain arrow stays put
  // rather than wrapping: the second "down" on src/b.txt and the second "up" on README.md change
  // nothing.
  const struct {
    const char* keys;
    const char* selected;
  } steps[] = {{"down", "a.txt"},     {"shift-down", "a.txt"}, {"ctrl-up", "a.txt"}, {"down", "src/b.txt"},
               {"down", "src/b.txt"}, {"up", "a.txt"},          {"up", "README.md"}, {"up", "README.md"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.keys);
    rig.keys(step.keys);
    rig.frame();
    EXPECT_EQ(rig.page().selected, std::optional<std::string>(step.selected));
  }
  // With the branch search focused the keys belong to the menu.
  ASSERT_TRUE(rig.press("Current branch: main"));
  rig.settle();
  ASSERT_TRUE(rig.page().branches.branches_open);
  rig.keys("down");
  // The steps ended on the first row, where a "down" taken by the page would select a.txt. An
  // unchanged selection therefore shows that the page did not get the key.
  EXPECT_EQ(rig.page().selected, std::optional<std::string>("README.md"));
}

// The selected change row is drawn in the card colour.
TEST(GitView, TheSelectedRowIsDrawnInTheCardColour) {
  GitRepo repo({.first_commit = true});
  git_view_changes(repo);
  GitViewRig rig;
  rig.start(repo.path());
  // The quads of the card colour in the sidebar, the left 300 pixels.
  const auto filled = [&] {
    // A frame is drawn first, because the count is taken from the scene last rendered and the
    // selection has just been changed.
    rig.frame();
    return fendrel::testing::in_window(rig.cx, *rig.window, [&](fendrel::Window& w, fendrel::App& app) {
      // The colour is read from the running app and not written down here, so the test holds for
      // whatever theme the rig starts with.
      const sidebar::Palette palette = sidebar::palette_of(app);
      const fendrel::Hsla colour = palette.card;
      std::size_t count = 0;
      for (const fendrel::Quad& quad : w.rendered_frame().scene.quads())
        if (quad.bounds.origin.x.value() < 300 && quad.background.solid == colour)
          ++count;
      return count;
    });
  };
  // This count is the baseline: other parts of the sidebar may use the card colour too, so the
  // test compares two counts instead of expecting a fixed one. The field is set directly, so the
  // page has to be notified by hand to draw again.
  rig.update([](Git& g, fendrel::Window&, Cx& cx) {
    g.selected.reset();
    cx.notify();
  });
  const std::size_t cards = filled();
  rig.update([](Git& g, fendrel::Window&, Cx& cx) {
    g.selected = "a.txt";
    cx.notify();
  });
  EXPECT_GT(filled(), cards) << "the selected row is a card";
}

// The canvas's empty state (here: a folder that is not in a repository)
// puts its icon on a 60-pixel tile of the subtle fill, as the page's hunk
// rows and sync count are, not on a card.
TEST(GitView, AnEmptyStatesIconTileIsTheSubtleFill) {
  GitRepo repo({.first_commit = true});
  std::filesystem::create_directories(repo.scratch("plain"));
  GitViewRig rig;
  rig.start(repo.scratch("plain"));
  rig.frame();
  const auto tiles = fendrel::testing::in_window(rig.cx, *rig.window, [&](fendrel::Window& w, fendrel::App& app) {
    const sidebar::Palette palette = sidebar::palette_of(app);
    // Quads are measured in scaled pixels, so the 60 of the layout are multiplied by the window's
    // scale: at a factor of 2 the tile is looked for at 120.
    const float side = 60 * w.scale_factor();
    std::vector<fendrel::Hsla> found;
    for (const fendrel::Quad& quad : w.rendered_frame().scene.quads())
      if (std::abs(quad.bounds.size.width.value() - side) < 0.5f &&
          std::abs(quad.bounds.size.height.value() - side) < 0.5f)
        found.push_back(quad.background.solid);
    // The palette goes out with the colours, so the comparison uses the one in force when the
    // frame was read.
    return std::pair(found, palette);
  });
  ASSERT_EQ(tiles.first.size(), 1u) << "one empty state, one tile";
  EXPECT_EQ(tiles.first[0], tiles.second.hover);
  // If the theme gave the hover and card colours the same value, the check above could not tell a
  // tile from a card, so they have to differ.
  EXPECT_NE(tiles.first[0], tiles.second.card);
}

TEST(GitView, TheBranchMenuFiltersMovesWithTheKeysAndSwitches) {
  GitRepo repo({.first_commit = true});
  // With main there are four branches, and the letters typed below occur in two of them: in other
  // case at the start of one and in the middle of the other. Both have to be found, which shows
  // that the filter ignores case and place.
  for (const char* name : {"bugfix/login", "Fix-Tabs", "other"})
    repo.must({"branch", name});
  GitViewRig rig;
  rig.start(repo.path());
  ASSERT_TRUE(rig.press("Current branch: main"));
  rig.settle();
  rig.frame();
  ASSERT_TRUE(rig.page().branches.branches_open);
  EXPECT_TRUE(rig.find("Search branches")) << "the search input is drawn";
  // Nothing is clicked before typing, so this also depends on the search input taking the focus
  // when the menu opens.
  rig.keys("f i x");
  rig.frame();
  EXPECT_EQ(rig.read([](const Git& g, const fendrel::App& app) { return g.visible_branches(app); }),
            (std::vector<std::string>{"Fix-Tabs", "bugfix/login"}));
  EXPECT_EQ(rig.page().branches.highlight, std::optional<std::size_t>(0)) << "typing highlights the first row";
  // Two rows are left, at indexes 0 and 1. The first "down" reaches 1 and the second would go past
  // the end, so the highlight has to be held there.
  rig.keys("down");
  rig.keys("down");
  EXPECT_EQ(rig.page().branches.highlight, std::optional<std::size_t>(1)) << "down stops at the last row";
  rig.keys("enter");
  rig.settle();
  rig.frame();
  // Git is asked for the branch, so the switch is checked in the repository and not only in the
  // page's label.
  EXPECT_EQ(repo.must({"branch", "--show-current"}), "bugfix/login\n");
  EXPECT_FALSE(rig.page().branches.branches_open);
  EXPECT_TRUE(rig.find("Current branch: bugfix/login")) << "the trigger shows the new branch";
}

// Two refusals are driven through the same button: a name the page can turn down from the branches
// it knows, and one that only breaks git's rules for names. Both have to end up in branch_error
// with the branch unchanged.
TEST(GitView, TheCreateFormShowsTheValidationsOrGitsMessage) {
  GitRepo repo({.first_commit = true});
  GitViewRig rig;
  rig.start(repo.path());
  ASSERT_TRUE(rig.press("Current branch: main"));
  rig.settle();
  // This goes into the search input. The text is carried into the name input when the form opens,
  // which is how the first attempt comes to ask for a branch named main.
  rig.keys("m a i n");
  ASSERT_TRUE(rig.press("New branch"));
  ASSERT_TRUE(rig.page().branches.creating_branch);
  EXPECT_TRUE(rig.find("New branch name")) << "the name input replaces the search";
  ASSERT_TRUE(rig.press("Create and switch"));
  rig.settle();
  EXPECT_EQ(rig.page().branches.branch_error, std::optional<std::string>("A branch named main already exists."));

  // The input's value is replaced as a whole, since it still holds "main" and typed keys would be
  // added to that. Git does not allow two dots in a row in a branch name.
  rig.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.branches.branch_name.update(c.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
      input.set_value(std::string_view("bad..name"), w, icx);
    });
  });
  rig.frame();
  ASSERT_TRUE(rig.press("Create and switch"));
  rig.settle();
  rig.frame();
  const std::optional<std::string> error = rig.page().branches.branch_error;
  ASSERT_TRUE(error);
  // Only the name is looked for, because the rest of the sentence is git's own and its wording may
  // change between releases.
  EXPECT_NE(error->find("bad..name"), std::string::npos) << *error;
  EXPECT_TRUE(rig.page().branches.branches_open) << "the menu stays open on a failure";
  EXPECT_EQ(repo.must({"branch", "--show-current"}), "main\n");
}

// Whether the element labelled `label` takes clicks: a disabled control
// offers assistive tools no click either.
bool git_view_clickable(GitViewRig& rig, const std::string& label) {
  // The first node with the label decides, so a label has to be unique in the frame for the answer
  // to mean the intended control.
  for (const fendrel::A11yNode& node : desktop::testing::live_a11y_nodes(rig.test_window()))
    if (node.label == label)
      return node.supports(fendrel::A11yAction::Click);
  // A label that is nowhere in the tree has to fail by itself. Returned as a plain false, it would
  // look like a disabled control and satisfy the checks that expect one.
  ADD_FAILURE() << "nothing labelled " << label;
  return false;
}

// The setup gives each control a reason to be there: a pushed main for the fetch button, a second
// branch for the menu, a changed file for the discard button and a GitHub reading for the
// pull-request row. The same walk over them is then made twice, idle and busy.
TEST(GitView, EveryControlThatStartsAnOperationIsDisabledWhileOneRuns) {
  GitRepo repo({.remote = true, .first_commit = true});
  repo.must({"push", "-q", "-u", "origin", "main"});
  repo.must({"branch", "other"});
  repo.write("README.md", "changed\n");
  GitViewRig rig;
  rig.start(repo.path());
  // A GitHub reading without a pull request: the row offers to open one.
  rig.cx.update([&](fendrel::App& app) {
    github::Branches branches;
    github::Reading reading;
    reading.branch = engine::github::Branch{.repository = "o/r", .base = "main"};
    reading.loaded = true;
    // The reading is filed under the folder and the branch name, and both have to match what the
    // page shows for the row to appear.
    branches.folders.push_back({repo.path(), {{"main", reading}}});
    app.set_global(std::move(branches));
  });
  // The place of the row is kept from the start, because the discard button cannot be found until
  // the pointer is already over the row.
  const std::optional<fendrel::A11yRect> row = rig.find("Include README.md");
  ASSERT_TRUE(row);
  const struct {
    const char* label;
    bool in_menu;
  } controls[] = {{"other", true},
                  {"New branch", true},
                  {"Fetch origin. Check for new commits", false},
                  {"Open pull request. On main", false},
                  {"Discard changes", false}};
  // Each control where it is drawn: the menu's while the branch menu is
  // open, the discard button while its row is hovered.
  const auto each = [&](const auto& check) {
    // The menu controls go first and the menu is closed after them, so that the other controls are
    // tried with no menu open over the page.
    for (const bool in_menu : {true, false}) {
      if (in_menu) {
        // A fatal assertion inside this lambda leaves only the lambda. The test goes on after it,
        // though it is already marked as failed.
        ASSERT_TRUE(rig.press("Current branch: main"));
        rig.settle();
        ASSERT_TRUE(rig.page().branches.branches_open);
      }
      for (const auto& control : controls) {
        if (control.in_menu != in_menu)
          continue;
        SCOPED_TRACE(control.label);
        // The pointer is put back for every control, since the press made by the busy check may
        // have moved it off the row.
        if (!in_menu)
          rig.move_to(GitViewRig::middle(*row));
        check(std::string(control.label));
      }
      if (in_menu) {
        rig.keys("escape");
        rig.frame();
        ASSERT_FALSE(rig.page().branches.branches_open);
      }
    }
  };
  // The idle pass is the control for the busy one: it shows that each label exists and takes
  // clicks, so that a refusal later can only come from the running operation.
  each([&](const std::string& label) { EXPECT_TRUE(git_view_clickable(rig, label)) << "the control works while idle"; });

  // Any operation but the sync button's own ("Committing…" here).
  rig.update([](Git& g, fendrel::Window&, Cx& c) {
    // The label is set by hand with no work behind it. Nothing will end and clear it, so the page
    // stays busy for the whole second pass, however long that takes.
    g.busy = "Committing\u2026";
    c.notify();
  });
  rig.frame();
  each([&](const std::string& label) {
    EXPECT_FALSE(git_view_clickable(rig, label));
    // Both counts are taken before each press, so that a question or an event is blamed on the
    // control that caused it.
    const std::size_t asked = rig.asked->size();
    const std::size_t events = rig.events.size();
    ASSERT_TRUE(rig.press(label));
    // Anything the press might have started gets the time to show itself before the checks, which
    // would otherwise pass too early.
    rig.settle();
    EXPECT_EQ(rig.asked->size(), asked) << "no question is asked";
    EXPECT_EQ(rig.events.size(), events);
    EXPECT_EQ(rig.page().busy, std::optional<std::string_view>("Committing\u2026")) << "nothing else started";
    EXPECT_FALSE(rig.page().branches.creating_branch);
    EXPECT_EQ(repo.must({"branch", "--show-current"}), "main\n");
    EXPECT_EQ(repo.read("README.md"), "changed\n");
  });
  // The pull-request row is among the controls pressed, so an address opened by it would show up
  // here.
  EXPECT_TRUE(rig.cx.platform()->opened_urls().empty());
  EXPECT_EQ(repo.must({"rev-parse", "origin/main"}), repo.must({"rev-parse", "HEAD"}));
}

TEST(GitView, APathThatIsNotUtf8ShowsLossilyAndIsActedOnByItsOwnBytes) {
  GitRepo repo({.first_commit = true});
  // The byte e9 is an accented e in Latin-1. In UTF-8 it announces a sequence of three bytes, but
  // a full stop follows, so the name is invalid and that single byte is shown as one replacement
  // character.
  const std::string raw = "caf\xe9.txt";
  repo.write(raw, "old\n");
  repo.commit_all("Latin-1 name");
  repo.write(raw, "new\n");
  GitViewRig rig;
  rig.start(repo.path());
  // The page has to keep the raw bytes. Were the path stored in its shown form, git would be asked
  // about a file that does not exist.
  ASSERT_EQ(rig.changed_paths(), (std::vector<std::string>{raw}));
  const std::string shown = "Include caf\ufffd.txt";
  ASSERT_TRUE(rig.press(shown)) << "the name is shown with a replacement character";
  EXPECT_TRUE(git_view_is_left_out(rig, raw)) << "the tick names the file's own bytes";
  // The box is ticked again so that the test goes on from the state it started with.
  ASSERT_TRUE(rig.press(shown));
  EXPECT_FALSE(git_view_is_left_out(rig, raw));

  rig.move_to(GitViewRig::middle(*rig.find(shown)));
  ASSERT_TRUE(rig.press("Discard changes"));
  ASSERT_EQ(rig.asked->size(), 1u);
  // Index 1 is the answer that discards, as in the question's list of Cancel and Discard changes.
  rig.answer(1);
  rig.settle();
  // The file is read back under its raw name, so a restore that wrote to the shown name instead
  // would leave "new" here and fail.
  EXPECT_EQ(repo.read(raw), "old\n") << "the file of those bytes returned to its commit";
  EXPECT_TRUE(rig.changed_paths().empty());
}

// Characters that change or hide part of a name are spelled out as their code point. The spelling
// is for display only: the ticks still go by the bytes git gave.
TEST(GitView, NamesHoldingADirectionOverrideOrAZeroWidthSpaceShowThemAndAreActedOnByTheirOwnBytes) {
  GitRepo repo({.first_commit = true});
  // U+202E makes the text after it run from right to left, so drawn as it is this name would read
  // "evilexe.txt" and seem to be a text file.
  const std::string reversed = "evil\u202Etxt.exe";
  // The escape takes exactly four digits, so the last b is a letter of the name. Without the
  // spelled-out character the row would look the same as one for a file named ab.
  const std::string joined = "a\u200Bb";
  repo.write(reversed, "x\n");
  repo.write(joined, "y\n");
  GitViewRig rig;
  rig.start(repo.path());
  ASSERT_EQ(rig.changed_paths().size(), 2u);
  for (const auto& [raw, shown] : {std::pair{reversed, std::string("Include evil<U+202E>txt.exe")},
                                   std::pair{joined, std::string("Include a<U+200B>b")}}) {
    SCOPED_TRACE(shown);
    ASSERT_TRUE(rig.find(shown)) << "the hidden character is shown, so the name passes for no other";
    ASSERT_TRUE(rig.press(shown));
    EXPECT_TRUE(git_view_is_left_out(rig, raw)) << "the tick names the file's own bytes";
  }
  // The same holds for the directional isolates and the zero-width no-break space, checked on the
  // function itself without a repository.
  EXPECT_EQ(sidebar::one_line("x\u2066y\u2069\uFEFF"), "x<U+2066>y<U+2069><U+FEFF>");
}

// A `git` first on PATH that answers `status` and `log` with broken output
// and hands every other command to the real one.
struct GitViewBrokenGit {
  // Members are destroyed in reverse order, so PATH is put back before the folder that holds the
  // script goes. Swapping the two would leave PATH pointing at a removed folder for a moment.
  engine::test::TempFolder folder;
  engine::test::ScopedEnvironment path;

  GitViewBrokenGit() {
    // The old value is copied before the variable is changed, since the pointer from getenv may no
    // longer hold after that. An unset variable counts as empty.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string real;
    // The walk goes from colon to colon. For "/a:/b", five characters long, it takes 0 to 2, then
    // 3 to 5, and start becomes 6 and ends it. The last entry has no colon after it, so the
    // minimum puts its end at the string's length.
    for (std::size_t start = 0; start <= old_path.size();) {
      const std::size_t end = std::min(old_path.find(':', start), old_path.size());
      const std::filesystem::path candidate = std::filesystem::path(old_path.substr(start, end - start)) / "git";
      // The first executable match is kept, in the order a shell would search. The remaining
      // entries are still walked but cannot replace it.
      if (real.empty() && ::access(candidate.c_str(), X_OK) == 0)
        real = candidate.string();
      start = end + 1;
    }
    // The script needs the real program by its path. A bare "git" in it would be looked up on PATH
    // again and find the script itself, without end.
    if (real.empty())
      throw std::runtime_error("no git on PATH");
    // Records cut short, fields missing, numbers that are not numbers, a
    // line feed inside a record, and one good record among them.
    const std::string script =
        "#!/bin/sh\n"
        "for a in \"$@\"; do\n"
        "  case \"$a\" in\n"
        "    status) printf '# branch.oid\\000# branch.ab +x -\\0001 .M\\0002 R. N... 100644 100644 100644 a b R100 "
        "only-one\\000u UU\\000? good.txt\\000? \\000garbage \\001\\002\\n\\000'; exit 0;;\n"
        "    log) printf 'not\\036a\\037log\\nat all\\000\\377'; exit 0;;\n"
        "  esac\n"
        "done\n"
        "exec '" + real + "' \"$@\"\n";
    GitRepo::write_file(folder.path() / "git", script);
    // The file is written without the right to execute, and a lookup on PATH would pass over it to
    // the real git.
    std::filesystem::permissions(folder.path() / "git", std::filesystem::perms::owner_all);
    // The script's folder goes in front so that it is found first. The old entries stay behind it,
    // since the script itself and the real git may need other programs from there.
    path.set("PATH", folder.path().string() + ":" + old_path);
  }
};

TEST(GitView, BrokenGitOutputDrawsWhatItCanAndTheWindowStaysResponsive) {
  // The repository is made while the real git is still the one on PATH, so its setup does not meet
  // the broken answers.
  GitRepo repo({.first_commit = true});
  repo.write("good.txt", "x\n");
  GitViewRig rig;
  {
    // The broken git lives only as long as this block, while the rig outlives it. That lets the
    // same page recover afterwards with the real one.
    GitViewBrokenGit broken;
    rig.start(repo.path());
    ASSERT_TRUE(rig.page().status) << "the records that make sense are read";
    // Passing true shows the history, so the broken log output is read and drawn as well; false
    // goes back to the changes.
    rig.update([](Git& g, fendrel::Window& w, Cx& c) { g.show_tab(true, w, c); });
    rig.settle();
    rig.frame();
    rig.update([](Git& g, fendrel::Window& w, Cx& c) { g.show_tab(false, w, c); });
    rig.settle();
    rig.frame();
    // The good record is a row that still takes its clicks.
    const std::vector<std::string> paths = rig.changed_paths();
    // The good record is looked for among the paths rather than compared with the whole list, so
    // nothing is said here about what the damaged records turn into.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "good.txt"), paths.end());
    ASSERT_TRUE(rig.press("Include good.txt"));
    EXPECT_TRUE(git_view_is_left_out(rig, "good.txt"));
  }
  // With the real git again the next reading is whole.
  rig.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
  rig.settle();
  rig.frame();
  // Now the list is compared in full: whatever the damaged records left in the page has to be gone
  // after one sound reading.
  EXPECT_EQ(rig.changed_paths(), (std::vector<std::string>{"good.txt"}));
  EXPECT_TRUE(rig.find("Current branch: main"));
}

// `count` commits on "main" made in one go.
void git_view_commits(const GitRepo& repo, std::size_t count) {
  // All the commits go to git as one stream on standard input, so a single process makes them,
  // where separate commits would need at least one process each.
  std::string script;
  for (std::size_t n = 0; n < count; ++n) {
    const std::string message = fmt::format("Commit {}\n", n);
    const std::string content = fmt::format("{}\n", n);
    // The data line announces the exact number of bytes that follow: "Commit 7\n" is 9 bytes, so
    // "data 9". A wrong count would make git read the next command as part of the message. Each
    // commit is dated a second after the one before, so their order by date is fixed, and each
    // takes the branch's last commit as its parent.
    script += fmt::format("commit refs/heads/main\ncommitter T <t@example.com> {} +0000\ndata {}\n{}", 1700000000 + n,
                          message.size(), message);
    script += fmt::format("M 644 inline f.txt\ndata {}\n{}\n", content.size(), content);
  }
  repo.must({"fast-import", "--quiet"}, script);
  // The import writes only objects and the branch. Without the reset, f.txt would be absent from
  // the index and the working folder, and the status would list it as deleted.
  repo.must({"reset", "-q", "--hard"});
}

TEST(GitView, ScrollingNearTheEndOfTheHistoryAsksForTheNextPageOnce) {
  GitRepo repo;
  // Thirty commits more than a page make a second, shorter page, so the history is complete only
  // after exactly one more request.
  git_view_commits(repo, k_history_page + 30);
  GitViewRig rig;
  rig.start(repo.path());
  rig.update([](Git& g, fendrel::Window& w, Cx& c) { g.show_tab(true, w, c); });
  rig.settle();
  rig.frame();
  ASSERT_EQ(rig.page().history.commits.size(), k_history_page);
  EXPECT_FALSE(rig.page().history.complete);
  const std::optional<fendrel::A11yRect> tabs = rig.find("Changes or History");
  ASSERT_TRUE(tabs);
  // The wheel has to turn over the list itself, so the point is taken 100 pixels below the tabs
  // and well inside the sidebar.
  const fendrel::Point<fendrel::Pixels> list{px(100), px(static_cast<float>(tabs->y1) + 100)};
  rig.move_to(list);
  // The bound of 60 turns ends the test if the next page never comes. Otherwise the loop stops as
  // soon as the history is complete, and the frame after each turn lets the list notice where it
  // now stands.
  for (int turn = 0; turn < 60 && !rig.page().history.complete; ++turn) {
    fendrel::testing::dispatch_wheel(rig.cx, *rig.window, list, -2000);
    rig.frame();
  }
  rig.settle();
  ASSERT_TRUE(rig.page().history.complete);
  const std::vector<Commit>& commits = rig.page().history.commits;
  EXPECT_EQ(commits.size(), k_history_page + 30);
  // A page read twice would bring its hashes in twice. The set would then be smaller than the
  // list, even if the number of commits happened to be right.
  std::set<std::string> hashes;
  for (const Commit& commit : commits)
    hashes.insert(commit.hash);
  EXPECT_EQ(hashes.size(), commits.size()) << "each page was read once";
}

// The expected widths fit one rule: follow the pointer, go no wider than 480 or than the page less
// 400, and then no narrower than 220. At 800 wide a pointer at 700 gives 400. At 600 wide the page
// would leave 200, so the lower bound wins and the result is 220.
TEST(GitView, TheDividerKeepsTheWorkedBounds) {
  GitRepo repo({.first_commit = true});
  const struct {
    float page;
    float pointer;
    float width;
  } cases[] = {{1000, 350, 350}, {1000, 20, 220}, {1000, 990, 480}, {800, 700, 400}, {600, 500, 220}, {600, 100, 220}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} wide, pointer at {}", c.page, c.pointer));
    // Each case gets a window of its own, because the page's width is set when the rig is made and
    // a width dragged in one case must not be the start of the next.
    GitViewRig rig({px(c.page), px(600)});
    rig.start(repo.path());
    // The press at x 280 has to land on the divider for the drag to count, so a change to the
    // sidebar's starting width has to be followed here.
    rig.drag({px(280), px(300)}, {px(c.pointer), px(300)});
    EXPECT_FLOAT_EQ(rig.page().sidebar_width, c.width);
  }
}

// Both halves use the same row and the same click and differ only in the address, so the second
// shows that the first click was refused for its address and did not simply land beside the row.
TEST(GitView, APullRequestAddressOffGitHubIsNotOpened) {
  GitRepo repo({.first_commit = true});
  GitViewRig rig;
  rig.start(repo.path());
  // The whole global is replaced on each call, so the second address takes the place of the first
  // and does not stand beside it.
  const auto set_pull = [&](std::string url) {
    rig.cx.update([&](fendrel::App& app) {
      github::Branches branches;
      github::Reading reading;
      engine::github::PullRequest pull;
      pull.number = 7;
      pull.url = std::move(url);
      reading.branch = engine::github::Branch{.repository = "o/r", .base = "main", .pull_request = pull};
      reading.loaded = true;
      branches.folders.push_back({repo.path(), {{"main", reading}}});
      app.set_global(std::move(branches));
    });
    rig.frame();
  };
  const auto label = [&] {
    // Only the start of the label is compared, since whatever follows the number is not what this
    // test is about.
    for (const auto& [text, bounds] : rig.labelled())
      if (text.starts_with("Pull request #7"))
        return std::optional(bounds);
    return std::optional<fendrel::A11yRect>();
  };
  // The host here is github.com.evil.example, which merely begins with the wanted name. A check
  // that compared the start of the address up to "github.com" would let it through.
  set_pull("https://github.com.evil.example/o/r/pull/7");
  std::optional<fendrel::A11yRect> row = label();
  ASSERT_TRUE(row);
  rig.click(GitViewRig::middle(*row));
  EXPECT_TRUE(rig.cx.platform()->opened_urls().empty());
  set_pull("https://github.com/o/r/pull/7");
  // The row is looked up again because a new frame has been drawn, and the place found before
  // belongs to the old one.
  row = label();
  ASSERT_TRUE(row);
  rig.click(GitViewRig::middle(*row));
  EXPECT_EQ(rig.cx.platform()->opened_urls(), (std::vector<std::string>{"https://github.com/o/r/pull/7"}));
}

// Whether a path of the last frame ends in `inner` with `outer` above it.
bool drawn_inside(const std::vector<std::vector<fendrel::ElementId>>& paths, const char* inner, const char* outer) {
  const fendrel::ElementId in(fendrel::SharedString::from_static(inner));
  const fendrel::ElementId out(fendrel::SharedString::from_static(outer));
  return std::ranges::any_of(paths, [&](const std::vector<fendrel::ElementId>& path) {
    // The last id is left out of the search for the outer one, so an element does not count as
    // inside itself. For sidebar, list, note the search covers sidebar and list. Each path needs
    // at least one id, as back() has no answer for an empty one.
    return path.back() == in && std::find(path.begin(), path.end() - 1, out) != path.end() - 1;
  });
}

TEST(GitView, TheSidebarHoldsItsTabsFormAndAFailedHistoryReadsAsItsNote) {
  GitRepo repo({.first_commit = true});
  // The hash is noted while this is still the newest commit, since it is needed later to find that
  // commit's object on disk.
  const std::string first = repo.head();
  repo.write("a.txt", "a\n");
  repo.commit_all("Second");
  GitViewRig rig;
  rig.start(repo.path());
  const auto paths = [&] {
    // The window is asked to draw everything anew, so that the paths describe the page as it is
    // now and not a frame from before the last change.
    rig.update([](Git&, fendrel::Window& w, Cx&) { w.refresh(); });
    rig.frame();
    return fendrel::testing::drawn_element_paths(rig.cx, *rig.window);
  };

  // The changes tab closes the column with the commit box.
  std::vector<std::vector<fendrel::ElementId>> drawn = paths();
  EXPECT_TRUE(drawn_inside(drawn, "git-commit-form", "sidebar"));
  EXPECT_FALSE(drawn_inside(drawn, "git-pull-request-form", "sidebar"));

  // The pull-request form takes the commit box's place.
  rig.update([](Git& g, fendrel::Window& w, Cx& c) { g.open_pull_request(w, c); });
  rig.settle();
  ASSERT_TRUE(rig.page().form.has_value());
  drawn = paths();
  EXPECT_TRUE(drawn_inside(drawn, "git-pull-request-form", "sidebar"));
  EXPECT_FALSE(drawn_inside(drawn, "git-commit-form", "sidebar"));
  // The form is closed again before the history is looked at, so that the commit box's absence
  // there is owed to the tab and not to a form still open in its place.
  rig.update([](Git& g, fendrel::Window& w, Cx& c) { g.close_pull_request(w, c); });

  // A history that cannot be read (the first commit's object is gone, so
  // the log stops at its parent) says why in the list's note, in the
  // panel's danger colour; the branch's status still reads.
  std::filesystem::remove(repo.path() / ".git/objects" / first.substr(0, 2) / first.substr(2));
  rig.update([](Git& g, fendrel::Window& w, Cx& c) { g.show_tab(true, w, c); });
  rig.settle();
  // The commit count in the message helps when this fails: it tells whether the log was read in
  // part or in full despite the removed object.
  const std::optional<std::string> error = rig.page().history.error;
  ASSERT_TRUE(error.has_value()) << rig.page().history.commits.size() << " commits read";
  drawn = paths();
  EXPECT_TRUE(drawn_inside(drawn, "git-history-note", "sidebar"));
  EXPECT_FALSE(drawn_inside(drawn, "git-commit-form", "sidebar")) << "the history tab has no commit box";
  // The note stands on the sidebar, so its red is the outer variant's, taken from the light mode
  // the rig is expected to start in.
  const fendrel::Hsla danger = Palette::for_theme(ThemeChoice::Tavrolith, false).on_outer().danger;
  const fendrel::Scene* scene = rig.test_window().last_drawn_scene();
  ASSERT_NE(scene, nullptr);
  // Each comparison adds 0 or 1, so this counts the glyphs drawn in that red inside the sidebar,
  // over both kinds of sprite.
  std::size_t glyphs = 0;
  for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
    glyphs += sprite.color == danger && sprite.bounds.origin.x.value() < rig.page().sidebar_width;
  for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
    glyphs += sprite.color == danger && sprite.bounds.origin.x.value() < rig.page().sidebar_width;
  // Ten glyphs are enough to show that the message is drawn, since a long one may be cut. A
  // shorter message lowers the bar to its own length: with 6 bytes, 6 glyphs are asked for.
  EXPECT_GE(glyphs, std::min<std::size_t>(10, error->size())) << *error;
}

}  // namespace
}  // namespace desktop::git
