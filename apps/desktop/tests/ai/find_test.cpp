// Find in thread: the highlight ranges and the stepping order as tables;
// the matching rules, the keys, opening and closing and the found-word
// highlights on a panel over the fake engine in a test window; and a real
// conversations file of 200 saved messages, whose older matches are found
// in the file, paged in when stepped to, and whose stale answers are
// dropped.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ai/panel_fixture.h"
#include "desktop/ai/find/find.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/keystrokes.h"
#include "storage/storage_fixture.h"

namespace desktop::ai {
namespace {

using Cx = fendrel::Context<Ai>;
using testing::PanelHarness;
using Positions = std::vector<std::uint64_t>;

// The expected pairs are half-open byte offsets into the text as written, not counts of
// characters.
TEST(FindRanges, OccurrencesAreLeftmostAndDoNotOverlap) {
  struct Case {
    const char* name;
    std::string text;
    std::string query;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
  };
  // "Ä" takes two bytes, so "ÄPFEL" covers 0 to 6, " und " five more, and the second hit starts at
  // 11. In the "İ" row the first word takes nine bytes and the blank one, which puts the only hit
  // at 10 to 18.
  const std::vector<Case> cases = {
      {"empty query", "anything", "", {}},
      {"no occurrence", "anything", "zz", {}},
      {"case folded", "Find the FIND", "find", {{0, 4}, {9, 13}}},
      {"three equal letters hold one pair", "aaa", "aa", {{0, 2}}},
      {"four hold two", "aaaa", "aa", {{0, 2}, {2, 4}}},
      {"non-ASCII of equal length is folded", "ÄPFEL und äpfel", "äpfel", {{0, 6}, {11, 17}}},
      // "İ" lower-cases to two code points of three bytes: the text as
      // written is searched, so only the exact spelling is found.
      {"a length change searches the text as written", "İstanbul istanbul", "istanbul", {{10, 18}}},
      {"percent and underscore are literal", "50%_off 50x_off", "0%_", {{1, 4}}},
      {"query longer than the text", "ab", "abc", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const fendrel::ByteRange r : find::query_ranges(c.text, c.query))
      got.emplace_back(r.start, r.end);
    EXPECT_EQ(got, c.ranges) << c.name;
  }
}

// One range per repetition is expected, so the number of ranges in one text may not be capped
// below 5000.
TEST(FindRanges, FiveThousandMatchesInOneText) {
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text += "word ";
  EXPECT_EQ(find::query_ranges(text, "word").size(), 5000u);
}

TEST(FindStep, OlderAndNewerWrapAndStartAtTheNewest) {
  // Positions ascend from the oldest message to the newest, so the newest match is the last
  // element and an older step moves towards the front.
  const Positions matches = {3, 10, 42};
  struct Case {
    const char* name;
    std::optional<std::uint64_t> current;
    bool older;
    std::optional<std::uint64_t> next;
  };
  // 11 lies between 10 and 42 but is no match itself. The step does not go to a neighbour then; it
  // starts over at 42, just as it does with no current match.
  const std::vector<Case> cases = {
      {"none yet, older", std::nullopt, true, 42},
      {"none yet, newer", std::nullopt, false, 42},
      {"no longer a match", 11, true, 42},
      {"older from the newest", 42, true, 10},
      {"older again", 10, true, 3},
      {"older wraps at the oldest", 3, true, 42},
      {"newer wraps at the newest", 42, false, 3},
      {"newer from the oldest", 3, false, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find::step(matches, c.current, c.older), c.next) << c.name;
  EXPECT_EQ(find::step({}, 3, true), std::nullopt) << "no matches: no step";
  EXPECT_EQ(find::step({7}, 7, true), std::optional<std::uint64_t>(7)) << "one match wraps to itself";
}

TEST(FindCount, TheCountLabelsTexts) {
  const Positions matches = {3, 10, 42};
  struct Case {
    const char* name;
    bool empty_query;
    Positions matches;
    std::optional<std::uint64_t> current;
    const char* label;
  };
  // The first number counts from the newest match, against the order of the list: 42, the last
  // element, is "1/3" and 3, the first, is "3/3". Without a valid current match only the total is
  // left, and an empty query hides even that.
  const std::vector<Case> cases = {
      {"no query", true, matches, 42, ""},
      {"no match", false, {}, std::nullopt, "No results"},
      {"the newest is the first", false, matches, 42, "1/3"},
      {"the oldest is the last", false, matches, 3, "3/3"},
      {"no current match", false, matches, std::nullopt, "3"},
      {"a current match no longer found", false, matches, 11, "3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find::count_label(c.empty_query, c.matches, c.current), c.label) << c.name;
}

Message said(Role role, std::string text) { return Message{role, fendrel::SharedString(std::move(text)), "", {}, 0, 0}; }

// A panel in a window of the test platform, drawn frame by frame.
class FindWindow : public ::testing::Test {
 protected:
  // The look and the layers are set before open() creates the window, so a derived fixture has to
  // run this SetUp before it opens its own panel.
  void SetUp() override {
    h.cx.update([](fendrel::App& app) { testing::program_look(app); });
    h.layers = true;
  }
  // Without a database the panel has only the messages a test puts into the thread, so positions
  // equal indexes into that list. FindSaved passes a real file instead.
  void open(std::optional<std::filesystem::path> database = std::nullopt, std::filesystem::path project = "/tmp/p") {
    h.open(std::move(project), std::move(database));
    frame();
  }
  // Pending work runs first so the frame shows its results. must_render draws even if nothing
  // asked for it, and the second run finishes what the drawing itself started.
  void frame() {
    h.cx.run_until_parked();
    fendrel::testing::test_window(h.cx, *h.window).simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  // Replaces the whole query at once and lets ready tasks run, but neither draws nor moves the
  // clock. Tests that look at highlights must call frame() afterwards, and those that want the
  // file's answer must advance the clock.
  void type_query(std::string text) {
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
      ai.find_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.set_value(text, w, icx);
      });
      // Setting the text is no edit, so the input sends no change: what
      // typing would run is run here.
      ai.find_changed(w, cx);
    });
    h.cx.run_until_parked();
  }
  // Sends real keystrokes, separated by blanks, to whatever holds the focus, so it also tests
  // where the focus is. type_query() bypasses that path.
  void keys(std::string_view typed) {
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, *h.window), typed);
    h.cx.run_until_parked();
  }
  Positions matches() {
    return h.read([](const Ai& ai, const fendrel::App& app) { return ai.find_matches(app); });
  }
  std::optional<std::uint64_t> current() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.find.current; });
  }
  // Draws a frame after opening, so the bar is part of the window before a test sends it keys.
  void open_find() {
    h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.open_find(w, cx); });
    frame();
  }
  PanelHarness h;
};

