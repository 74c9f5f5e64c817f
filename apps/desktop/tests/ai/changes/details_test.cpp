// The details panel's changes view in a window of the test platform: the
// file block's copy and undo actions, a line note and a quote reaching the
// draft, and the panel's width.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/changes/changes.h"
#include "desktop/shell/look.h"
#include "desktop_testing/a11y_tree.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "../composer_window.h"

namespace desktop::ai {
namespace {

using engine::changes::ChangeKind;
using engine::changes::FileChange;
using Cx = fendrel::Context<Ai>;

// Twelve context lines after the hunk header put line 12 at row 12.
std::string long_patch() {
  std::string patch = "--- a/src/app.txt\n+++ b/src/app.txt\n@@ -1,12 +1,12 @@\n";
  for (int i = 1; i <= 9; ++i)
    patch += " line " + std::to_string(i) + "\n";
  patch += "-old ten\n+new ten\n line 11\n line 12\n";
  return patch;
}

class DetailsPanel : public testing::ComposerWindowBase {
 protected:
  void SetUp() override {
    h.cx.update([](fendrel::App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      settings::Settings look = shell::built_in_look();
      look.dark = false;
      shell::apply_look(look, app);
    });
    h.layers = true;
    h.open();
    FileChange file = FileChange::for_path("src/app.txt", ChangeKind::Modified);
    file.before = "old\n";
    file.after = "new\n";
    file.patch = long_patch();
    file.additions = 1;
    file.deletions = 1;
    file.undoable = true;
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      changes::ChangeEntry entry;
      entry.turn = 3;
      entry.changes.files.push_back(file);
      ai.threads[0].changes.mut().push_back(std::move(entry));
      ai.toggle_details(ai.threads[0].id, 3, cx);
      ai.focus_thread(window, cx);
    });
    frame();
  }
};

TEST_F(DetailsPanel, ExpandingAFileAndCopyingItsDiffPutsThePatchOnTheClipboard) {
  EXPECT_FALSE(node("Copy diff")) << "a block starts collapsed";
  click("src/app.txt · Modified");
  click("Copy diff");
  const std::optional<fendrel::ClipboardItem> item = h.cx.platform()->read_from_clipboard();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), long_patch());
}

TEST_F(DetailsPanel, UndoAsksFirstAndCancelChangesNothing) {
  click("src/app.txt · Modified");
  click("Undo file…");
  EXPECT_TRUE(node("Confirm undo"));
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.pending_undo.has_value(); }));
  click("Cancel");
  EXPECT_FALSE(node("Confirm undo"));
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_FALSE(ai.pending_undo);
    EXPECT_FALSE(ai.undoing);
    EXPECT_FALSE(ai.threads[0].changes->front().changes.files[0].undone);
  });
}

TEST_F(DetailsPanel, ANoteOnLineTwelveAppendsAQuotedBlockToTheDraft) {
  click("src/app.txt · Modified");
  const std::vector<std::optional<changes::NoteLine>> lines = changes::note_lines(long_patch());
  ASSERT_EQ(lines[15], (changes::NoteLine{12, false}));
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.threads[0].composer.update(cx.app(), [&](Composer& c, fendrel::Context<Composer>& icx) {
      c.set_value(std::string_view("Please look"), w, icx);
    });
    ai.open_line_note({ai.threads[0].id, 3, 0}, 15, changes::note_context("src/app.txt", *lines[15]), w, cx);
  });
  frame();
  ASSERT_TRUE(node("Add to message"));
  fendrel::testing::simulate_keystrokes(window(), "r e n a m e space \" t h i s \"");
  frame();
  click("Add to message");
  EXPECT_EQ(text(), "Please look\n\nFile: src/app.txt\nLine: 12\nUser comment: \"rename \\\"this\\\"\"");
  EXPECT_FALSE(node("Add to message")) << "the editor closes";
}

TEST_F(DetailsPanel, ANoteWhoseFileWasUndoneMeanwhileClosesWithoutTouchingTheDraft) {
  click("src/app.txt · Modified");
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.open_line_note({ai.threads[0].id, 3, 0}, 15, "File: src/app.txt\nLine: 12", w, cx);
    ai.threads[0].changes.mut()[0].changes.files[0].undone = true;
  });
  frame();
  fendrel::testing::simulate_keystrokes(window(), "n o t e");
  frame();
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App& app) {
    return ai.line_note ? ai.line_note->input.read(app).text().to_string() : std::string("closed");
  }), "note") << "the note input has the focus";
  fendrel::testing::simulate_keystrokes(window(), "enter");
  frame();
  EXPECT_EQ(text(), "");
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.line_note.has_value(); }));
}

TEST_F(DetailsPanel, AQuoteGoesIntoTheDraftAndFocusesTheComposer) {
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.quote = "first line\n\nsecond line";
    ai.add_quote(w, cx);
  });
  frame();
  EXPECT_EQ(text(), "> first line\n>\n> second line\n\n");
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.quote.has_value(); }));
}

TEST_F(DetailsPanel, TheWidthIsCappedByTheWindowAndClosingHidesThePanel) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.sidebar_visible = true;
    ai.sidebar_width = 240.0f;
    ai.details_width = 420.0f;
  });
  h.read([](const Ai& ai, const fendrel::App&) {
    // 696 available beside the sidebar: the larger of 336 and 348.
    EXPECT_FLOAT_EQ(ai.shown_details_width(1000.0f), 348.0f);
    EXPECT_FLOAT_EQ(ai.shown_details_width(3000.0f), 420.0f);
  });
  click("Close details");
  EXPECT_FALSE(node("Close details"));
  h.read([](const Ai& ai, const fendrel::App&) { EXPECT_FLOAT_EQ(ai.shown_details_width(3000.0f), 0.0f); });
}

// A turn that changed 1,000 files, one with a patch without a hunk header,
// and 300 activities, one with 50 MB of output: the panel still draws,
// the output is cut and offers the rest.
TEST_F(DetailsPanel, HugeTurnsStillDraw) {
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    changes::ChangeEntry entry;
    entry.turn = 4;
    FileChange file = FileChange::for_path("f", ChangeKind::Modified);
    file.patch = "-no\n+header\n";
    entry.changes.files.assign(1000, file);
    ai.threads[0].changes.mut().push_back(std::move(entry));
    ai.threads[0].expanded_changes.insert({4, 0});
    ai.toggle_details(ai.threads[0].id, 4, cx);
  });
  EXPECT_TRUE(node("Close details"));
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    Thread& thread = ai.threads[0];
    std::vector<ActivityEntry>& list = thread.activities.mut();
    for (int i = 0; i < 300; ++i) {
      ActivityEntry entry;
      entry.turn = 5;
      entry.position = 0;
      entry.item.id = "a" + std::to_string(i);
      entry.item.kind = engine::protocol::ActivityKind::Command;
      entry.item.title = "step " + std::to_string(i);
      entry.item.input = "true";
      list.push_back(std::move(entry));
    }
    list.front().item.output = std::string(50 * 1024 * 1024, 'x');
    thread.open_activities.insert("5:a0");
    thread.turn = 5;
    ai.sync_timeline(thread);
    ai.show_work(thread.id, 5, 0, false, 0, cx);
  });
  EXPECT_TRUE(node("Show full output"));
}

}  // namespace
}  // namespace desktop::ai
