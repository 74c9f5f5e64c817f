// The canvas over real repositories in a window of the test platform: long
// diffs whose numbers and signs match git's own, the row builder's range,
// the binary and too-large notes, the error state's retry, the commit's
// file list and its divider, the scroll position a refresh keeps; and the
// drawn text of diff lines.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/git/canvas/kit.h"
#include "git/git_view_rig.h"
#include "support/git_repo.h"

namespace desktop::git {
namespace {

using engine::git::DiffLine;
using engine::git::LineKind;
using engine::test::GitRepo;
using testing::Cx;
using testing::GitViewRig;

// The flag picks how a tab is drawn: widened, four spaces for each leading one here, or as the
// picture U+2409. Other control characters map to U+2400 plus their code, so 0x07 becomes U+2407
// and 0x1b becomes U+241B. Each byte that is not valid UTF-8 becomes one U+FFFD, while valid
// sequences such as é pass unchanged.
TEST(GitCanvasText, TabsWidenAndControlsShowAsPictures) {
  const struct {
    const char* text;
    bool tabs;
    const char* shown;
  } cases[] = {
      {"\t\tx", true, "        x"},
      {"a\tb", false, "a\u2409b"},
      {"bell\x07 esc\x1b", true, "bell\u2407 esc\u241b"},
      {"bad \xff\xfe byte", true, "bad \ufffd\ufffd byte"},
      {"caf\xc3\xa9", true, "caf\xc3\xa9"},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(view::diff_text(c.text, c.tabs), c.shown);
  }
  // A long line keeps its length: nothing is cut or wrapped here.
  EXPECT_EQ(view::diff_text(std::string(2000, 'x') + "\u2026").size(), 2000u + 3u);
}

// The (old, new, sign) of every line of `git diff` for one file.
struct GitLine {
  // A side that does not have the line holds nullopt: added lines lack the old number, removed
  // lines the new one, and hunk headers and the no-newline marker lack both.
  std::optional<std::uint32_t> old_line;
  std::optional<std::uint32_t> new_line;
  char sign = ' ';
};
// A second, separate reading of git's text to hold the view's parser against. It handles the diff
// of one file: body never turns false again, so the header of a second file would be counted as
// context lines.
std::vector<GitLine> canvas_git_lines(const std::string& diff) {
  std::vector<GitLine> out;
  std::uint32_t old_at = 0;
  std::uint32_t new_at = 0;
  // Stays false until the first hunk header, because the "---" and "+++" lines above it would
  // otherwise pass for a removed and an added line.
  bool body = false;
  std::size_t at = 0;
  while (at < diff.size()) {
    std::size_t end = diff.find('\n', at);
    if (end == std::string::npos)
      end = diff.size();
    const std::string line = diff.substr(at, end - at);
    // For a last line without a feed this goes one past the size, which ends the loop as well.
    at = end + 1;
    // Lines inside a hunk start with a space, a sign or a backslash, so this prefix at the start
    // of a line can only be a header, even if the file itself contains "@@ ".
    if (line.starts_with("@@ ")) {
      unsigned a = 0, b = 0;
      // Reads the two start numbers and skips what lies between them: "@@ -5,7 +6,8 @@" gives 5
      // and 6. The short form "@@ -1 +1 @@" works too, as the skipped part is then just the space.
      std::sscanf(line.c_str(), "@@ -%u%*[^+]+%u", &a, &b);
      old_at = a;
      new_at = b;
      body = true;
      out.push_back({std::nullopt, std::nullopt, '@'});
    } else if (!body) {
      continue;
    } else if (line.starts_with("+")) {
      out.push_back({std::nullopt, new_at++, '+'});
    } else if (line.starts_with("-")) {
      out.push_back({old_at++, std::nullopt, '-'});
    } else if (line.starts_with("\\")) {
      out.push_back({std::nullopt, std::nullopt, '\\'});
    } else {
      // Context moves both counters. After "@@ -5,7 +6,8 @@" a context line is 5 and 6, a removed
      // line then is old 6, and an added line after it is new 7.
      out.push_back({old_at++, new_at++, ' '});
    }
  }
  return out;
}

char canvas_sign(LineKind kind) {
  switch (kind) {
    case LineKind::Hunk: return '@';
    case LineKind::Added: return '+';
    case LineKind::Removed: return '-';
    case LineKind::NoNewline: return '\\';
    case LineKind::Context: return ' ';
  }
  // Not a sign that canvas_git_lines ever produces, so a kind outside the switch shows up as a
  // mismatch.
  return '?';
}

// Null when nothing is shown, when the read has not ended in a diff, or when the diff has no
// lines, as for a binary file. The pointer leads into the view's own state, so use it inside the
// read that supplied it and do not keep it across an update.
const std::vector<DiffLine>* canvas_lines(const std::optional<Shown>& shown) {
  if (!shown)
    return nullptr;
  const auto* ready = std::get_if<Shown::Diff>(&shown->what);
  if (!ready)
    return nullptr;
  const auto* lines = std::get_if<engine::git::Diff::Lines>(&ready->diff.form);
  return lines ? &lines->lines : nullptr;
}

// The flag chooses the slot: true asks for the rows of the selected commit's file, false for those
// of the selected change.
std::size_t canvas_rows(GitViewRig& rig, bool commit, std::size_t from, std::size_t to) {
  return rig.update([&](Git& g, fendrel::Window&, Cx& c) { return g.diff_rows(commit, from, to, c).size(); });
}

TEST(GitCanvas, ALongChangeHasGitsNumbersAndSignsAndBuildsOnlyTheRowsAsked) {
  GitRepo repo({.first_commit = false});
  std::string before;
  for (int i = 1; i <= 3000; ++i)
    before += fmt::format("line {}\n", i);
  repo.write("big.txt", before);
  repo.commit_all("Start");
  std::string after;
  // Every 250th line goes, 12 in all, and every 13th is rewritten. A line is added after each
  // multiple of 400 except 2000, which is also a multiple of 250 and leaves through the continue
  // first.
  for (int i = 1; i <= 3000; ++i) {
    if (i % 250 == 0)
      continue;  // removed
    after += i % 13 == 0 ? fmt::format("changed {}\n", i) : fmt::format("line {}\n", i);
    if (i % 400 == 0)
      after += "\tadded\n";
  }
  after += "last line without a feed";
  repo.write("big.txt", after);

  GitViewRig rig;
  rig.start(repo.path());
  rig.update([](Git& g, fendrel::Window& w, Cx& c) { g.select_change("big.txt", w, c); });
  rig.frame();
  const std::vector<GitLine> expected = canvas_git_lines(repo.must({"diff", "--no-color", "--", "big.txt"}));
  ASSERT_GT(expected.size(), 1500u) << "thousands of rows";
  const std::size_t count = rig.read([&](const Git& g, const fendrel::App&) {
    const std::vector<DiffLine>* lines = canvas_lines(g.shown);
    // A checked return instead of ASSERT_TRUE, because that macro returns nothing and this lambda
    // has to return a count.
    EXPECT_TRUE(lines);
    if (!lines)
      return std::size_t{0};
    EXPECT_EQ(lines->size(), expected.size());
    std::size_t hunks = 0;
    // Bounded by the shorter list, so a wrong length is reported above without reading past the
    // end here.
    for (std::size_t i = 0; i < std::min(lines->size(), expected.size()); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(canvas_sign((*lines)[i].kind), expected[i].sign);
      EXPECT_EQ((*lines)[i].old_line, expected[i].old_line);
      EXPECT_EQ((*lines)[i].new_line, expected[i].new_line);
      if ((*lines)[i].kind == LineKind::Hunk)
        ++hunks;
    }
    EXPECT_GT(hunks, 5u) << "the numbers restart at every hunk header";
    return lines->size();
  });

  // The builder gives one row per index asked that exists, never more.
  EXPECT_EQ(canvas_rows(rig, false, 0, 30), 30u);
  // The range is cut at the end: of the 52 rows asked for, the last two exist.
  EXPECT_EQ(canvas_rows(rig, false, count - 2, count + 50), 2u);
  EXPECT_EQ(canvas_rows(rig, false, count + 1, count + 5), 0u);
  EXPECT_EQ(canvas_rows(rig, true, 0, 30), 0u) << "the commit slot is empty";
}

TEST(GitCanvas, BinaryAndTooLargeFilesGetTheirNotesNotRows) {
  GitRepo repo({.first_commit = true});
  // The length is given because the data starts with a NUL, and a plain C string would end there
  // and leave the file empty. Three control bytes and six letters make nine.
  repo.write("blob.bin", std::string("\0\1\2binary", 9));
  std::string huge;
  while (huge.size() < engine::git::diff_file_limit + 10)
    huge += "0123456789abcdef0123456789abcdef\n";
  repo.write("huge.txt", huge);
  GitViewRig rig;
  rig.start(repo.path());
  for (const char* path : {"blob.bin", "huge.txt"}) {
    SCOPED_TRACE(path);
    rig.update([&](Git& g, fendrel::Window& w, Cx& c) { g.select_change(path, w, c); });
    rig.frame();
    rig.read([&](const Git& g, const fendrel::App&) {
      ASSERT_TRUE(g.shown);
      const auto* ready = std::get_if<Shown::Diff>(&g.shown->what);
      ASSERT_TRUE(ready);
      if (std::string(path) == "blob.bin")
        EXPECT_TRUE(std::holds_alternative<engine::git::Diff::Binary>(ready->diff.form));
      else
        EXPECT_TRUE(std::holds_alternative<engine::git::Diff::TooLarge>(ready->diff.form));
    });
    // Neither form has lines, so the builder must give nothing instead of reading a list that is
    // not there.
    EXPECT_EQ(canvas_rows(rig, false, 0, 10), 0u);
  }
}

TEST(GitCanvas, AFailedReadShowsRetryWhichReadsAgain) {
  GitRepo repo({.first_commit = true});
  const std::filesystem::path index = repo.path() / ".git" / "index";
  // The good index is kept outside the work tree, so it can be put back for the retry and never
  // shows up as a change.
  std::filesystem::rename(index, repo.path().parent_path() / "index.kept");
  {
    std::FILE* broken = std::fopen(index.c_str(), "wb");
    std::fputs("not an index", broken);
    std::fclose(broken);
  }
  GitViewRig rig;
  rig.start(repo.path());
  ASSERT_FALSE(rig.page().status);
  ASSERT_TRUE(rig.page().status_error);
  // The rename replaces the broken file, so the repository is whole again before the button is
  // pressed.
  std::filesystem::rename(repo.path().parent_path() / "index.kept", index);
  ASSERT_TRUE(rig.press("Try again"));
  rig.frame();
  EXPECT_TRUE(rig.page().status) << "the retry read the repository again";
  EXPECT_FALSE(rig.find("Try again"));
  // The reload's indicator goes at its next check on the virtual clock.
  rig.cx.advance_clock(std::chrono::seconds(1));
  rig.frame();
  EXPECT_FALSE(rig.page().reloading);
}

TEST(GitCanvas, ACommitsFileListSelectsAFileAndItsDividerKeepsItsBounds) {
  GitRepo repo({.first_commit = true});
  repo.write("src/one.txt", "1\n2\n3\n");
  repo.write("two.txt", "two\n");
  repo.commit_all("Two files");
  // The width matters: the upper bound expected of the divider below is worked out from 1100.
  GitViewRig rig({fendrel::px(1100), fendrel::px(600)});
  rig.start(repo.path());
  rig.update([](Git& g, fendrel::Window& w, Cx& c) { g.show_tab(true, w, c); });
  rig.frame();
  const std::string head = repo.head();
  rig.update([&](Git& g, fendrel::Window&, Cx& c) { g.select_commit(head, c); });
  rig.frame();
  rig.update([](Git& g, fendrel::Window&, Cx& c) { g.select_commit_file("src/one.txt", c); });
  rig.frame();
  rig.read([](const Git& g, const fendrel::App&) {
    ASSERT_TRUE(g.history.files && *g.history.files);
    EXPECT_EQ((*g.history.files)->size(), 2u);
    EXPECT_EQ(g.history.file, std::optional<std::string>("src/one.txt"));
    const std::vector<DiffLine>* lines = canvas_lines(g.history.shown);
    ASSERT_TRUE(lines);
    // The file is new in this commit, so its diff is one hunk header and three added lines, the
    // last of them numbered 3.
    ASSERT_EQ(lines->size(), 4u);
    EXPECT_EQ(lines->front().kind, LineKind::Hunk);
    EXPECT_EQ(lines->back().new_line, std::optional<std::uint32_t>(3));
  });
  EXPECT_EQ(canvas_rows(rig, true, 0, 100), 4u);

  // The divider sits at the list's right edge; dragging it far either way
  // stops at the list's bounds.
  const float left = rig.page().sidebar_width + 2.0f;
  const float y = 400.0f;
  for (const float target : {2000.0f, 0.0f}) {
    // Read anew each round, as the first drag has moved the divider and the second must start from
    // where it now is.
    const float from = left + rig.page().files_width;
    rig.drag({fendrel::px(from), fendrel::px(y)}, {fendrel::px(target), fendrel::px(y)});
    const float width = rig.page().files_width;
    EXPECT_GE(width, 160.0f);
    EXPECT_LE(width, 480.0f);
    // To the right the list stops at 480, or earlier if less than 240 would remain beside it. With
    // left at 302 the window allows 1100 - 302 - 240 = 558, so 480 wins. To the left it stops at
    // 160.
    EXPECT_FLOAT_EQ(width, target > 1000 ? std::min(480.0f, 1100.0f - left - 240.0f) : 160.0f);
  }
}

std::string numbered(int count, const char* word) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += fmt::format("{} {}\n", word, i);
  return text;
}

// A refresh that finds the shown file unchanged keeps the diff where the
// user scrolled it, even when other files changed meanwhile.
TEST(GitCanvas, TheDiffKeepsItsScrollPositionAcrossRefreshes) {
  GitRepo repo({.first_commit = false});
  GitViewRig rig;
  repo.write("big.txt", numbered(3000, "old"));
  repo.commit_all("Start");
  // Every line differs, so the diff holds all 3000 removed and all 3000 added lines and is long
  // enough to scroll far.
  repo.write("big.txt", numbered(3000, "new"));
  rig.start(repo.path());
  rig.update([](Git& g, fendrel::Window& w, Cx& c) { g.select_change("big.txt", w, c); });
  rig.frame();
  // The wheel turns over the canvas, right of the sidebar.
  const fendrel::Point<fendrel::Pixels> over{fendrel::px(700), fendrel::px(300)};
  rig.move_to(over);
  // One hundred notches of 48 pixels ask for 4800 in all. The offset turns negative as the content
  // moves up.
  for (int notch = 0; notch < 100; ++notch)
    rig.test_window().simulate_input(
        fendrel::ScrollWheelEvent{over, fendrel::ScrollDelta::pixels({fendrel::px(0), fendrel::px(-48)}), {}, {}});
  rig.frame();
  const float scrolled = rig.read([](const Git& g, const fendrel::App&) { return g.diff_scroll.offset().y.value(); });
  // Guards the comparison at the end: had the wheel not moved the canvas, an unchanged offset of
  // zero would prove nothing.
  ASSERT_LT(scrolled, -1000.0f);
  repo.write("other.txt", "another change\n");
  // The first refresh finds the new file, the second finds nothing new; the position has to
  // survive both.
  for (int round = 0; round < 2; ++round) {
    rig.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
    rig.frame();
  }
  rig.read([](const Git& g, const fendrel::App&) {
    ASSERT_TRUE(g.status);
    EXPECT_EQ(g.status->changes.size(), 2u) << "the refresh saw the other file";
    EXPECT_EQ(g.selected, std::optional<std::string>("big.txt"));
  });
  EXPECT_FLOAT_EQ(rig.read([](const Git& g, const fendrel::App&) { return g.diff_scroll.offset().y.value(); }), scrolled);
  rig.read([](const Git& g, const fendrel::App&) {
    ASSERT_TRUE(g.shown);
    EXPECT_TRUE(std::holds_alternative<Shown::Diff>(g.shown->what)) << "the diff stayed, not a loading state";
  });
}

}  // namespace
}  // namespace desktop::git
