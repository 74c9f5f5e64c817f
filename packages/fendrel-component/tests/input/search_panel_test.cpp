// The find-and-replace panel over a code editor and a text area on the test
// platform: its operations and keys, what it shows, the overlay hosts that
// keep it across frames, and bad queries.
#include "fendrel_component/input/search.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel_component/input/overlay.h"
#include "fendrel_component/locale.h"
#include "input_fixture.h"

namespace fendrel_component::input::testing {
namespace {

using overlay::InputOverlayRegistry;
using search::SearchPanel;
using fendrel_base::input::SearchSession;
using EditorState = InputBaseState<EditorMode>;
using EditorPanel = SearchPanel<EditorMode>;

class SearchPanelTest : public InputWindowTest {
 protected:
  SearchPanelTest() { open(true, {px(600), px(300)}); }

  // A code editor holding `text`, drawn by the input element and focused.
  Entity<EditorState> show_editor(std::string_view text) {
    // The content closure holds its own handle to the editor, so an editor shown this way stays
    // alive while it is the window's content. Tests about dropped inputs use make_state instead.
    Entity<EditorState> editor = make_state<EditorMode>(text);
    show([editor](Window&, App&) { return into_any_element(Input(TextInputState(editor)).height(px(200))); });
    // Keystrokes go to whatever has focus, so the editor must have it before a test presses
    // ctrl-f.
    in_win([&](Window& w, App& app) { editor.update(app, [&](EditorState& s, auto&) { s.focus(w, app); }); });
    frame();
    return editor;
  }

  // Strokes are separated by spaces: "ctrl-f a b" opens the search and then types "ab". The frame
  // drawn at the end is needed because overlay hosts are created and dropped while inputs render.
  void keys(std::string_view strokes) {
    fendrel::testing::simulate_keystrokes(test_window(cx, window), strokes);
    cx.run_until_parked();
    frame();
  }

  template <class M>
  std::optional<Entity<SearchPanel<M>>> host_panel(const Entity<InputBaseState<M>>& input) {
    // Nothing is returned when the mode has no registry yet, when this input has no host, or when
    // the host has no panel. Hosts are looked up by the input's entity id.
    return cx.update([&](App& app) -> std::optional<Entity<SearchPanel<M>>> {
      if (!app.has_global<InputOverlayRegistry<M>>())
        return std::nullopt;
      const auto& hosts = app.global<InputOverlayRegistry<M>>().hosts;
      const auto found = hosts.find(input.entity_id());
      if (found == hosts.end())
        return std::nullopt;
      return found->second.host.search_panel;
    });
  }

  template <class M>
  std::size_t host_count() {
    // A missing registry counts as zero here, so a test that cares about the difference has to ask
    // has_global itself.
    return cx.update([&](App& app) -> std::size_t {
      return app.has_global<InputOverlayRegistry<M>>() ? app.global<InputOverlayRegistry<M>>().hosts.size() : 0;
    });
  }

  // "current/count" as the panel's copy holds it.
  std::string counter(const Entity<EditorPanel>& panel) {
    // This reads the panel's session, not the editor's search, and the two can differ. The index
    // is zero-based: current 1 of 3 matches reads "2/3".
    return cx.update([&](App& app) {
      const SearchSession& s = panel.read(app).session();
      const std::size_t n = s.matcher().matches()->size();
      return n == 0 ? std::string("0/0") : std::to_string(s.matcher().current() + 1) + "/" + std::to_string(n);
    });
  }

  std::string text_of(const Entity<EditorState>& editor) {
    return cx.update([&](App& app) { return editor.read(app).text().to_string(); });
  }

  template <class F>
  decltype(auto) with_panel(const Entity<EditorPanel>& panel, F&& f) {
    // The callback gets the panel, the window and the panel's context together, which is what most
    // panel operations take. Its result is passed through.
    return in_win([&](Window& w, App& app) {
      return panel.update(app, [&](EditorPanel& p, Context<EditorPanel>& pcx) { return f(p, w, pcx); });
    });
  }

  // Focus is compared by handle id, and only the window knows which id holds it.
  bool focused_on(const Entity<InputBaseState<InputMode>>& field) {
    return in_win([&](Window& w, App& app) { return w.focused() == field.read(app).focus_handle().id(); });
  }
  bool focused_on_editor(const Entity<EditorState>& editor) {
    return in_win([&](Window& w, App& app) { return w.focused() == editor.read(app).focus_handle().id(); });
  }

