// The composer in a window of the test platform over the fake engine: keys
// typed into the input, the send button, the paperclip menu, the chips and
// the error card, each read back through the accessibility tree and the
// commands the panel sent.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/usage/limit.h"
#include "desktop_testing/a11y_tree.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "fendrel_component/init.h"
#include "composer_window.h"
#include "panel_fixture.h"
#include "queue_fixture.h"
#include "tavrolith_components/theme/theme.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

struct ComposerWindow : testing::ComposerWindowBase {
  void SetUp() override { open_panel(); }

  void set_text(std::string value) {
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
      ai.threads[0].composer.update(cx.app(), [&](Composer& input, fendrel::Context<Composer>& icx) {
        input.set_value(value, w, icx);
        input.set_selected_range({value.size(), value.size()}, icx);
      });
    });
    frame();
  }
  std::vector<std::string> sent_texts() {
    std::vector<std::string> texts;
    for (const protocol::Command& command : h.engine->sent_by(1))
      if (const auto* send = std::get_if<protocol::command::Send>(&command))
        texts.push_back(send->text);
    return texts;
  }
  void busy_with_session() {
    h.update([](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      t.busy = true;
      t.turn = 1;
      t.session_id = "s1";
    });
    frame();
  }
};

TEST_F(ComposerWindow, EnterSendsOnceAndQueuesWhileATurnRuns) {
  type("h i enter");
  EXPECT_EQ(sent_texts(), std::vector<std::string>{"hi"});
  EXPECT_EQ(text(), "") << "a sent draft leaves the composer";
  EXPECT_EQ(shown("Stop response"), true) << "the turn runs: the stop square";

  type("n e x t enter");
  EXPECT_EQ(sent_texts().size(), 1u) << "a running turn queues";
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.queue.size(); }), 1u);

  // Editing the queued message shows the save button; Escape closes an open
  // stash first, then cancels the edit.
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.stash = {testing::draft_of("kept")};
    ai.stash_open = true;
    ai.edit_queued(ai.threads[0].queue.front().id, w, cx);
    ai.focus_thread(w, cx);
  });
  frame();
  EXPECT_TRUE(shown("Save queued message"));
  EXPECT_TRUE(shown("Close stashed prompts"));
  type("escape");
  EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.stash_open; }));
  EXPECT_TRUE(at([](const Ai&, const Thread& t) { return t.queue_edit.has_value(); }));
  type("escape");
  EXPECT_FALSE(at([](const Ai&, const Thread& t) { return t.queue_edit.has_value(); }));
  EXPECT_FALSE(shown("Save queued message"));
}

TEST_F(ComposerWindow, ControlEnterSteersOnlyWhenTheTurnTakesIt) {
  // No turn: Control+Enter sends like Enter.
  type("a ctrl-enter");
  EXPECT_EQ(sent_texts(), std::vector<std::string>{"a"});
  // A turn without a session yet: it is queued, not steered.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].session_id.reset(); });
  type("b ctrl-enter");
  const auto steers = [&] {
    std::size_t count = 0;
    for (const protocol::Command& command : h.engine->sent_by(1))
      count += std::holds_alternative<protocol::command::Steer>(command) ? 1 : 0;
    return count;
  };
  EXPECT_EQ(steers(), 0u);
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.queue.size(); }), 1u);
  // With a session it steers, and sends no new turn.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].session_id = "s1"; });
  type("c ctrl-enter");
  EXPECT_EQ(steers(), 1u);
  EXPECT_EQ(sent_texts().size(), 1u);
}