TEST_F(FindWindow, MatchesFoldCaseAndSearchEveryRole) {
  open();
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].messages.mut() = {said(Role::User, "Where is the Parser?"), said(Role::Assistant, "The parser lives in src."),
                                    said(Role::Reasoning, "PARSER first"), said(Role::Assistant, "Äpfel and straße"),
                                    said(Role::Assistant, "Nothing here")};
    cx.notify();
  });
  open_find();
  struct Case {
    const char* name;
    std::string query;
    Positions matches;
  };
  // The rows share one panel, so each query replaces the one before. That lets the check of the
  // current match catch a leftover: after "PaRsEr" it stands at 2, and the row of blanks must
  // clear it.
  const std::vector<Case> cases = {
      {"capitals in the text and the query", "PaRsEr", {0, 1, 2}},
      {"blanks around are trimmed", "  parser  ", {0, 1, 2}},
      {"only blanks is empty", "   ", {}},
      {"non-ASCII lower-casing", "ÄPFEL", {3}},
      {"an inner space counts", "the parser", {0, 1}},
      {"no more than the words", "parser lives", {1}},
      {"no match", "lexer", {}},
  };
  for (const Case& c : cases) {
    type_query(c.query);
    EXPECT_EQ(matches(), c.matches) << c.name;
    EXPECT_EQ(current(), c.matches.empty() ? std::nullopt : std::optional<std::uint64_t>(c.matches.back()))
        << c.name << ": a new query starts at the newest match";
  }
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.find.search.has_value(); }))
      << "a panel without a conversations file never searches one";
}