  // A panel made directly over `editor`, with `query` in its field.
  Entity<EditorPanel> bare_panel(const Entity<EditorState>& editor, std::string_view query) {
    // This panel is not entered in the overlay registry, so host_panel() does not find it and its
    // life is in the test's hands.
    Entity<EditorPanel> panel = in_win([&](Window& w, App& app) { return EditorPanel::make(editor, w, app); });
    with_panel(panel, [&](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
      // The field is filled first, and the empty query passed to show_with_focus then leaves it as
      // it is. The panel is thus opened with `query` through its normal path.
      p.query_input().update(pcx, [&](auto& field, auto& fcx) { field.set_value(query, w, fcx); });
      p.show_with_focus({}, false, std::nullopt, false, w, pcx);
    });
    return panel;
  }
};

// The steps build on each other: the case toggle decides what is replaced, and the focus that
// escape hands back is what lets the final undo reach the editor.
TEST_F(SearchPanelTest, TheFullRoundFindsStepsReplacesClosesAndUndoesInOneStep) {
  Entity<EditorState> editor = show_editor("ab ab AB");
  keys("ctrl-f");
  std::optional<Entity<EditorPanel>> panel = host_panel(editor);
  ASSERT_TRUE(panel);
  EXPECT_TRUE(focused_on(cx.update([&](App& app) { return panel->read(app).query_input(); })));
  keys("a b");
  // Matching ignores case at first, so "AB" counts as the third match. After the toggle below it
  // drops out and 1/3 becomes 1/2.
  EXPECT_EQ(counter(*panel), "1/3");
  with_panel(*panel, [](EditorPanel& p, Window&, Context<EditorPanel>& pcx) { p.toggle_case(pcx); });
  frame();
  EXPECT_EQ(counter(*panel), "1/2");
  keys("enter");
  EXPECT_EQ(counter(*panel), "2/2");
  EXPECT_EQ(text_of(editor), "ab ab AB") << "Enter in the panel never reaches the editor";
  // Opening replace mode moves the focus to the replacement field, so the "x" typed next goes
  // there and not into the query.
  keys("ctrl-h");
  const auto replace_field = cx.update([&](App& app) { return panel->read(app).replace_input(); });
  EXPECT_TRUE(focused_on(replace_field));
  keys("x");
  with_panel(*panel, [](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) { p.replace_all(w, pcx); });
  frame();
  // Both lower-case matches are replaced, while "AB" stays because the search is still
  // case-sensitive.
  EXPECT_EQ(text_of(editor), "x x AB");
  keys("escape");
  EXPECT_FALSE(cx.update([&](App& app) { return editor.read(app).search().open(); }));
  EXPECT_TRUE(focused_on_editor(editor));
  EXPECT_EQ(host_count<EditorMode>(), 0u) << "a closed search drops the host";
  // One undo must bring back both replacements, so replace-all has to be a single entry in the
  // history.
  keys("ctrl-z");
  EXPECT_EQ(text_of(editor), "ab ab AB");
}

TEST_F(SearchPanelTest, AnOffsetPicksTheFirstMatchEndingAtOrAfterIt) {
  // Matches at 10..15, 20..25 and 30..35.
  Entity<EditorState> editor = show_editor("..........hello.....hello.....hello.....");
  Entity<EditorPanel> panel = bare_panel(editor, "hello");
  struct Case {
    std::size_t offset;
    std::size_t current;
  };
  // Offset 22 falls inside 20..25 and 25 is that match's end, so both give index 1; 26 is past it
  // and gives 2. Offset 40 is the end of the text, beyond the last match, and gives the last one.
  // Zero comes last so that it has to move the index back instead of finding it there already.
  for (const Case c : {Case{22, 1}, Case{25, 1}, Case{26, 2}, Case{40, 2}, Case{0, 0}}) {
    SCOPED_TRACE(c.offset);
    with_panel(panel, [&](EditorPanel& p, Window&, Context<EditorPanel>& pcx) { p.update_search_query(c.offset, pcx); });
    EXPECT_EQ(cx.update([&](App& app) { return panel.read(app).session().matcher().current(); }), c.current);
  }
  // The editor's own index is untouched even though every call above went through the panel
  // attached to it.
  EXPECT_EQ(cx.update([&](App& app) { return editor.read(app).search().matcher().current(); }), 0u)
      << "the offset moves only the panel's copy";
}

TEST_F(SearchPanelTest, NextAndPrevWrapBothWaysAndDoNothingWithoutMatches) {
  Entity<EditorState> editor = show_editor("ab ab ab");
  Entity<EditorPanel> panel = bare_panel(editor, "ab");
  // Read from the editor, not the panel, to show that stepping moves the input's own current
  // match.
  auto current = [&] { return cx.update([&](App& app) { return editor.read(app).search().matcher().current(); }); };
  auto step = [&](bool forward) {
    with_panel(panel, [&](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
      forward ? p.next(w, pcx) : p.prev(w, pcx);
    });
  };
  // Starting from index 0 of three, a step back wraps to 2 and a step forward returns to 0. Three
  // more steps go 1, 2 and back to 0.
  step(false);
  EXPECT_EQ(current(), 2u);
  step(true);
  EXPECT_EQ(current(), 0u);
  step(true);
  step(true);
  step(true);
  EXPECT_EQ(current(), 0u);
  // A second panel over the same editor gives it a query with no matches. Wrapping an index needs
  // a non-zero count, so stepping must do nothing here.
  Entity<EditorPanel> none = bare_panel(editor, "zz");
  with_panel(none, [&](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
    p.next(w, pcx);
    p.prev(w, pcx);
  });
  EXPECT_EQ(current(), 0u);
}

TEST_F(SearchPanelTest, ShiftEnterGoesBackAndSecondaryEnterForward) {
  Entity<EditorState> editor = show_editor("ab ab ab");
  keys("ctrl-f a b");
  std::optional<Entity<EditorPanel>> panel = host_panel(editor);
  ASSERT_TRUE(panel);
  // Going back from the first of three wraps to 3/3, and the forward key then wraps to 1/3, so
  // both directions are tested at an end.
  keys("shift-enter");
  EXPECT_EQ(counter(*panel), "3/3");
  keys("secondary-enter");
  EXPECT_EQ(counter(*panel), "1/3");
  // The keys contain Enter, so unchanged text shows that no line break got into the editor.
  EXPECT_EQ(text_of(editor), "ab ab ab");
}

TEST_F(SearchPanelTest, ReopeningShowsTheOldQuerySelected) {
  Entity<EditorState> editor = show_editor("abc abc");
  // Escape closes the search and its host is dropped with it, so the query shown on reopening must
  // have been kept by the input, not by the old panel.
  keys("ctrl-f a b c escape");
  EXPECT_TRUE(focused_on_editor(editor));
  // A caret, no selection: the old query comes back.
  keys("ctrl-f");
  std::optional<Entity<EditorPanel>> panel = host_panel(editor);
  ASSERT_TRUE(panel);
  // The selection runs over all three characters, 0 to 3, so typing would replace the old query at
  // once.
  cx.update([&](App& app) {
    const auto& field = panel->read(app).query_input().read(app);
    EXPECT_EQ(field.text().to_string(), "abc");
    EXPECT_EQ(field.selections().primary().start, 0u);
    EXPECT_EQ(field.selections().primary().end, 3u);
  });
  // The matches are back together with the query: two of "abc", with the first one current.
  EXPECT_EQ(counter(*panel), "1/2");
}

TEST_F(SearchPanelTest, TabMovesBetweenTheFieldsOnlyInReplaceMode) {
  Entity<EditorState> editor = show_editor("ab");
  keys("ctrl-f");
  std::optional<Entity<EditorPanel>> panel = host_panel(editor);
  ASSERT_TRUE(panel);
  const auto query = cx.update([&](App& app) { return panel->read(app).query_input(); });
  const auto replacement = cx.update([&](App& app) { return panel->read(app).replace_input(); });
  // With one visible field there is nowhere to go, so both directions leave the focus on the
  // query.
  keys("tab");
  EXPECT_TRUE(focused_on(query));
  keys("shift-tab");
  EXPECT_TRUE(focused_on(query));
  keys("ctrl-h");
  EXPECT_TRUE(focused_on(replacement));
  keys("tab");
  EXPECT_TRUE(focused_on(query));
  keys("shift-tab");
  EXPECT_TRUE(focused_on(replacement));
  // Leaving replace mode hides the field that has the focus, so the focus must move to the query
  // and not stay on a hidden field.
  keys("ctrl-h");
  EXPECT_TRUE(focused_on(query));
  EXPECT_FALSE(cx.update([&](App& app) { return panel->read(app).session().replace_mode(); }));
  // From anywhere else, the query field.
  keys("ctrl-h");
  // After the blur neither field is focused, which is the case cycle_focus has to settle without a
  // starting point.
  in_win([&](Window& w, App&) { w.blur(); });
  with_panel(*panel, [](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) { p.cycle_focus(w, pcx); });
  EXPECT_TRUE(focused_on(query));
  // No tab ended up in the document along the way.
  EXPECT_EQ(text_of(editor), "ab");
}

TEST_F(SearchPanelTest, ReplacingIsRefusedOverReadOnlyAndDisabledInputs) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    Entity<EditorState> editor = show_editor("ab ab");
    // The panel is opened while the input can still be edited, and the input is locked only
    // afterwards, as can happen under an open panel.
    Entity<EditorPanel> panel = bare_panel(editor, "ab");
    cx.update([&](App& app) {
      editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) {
        disabled ? s.set_disabled(true, ecx) : s.set_readonly(true, ecx);
      });
    });
    with_panel(panel, [](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
      // The action is called directly: the refusal has to come from the panel itself and not from
      // a missing key binding.
      p.on_action_replace(fendrel_base::input::Replace(), w, pcx);
      EXPECT_FALSE(p.session().replace_mode());
      EXPECT_FALSE(p.replaceable(pcx));
      // A replace mode left on from before is turned off, nothing replaced.
      SearchSession on = p.session();
      // The copy is forced into replace mode to imitate a session from before the lock. It is set
      // again before replace_next because replace_all has just switched the panel's session off,
      // while `on` itself is unchanged.
      on.set_replace_mode(true);
      p.set_session(on);
      p.replace_all(w, pcx);
      EXPECT_FALSE(p.session().replace_mode());
      p.set_session(on);
      p.replace_next(w, pcx);
      EXPECT_FALSE(p.session().replace_mode());
    });
    // Neither replace call may have edited the text, whatever the session claimed.
    EXPECT_EQ(text_of(editor), "ab ab");
  }
}