TEST_F(ComposerWindow, SlashMenuFiltersAndEnterWithoutRowsSends) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    protocol::Capability review;
    review.name = "review";
    review.kind = protocol::CapabilityKind::Command;
    protocol::Capability compact = review;
    compact.name = "compact";
    ai.commands[{protocol::Provider::Claude, ai.thread_directory(ai.threads[0])}] = {review, compact};
  });
  type("/");
  EXPECT_TRUE(shown("ai-slash-menu"));
  EXPECT_TRUE(shown("compact"));
  type("r e");
  EXPECT_TRUE(shown("review"));
  EXPECT_FALSE(shown("compact")) << "only review holds \"re\"";
  type("enter");
  EXPECT_EQ(text(), "/review ") << "Enter chooses the row";
  EXPECT_TRUE(sent_texts().empty());
  EXPECT_FALSE(shown("ai-slash-menu"));

  set_text("/zz");
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.update_slash(w, cx); });
  frame();
  EXPECT_TRUE(shown("ai-slash-menu"));
  type("enter");
  EXPECT_EQ(sent_texts(), std::vector<std::string>{"/zz"}) << "no rows: Enter sends";
}

TEST_F(ComposerWindow, ListKeysAndRecallThroughTheInput) {
  type("- space [ x ] space a shift-enter");
  EXPECT_EQ(text(), "- [x] a\n- [ ] ");
  type("tab b");
  EXPECT_EQ(text(), "- [x] a\n  - [ ] b");
  type("shift-enter shift-enter");
  EXPECT_EQ(text(), "- [x] a\n  - [ ] b\n") << "an empty item ends the list: its line is emptied, no line is added";

  // Up in an empty input brings the sent prompts back, newest first.
  set_text("");
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    Message first;
    first.body = fendrel::SharedString("older");
    Message second;
    second.body = fendrel::SharedString("newer");
    ai.threads[0].messages.mut().push_back(first);
    ai.threads[0].messages.mut().push_back(second);
  });
  type("up");
  EXPECT_EQ(text(), "newer");
  type("up");
  EXPECT_EQ(text(), "older");
  type("down down");
  EXPECT_EQ(text(), "");
}

TEST_F(ComposerWindow, TheCompactLayoutCountsTheDetailsPanelOnlyAsItIsDrawn) {
  // A thread with a message, a one-word draft, no sidebar: the 800 px
  // window leaves the text 568 px beside the buttons.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.sidebar_visible = false;
    Message prompt;
    prompt.body = fendrel::SharedString("hello");
    ai.threads[0].messages.mut().push_back(prompt);
  });
  set_text("short");
  frame();
  EXPECT_TRUE(at([](const Ai&, const Thread& t) { return t.compact; }));

  // The details panel names a turn without changes, so it is not drawn:
  // the width it would take must not push the draft onto its own row.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.details = DetailsTarget{ai.threads[0].id, std::uint64_t{99}}; });
  frame();
  frame();
  EXPECT_EQ(at([](const Ai& ai, const Thread&) { return ai.shown_details_width(800.0f); }), 0.0f);
  EXPECT_TRUE(at([](const Ai&, const Thread& t) { return t.compact; }))
      << "a hidden details panel takes no width from the composer";
}

TEST_F(ComposerWindow, AReplysShellBlockRunsInATerminalFromItsButton) {
  std::vector<RunInTerminal> typed;
  h.cx.update([&](fendrel::App& app) {
    h.watching.push_back(app.subscribe<RunInTerminal>(
        *h.panel, [&](fendrel::Entity<Ai>, const RunInTerminal& event, fendrel::App&) { typed.push_back(event); }));
  });
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].messages.mut() = {
        Message{Role::User, fendrel::SharedString("list it"), std::string("1:prompt:a"), {}, 100, 0},
        Message{Role::Assistant, fendrel::SharedString("Try:\n\n```bash\nls -la\n```\n"), std::string("1:a"), {}, 101, 102},
    };
  });
  frame();
  // The terminal button carries where it runs as its accessible name.
  ASSERT_TRUE(shown("Run in terminal"));
  click("Run in terminal");
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0], (RunInTerminal{"ls -la", true}));
}

