// The shortcut editor over the test platform: what each keystroke of a
// recording does (modifiers alone, keys without Ctrl, Alt or Win, function
// keys, another command's keys, a built-in binding's, the command's own,
// its default keys, Escape alone and with Shift), the row and section
// resets, moving a recording to another row, keystrokes of another window,
// the new chord acting at once and named by every tooltip, and overrides of
// every shape read from settings.json.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"
#include "settings_fixture.h"

namespace desktop::shell {

using namespace commands;

namespace {

using fendrel::A11yRole;
using fendrel::Window;

constexpr fendrel::Size<fendrel::Pixels> k_editor_tall{fendrel::Pixels(1360), fendrel::Pixels(2000)};

// One key as the platform reports it: parsed keys, or a raw key name with
// its modifiers and character.
struct EditorKey {
  EditorKey(const char* keys) : typed(keys) {}  // NOLINT(google-explicit-constructor)
  EditorKey(const char* name, fendrel::Modifiers held, std::optional<std::string> character = std::nullopt)
      : key(name), modifiers(held), key_char(std::move(character)) {}
  const char* typed = nullptr;
  const char* key = nullptr;
  fendrel::Modifiers modifiers{};
  std::optional<std::string> key_char;
};

struct EditorFixture : SettingsFixture {
  void open_editor(std::string_view members = "") {
    open_page(members, k_editor_tall);
    ASSERT_TRUE(click("Keyboard shortcuts", A11yRole::Tab));
  }
  void press_key(const EditorKey& k) {
    if (k.typed) {
      keys(k.typed);
      return;
    }
    test_window().simulate_input(fendrel::KeyDownEvent{fendrel::Keystroke{k.modifiers, k.key, k.key_char}});
    test_window().simulate_input(fendrel::KeyUpEvent{fendrel::Keystroke{k.modifiers, k.key, k.key_char}});
    frame();
  }
  std::optional<std::string> recording() {
    return in_desktop([](Desktop& d, Window&, auto&) -> std::optional<std::string> {
      if (!d.recording)
        return std::nullopt;
      return std::string(d.recording->id);
    });
  }
  std::optional<std::string> note() {
    return in_desktop([](Desktop& d, Window&, auto&) -> std::optional<std::string> {
      if (!d.recording || !d.recording->note)
        return std::nullopt;
      return std::string(d.recording->note->view());
    });
  }
  shortcuts::Overrides overrides() {
    return in_desktop([](Desktop& d, Window&, auto&) { return d.settings.shortcuts; });
  }
  std::uint64_t save_jobs() {
    return in_desktop([](Desktop& d, Window&, auto&) { return d.save_jobs; });
  }
};

TEST(ShortcutEditor, EachKeystrokeOfARecordingIsJudgedInOrder) {
  struct Case {
    const char* why;
    const char* overrides;  // the "shortcuts" object's members
    const char* row;        // the label of the row recorded
    std::vector<EditorKey> keys;
    // After the keys: still recording, the note, and the override of the
    // recorded command (none: absent).
    bool recording;
    std::optional<std::string> note;
    std::optional<std::string> stored;
  };
  const std::string needs(settings_page::k_shortcut_needs_modifier);
  const std::vector<Case> cases = {
      {"modifiers alone wait", "", "New thread",
       {{"shift", {.shift = true}}, {"control", {.control = true}}, {"alt", {.alt = true}},
        {"platform", {.platform = true}}, {"", {}}},
       true, std::nullopt, std::nullopt},
      {"a plain letter", "", "New thread", {{"a"}}, true, needs, std::nullopt},
      {"Shift does not count", "", "New thread", {{"shift-a"}}, true, needs, std::nullopt},
      {"Shift with Escape is judged", "", "New thread", {{"shift-escape"}}, true, needs, std::nullopt},
      {"Escape alone cancels", "", "New thread", {{"a"}, {"escape"}}, false, std::nullopt, std::nullopt},
      {"a function key alone", "", "New thread", {{"f19"}}, false, std::nullopt, "f19"},
      {"a function key with Shift", "", "New thread", {{"shift-f18"}}, false, std::nullopt, "shift-f18"},
      {"another command's keys", "", "New thread", {{"ctrl-w"}}, true, "Ctrl W is used by Close file.", std::nullopt},
      {"another command's override", R"("show-git": "alt-g")", "New thread", {{"alt-g"}}, true,
       "Alt G is used by Show Git.", std::nullopt},
      {"a built-in binding's keys", "", "New thread", {{"ctrl-="}}, true, "Ctrl = is used by Zoom in.", std::nullopt},
      {"a refusal, then free keys", "", "New thread", {{"a"}, {"ctrl-alt-j"}}, false, std::nullopt, "ctrl-alt-j"},
      {"the command's own keys", "", "Open project", {{"ctrl-o"}}, false, std::nullopt, std::nullopt},
      {"its default keys drop the override", R"("open-project": "ctrl-alt-o")", "Open project", {{"ctrl-o"}}, false,
       std::nullopt, std::nullopt},
      {"no default keys", "", "Move project to new window", {{"ctrl-alt-m"}}, false, std::nullopt, "ctrl-alt-m"},
      {"every modifier", "", "New thread", {{"fn-ctrl-alt-super-shift-k"}}, false, std::nullopt,
       "fn-ctrl-alt-super-shift-k"},
      {"an unknown key name", "", "New thread", {{"xf86launcha", {.control = true}}}, false, std::nullopt,
       "ctrl-xf86launcha"},
      {"a character that is not UTF-8", "", "New thread", {{"q", {.control = true, .alt = true}, "\xff"}},
       false, std::nullopt, "ctrl-alt-q"},
      {"a key name that is not UTF-8 is passed over", "", "New thread", {{"\xfe", {.control = true}}}, true,
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    struct Run : EditorFixture {
      void TestBody() override {}
    } run;
    run.open_editor(*c.overrides ? std::string("\"shortcuts\": {") + c.overrides + "}" : std::string());
    const std::uint64_t jobs = run.save_jobs();
    ASSERT_TRUE(run.click(std::string("Change ") + c.row));
    ASSERT_TRUE(run.recording());
    for (const EditorKey& k : c.keys)
      run.press_key(k);
    EXPECT_EQ(run.recording().has_value(), c.recording);
    EXPECT_EQ(run.note(), c.note);
    const shortcuts::Row* row = nullptr;
    for (const shortcuts::Group& group : shortcuts::groups())
      for (const shortcuts::Row& r : group.rows)
        if (r.label == c.row)
          row = &r;
    ASSERT_NE(row, nullptr);
    const shortcuts::Overrides now = run.overrides();
    const auto found = now.find(std::string(row->id));
    EXPECT_EQ(found == now.end() ? std::nullopt : std::optional(found->second), c.stored);
    if (c.note) {
      EXPECT_TRUE(run.shown(*c.note, A11yRole::Alert)) << "the refusal shows under the label";
    }
    if (c.stored) {
      EXPECT_GT(run.save_jobs(), jobs) << "saved";
    }
    // The file agrees: the override written, or absent (a default keys'
    // override dropped from it too).
    const settings::Settings written = run.saved();
    const auto in_file = written.shortcuts.find(std::string(row->id));
    EXPECT_EQ(in_file == written.shortcuts.end() ? std::nullopt : std::optional(in_file->second), c.stored);
    if (!c.recording && !c.stored && std::string_view(c.why) == "the command's own keys") {
      EXPECT_EQ(run.save_jobs(), jobs) << "nothing is saved";
    }
  }
}

TEST_F(EditorFixture, ResetButtonsShowForOverridesAndPutTheDefaultsBack) {
  // An override equal to the default still counts as one.
  open_editor(R"("shortcuts": {"open-project": "secondary-o"})");
  EXPECT_TRUE(shown("Reset all"));
  EXPECT_TRUE(shown("Reset Open project"));
  EXPECT_FALSE(shown("Reset Save file"));
  ASSERT_TRUE(click("Reset Open project"));
  EXPECT_FALSE(shown("Reset all"));
  EXPECT_TRUE(saved().shortcuts.empty());

  // A command without default keys, recorded and reset, is unbound again.
  ASSERT_TRUE(click("Change Move project to new window"));
  keys("ctrl-alt-m");
  EXPECT_TRUE(shown("Move project to new window: Ctrl Alt M", A11yRole::Row));
  ASSERT_TRUE(click("Reset Move project to new window"));
  EXPECT_TRUE(shown("Move project to new window: None", A11yRole::Row));
  EXPECT_TRUE(overrides().empty());

  // Reset all ends a running recording.
  ASSERT_TRUE(click("Change Save file"));
  keys("ctrl-alt-s");
  ASSERT_TRUE(click("Change Find file"));
  ASSERT_TRUE(click("Reset all"));
  EXPECT_FALSE(recording());
  EXPECT_TRUE(saved().shortcuts.empty());
}

TEST_F(EditorFixture, ChangeOnAnotherRowMovesTheRecordingAndCancelEndsIt) {
  open_editor();
  ASSERT_TRUE(click("Change New thread"));
  keys("a");
  ASSERT_TRUE(note());
  ASSERT_TRUE(click("Change Find file"));
  EXPECT_EQ(recording(), std::optional<std::string>("find-file"));
  EXPECT_FALSE(note()) << "the note goes with the old recording";
  EXPECT_TRUE(shown("Cancel Find file"));
  EXPECT_TRUE(shown("Find file: " + std::string(settings_page::k_shortcut_prompt), A11yRole::Row));
  ASSERT_TRUE(click("Cancel Find file"));
  EXPECT_FALSE(recording());
  // Closing the page ends a recording too.
  ASSERT_TRUE(click("Change Find file"));
  dispatch(CloseSettings{});
  EXPECT_FALSE(recording());
}

TEST_F(EditorFixture, KeysOfAnotherWindowAreNotTaken) {
  open_editor();
  ASSERT_TRUE(click("Change New thread"));
  const fendrel::AnyWindowHandle other =
      fendrel::testing::open_view<fendrel::testing::Blank>(*cx, [](auto&) { return fendrel::testing::Blank{}; });
  fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(*cx, other), "ctrl-alt-j");
  cx->run_until_parked();
  frame();
  EXPECT_EQ(recording(), std::optional<std::string>("new-thread"));
  EXPECT_TRUE(overrides().empty());
}

TEST_F(EditorFixture, AnAcceptedChordActsAtOnceAndEveryTooltipNamesIt) {
  open_editor();
  auto rail_keys = [&] {
    const std::optional<fendrel::A11yNode> git = node("Git", A11yRole::Tab);
    return git ? git->keyboard_shortcut.value_or("") : std::string("no Git button");
  };
  EXPECT_EQ(rail_keys(), "Ctrl+4") << "the rail's button names the default";
  ASSERT_TRUE(click("Change Show Git"));
  keys("alt-g");
  ASSERT_FALSE(recording());
  EXPECT_EQ(rail_keys(), "Alt+G");
  EXPECT_EQ(with_app([](fendrel::App& app) { return shortcuts::with_hint("Show Git", "show-git", app).str(); }),
            "Show Git \u00b7 Alt+G");
  // The page's keys still go to the window: the new chord shows the page.
  in_desktop([](Desktop& d, Window& w, auto&) { w.focus(d.focus); });
  dispatch(CloseSettings{});
  keys("alt-g");
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.mode; }), Mode::Git);
  keys("ctrl-2");
  keys("ctrl-4");
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.mode; }), Mode::Files)
      << "the default chord no longer acts";
}