TEST_F(SearchPanelTest, ShowWithAnEmptyQueryKeepsTheFieldAndANonEmptyOneSendsOnce) {
  Entity<EditorState> editor = show_editor("one two one");
  Entity<EditorPanel> panel = bare_panel(editor, "two");
  const auto notes = count_notifications(editor);
  with_panel(panel, [](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
    // An empty query means that the caller has none to offer, so "two" must remain in the field.
    p.show_with_focus("", false, std::nullopt, true, w, pcx);
  });
  cx.run_until_parked();
  EXPECT_EQ(cx.update([&](App& app) { return std::string(panel.read(app).query(app).view()); }), "two");
  *notes = 0;
  // The count was cleared just before, so it covers this call alone. Filling the field could
  // itself announce a changed query, on top of the one show_with_focus sends; an exact count of
  // one catches that.
  with_panel(panel, [](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
    p.show_with_focus("one", false, std::nullopt, true, w, pcx);
  });
  cx.run_until_parked();
  EXPECT_EQ(*notes, 1) << "the silent fill does not send the query a second time";
  // "one" occurs at 0 and 8, whereas the old query "two" had a single match, so 2 shows that the
  // new query was applied.
  EXPECT_EQ(cx.update([&](App& app) { return panel.read(app).session().matcher().matches()->size(); }), 2u);
}