TEST_F(FindWindow, KeysStepCloseAndGiveTheComposerItsFocusBack) {
  open();
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].messages.mut() = {said(Role::User, "one bolt"), said(Role::Assistant, "no"),
                                    said(Role::Assistant, "two bolts"), said(Role::Assistant, "bolt three")};
    cx.notify();
  });
  open_find();
  keys("b o l t");
  // Position 2 holds "bolts": a match may be part of a longer word.
  EXPECT_EQ(matches(), (Positions{0, 2, 3}));
  EXPECT_EQ(current(), std::optional<std::uint64_t>(3));
  struct Step {
    const char* key;
    std::uint64_t current;
  };
  // From 3, Enter goes to 2, then 0, then wraps to 3. Shift+Enter wraps back to 0 and goes on to
  // 2, where Control+Enter must leave it.
  for (const Step s : {Step{"enter", 2}, Step{"enter", 0}, Step{"enter", 3}, Step{"shift-enter", 0},
                       Step{"shift-enter", 2}, Step{"ctrl-enter", 2}}) {
    keys(s.key);
    EXPECT_EQ(current(), std::optional<std::uint64_t>(s.current)) << s.key;
  }
  frame();
  keys("shift-escape");
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.find.shown; }))
      << "Escape with a modifier leaves the bar open";
  keys("escape");
  // Closing clears the current match and any pending reveal.
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_FALSE(ai.find.shown);
    EXPECT_FALSE(ai.find.current.has_value());
    EXPECT_FALSE(ai.find.reveal.has_value());
    EXPECT_EQ(ai.find.query, "bolt") << "the query stays for the next opening";
  });
  keys("h i");
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App& app) { return t.composer.read(app).text().to_string(); }), "hi")
      << "the composer takes typing again";

  // With the settings page open, open_find() must return without showing the bar.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.settings_open = true; });
  open_find();
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.find.shown; }))
      << "the agent settings page keeps find closed";
}

TEST_F(FindWindow, TheCurrentReplyCarriesItsFoundWordsUntilFindCloses) {
  open();
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].messages.mut() = {said(Role::User, "Show me"), said(Role::Assistant, "A cat and a **cat**\nmeet a cat."),
                                    said(Role::User, "And?"), said(Role::Assistant, "One more cat.")};
    cx.notify();
  });
  frame();
  open_find();
  type_query("CAT");
  frame();
  // Sums the found-word ranges over all leaves of one reply's rendered Markdown; a reply without
  // highlights counts as 0. The position serves directly as an index, which holds only because
  // this thread is loaded from its first message.
  const auto marked_ranges = [&](std::uint64_t position) {
    std::size_t count = 0;
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      const auto [state, diagram] =
          ai.markdown_state(ai.threads[0].id, position, (*ai.threads[0].messages)[position].body, false, false, cx);
      static_cast<void>(diagram);
      if (const auto& frame = state.read(cx.app()).range_highlights())
        for (const auto& leaf : frame->leaves)
          count += leaf.second.size();
    });
    return count;
  };
  EXPECT_EQ(marked_ranges(3), 1u) << "the newest match is current";
  EXPECT_EQ(marked_ranges(1), 0u);
  // Steps from position 3 to 1. The highlights follow when a frame is drawn, so the frame must
  // come before the counts are read.
  keys("enter");
  frame();
  EXPECT_EQ(marked_ranges(1), 3u) << "all three, the strong one and the one after the line break too";
  EXPECT_EQ(marked_ranges(3), 0u) << "the previous match lost its highlights";
  keys("escape");
  frame();
  EXPECT_EQ(marked_ranges(1), 0u) << "closing find clears the highlights at the next frame";
}

