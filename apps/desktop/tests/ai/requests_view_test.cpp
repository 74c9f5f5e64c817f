// The request cards: their words, buttons and switches for each kind of
// request and state, agent text drawn as text, and cards of malformed
// requests drawn in a real frame without harm.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/requests/pending_input.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "fendrel_component/init.h"
#include "a11y_probe.h"
#include "fendrel/testing/keystrokes.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// Builds the request that the tests push. Zero questions makes an approval, one or more makes a
// question card with ids "q0", "q1" and so on. The request id is the fixed "card", the name that
// select_answer is later called with. A missing session and an empty one stay different values
// here, because a test checks both.
protocol::UserRequest card_request(std::size_t questions, bool deny_stops = false,
                                   std::optional<std::string> session = std::nullopt) {
  protocol::UserRequest request;
  request.id = "card";
  // The title holds an escape sequence that clears a terminal, one that sets its title, and a
  // bell, so a card that passed control bytes on would show it in the title.
  request.title = "Run \x1b[2J\x1b]0;owned\x07 now";
  request.detail = "rm -rf build";
  request.deny_stops_turn = deny_stops;
  request.session_approval = std::move(session);
  for (std::size_t i = 0; i < questions; ++i) {
    protocol::Question question;
    question.id = "q" + std::to_string(i);
    question.text = "Pick";
    // One option for each question, so index 0 is the only valid choice until a test adds more.
    question.options.push_back({"yes", ""});
    request.questions.push_back(question);
  }
  return request;
}

// Holds one open panel with a running turn in thread 0. The components and the palette are
// installed before h.open(), so whatever is drawn while opening finds them. The provider is set to
// Claude because the captions expected below name it.
struct CardPanel : ::testing::Test {
  PanelHarness h;
  std::uint64_t turn = 0;
  void SetUp() override {
    h.cx.update([](fendrel::App& app) {
      fendrel_component::init(app);
      app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false));
    });
    h.open();
    turn = h.start_turn();
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].provider = protocol::Provider::Claude; });
  }
  // Replaces the waiting card with this one. The clearing matters: requests here share one id, and
  // look() reads pending[0], which would otherwise still be the card pushed before.
  void ask(protocol::UserRequest request) {
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending.clear(); });
    h.push(0, turn, event::Request{std::move(request)});
  }
  // Computes the card's words from the state of thread 0 without drawing anything. It takes
  // pending[0] unchecked, so a request must have been pushed first.
  requests::CardLook look() {
    return h.read([](const Ai& ai, const fendrel::App& app) {
      const Thread& thread = ai.threads[0];
      return requests::card_look(thread.pending[0], thread.provider, thread.stopping, app);
    });
  }
  // Forces a frame to be rendered, so building and painting the card runs even in the tests that
  // only compare words.
  void draw() { fendrel::testing::test_window(h.cx, *h.window).simulate_request_frame({.must_present = false, .must_render = true}); }
};