TEST_F(SearchPanelTest, EveryOperationAfterTheInputWasDroppedIsHarmless) {
  // The optional lets the test give up its handle in the middle. The editor is made without being
  // shown, because window content would hold it as well.
  std::optional<Entity<EditorState>> editor = make_state<EditorMode>("ab ab");
  // An untouched editor with the same text, checked at the end, shows that no operation landed on
  // another input.
  Entity<EditorState> other = make_state<EditorMode>("ab ab");
  Entity<EditorPanel> panel = bare_panel(*editor, "ab");
  editor.reset();
  // The release has to be processed before the panel is used, or its operations might still find
  // the input.
  cx.run_until_parked();
  with_panel(panel, [](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
    EXPECT_FALSE(p.replaceable(pcx));
    p.update_search_query(3, pcx);
    p.toggle_case(pcx);
    // The order goes from opening through stepping and replacing to hiding, so each call runs on
    // the state left by the ones before it. Hiding comes last and must leave the session closed,
    // with replace mode off, even though no input is there to confirm it.
    p.show_with_focus("x", true, std::nullopt, true, w, pcx);
    p.toggle_replace_mode(w, pcx);
    p.cycle_focus(w, pcx);
    p.next(w, pcx);
    p.prev(w, pcx);
    p.replace_next(w, pcx);
    p.replace_all(w, pcx);
    p.hide_with_focus(true, w, pcx);
    EXPECT_FALSE(p.session().open());
    EXPECT_FALSE(p.session().replace_mode());
  });
  // Drawing a frame afterwards also covers work that the operations might have put off until then.
  frame();
  EXPECT_EQ(text_of(other), "ab ab");
}