TEST_F(FindWindow, ALongQueryAndManyMatchesStayUsable) {
  open();
  std::string many;
  for (int i = 0; i < 5000; ++i)
    many += "ab ";
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].messages.mut() = {said(Role::User, "go"), said(Role::Assistant, many)};
    cx.notify();
  });
  open_find();
  // Ten thousand letters that occur nowhere: the bar must still draw, and the result is an empty
  // list.
  type_query(std::string(10000, 'q'));
  frame();
  EXPECT_EQ(matches(), Positions{});
  type_query("ab");
  frame();
  // Matches count messages, not occurrences: 5000 hits in one reply are a single position.
  EXPECT_EQ(matches(), Positions{1});
  // The text is 5000 times three bytes, 15,000 in all. Rendering drops the last blank and adds a
  // line feed, so the marked length comes out at 15,000 again.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.find.marked ? ai.find.marked->length : 0; }),
            many.size())
      << "the long reply is marked, over its rendered text (the paragraph less its last blank, and a line feed)";
}

// A real conversations file: thread 1 holds 200 saved messages; only its
// newest page is loaded.
class FindSaved : public FindWindow {
 protected:
  void SetUp() override {
    FindWindow::SetUp();
    storage::SavedThread saved = storage_testing::thread(1, 200);
    // The saved list is shared, so the bodies are changed in a copy, which is then put back as a
    // new shared list before the file is written.
    std::vector<storage::SavedMessage> messages = *saved.messages;
    messages[5].body = fendrel::SharedString("The needle is 50%_off");
    messages[7].body = fendrel::SharedString("Another NEEDLE");
    messages[19].body = fendrel::SharedString("Message 19 lies here");
    messages[150].body = fendrel::SharedString("a needle nearby");
    saved.messages = storage::Shared<storage::SavedMessage>(std::move(messages));
    file.save(storage_testing::snapshot({saved}, 0));
    open(file.path, file.project);
    // The current thread's newest page is read when it is shown.
    for (int i = 0; i < 20 && start() == 200; ++i)
      frame();
  }
  // 200 stands for nothing loaded yet: it is one past the last position, 199. SetUp draws up to 20
  // frames while this value lasts.
  std::uint64_t start() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.empty() ? 200 : ai.threads[0].history_start; });
  }
  storage_testing::StorageFile file;
};

TEST_F(FindSaved, OlderMatchesComeFromTheFileAndAreSteppedTo) {
  // The test needs 5 and 7 to be only in the file and 150 to be loaded. If the page size changes
  // so that this no longer holds, it stops here and not at a puzzling match list.
  const std::uint64_t loaded_from = start();
  ASSERT_GT(loaded_from, 7u);
  ASSERT_LE(loaded_from, 150u);
  open_find();
  type_query("needle");
  EXPECT_EQ(matches(), Positions{150}) << "before the pause only the loaded messages are searched";
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.find.search.has_value(); }));
  // The file is searched only after a pause in typing. The test clock moves by hand, and 130 ms is
  // enough to get past that pause.
  h.cx.advance_clock(std::chrono::milliseconds(130));
  h.cx.run_until_parked();
  EXPECT_EQ(matches(), (Positions{5, 7, 150}));
  EXPECT_EQ(current(), std::optional<std::uint64_t>(150)) << "a saved answer leaves the current match";

  // Goes from 150 to 7, which is not loaded yet, so the position becomes current at once while the
  // reveal stays pending. The loop below stops after 40 frames, so a reveal that never completes
  // fails the test and does not hang it.
  keys("enter");
  EXPECT_EQ(current(), std::optional<std::uint64_t>(7));
  // The list pages older history in until the message is loaded.
  for (int i = 0; i < 40 && h.read([](const Ai& ai, const fendrel::App&) { return ai.find.reveal.has_value(); }); ++i)
    frame();
  EXPECT_LE(start(), 7u) << "the page holding the match was read";
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.find.reveal.has_value(); }));
  // Position 7 is now both in the file's answer and among the loaded messages, and must not appear
  // twice.
  EXPECT_EQ(matches(), (Positions{5, 7, 150})) << "matches loaded since are counted once";

}