TEST_F(CardPanel, CaptionsLabelsAndTooltipsByKindAndState) {
  struct Case {
    const char* name;
    std::size_t questions;
    bool deny_stops;
    // Counted from 0, while the caption counts from 1: step 1 of 3 questions reads "Question 2 of
    // 3".
    std::size_t step;
    const char* caption;
    const char* allow;
    bool next;
    const char* deny;
    const char* deny_tooltip;
  };
  // A request whose denial stops the turn changes both the label and the tooltip of an approval,
  // but only the tooltip of a question, whose button stays "Dismiss". A single question carries no
  // count, and "Next" appears only while a later question follows.
  const Case cases[] = {
      {"approval", 0, false, 0, "Claude Code needs your approval", "Allow once", false, "Deny",
       "Decline this action and let the agent continue"},
      {"approval that stops", 0, true, 0, "Claude Code needs your approval", "Allow once", false, "Deny and stop",
       "Decline this action and interrupt the turn"},
      {"one question", 1, false, 0, "Claude Code has a question", "Submit answers", false, "Dismiss",
       "Continue without an answer"},
      {"question that stops", 1, true, 0, "Claude Code has a question", "Submit answers", false, "Dismiss",
       "Decline this action and interrupt the turn"},
      {"second of three", 3, false, 1, "Question 2 of 3", "Next", true, "Dismiss", "Continue without an answer"},
      {"last of three", 3, false, 2, "Question 3 of 3", "Submit answers", false, "Dismiss",
       "Continue without an answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ask(card_request(c.questions, c.deny_stops));
    // The step is written straight into the pending entry, so the last question is reached with
    // nothing chosen on the way.
    h.update([&](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending[0].step = c.step; });
    const requests::CardLook seen = look();
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.allow_label, c.allow);
    EXPECT_EQ(seen.allow_next, c.next);
    EXPECT_EQ(seen.deny_label, c.deny);
    EXPECT_EQ(seen.deny_tooltip, c.deny_tooltip);
    // An approval has no question left open and so counts as answered from the start.
    EXPECT_EQ(seen.answered, c.questions == 0) << "nothing chosen yet";
    draw();
  }
  // The last case's card is still there, with three questions at step 2. The review caption must
  // win over "Question 3 of 3", and the sending label over "Submit answers".
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].pending[0].reviewing = 0;
    ai.threads[0].pending[0].sending = true;
  });
  EXPECT_EQ(look().caption, "Review the saved rule before applying it");
  EXPECT_EQ(look().allow_label, "Sending…");
  EXPECT_TRUE(look().busy);
}

TEST_F(CardPanel, TheSessionButtonNeedsAScopeToNameAndTitlesAreDrawnAsText) {
  // The first entry spells out the pair type, and the braced ones after it are converted to it. A
  // missing, an empty and a blank scope all count as no scope, so just the last entry offers the
  // session button.
  for (const auto& [scope, shown] : {std::pair<std::optional<std::string>, bool>{std::nullopt, false},
                                     {std::string(""), false}, {std::string("  \n"), false},
                                     {std::string("ls in any folder"), true}}) {
    ask(card_request(0, false, scope));
    EXPECT_EQ(look().session_scope.has_value(), shown) << scope.value_or("(none)");
    draw();
  }
  // Reads the card left by the last round of the loop. The escape byte must be gone, with a
  // visible three-byte character in its place, while the harmless "[2J" after it stays readable.
  const std::string title = look().title;
  EXPECT_EQ(title.find('\x1b'), std::string::npos);
  EXPECT_EQ(title.find('\x07'), std::string::npos);
  EXPECT_NE(title.find("\xE2\x90\x9B[2J"), std::string::npos) << title;
  EXPECT_EQ(look().body, "rm -rf build") << "no summary: the detail is the body";
}

TEST_F(CardPanel, MalformedRequestsAreDrawnClippedAndStayAnswerable) {
  protocol::UserRequest huge = card_request(0);
  // One mebibyte on a single line, then two bytes that cannot occur in UTF-8, then 1,001 line
  // ends: this tries the limits on length, encoding and number of lines at once.
  huge.detail = std::string(1 << 20, 'd') + "\xFF\xFE\n" + std::string(1000, '\n');
  huge.title = std::string(100 * 1024, 't');
  huge.summary = "\xC3\x28 not utf-8";
  for (int i = 0; i < 1000; ++i)
    huge.rules.push_back({"", "r"});
  ask(huge);
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending[0].expanded = true; });
  draw();
  EXPECT_LT(look().title.size(), 1'000u);
  protocol::UserRequest many = card_request(1000);
  for (int i = 0; i < 1000; ++i)
    many.questions[0].options.push_back({i % 2 ? "" : "o", std::string(300, 'x')});
  // Question 0 now has 1,001 options, its own "yes" and 1,000 more, half of them with an empty
  // first field.
  ask(many);
  draw();
  // Both calls point outside the card: option 5000 of a question whose last index is 1000, then
  // question 5000 of 1,000. Neither may be stored, since the draw that follows would use the
  // index.
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.select_answer("card", 0, 5000, w, cx);
    ai.select_answer("card", 5000, 0, w, cx);
  });
  draw();
  EXPECT_FALSE(look().answered);
  // Choices only, but no choice offered: the answer is written instead.
  protocol::UserRequest bare = card_request(1);
  bare.questions[0].options.clear();
  bare.questions[0].choices_only = true;
  ask(bare);
  testing::A11yProbe tree(h.cx, *h.window);
  // The label joins the question's text "Pick" with the name of the written answer's field, so
  // finding it proves that the field was built.
  EXPECT_TRUE(tree.find("Pick · custom answer")) << "the card can be answered";
}