// This needs no window or input, just an app in which init has registered the component's actions
// and keys.
TEST(SearchPanelTab, TabIsBuiltByNameComparedAndBoundToNoKey) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) { fendrel_component::init(app); });
  cx.update([](App& app) {
    const auto& builders = app.action_registry().builders_by_name();
    const auto found = builders.find("input::Tab");
    ASSERT_NE(found, builders.end());
    // The action carries no data, so null, a number and a string must all build it and give equal
    // actions.
    for (const base::json::Value& value : {base::json::Value(), base::json::Value(3.0), base::json::Value("x")}) {
      auto built = found->second.build(value);
      ASSERT_TRUE(built);
      EXPECT_TRUE((*built)->partial_eq(search::Tab()));
      // Equality also has to tell action types apart; otherwise Tab could be taken for Escape.
      EXPECT_FALSE((*built)->partial_eq(fendrel_base::input::Escape()));
    }
    // The keymap is indexed by action type, so a missing entry means that no binding at all leads
    // to this action.
    const auto keymap = app.keymap()->borrow();
    EXPECT_FALSE(keymap->indices_by_action().contains(TypeId::of<search::Tab>()));
  });
}

TEST_F(SearchPanelTest, BadQueriesAndReplacementsNeverCrashOrReplaceWhatIsNotCounted) {
  // Every line matches the literal queries; one in a hundred holds the
  // text that is replaced, so the replace-all is a thousand edits spread
  // over the whole text.
  std::string big_text;
  // Each line is 10 bytes with its line break, so 100,000 lines make exactly the million bytes
  // reserved.
  big_text.reserve(1000000);
  for (int i = 0; i < 100000; ++i)
    big_text += i % 100 == 0 ? "a.*b[x]cd\n" : "a.*b[x]ab\n";
  // Not drawn: the matching is what is measured here, not the layout.
  Entity<EditorState> editor = make_state<EditorMode>(big_text);
  Entity<EditorPanel> panel = bare_panel(editor, "a.*b");
  auto matches = [&] { return cx.update([&](App& app) { return panel.read(app).session().matcher().matches()->size(); }); };
  EXPECT_EQ(matches(), 100000u) << "regex characters match literally";
  // An empty query, a mebibyte of one letter, bytes that are not valid UTF-8, and brackets that
  // would form a character class in a regular expression. The first three must give zero matches
  // and the last one match per line.
  const std::string queries[] = {"", std::string(1 << 20, 'q'), "\xff\xfe[", "[x]"};
  const std::size_t counts[] = {0, 0, 0, 100000};
  for (std::size_t i = 0; i < std::size(queries); ++i) {
    with_panel(panel, [&](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
      p.query_input().update(pcx, [&](auto& field, auto& fcx) { field.set_value(queries[i], w, fcx); });
      // The query is sent explicitly, without an offset, so the count does not depend on when a
      // change in the field is passed on. Stepping right after it covers next() over zero matches
      // too.
      p.update_search_query(std::nullopt, pcx);
      p.next(w, pcx);
    });
    EXPECT_EQ(matches(), counts[i]) << i;
  }
  // A replacement that holds the query: each match replaced once.
  with_panel(panel, [&](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
    p.query_input().update(pcx, [&](auto& field, auto& fcx) { field.set_value(std::string_view("cd"), w, fcx); });
    p.replace_input().update(pcx, [&](auto& field, auto& fcx) { field.set_value(std::string_view("<cd>"), w, fcx); });
    p.update_search_query(std::nullopt, pcx);
    // One line in a hundred ends in "cd": 100,000 / 100 = 1,000 matches.
    EXPECT_EQ(p.session().matcher().matches()->size(), 1000u);
    p.replace_all(w, pcx);
  });
  const std::string after = text_of(editor);
  // The first line grows from 10 to 12 bytes, so 15 bytes hold it and the first three characters
  // of the next line.
  EXPECT_EQ(after.substr(0, 15), "a.*b[x]<cd>\na.*");
  EXPECT_EQ(after.substr(990 + 2, 15), "a.*b[x]ab\na.*b[");
  // Turning "cd" into "<cd>" adds 2 bytes, and 1,000 replacements add 2,000.
  EXPECT_EQ(after.size(), big_text.size() + 2000);
  // A second pass over replaced text would find the "cd" inside "<cd>" and produce "<<cd>>".
  EXPECT_EQ(after.find("<<"), std::string::npos) << "no match replaced twice";
}

