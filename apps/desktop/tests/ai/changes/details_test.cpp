// The details panel's changes view in a window of the test platform: the
// file block's copy and undo actions, a line note and a quote reaching the
// draft, and the panel's width.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/changes/changes.h"
#include "desktop/shell/look.h"
#include "desktop_testing/a11y_tree.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/text_selection/text_selection.h"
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
  // A turn of the first thread whose one step, "step-1", is a completed
  // command "List the folder": the thread's id and the turn.
  std::pair<std::uint64_t, std::uint64_t> listed_the_folder() {
    namespace protocol = engine::protocol;
    const std::uint64_t id = h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].id; });
    const std::uint64_t turn = h.start_turn();
    protocol::Activity a;
    a.id = "step-1";
    a.kind = protocol::ActivityKind::Command;
    a.title = "List the folder";
    a.state = protocol::ActivityState::Completed;
    h.push(id, turn, protocol::event::Activity{a});
    return {id, turn};
  }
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

TEST_F(DetailsPanel, ARefusedUndoKeepsItsQuestionOpenWithBothButtons) {
  click("src/app.txt · Modified");
  click("Undo file…");
  // No Files page of the folder is open here, so the undo is refused.
  click("Confirm undo");
  const auto message = [&] {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.undo_message.value_or(""); });
  };
  EXPECT_EQ(message(), "The project's editor is unavailable.");
  ASSERT_TRUE(node("Confirm undo")) << "the refused undo can be tried again";
  EXPECT_FALSE(node("Close"));
  // Tried again, the undo runs again: the confirm button is enabled.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.undo_message = "earlier"; });
  frame();
  click("Confirm undo");
  EXPECT_EQ(message(), "The project's editor is unavailable.");
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.pending_undo.has_value(); }));
  click("Cancel");
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_FALSE(ai.pending_undo);
    EXPECT_FALSE(ai.undo_message);
  });
  EXPECT_FALSE(node("Confirm undo"));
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

// What stops a note keeps the editor open with the typed text; a file
// undone meanwhile does not stop it.
TEST_F(DetailsPanel, ANoteThatCannotBeAddedKeepsTheEditorAndItsText) {
  click("src/app.txt · Modified");
  struct Case {
    const char* why;
    const char* typed;
    void (*meanwhile)(Ai&);
    bool added;
  };
  const Case cases[] = {
      {"only blanks", "space space", [](Ai&) {}, false},
      {"the thread is archived", "n o t e", [](Ai& ai) { ai.threads[0].archived = true; }, false},
      {"the thread is gone", "n o t e", [](Ai& ai) { ai.line_note->key.thread = 999; }, false},
      {"the file was undone", "n o t e", [](Ai& ai) { ai.threads[0].changes.mut()[0].changes.files[0].undone = true; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
      ai.threads[0].archived = false;
      ai.threads[0].changes.mut()[0].changes.files[0].undone = false;
      ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.set_value(std::string_view("Draft"), w, icx);
      });
      ai.open_line_note({ai.threads[0].id, 3, 0}, 15, "File: src/app.txt\nLine: 12", w, cx);
    });
    frame();
    fendrel::testing::simulate_keystrokes(window(), c.typed);
    frame();
    // What Enter and "Add to message" both do.
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
      c.meanwhile(ai);
      ai.add_line_note(w, cx);
    });
    frame();
    const std::string left = h.read([](const Ai& ai, const fendrel::App& app) {
      return ai.line_note ? ai.line_note->input.read(app).text().to_string() : std::string("closed");
    });
    if (c.added) {
      EXPECT_EQ(left, "closed");
      EXPECT_EQ(text(), "Draft\n\nFile: src/app.txt\nLine: 12\nUser comment: \"note\"");
    } else {
      EXPECT_EQ(left, std::string(c.typed) == "n o t e" ? "note" : "  ") << "the editor keeps the typed text";
      EXPECT_EQ(text(), "Draft") << "the draft is left alone";
    }
  }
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