// The current question shows its text whole, its lines kept; a control
// character is shown, not obeyed, and past the card's limits (4,000
// characters or 200 lines) the text is cut, so a huge question cannot
// freeze the window.
TEST_F(CardPanel, TheQuestionShowsItsWholeTextOnItsOwnLines) {
  protocol::UserRequest asked = card_request(1);
  std::string long_line;
  for (int i = 0; i < 150; ++i)
    long_line += "q ";
  long_line += "end";
  // No "q" stands in the first two lines, so the 150 in the long line can be counted. With its 303
  // characters that line is far below the cut.
  asked.questions[0].text = "Which one?\nThe second line \x1b[2J\n" + long_line;
  ask(asked);
  draw();
  // The glyphs drawn: the most frequent picture is the long line's "q".
  const fendrel::Scene* scene = fendrel::testing::test_window(h.cx, *h.window).last_drawn_scene();
  ASSERT_NE(scene, nullptr);
  std::vector<fendrel::MonochromeSprite> glyphs;
  // Text may be painted as either of two sprite types. Both are reduced to bounds and tile, so the
  // counting below works whichever one the window uses.
  const auto take = [&](const auto& sprite) {
    fendrel::MonochromeSprite seen;
    seen.bounds = sprite.bounds;
    seen.tile = sprite.tile;
    glyphs.push_back(seen);
  };
  for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
    take(sprite);
  for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
    take(sprite);
  std::vector<fendrel::MonochromeSprite> qs;
  // Groups the glyphs by tile, since equal pictures share one, and keeps the largest group. On a
  // tie the group found first stays.
  for (const fendrel::MonochromeSprite& glyph : glyphs) {
    std::vector<fendrel::MonochromeSprite> same;
    for (const fendrel::MonochromeSprite& other : glyphs)
      if (other.tile == glyph.tile)
        same.push_back(other);
    if (same.size() > qs.size())
      qs = std::move(same);
  }
  EXPECT_EQ(qs.size(), 150u) << "the long line whole";
  // Must hold before the search below, whose result is dereferenced.
  ASSERT_FALSE(qs.empty());
  // The long line starts a line of its own: nothing is drawn left of its
  // first "q".
  const fendrel::MonochromeSprite first = *std::min_element(qs.begin(), qs.end(), [](const auto& a, const auto& b) {
    // Compares rows before columns, so the smallest is the leftmost "q" of the top row, even where
    // the long line wraps onto more rows.
    return std::pair(a.bounds.origin.y.value(), a.bounds.origin.x.value()) <
           std::pair(b.bounds.origin.y.value(), b.bounds.origin.x.value());
  });
  const float top = first.bounds.origin.y.value();
  const float bottom = top + first.bounds.size.height.value();
  // Two glyphs share a row when their heights overlap. With the "q" from 100 to 110, a glyph from
  // 95 to 105 is on its row and one from 110 to 120 is not. The half pixel allows for rounding.
  for (const fendrel::MonochromeSprite& glyph : glyphs) {
    const float y0 = glyph.bounds.origin.y.value();
    const float y1 = y0 + glyph.bounds.size.height.value();
    EXPECT_FALSE(y0 < bottom && y1 > top && glyph.bounds.origin.x.value() < first.bounds.origin.x.value() - 0.5f)
        << "a glyph before the long line, on its row";
  }

  // A huge question is cut at the card's limits: at most 4,000 of its
  // characters are drawn.
  asked.questions[0].text = std::string(1 << 20, 'x') + "\n" + std::string(10'000, '\n') + "tail";
  ask(asked);
  draw();
  scene = fendrel::testing::test_window(h.cx, *h.window).last_drawn_scene();
  ASSERT_NE(scene, nullptr);
  // Leaves 500 sprites beyond the question's 4,000 for the title, the detail and the buttons.
  EXPECT_LE(scene->monochrome_sprites().size() + scene->subpixel_sprites().size(), 4'500u);
}

TEST_F(CardPanel, ButtonsThatCannotActSayWhyAndAPressThroughTheTreeAnswersOnce) {
  struct Case {
    const char* name;
    std::size_t questions;
    bool chosen;
    bool sending;
    bool stopping;
    // Blocks the whole card, while allow_blocked concerns the allow button alone: an unanswered
    // question can be dismissed but not submitted, so only the second one is set.
    const char* blocked;
    const char* allow_blocked;
  };
  const Case cases[] = {
      {"approval", 0, false, false, false, "", ""},
      {"question without an answer", 1, false, false, false, "", "Choose an option or write an answer first"},
      {"question answered", 1, true, false, false, "", ""},
      {"being sent", 1, true, true, false, "The response is being sent", "The response is being sent"},
      {"stopping", 0, false, false, true, "The turn is stopping", "The turn is stopping"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ask(card_request(c.questions));
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
      if (c.chosen)
        ai.select_answer("card", 0, 0, w, cx);
      ai.threads[0].pending[0].sending = c.sending;
      ai.threads[0].stopping = c.stopping;
    });
    EXPECT_EQ(look().blocked, c.blocked);
    EXPECT_EQ(look().allow_blocked, c.allow_blocked);
    // The stopping flag belongs to the thread, so ask() does not clear it with the old card. Left
    // set by the last case, it would block the presses below.
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].stopping = false; });
  }
  // Allow once pressed twice: the second press finds "Sending…", which
  // cannot be pressed.
  ask(card_request(0));
  // Drops what the setup sent, so the counts below hold answers only.
  h.engine->clear_sent();
  testing::A11yProbe tree(h.cx, *h.window);
  ASSERT_TRUE(tree.press("Allow once"));
  EXPECT_EQ(h.engine->sent_by(1).size(), 1u);
  EXPECT_FALSE(tree.press("Allow once"));
  // A press reports whether a button of that name was found, not whether it acted. The number of
  // commands sent, still 1 after "Sending…" and "Deny", is what proves that both did nothing.
  EXPECT_TRUE(tree.press("Sending…"));
  EXPECT_TRUE(tree.press("Deny"));
  EXPECT_EQ(h.engine->sent_by(1).size(), 1u) << "a request being sent takes no second answer";
}