// ---------------------------------------------------------------------------
// The overlay hosts

TEST_F(SearchPanelTest, HostsComeWithAnOpenSearchAndGoWithIt) {
  Entity<EditorState> editor = show_editor("ab");
  EXPECT_EQ(host_count<EditorMode>(), 0u);
  // Checked apart from the count because host_count() gives zero for a missing registry too. The
  // editor has been drawn by now, so drawing an idle input must not create the registry.
  EXPECT_FALSE(cx.update([](App& app) { return app.has_global<InputOverlayRegistry<EditorMode>>(); }))
      << "no registry before an input needs one";
  keys("ctrl-f");
  EXPECT_EQ(host_count<EditorMode>(), 1u);
  keys("escape");
  EXPECT_EQ(host_count<EditorMode>(), 0u);
}

TEST_F(SearchPanelTest, OnlyChangesFromTheInputSideReShowThePanel) {
  Entity<EditorState> editor = show_editor("ab ab");
  keys("ctrl-f");
  std::optional<Entity<EditorPanel>> panel = host_panel(editor);
  ASSERT_TRUE(panel);
  const auto query = cx.update([&](App& app) { return panel->read(app).query_input(); });
  // Typing: no re-show, which would select the whole field again.
  keys("a b");
  cx.update([&](App& app) {
    const auto& field = query.read(app);
    EXPECT_EQ(field.text().to_string(), "ab");
    EXPECT_EQ(field.selections().primary().start, 2u) << "the caret stays where the user typed";
  });
  // Replace mode toggled in the panel: no re-show either.
  keys("ctrl-h");
  // The focus has gone to the replacement field; a re-show would have pulled it back to the query.
  EXPECT_FALSE(focused_on(query));
  // Opening again from the editor, focus elsewhere: re-shown and focused.
  in_win([&](Window& w, App& app) { editor.update(app, [&](EditorState& s, auto&) { s.focus(w, app); }); });
  frame();
  keys("ctrl-f");
  EXPECT_TRUE(focused_on(query));
  // The second press comes while the panel itself has the focus, so the shortcut must work from
  // there too.
  keys("ctrl-f");
  EXPECT_TRUE(focused_on(query));
  cx.update([&](App& app) {
    // Here the re-show is wanted, and its mark is the whole query selected, 0 to 2, where typing
    // had left a caret at 2.
    EXPECT_EQ(query.read(app).selections().primary().start, 0u);
    EXPECT_EQ(query.read(app).selections().primary().end, 2u);
  });
  // A query set from the input side is shown in the field.
  in_win([&](Window& w, App& app) {
    editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) {
      // The selection covers the first character, and opening a search takes the selected text as
      // its query. So "a" replaces "ab" without anything being typed into the panel.
      fendrel_base::input::CursorSelection first;
      first.end = 1;
      s.set_selections(fendrel_base::input::Selections({first}));
      s.focus(w, app);
      s.open_search(fendrel_base::input::SearchRequest::Find, ecx);
    });
  });
  // The field is updated when the host next renders, so the new query is visible after a frame and
  // not straight after open_search.
  frame();
  EXPECT_EQ(cx.update([&](App& app) { return query.read(app).text().to_string(); }), "a");
}