// A turn that changed 10,000 files, the first with a diff of 20,000 lines
// and the second a patch without a hunk header, and 3,000 activities, one
// with 50 MB of output: the panel builds only the blocks in view, reaches
// the last file by scrolling, and cuts the output, offering the rest.
TEST_F(DetailsPanel, HugeTurnsBuildOnlyWhatShows) {
  const auto count = [&](std::string_view tail) {
    std::size_t found = 0;
    for (const fendrel::A11yNode& n : nodes())
      if (n.label && n.label->ends_with(tail))
        ++found;
    return found;
  };
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    changes::ChangeEntry entry;
    entry.turn = 4;
    for (int i = 0; i < 10000; ++i) {
      FileChange file = FileChange::for_path("f" + std::to_string(i), ChangeKind::Modified);
      file.patch = "-no\n+header\n";
      entry.changes.files.push_back(std::move(file));
    }
    std::string& patch = entry.changes.files[0].patch;
    patch = "--- a/f0\n+++ b/f0\n@@ -1,20000 +1,20000 @@\n";
    for (int i = 0; i < 20000; ++i)
      patch += " line " + std::to_string(i) + "\n";
    ai.threads[0].changes.mut().push_back(std::move(entry));
    ai.threads[0].expanded_changes.insert({4, 0});
    ai.threads[0].expanded_changes.insert({4, 1});
    ai.toggle_details(ai.threads[0].id, 4, cx);
  });
  EXPECT_TRUE(node("f0 · Modified"));
  EXPECT_TRUE(node("Copy diff"));
  EXPECT_EQ(count(" · Modified"), 1u) << "the long diff fills the view";
  EXPECT_FALSE(node("f1 · Modified"));
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    EXPECT_GT(ai.details_rows.size(), 30000u);
    ai.details_scroll.jump_to_end();
  });
  frame();
  EXPECT_TRUE(node("f9999 · Modified")) << "the end is reached";
  EXPECT_FALSE(node("f0 · Modified"));
  const std::size_t shown = count(" · Modified");
  EXPECT_GT(shown, 3u);
  EXPECT_LT(shown, 60u) << "only the blocks in view are built";

  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    Thread& thread = ai.threads[0];
    std::vector<ActivityEntry>& list = thread.activities.mut();
    for (int i = 0; i < 3000; ++i) {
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
    ai.show_work(thread.id, 5, 0, true, 0, cx);
  });
  EXPECT_TRUE(node("Show full output"));
  EXPECT_LT(count("Completed"), 60u) << "only the activities in view are built";
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.show_work(ai.threads[0].id, 5, 0, true, 2999, cx); });
  EXPECT_TRUE(node("Command · step 2999 · Running")) << "the reveal reaches the last activity";
}

// A running subagent of Claude Code's running turn offers "Stop agent" in
// its unfolded details, which asks the engine to stop that one agent; no
// other agent, state, turn or thread offers it.
TEST_F(DetailsPanel, ARunningSubagentOfTheCurrentClaudeCodeTurnCanBeStoppedAlone) {
  namespace protocol = engine::protocol;
  const std::uint64_t id = h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].id; });
  const std::uint64_t turn = h.start_turn();
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].provider = protocol::Provider::Claude; });
  const auto agent = [](std::string name, protocol::ActivityState state) {
    protocol::Activity a;
    a.id = std::move(name);
    a.kind = protocol::ActivityKind::Subagent;
    a.title = "Explore the tests";
    a.input = "Look around";
    a.state = state;
    return a;
  };
  h.push(id, turn, protocol::event::Activity{agent("task-1", protocol::ActivityState::Running)});
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].open_activities.insert(std::to_string(turn) + ":task-1");
    ai.show_work(id, turn, 0, true, 0, cx);
  });
  frame();
  ASSERT_TRUE(node("Subagent · Explore the tests · Running"));
  ASSERT_TRUE(node("Stop agent"));
  h.engine->clear_sent();
  click("Stop agent");
  const std::vector<protocol::Command> sent = h.engine->sent_by(1);
  ASSERT_EQ(sent.size(), 1u);
  const auto* stop = std::get_if<protocol::command::StopAgent>(&sent[0]);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->activity, "task-1");
  EXPECT_EQ(stop->turn, turn);

  struct Case {
    const char* name;
    std::function<void(Thread&)> change;
  };
  const std::vector<Case> cases = {
      {"another agent", [](Thread& t) { t.provider = protocol::Provider::Codex; }},
      {"a finished subagent", [](Thread& t) { t.activities.mut()[0].item.state = protocol::ActivityState::Completed; }},
      {"a tool", [](Thread& t) { t.activities.mut()[0].item.kind = protocol::ActivityKind::Tool; }},
      {"an earlier turn", [](Thread& t) { t.turn += 1; }},
      {"a thread at rest", [](Thread& t) { t.busy = false; }},
  };
  for (const Case& c : cases) {
    const auto before = h.update([](Ai& ai, fendrel::Window&, Cx&) {
      const Thread& t = ai.threads[0];
      return std::tuple(t.provider, t.activities->front().item, t.turn, t.busy);
    });
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      c.change(ai.threads[0]);
      cx.notify();
    });
    EXPECT_FALSE(node("Stop agent")) << c.name;
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      Thread& t = ai.threads[0];
      std::tie(t.provider, t.activities.mut()[0].item, t.turn, t.busy) = before;
      cx.notify();
    });
    EXPECT_TRUE(node("Stop agent")) << "back after " << c.name;
  }
}