// Under the window root, whose layers show the tooltips.
struct CardWindow : CardPanel {
  void SetUp() override {
    // Has to be set before the base SetUp, which opens the window.
    h.layers = true;
    CardPanel::SetUp();
  }
};

// While a response is being sent the deny button cannot be pressed, yet
// hovering it still tells what it does.
TEST_F(CardWindow, TheDisabledDenyButtonKeepsItsOwnTooltip) {
  ask(card_request(0));
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending[0].sending = true; });
  testing::A11yProbe tree(h.cx, *h.window);
  const auto deny = tree.find("Deny");
  ASSERT_TRUE(deny && deny->second.bounds);
  // A missing disabled state is read as enabled, so it fails here.
  EXPECT_TRUE(deny->second.disabled.value_or(false));
  const fendrel::A11yRect& r = *deny->second.bounds;
  // Moves the pointer to the middle of the button with no mouse button held: edges at 100 and 160
  // give 130.
  fendrel::testing::test_window(h.cx, *h.window)
      .simulate_input(fendrel::MouseMoveEvent{
          {fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)), fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))},
          std::nullopt,
          {}});
  draw();
  // Goes 100 ms past the show delay, so the tooltip is due and not just on the edge.
  h.cx.advance_clock(fendrel_base::tooltip::k_show_delay + std::chrono::milliseconds(100));
  std::optional<std::string> tip;
  for (const auto& [id, node] : tree.nodes())
    if (node.role == fendrel::A11yRole::Tooltip)
      tip = node.label;
  EXPECT_EQ(tip, "Decline this action and let the agent continue");
}