TEST_F(SearchPanelTest, DroppedInputsAreSweptByTheNextIdleRenderOfTheirMode) {
  using Area = InputBaseState<TextareaMode>;
  // Neither area is drawn by the window; render_overlays is called by hand, so the test decides
  // exactly which input renders and when.
  Entity<Area> area = make_state<TextareaMode>("ab");
  std::optional<Entity<Area>> dropped = make_state<TextareaMode>("ab");
  auto open_search = [&](const Entity<Area>& state) {
    cx.update([&](App& app) {
      state.update(app, [](Area& s, Context<Area>& scx) {
        // Searching is switched on before the search is opened, since a text area is used here and
        // not a code editor.
        s.set_searchable(true, scx);
        s.open_search(fendrel_base::input::SearchRequest::Find, scx);
      });
    });
  };
  open_search(area);
  open_search(*dropped);
  in_win([&](Window& w, App& app) {
    overlay::render_overlays(area, w, app);
    overlay::render_overlays(*dropped, w, app);
  });
  EXPECT_EQ(host_count<TextareaMode>(), 2u);
  dropped.reset();
  cx.run_until_parked();
  // This area's search is still open, so its render has overlays to show and leaves other hosts
  // alone, even that of an input already gone.
  in_win([&](Window& w, App& app) { overlay::render_overlays(area, w, app); });
  EXPECT_EQ(host_count<TextareaMode>(), 2u) << "kept until an input of the mode renders without overlays";
  // Each mode has a registry of its own, so text areas add nothing to the count for plain inputs.
  EXPECT_EQ(host_count<InputMode>(), 0u);
  cx.update([&](App& app) { area.update(app, [](Area& s, Context<Area>& scx) { s.close_search(scx); }); });
  in_win([&](Window& w, App& app) {
    // With its search closed, the area renders without overlays. That one call drops its own host
    // and also sweeps the one whose input no longer exists, taking the count from 2 to 0.
    const InputOverlays none = overlay::render_overlays(area, w, app);
    EXPECT_FALSE(none.search_panel);
    EXPECT_TRUE(none.popovers.empty());
  });
  EXPECT_EQ(host_count<TextareaMode>(), 0u);
}

// The input element's callbacks stay in the window until the next frame is
// drawn; they must not keep the input alive meanwhile, or the sweep of that
// frame would find it alive and keep its host, panel and fields a frame
// longer, or for good when no input of the mode draws again.
TEST_F(SearchPanelTest, ADroppedInputIsReleasedAtOnceAndItsHostGoesWithTheNextFrame) {
  std::optional<Entity<EditorState>> dropped = make_state<EditorMode>("ab ab");
  Entity<EditorState> kept = make_state<EditorMode>("cd");
  // The weak handle lets the content closure and the later checks refer to the editor without
  // keeping it alive.
  const WeakEntity<EditorState> weak = dropped->downgrade();
  // Shared with the content closure, so the test can take the editor out of the next frame while
  // the last one's listeners are still in place.
  auto drawn = std::make_shared<bool>(true);
  show([weak, kept, drawn](Window&, App&) {
    Div column = div();
    // The strong handle from upgrade() lives just for this statement, so drawing does not prolong
    // the editor's life beyond what the element itself holds.
    if (std::optional<Entity<EditorState>> editor = weak.upgrade(); editor && *drawn)
      column.push_child(into_any_element(Input(TextInputState(*editor)).height(px(100))));
    column.push_child(into_any_element(Input(TextInputState(kept)).height(px(100))));
    return into_any_element(std::move(column));
  });
  in_win([&](Window& w, App& app) { dropped->update(app, [&](EditorState& s, auto&) { s.focus(w, app); }); });
  frame();
  keys("ctrl-f a b");
  std::optional<Entity<EditorPanel>> panel = host_panel(*dropped);
  ASSERT_TRUE(panel);
  // Weak handles to the panel and its field show later whether dropping the host really releases
  // them.
  const WeakEntity<EditorPanel> weak_panel = panel->downgrade();
  const WeakEntity<InputBaseState<InputMode>> weak_field = cx.update([&](App& app) {
    return panel->read(app).query_input().downgrade();
  });
  // The test's own strong handle would keep the panel alive and spoil the checks at the end.
  panel.reset();
  // A drag over the dropped editor's text, then its owner lets it go.
  test_window(cx, window).simulate_input(PlatformInput(MouseDownEvent{{px(40), px(60)}, MouseButton::Left, 1, {}, false}));
  cx.run_until_parked();
  *drawn = false;
  dropped.reset();
  cx.run_until_parked();
  // No frame has been drawn since the drop, so the old listeners are still registered; the editor
  // can be gone only if they hold it weakly.
  EXPECT_FALSE(weak.upgrade()) << "nothing the last frame left behind holds the input";
  // The drag goes on over listeners whose input is gone.
  test_window(cx, window).simulate_input(PlatformInput(MouseMoveEvent{{px(60), px(70)}, MouseButton::Left, {}}));
  test_window(cx, window).simulate_input(PlatformInput(MouseUpEvent{{px(60), px(70)}, MouseButton::Left, 1, {}}));
  cx.run_until_parked();
  // The host outlives its input until some render of the mode sweeps it, and no frame has been
  // drawn yet.
  EXPECT_EQ(host_count<EditorMode>(), 1u);
  frame();
  EXPECT_EQ(host_count<EditorMode>(), 0u) << "swept by the first frame in which the other editor draws";
  // With the host gone, nothing else may hold the panel, and with the panel gone, nothing may hold
  // its query field.
  EXPECT_FALSE(weak_panel.upgrade());
  EXPECT_FALSE(weak_field.upgrade());
  // The drag that went on over the dropped editor must not have changed the one that remains.
  EXPECT_EQ(text_of(kept), "cd");
}