// Overrides of every shape read from settings.json are drawn as they are
// stored and bound only where they are one keystroke.
TEST_F(EditorFixture, StoredOverridesOfEveryShapeAreDrawnAsStored) {
  std::string members = R"("shortcuts": {"open-project": "", "save-file": "ctrl-a-b-", "find-file": ")" +
                        std::string(65536, 'x') + "\"";
  for (int i = 0; i < 1000; ++i)
    members += ", \"unknown-" + std::to_string(i) + "\": \"ctrl-" + std::to_string(i % 10) + "\"";
  members += "}";
  open_editor(members);
  EXPECT_TRUE(shown("Open project: None", A11yRole::Row)) << "an empty override unbinds";
  EXPECT_TRUE(shown("Reset all")) << "unknown ids count as overrides";
  EXPECT_TRUE(shown("Save file: ctrl-a-b-", A11yRole::Row)) << "a text that is no keystroke shows as written";
  EXPECT_TRUE(shown("Find file: " + std::string(48, 'x') + "\u2026", A11yRole::Row)) << "a long one, cut";
  // The page still records.
  ASSERT_TRUE(click("Change New thread"));
  keys("ctrl-alt-j");
  EXPECT_EQ(overrides().at("new-thread"), "ctrl-alt-j");
  EXPECT_EQ(overrides().size(), 1004u) << "the unknown ids are carried along";
}

}  // namespace
}  // namespace desktop::shell