// More cards than a stack holds are listed: the cards in view are built
// and answer as ever, the others wait off screen.
TEST_F(CardPanel, ManyCardsAreListedAndTheOnesInViewAnswer) {
  // Cleared once by hand, because ask() would clear before each push and leave a single card.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending.clear(); });
  for (int n = 0; n < 40; ++n) {
    protocol::UserRequest request = card_request(0);
    request.id = "many-" + std::to_string(n);
    h.push(0, turn, event::Request{std::move(request)});
  }
  testing::A11yProbe tree(h.cx, *h.window);
  std::size_t built = 0;
  for (const auto& [id, node] : tree.nodes())
    built += node.label && *node.label == "Allow once";
  EXPECT_GE(built, 1u);
  EXPECT_LT(built, 40u) << "only the cards in view are built";
  h.engine->clear_sent();
  ASSERT_TRUE(tree.press("Allow once"));
  const auto sent = h.engine->sent_by(1);
  ASSERT_EQ(sent.size(), 1u);
  // The press takes the first button of that name, so the answer must carry the id of the first
  // card pushed.
  EXPECT_EQ(std::get<protocol::command::Respond>(sent[0]).request_id, "many-0");
}

// Keys meant for the composer never answer a card: a card that arrives
// leaves the keyboard focus where it was, Escape in the answer field or
// the composer does nothing to the request, and Enter in the composer is
// the composer's.
TEST_F(CardPanel, KeysMeantForTheComposerNeverAnswerACard) {
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.focus_thread(w, cx); });
  ask(card_request(1));
  const auto composer_focused = [&] {
    return h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
      return w.focused() == ai.threads[0].composer.read(cx.app()).focus_handle().id();
    });
  };
  EXPECT_TRUE(composer_focused()) << "the new card took no focus";
  // Runs the queued work after the strokes, so whatever a key set off has happened before the test
  // looks.
  auto keys = [&](std::string_view strokes) {
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, *h.window), strokes);
    h.cx.run_until_parked();
  };
  h.engine->clear_sent();
  // The letters spell the card's own option "yes", yet they must neither choose it nor answer the
  // request.
  keys("y e s escape enter");
  // Moves the focus into the answer field of question 0, where Escape must also leave the request
  // waiting.
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
    w.focus(ai.threads[0].pending[0].inputs[0].read(cx.app()).focus_handle());
  });
  keys("escape");
  EXPECT_TRUE(h.engine->sent_by(1).empty());
  h.read([](const Ai& ai, const fendrel::App& app) {
    // Guards the index on the next lines. Inside the lambda a failed ASSERT leaves the lambda
    // only, not the test.
    ASSERT_EQ(ai.threads[0].pending.size(), 1u);
    EXPECT_FALSE(ai.threads[0].pending[0].sending);
    EXPECT_TRUE(ai.threads[0].pending[0].inputs[0].read(app).text().to_string().empty())
        << "what was typed went to the composer";
  });
  // Enter in the answer field is the card's Submit.
  keys("o k enter");
  ASSERT_EQ(h.engine->sent_by(1).size(), 1u);
}

}  // namespace
}  // namespace desktop::ai