// An activity's header ends in a disclosure chevron, there closed and open;
// the panel's left edge is drawn in the palette's line colour.
TEST_F(DetailsPanel, AnActivityHeaderHasItsChevronAndThePanelItsLineColour) {
  const auto [id, turn] = listed_the_folder();
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.show_work(id, turn, 0, true, 0, cx); });
  frame();
  const std::string chevron = "ai-activity-" + std::to_string(id) + "-0-chevron";
  const auto drawn = [&] {
    for (const std::vector<fendrel::ElementId>& path : fendrel::testing::drawn_element_paths(h.cx, *h.window))
      for (const fendrel::ElementId& part : path)
        if (part.kind() == fendrel::ElementIdKind::Name && part.text() == chevron)
          return true;
    return false;
  };
  EXPECT_TRUE(drawn()) << "closed";
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].open_activities.insert(std::to_string(turn) + ":step-1");
    cx.notify();
  });
  frame();
  EXPECT_TRUE(drawn()) << "open";

  // The built-in look draws both in one colour: here they differ.
  const tavrolith_ui::theme::Palette palette = h.cx.update([](fendrel::App& app) {
    tavrolith_ui::theme::Palette changed = app.global<tavrolith_ui::theme::Palette>();
    changed.divider = fendrel::Hsla{0.5f, 1.0f, 0.5f, 1.0f};
    app.set_global(changed);
    return changed;
  });
  ASSERT_NE(palette.border, palette.divider);
  h.update([](Ai&, fendrel::Window&, Cx& cx) { cx.notify(); });
  frame();
  // The right half holds the panel alone, whose left edge is its only
  // one-sided border.
  std::optional<fendrel::Hsla> edge;
  h.update([&](Ai&, fendrel::Window& w, Cx&) {
    const float right = w.viewport_size().width.value() * w.scale_factor();
    for (const fendrel::Quad& q : w.rendered_frame().scene.quads())
      if (q.border_widths.left.value() > 0 && q.border_widths.top.value() == 0 && q.border_widths.right.value() == 0 &&
          q.border_widths.bottom.value() == 0 &&
          q.bounds.origin.x.value() > right / 2)
        edge = q.border_color;
  });
  ASSERT_TRUE(edge) << "the panel's left edge is drawn";
  EXPECT_EQ(*edge, palette.border);
}

TEST_F(DetailsPanel, AnActivitysCardShowsASectionForEachFieldItHas) {
  namespace protocol = engine::protocol;
  const auto [id, turn] = listed_the_folder();
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].open_activities.insert(std::to_string(turn) + ":step-1");
    ai.show_work(id, turn, 0, true, 0, cx);
  });
  frame();
  const auto copies = [&] {
    std::size_t count = 0;
    for (const fendrel::A11yNode& n : nodes())
      count += n.label && *n.label == "Copy" ? 1 : 0;
    return count;
  };
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> output;
    std::size_t sections;
  };
  // An empty output is still a section of its own, reading "No output.";
  // only an activity with nothing at all waits for its details.
  const std::vector<Case> cases = {
      {"nothing yet", "", std::nullopt, 0},
      {"an empty output", "", std::string(), 1},
      {"input and an empty output", "ls", std::string(), 2},
      {"input only", "ls", std::nullopt, 1},
      {"both", "ls", std::string("a\nb"), 2},
  };
  for (const Case& c : cases) {
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      protocol::Activity& item = ai.threads[0].activities.mut()[0].item;
      item.input = c.input;
      item.output = c.output;
      cx.notify();
    });
    EXPECT_EQ(copies(), c.sections) << c.name;
  }
}

// Expanding a block in view keeps the view where it was, and a block that
// opens above moves the position by its items, so the view stays put.
TEST_F(DetailsPanel, ItemsThatStayKeepTheirPlace) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    changes::ChangeEntry& entry = ai.threads[0].changes.mut().front();
    FileChange extra = entry.changes.files[0];
    for (int i = 1; i < 200; ++i) {
      extra.path = "g" + std::to_string(i);
      entry.changes.files.push_back(extra);
    }
  });
  frame();
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.details_scroll.jump_to_item(100); });
  frame();
  ASSERT_TRUE(node("g100 · Modified"));
  click("g100 · Modified");
  EXPECT_TRUE(node("Copy diff"));
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.details_scroll.scroll_position().item_ix, 100u);
    EXPECT_EQ(ai.details_scroll.len(), ai.details_rows.size());
  });
  // The first block, out of view above, opens: its actions and its 16
  // diff lines come in above, and the view stays on the same block.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].expanded_changes.insert({3, 0});
    cx.notify();
  });
  frame();
  h.read([](const Ai& ai, const fendrel::App&) { EXPECT_EQ(ai.details_scroll.scroll_position().item_ix, 117u); });
  EXPECT_TRUE(node("g100 · Modified"));
}