TEST_F(ComposerWindow, PaperclipRowsCallTheirOperations) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.options_open = true; });
  click("Attachments and actions");
  EXPECT_TRUE(at([](const Ai& ai, const Thread&) { return ai.menu_open; }));
  EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.options_open; })) << "opening closes the options";
  EXPECT_FALSE(shown("Steer with this draft")) << "steer and stop only while busy";
  click("Folder");
  EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.menu_open; }));
  ASSERT_FALSE(h.cx.platform()->path_prompts().empty());
  EXPECT_EQ(h.cx.platform()->path_prompts().back(),
            (fendrel::PathPromptOptions{false, true, true, std::string("Attach folders")}));

  click("Attachments and actions");
  click("Review");
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.action; }), actions::MessageAction::Review);
  EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.menu_open; })) << "the tile closes the menu";
  EXPECT_TRUE(shown("Remove quick action"));
  click("Attachments and actions");
  click("Stash draft");
  EXPECT_EQ(at([](const Ai& ai, const Thread&) { return ai.stash.size(); }), 1u) << "a quick action is a draft";

  busy_with_session();
  set_text("steer me");
  click("Attachments and actions");
  // While the turn runs the quick actions are offered but take no click.
  ASSERT_TRUE(shown("Fix"));
  EXPECT_FALSE(node("Fix")->supports(fendrel::A11yAction::Click)) << "disabled while the turn runs";
  ASSERT_TRUE(shown("Steer with this draft"));
  click("Steer with this draft");
  EXPECT_EQ(text(), "");
  click("Attachments and actions");
  click("Stop response");
  EXPECT_TRUE(at([](const Ai&, const Thread& t) { return t.stopping; }));
}

// A quick-action tile is dimmed whole while a turn runs: its title leaves
// the text colour it has while it can be chosen.
TEST_F(ComposerWindow, AQuickActionTileDisabledByARunningTurnDimsItsTitle) {
  const tavrolith_ui::theme::Palette palette =
      h.read([](const Ai&, const fendrel::App& app) { return composer::palette_of(app); });
  const float scale = fendrel::testing::in_window(h.cx, *h.window, [](fendrel::Window& w, fendrel::App&) {
    return w.scale_factor();
  });
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "while a turn runs" : "idle");
    if (running)
      busy_with_session();
    click("Attachments and actions");
    const std::optional<fendrel::A11yNode> tile = node("Fix");
    ASSERT_TRUE(tile && tile->bounds);
    const fendrel::A11yRect r = *tile->bounds;
    const fendrel::Scene* scene = window().last_drawn_scene();
    ASSERT_NE(scene, nullptr);
    // The glyphs of the title inside the tile.
    std::vector<fendrel::Hsla> painted;
    const auto inside = [&](const auto& sprite) {
      const float x = sprite.bounds.origin.x.value() / scale;
      const float y = sprite.bounds.origin.y.value() / scale;
      if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
        painted.push_back(sprite.color);
    };
    for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
      inside(sprite);
    for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
      inside(sprite);
    ASSERT_EQ(painted.size(), 3u) << "the three letters of Fix";
    // The menu may still be fading in: its opacity scales every alpha alike.
    const auto ink = [](fendrel::Hsla c) { return std::tuple(c.h, c.s, c.l); };
    for (const fendrel::Hsla& glyph : painted) {
      if (running)
        EXPECT_NE(ink(glyph), ink(palette.text)) << "the title is dimmed";
      else
        EXPECT_EQ(ink(glyph), ink(palette.text));
    }
    click("Attachments and actions");
  }
}