TEST_F(SearchPanelTest, IdleInputsNeverTouchTheRegistry) {
  Entity<EditorState> editor = show_editor("ab");
  Entity<EditorState> idle = make_state<EditorMode>("cd");
  show([editor, idle](Window&, App&) {
    Div column = div();
    column.push_child(into_any_element(Input(TextInputState(editor))));
    column.push_child(into_any_element(Input(TextInputState(idle))));
    return into_any_element(std::move(column));
  });
  // One open and close first, so the registry exists and is empty. The observer below is then
  // attached to a registry that idle renders could in fact touch.
  cx.update([&](App& app) {
    editor.update(app, [](EditorState& s, auto& scx) { s.open_search(fendrel_base::input::SearchRequest::Find, scx); });
  });
  frame();
  cx.update([&](App& app) { editor.update(app, [](EditorState& s, auto& scx) { s.close_search(scx); }); });
  frame();
  ASSERT_EQ(host_count<EditorMode>(), 0u);
  // The counter is shared because the detached observer outlives this statement and keeps its own
  // reference.
  auto calls = std::make_shared<int>(0);
  cx.update([&](App& app) {
    app.observe_global<InputOverlayRegistry<EditorMode>>([calls](App&) {
         ++*calls;
         return true;
       })
        .detach();
  });
  cx.run_until_parked();
  for (int i = 0; i < 3; ++i) {
    // The refresh forces the window to draw again, even though nothing in it has changed.
    in_win([](Window& w, App&) { w.refresh(); });
    frame();
  }
  // Writing to a global wakes its observers, so even a sweep that finds nothing would show up here
  // if it wrote to the registry on each frame.
  EXPECT_EQ(*calls, 0);
  // The observer does hear the registry change: a host made and dropped.
  cx.update([&](App& app) {
    editor.update(app, [](EditorState& s, auto& scx) { s.open_search(fendrel_base::input::SearchRequest::Find, scx); });
  });
  frame();
  cx.update([&](App& app) { editor.update(app, [](EditorState& s, auto& scx) { s.close_search(scx); }); });
  frame();
  // At least two changes are heard, one when the host is made and one when it is dropped. This
  // shows that the zero above came from silence and not from an observer that hears nothing.
  EXPECT_GE(*calls, 2);
  // Once the last host has gone, further frames must be as quiet as before the search was opened.
  const int after_close = *calls;
  frame();
  frame();
  EXPECT_EQ(*calls, after_close);
}

// ---------------------------------------------------------------------------
// The bar

TEST_F(SearchPanelTest, TheCounterNeverPassesTheCountWithAStaleCopy) {
  Entity<EditorState> editor = show_editor("ab ab ab");
  Entity<EditorPanel> panel = bare_panel(editor, "ab");
  with_panel(panel, [](EditorPanel& p, Window& w, Context<EditorPanel>& pcx) {
    p.prev(w, pcx);  // the input's current: 2
    // The offset lies far past the 8 bytes of text, so the panel's copy settles on its last match,
    // index 2.
    p.update_search_query(100, pcx);
  });
  // The text shrinks under the copy: one match left, the copy still says 3.
  in_win([&](Window& w, App& app) {
    editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) { s.replace_text("ab", w, ecx); });
  });
  // The copy's index is still 2, which would read as 3, but the count passed in is 1, so the
  // number shown is capped to "1/1".
  EXPECT_EQ(search::counter_text(cx.update([&](App& app) { return panel.read(app).session().matcher().current(); }), 1),
            "1/1");
  // With no matches both numbers are zero, whatever index is left over. The next line is the
  // ordinary case, where index 2 is shown as 3.
  EXPECT_EQ(search::counter_text(7, 0), "0/0");
  EXPECT_EQ(search::counter_text(2, 17), "3/17");
}

TEST_F(SearchPanelTest, TheReplaceButtonsFollowTheLocale) {
  // The keys are literal strings, and the second contains a space, so renaming either means
  // changing the locale table as well.
  EXPECT_EQ(locale::translate("Input.Replace"), "Replace");
  EXPECT_EQ(locale::translate("Input.Replace All"), "Replace All");
}

}  // namespace
}  // namespace fendrel_component::input::testing