// Selecting a prompt and releasing the mouse over the transcript offers
// "Add to chat"; pressing it quotes the selection into the draft and
// clears the selection. A click in the composer clears the selection, and
// the offer goes with it.
TEST_F(DetailsPanel, TheQuoteOfferPutsTheSelectionIntoTheDraftAndGoesWithTheSelection) {
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.details.reset();
    Thread& thread = ai.threads[0];
    thread.messages.mut().push_back(
        Message{Role::User, fendrel::SharedString("Reply first\n\nReply second"), "1:p", {}, 1767000000, 0});
    ai.sync_timeline(thread);
    cx.notify();
  });
  frame();
  // The reply's glyphs stand above its copy button: a drag from before the
  // first to past the last selects it, and the release offers the quote.
  const std::optional<fendrel::A11yNode> copy = node("Copy message");
  ASSERT_TRUE(copy && copy->bounds);
  const float below = static_cast<float>(copy->bounds->y0);
  // Glyph boxes in window pixels: left, top, right.
  struct Box {
    float x = 0, y = 0, right = 0;
  };
  std::optional<Box> first;
  std::optional<Box> last;
  h.update([&](Ai&, fendrel::Window& w, Cx&) {
    const float scale = w.scale_factor();
    for (const fendrel::MonochromeSprite& glyph : w.rendered_frame().scene.monochrome_sprites()) {
      const Box g{glyph.bounds.origin.x.value() / scale, glyph.bounds.origin.y.value() / scale,
                  (glyph.bounds.origin.x.value() + glyph.bounds.size.width.value()) / scale};
      if (g.y >= below || g.y < below - 120)
        continue;
      const auto before = [](const Box& a, const Box& b) {
        return a.y + 4 < b.y || (std::abs(a.y - b.y) <= 4 && a.x < b.x);
      };
      if (!first || before(g, *first))
        first = g;
      if (!last || before(*last, g))
        last = g;
    }
  });
  ASSERT_TRUE(first && last);
  const fendrel::Point<fendrel::Pixels> from{fendrel::px(first->x - 1), fendrel::px(first->y + 2)};
  const fendrel::Point<fendrel::Pixels> at{fendrel::px(last->right + 2), fendrel::px(last->y + 2)};
  const auto select_reply = [&] {
    window().simulate_input(fendrel::MouseMoveEvent{from, std::nullopt, {}});
    frame();
    window().simulate_input(fendrel::MouseDownEvent{from, fendrel::MouseButton::Left, 1, {}, false});
    frame();
    window().simulate_input(
        fendrel::MouseMoveEvent{{from.x + fendrel::px(20), from.y}, fendrel::MouseButton::Left, {}});
    frame();
    window().simulate_input(fendrel::MouseMoveEvent{at, fendrel::MouseButton::Left, {}});
    frame();
    window().simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
    frame();
  };
  const auto selected = [&] {
    std::string now;
    h.update([&](Ai&, fendrel::Window& w, Cx& cx) {
      now = fendrel_base::text_selection::TextSelection::selected_text(w, cx.app());
    });
    return now;
  };
  select_reply();
  ASSERT_TRUE(node("Add to chat"));
  ASSERT_NE(selected(), "");
  click("ai-composer-input");
  EXPECT_EQ(selected(), "") << "a click in the composer clears the selection";
  EXPECT_FALSE(node("Add to chat")) << "and the offer of that selection";
  EXPECT_EQ(text(), "") << "nothing was quoted";

  select_reply();
  ASSERT_TRUE(node("Add to chat"));
  click("Add to chat");
  const std::string draft = text();
  EXPECT_TRUE(draft.starts_with("> ")) << draft;
  EXPECT_NE(draft.find("> Reply first\n>\n> Reply second"), std::string::npos) << draft;
  EXPECT_TRUE(draft.ends_with("\n\n")) << draft;
  EXPECT_FALSE(node("Add to chat"));
  EXPECT_EQ(selected(), "") << "the selection is cleared";
}

}  // namespace
}  // namespace desktop::ai