// A menu row's tooltip opens as every managed tooltip does: above the row,
// centred on it, its bubble held off the row by the bubble's margin, inside
// the window; it does not cover the row it belongs to nor the rows of the
// menu's first line (the tiles Files, Folder, Mention).
TEST_F(ComposerWindow, AMenuRowsTooltipStandsCentredAboveItsRow) {
  click("Attachments and actions");
  const std::optional<fendrel::A11yNode> row = node("Stash draft");
  ASSERT_TRUE(row && row->bounds);
  const fendrel::A11yRect& r = *row->bounds;
  window().simulate_input(fendrel::MouseMoveEvent{
      {fendrel::px(static_cast<float>(r.x0 + 30)), fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))}, std::nullopt, {}});
  frame();
  h.cx.advance_clock(fendrel_base::tooltip::k_show_delay + std::chrono::milliseconds(100));
  frame();
  // Past the bubble's rise into place.
  h.cx.advance_clock(std::chrono::milliseconds(300));
  frame();
  std::optional<fendrel::A11yRect> bubble;
  std::vector<fendrel::A11yNode> entries;
  for (const fendrel::A11yNode& n : nodes()) {
    if (n.role == fendrel::A11yRole::Tooltip && n.bounds)
      bubble = n.bounds;
    if (n.bounds && n.label && (*n.label == "Files" || *n.label == "Folder" || *n.label == "Mention"))
      entries.push_back(n);
  }
  ASSERT_TRUE(bubble) << "the row's tooltip shows";
  // 0.75 rem at 16 px a rem.
  EXPECT_NEAR(bubble->y1, r.y0 - 12, 1) << "the bubble stands its margin above the row";
  EXPECT_NEAR((bubble->x0 + bubble->x1) / 2, (r.x0 + r.x1) / 2, 1) << "the bubble is centred on the row";
  EXPECT_GE(bubble->x0, 4);
  EXPECT_GE(bubble->y0, 4);
  ASSERT_FALSE(entries.empty());
  for (const fendrel::A11yNode& entry : entries) {
    const fendrel::A11yRect& e = *entry.bounds;
    const bool apart = bubble->x0 >= e.x1 || bubble->x1 <= e.x0 || bubble->y0 >= e.y1 || bubble->y1 <= e.y0;
    EXPECT_TRUE(apart) << "the tooltip lies over " << *entry.label;
  }
}

// Every entry of the paperclip menu closes it and then does its work, the
// focus back in the composer where the entry leaves it there; an entry
// that is disabled does neither.
TEST_F(ComposerWindow, EveryMenuEntryClosesTheMenuAndDoesItsWork) {
  // What the thread and the platform hold before an entry is clicked.
  struct Before {
    std::size_t prompts = 0;
    std::size_t stashed = 0;
  };
  struct Case {
    std::string entry;
    bool busy = false;
    // What the entry did, read once it was clicked.
    std::function<bool(const Ai&, const Thread&, const Before&)> done;
    bool focuses_composer = true;
  };
  const auto prompted = [&](bool folders) {
    return [this, folders](const Ai&, const Thread&, const Before& before) {
      const auto& prompts = h.cx.platform()->path_prompts();
      return prompts.size() == before.prompts + 1 && prompts.back().directories == folders &&
             prompts.back().files == !folders;
    };
  };
  const auto staged = [](actions::MessageAction action) {
    return [action](const Ai&, const Thread& t, const Before&) { return t.action == action; };
  };
  const std::vector<Case> cases = {
      {"Files", false, prompted(false), false},
      {"Folder", false, prompted(true), false},
      {"Mention", false, [](const Ai& ai, const Thread&, const Before&) { return ai.mentions.open(); }},
      {"Review", false, staged(actions::MessageAction::Review)},
      {"Explain", false, staged(actions::MessageAction::Explain)},
      {"Fix", false, staged(actions::MessageAction::Fix)},
      {"Stash draft", false,
       [](const Ai& ai, const Thread&, const Before& before) { return ai.stash.size() == before.stashed + 1; }},
      {"Stashed prompts (1)", false, [](const Ai& ai, const Thread&, const Before&) { return ai.stash_open; }},
      {"Steer with this draft", true,
       [](const Ai&, const Thread& t, const Before&) { return t.steering.has_value(); }},
      {"Stop response", true, [](const Ai&, const Thread& t, const Before&) { return t.stopping; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    if (c.busy)
      busy_with_session();
    h.update([](Ai& ai, fendrel::Window&, Cx&) {
      ai.mentions.close();
      ai.stash_open = false;
    });
    set_text("a draft");
    // The pointer away from the menu, so that no tooltip of an earlier
    // entry covers this one.
    window().simulate_input(fendrel::MouseMoveEvent{{fendrel::px(1), fendrel::px(1)}, std::nullopt, {}});
    const Before before{h.cx.platform()->path_prompts().size(),
                        h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.size(); })};
    click("Attachments and actions");
    ASSERT_TRUE(at([](const Ai& ai, const Thread&) { return ai.menu_open; }));
    const std::optional<fendrel::A11yNode> menu = node("Stash draft");
    const std::optional<fendrel::A11yNode> entry = node(c.entry);
    ASSERT_TRUE(menu && menu->bounds && entry && entry->bounds);
    EXPECT_LE(entry->bounds->x1, menu->bounds->x1 + 1) << "the entry lies within the menu's width";
    click(c.entry);
    EXPECT_FALSE(at([](const Ai& ai, const Thread&) { return ai.menu_open; })) << "the entry closes the menu";
    EXPECT_FALSE(shown("ai-context-actions")) << "the menu is no longer drawn";
    EXPECT_TRUE(h.read([&](const Ai& ai, const fendrel::App&) { return c.done(ai, ai.threads[0], before); }))
        << "the entry did its work";
    if (c.focuses_composer) {
      EXPECT_TRUE(h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
        return w.focused() == ai.threads[0].composer.read(cx.app()).focus_handle().id();
      })) << "the composer has the keyboard";
    }
  }

  // A disabled entry neither closes the menu nor acts: an empty draft has
  // nothing to stash.
  set_text("");
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].action.reset(); });
  const std::size_t stashed = h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.size(); });
  click("Attachments and actions");
  click("Stash draft");
  EXPECT_TRUE(at([](const Ai& ai, const Thread&) { return ai.menu_open; }));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.size(); }), stashed);
}