// When the file cannot be searched, the count may miss older matches: it
// turns red and says why in its tooltip, and the loaded matches still count.
TEST_F(FindSaved, ACountThatMissesTheFileIsRed) {
  const git::sidebar::Palette palette =
      h.read([](const Ai&, const fendrel::App& app) { return git::sidebar::palette_of(app); });
  // Draws a frame and counts the glyphs in the palette's danger colour. Opacity is left out of the
  // comparison, and both kinds of sprite are counted because text may be drawn as either.
  const auto red_glyphs = [&] {
    frame();
    const fendrel::Scene* scene = fendrel::testing::test_window(h.cx, *h.window).last_drawn_scene();
    EXPECT_NE(scene, nullptr);
    std::size_t red = 0;
    const auto ink = [](fendrel::Hsla c) { return std::tuple(c.h, c.s, c.l); };
    // The expectation above does not end the lambda, so a missing scene must not be dereferenced
    // here.
    if (scene) {
      for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
        red += ink(sprite.color) == ink(palette.danger) ? 1 : 0;
      for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
        red += ink(sprite.color) == ink(palette.danger) ? 1 : 0;
    }
    return red;
  };
  const auto search = [&](std::string query) {
    type_query(std::move(query));
    h.cx.advance_clock(std::chrono::milliseconds(130));
    h.cx.run_until_parked();
  };
  open_find();
  search("needle");
  ASSERT_EQ(matches(), (Positions{5, 7, 150}));
  // The baseline: nothing else in the window uses the danger colour, so any red glyph found later
  // comes from the failed search.
  EXPECT_EQ(red_glyphs(), 0u);

  // The file is no database any more.
  for (const char* suffix : {"-wal", "-shm"})
    std::filesystem::remove(file.path.string() + suffix);
  // The write-ahead log and its index are removed first, so SQLite cannot take earlier pages from
  // them in place of this text.
  std::ofstream(file.path, std::ios::trunc) << "not a database, only text";
  // A new query is needed to make the panel ask the file again; this one also occurs in the loaded
  // message at 150.
  search("nearby");
  const std::optional<std::string> error = h.read([](const Ai& ai, const fendrel::App&) { return ai.find.error; });
  ASSERT_TRUE(error) << "the search of the file failed";
  EXPECT_EQ(matches(), Positions{150}) << "the loaded match still counts";
  EXPECT_GT(red_glyphs(), 0u) << "the count is drawn in red";
}

TEST_F(FindSaved, TheFileIsSearchedLiterally) {
  open_find();
  // Returns the file's answer alone, without the matches among the loaded messages, so a wildcard
  // taken literally in memory cannot hide one that works in the database.
  const auto saved = [&](std::string query) {
    type_query(std::move(query));
    h.cx.advance_clock(std::chrono::milliseconds(130));
    h.cx.run_until_parked();
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.find.earlier; });
  };
  EXPECT_EQ(saved("0%_"), Positions{5}) << "\"%\" and \"_\" match only themselves";
  // As a wildcard, "_" would match the blank in "Message 19", and "%" in the next query would
  // match any text with an "e". Both must find nothing.
  EXPECT_EQ(saved("e_1"), Positions{});
  EXPECT_EQ(saved("e%"), Positions{});
}

TEST_F(FindSaved, AnAnswerForAnOlderQueryIsDropped) {
  open_find();
  type_query("needle");
  // The search for "needle" is kept alive past the change, as if it had
  // already been handed to the database.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ASSERT_TRUE(ai.find.search.has_value());
    fendrel::Task<void> running = std::move(*ai.find.search);
    // A moved-from optional still holds a value, so it is emptied explicitly before the next query
    // sets its own search.
    ai.find.search.reset();
    std::move(running).detach();
  });
  type_query("lies here");
  // Both searches get past the pause now. The answer for "needle" would bring 5 and 7, so finding
  // only 19 shows that it was dropped.
  h.cx.advance_clock(std::chrono::milliseconds(130));
  h.cx.run_until_parked();
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.find.query, "lies here");
    EXPECT_EQ(ai.find.earlier, Positions{19}) << "only the answer for the query shown";
    EXPECT_FALSE(ai.find.error.has_value());
  });

  // A thread whose older messages are all loaded starts no search.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].history_start = 0; });
  // The file does hold "Another NEEDLE" at position 7, but a history start of 0 says that nothing
  // older is left to search for.
  type_query("another");
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.find.search.has_value(); }));
}

}  // namespace
}  // namespace desktop::ai