TEST_F(ComposerWindow, AChipOpensThePreviewAndItsCloseRemovesTheAttachment) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    protocol::Attachment pasted = testing::attachment_of("notes.txt");
    pasted.content = "the notes";
    ai.threads[0].attachments = {pasted, testing::attachment_of("other.txt")};
  });
  frame();
  click("notes.txt");
  EXPECT_TRUE(shown("ai-context-preview"));
  EXPECT_EQ(at([](const Ai& ai, const Thread&) { return ai.previewed_attachment->content; }), "the notes");
  click("Remove attachment");
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.attachments.size(); }), 1u);
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.attachments[0].name; }), "other.txt");
  EXPECT_FALSE(shown("ai-context-preview"));
}

// The preview's text takes part in the window's selection, so a part of an
// attachment can be copied from it: a triple press on it selects its line,
// and bytes that are not UTF-8 read with replacement characters.
TEST_F(ComposerWindow, ThePreviewTextIsSelectable) {
  struct Case {
    const char* name;
    std::string content;
    std::string selected;
  };
  const std::vector<Case> cases = {
      {"text", "the notes", "the notes"},
      {"bytes that are not UTF-8", std::string("ab\xff\xfe cd"), "ab\uFFFD\uFFFD cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      protocol::Attachment shown = testing::attachment_of("notes.txt");
      shown.content = c.content;
      ai.previewed_attachment = shown;
      fendrel_base::text_selection::TextSelection::clear(window, cx.app());
      cx.notify();
    });
    frame();
    const std::optional<fendrel::A11yNode> region = node("ai-context-preview");
    ASSERT_TRUE(region && region->bounds);
    // Below the 24 px header and the 4 px gap, on the text's first line.
    const fendrel::Point<fendrel::Pixels> at{fendrel::px(static_cast<float>(region->bounds->x0 + 12)),
                                             fendrel::px(static_cast<float>(region->bounds->y0 + 36))};
    for (std::size_t presses = 1; presses <= 3; ++presses) {
      window().simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, presses, {}, false});
      window().simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, presses, {}});
    }
    frame();
    const std::string selected = h.update([](Ai&, fendrel::Window& window, Cx& cx) {
      return fendrel_base::text_selection::TextSelection::selected_text(window, cx.app());
    });
    EXPECT_EQ(selected, c.selected);
  }
}

TEST_F(ComposerWindow, ErrorCardButtonsFollowTheLastOutcome) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    Thread& t = ai.threads[0];
    t.last_submission = testing::draft_of("again");
    t.last_outcome = protocol::TurnStatus::Interrupted;
    t.session_id = "s1";
  });
  frame();
  EXPECT_TRUE(shown("ai-error-card"));
  EXPECT_TRUE(shown("Continue"));
  EXPECT_TRUE(shown("Retry last message"));
  EXPECT_FALSE(shown("Copy error"));
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].last_outcome = protocol::TurnStatus::Failed;
    ai.threads[0].error = "It broke.";
  });
  frame();
  EXPECT_FALSE(shown("Continue"));
  ASSERT_TRUE(shown("Copy error"));
  // The error changes after the card was drawn: the button copies what the
  // user saw.
  const fendrel::A11yRect r = *node("Copy error")->bounds;
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].error = "Changed since."; });
  const fendrel::Point<fendrel::Pixels> at{fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)),
                                           fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))};
  window().simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
  window().simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
  frame();
  const std::optional<fendrel::ClipboardItem> copied = h.cx.platform()->read_from_clipboard();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->text(), "It broke.");
  click("Retry last message");
  EXPECT_EQ(sent_texts(), std::vector<std::string>{"again"});
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    Thread& t = ai.threads[0];
    t.busy = false;
    t.error = "Still broken.";
  });
  click("Dismiss");
  EXPECT_FALSE(shown("ai-error-card"));
}

// A turn that failed on a used-up limit says in its card when the limit
// resets; a stopped turn, or a limit not used up, says nothing of it.
TEST_F(ComposerWindow, AFailedTurnOnAUsedUpLimitShowsWhenItResets) {
  struct Case {
    protocol::TurnStatus outcome;
    double used;
    bool shown;
  };
  const Case cases[] = {
      {protocol::TurnStatus::Failed, 100, true},
      {protocol::TurnStatus::Interrupted, 100, false},
      {protocol::TurnStatus::Failed, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      t.last_submission = testing::draft_of("again");
      t.last_outcome = c.outcome;
      engine::usage::Limit limit;
      limit.id = "primary";
      limit.used_percent = c.used;
      limit.resets_at = ai::usage::now() + 2 * 3600 + 600;
      t.usage.limits = {limit};
    });
    frame();
    ASSERT_TRUE(shown("ai-error-card"));
    std::optional<std::string> reset;
    if (const std::optional<fendrel::A11yNode> row = node("ai-limit-reset"))
      reset = row->label.value_or("");
    EXPECT_EQ(reset.has_value(), c.shown);
    if (reset) {
      EXPECT_TRUE(reset->starts_with("Usage limit resets ") && reset->ends_with(" · in 2 h 10 min")) << *reset;
    }
  }
}

// The task panel: one row a task, under its id; the toggle hides and shows
// the list; once every task is done, Dismiss empties the list.
TEST_F(ComposerWindow, TheTaskPanelTogglesItsRowsAndDismissEmptiesIt) {
  // The design kit the program activates at start turns the chevron.
  h.cx.update([](fendrel::App& app) {
    app.set_global(tavrolith_components::theme::Active{std::make_shared<const tavrolith_components::theme::Kit>(
        tavrolith_components::theme::build(tavrolith_components::theme::KitKind::Tavrolith, true))});
  });
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].tasks = {{"Read the parser", protocol::TaskStatus::Completed},
                           {"Write the fix", protocol::TaskStatus::InProgress},
                           {"Run the tests", protocol::TaskStatus::Pending}};
    cx.notify();
  });
  frame();
  ASSERT_TRUE(shown("ai-tasks"));
  EXPECT_TRUE(shown("ai-tasks-list"));
  EXPECT_FALSE(shown("Dismiss tasks")) << "not while a task is open";
  click("Hide tasks");
  EXPECT_FALSE(at([](const Ai&, const Thread& t) { return t.tasks_open; }));
  EXPECT_FALSE(shown("ai-tasks-list")) << "the toggle hides the rows";
  click("Show tasks");
  EXPECT_TRUE(at([](const Ai&, const Thread& t) { return t.tasks_open; }));
  EXPECT_TRUE(shown("ai-tasks-list"));

  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    for (protocol::TaskItem& task : ai.threads[0].tasks)
      task.status = protocol::TaskStatus::Completed;
    cx.notify();
  });
  frame();
  ASSERT_TRUE(shown("Dismiss tasks"));
  click("Dismiss tasks");
  EXPECT_TRUE(at([](const Ai&, const Thread& t) { return t.tasks.empty() && !t.tasks_open; }));
  EXPECT_FALSE(shown("ai-tasks"));
}

TEST_F(ComposerWindow, ARefusedSendKeepsTheDraftAndDisabledClicksDoNothing) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].attachments = {testing::attachment_of("a.txt")};
    ai.threads[0].action = actions::MessageAction::Fix;
    ai.threads[0].unconfirmed = true;
  });
  set_text("keep me");
  type("enter");
  click("Send message");
  EXPECT_TRUE(sent_texts().empty());
  EXPECT_EQ(text(), "keep me");
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.attachments.size(); }), 1u);
  EXPECT_EQ(at([](const Ai&, const Thread& t) { return t.action; }), actions::MessageAction::Fix);
  const std::size_t caret = h.read(
      [](const Ai& ai, const fendrel::App& app) { return ai.threads[0].composer.read(app).selections().primary().end; });
  EXPECT_EQ(caret, 7u);
  // Stopping: the stop button is disabled and a click changes nothing.
  set_text("");
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    Thread& t = ai.threads[0];
    t.unconfirmed = false;
    t.attachments.clear();
    t.action.reset();
    t.busy = t.stopping = true;
  });
  frame();
  const std::size_t before = h.engine->sent_by(1).size();
  click("Stop response");
  EXPECT_EQ(h.engine->sent_by(1).size(), before);
}

TEST_F(ComposerWindow, EnterDuringAnInputMethodsCompositionCommitsItAndALargePasteArrivesWhole) {
  fendrel::PlatformInputHandler* ime = window().input_handler();
  ASSERT_NE(ime, nullptr) << "the focused composer takes text";
  ime->replace_and_mark_text_in_range(std::nullopt, "か", std::nullopt);
  frame();
  type("enter");
  EXPECT_TRUE(sent_texts().empty()) << "a half-written word is never sent";
  EXPECT_EQ(text(), "か");
  EXPECT_EQ(window().input_handler()->marked_text_range(), std::nullopt);
  type("enter");
  EXPECT_EQ(sent_texts(), std::vector<std::string>{"か"}) << "once committed, Enter sends";

  // A megabyte of text, many short lines, pasted into the empty draft.
  std::string big;
  big.reserve(1u << 20);
  while (big.size() < (1u << 20))
    big += "a pasted line of text\n";
  h.cx.with_app([&](fendrel::App& app) { app.platform()->write_to_clipboard(fendrel::ClipboardItem::new_string(big)); });
  type("ctrl-v");
  EXPECT_EQ(text().size(), big.size());
  EXPECT_TRUE(text() == big) << "the pasted text arrives unchanged";
  EXPECT_EQ(sent_texts().size(), 1u) << "pasting sends nothing";
}

}  // namespace
}  // namespace desktop::ai
