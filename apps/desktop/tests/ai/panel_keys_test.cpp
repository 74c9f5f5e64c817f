// The panel's keystroke interceptor over a test window: which handler each
// key reaches for each open popup, picker or focus, and which keys it stops
// before the window's own bindings.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel_component/init.h"
#include "panel_fixture.h"

namespace desktop::ai::panel_keys_tests {

using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

struct PanelKeys : ::testing::Test {
  PanelHarness h;
  fendrel::Subscription after;
  // Whether the last keystroke still propagated once the panel had seen it.
  std::optional<bool> propagated;

  void SetUp() override {
    // The popups draw with the component library, as in the program.
    h.cx.update([](fendrel::App& app) { fendrel_component::init(app); });
    h.open();
    // Installed after the panel's, so it sees what the panel left.
    after = h.cx.update([&](fendrel::App& app) {
      return app.intercept_keystrokes([this](const fendrel::KeystrokeEvent&, fendrel::Window&, fendrel::App& app) {
        propagated = app.propagate_event();
        return true;
      });
    });
  }
  void focus_composer() {
    h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.focus_thread(window, cx); });
    h.cx.run_until_parked();
  }
  // Types `keys` and lets the panel and the window act on them.
  void type(std::string_view keys) {
    h.reset_counts();
    propagated.reset();
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, *h.window), keys);
    h.cx.run_until_parked();
  }
};

TEST_F(PanelKeys, OpenPopupsTakeKeysInTheirOrder) {
  struct Case {
    const char* name;
    std::function<void(Ai&, fendrel::Window&, Cx&)> set_up;
    const char* keys;
  };
  const std::vector<Case> cases = {
      {"search palette first", [](Ai& ai, fendrel::Window&, Cx&) {
         ai.search_open = true;
         ai.options_open = true;
       }, "down"},
      {"find bar with its input focused",
       [](Ai& ai, fendrel::Window& window, Cx& cx) {
         ai.find.shown = true;
         ai.options_open = true;
         window.focus(ai.find_input.read(cx.app()).focus_handle());
       },
       // Find's own keys would stop here; one it leaves goes to the input,
       // never on to the options picker.
       "ctrl-enter"},
      {"find bar open but not focused",
       [](Ai& ai, fendrel::Window&, Cx&) {
         ai.find.shown = true;
         ai.options_open = true;
       },
       "enter"},
      // The picker and the branch menu leave keys alone while the focus is
      // outside them; their own keys are tested with the picker.
      {"options picker before the branch menu", [](Ai& ai, fendrel::Window&, Cx&) {
         ai.options_open = true;
         ai.branch_menu_open = true;
       }, "up"},
      {"branch menu", [](Ai& ai, fendrel::Window&, Cx&) { ai.branch_menu_open = true; }, "up"},
      {"nothing open and no focus", [](Ai&, fendrel::Window&, Cx&) {}, "up"},
  };
  for (const Case& c : cases) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.search_open = ai.options_open = ai.branch_menu_open = ai.find.shown = false;
      window.focus(ai.thread_focus);
      c.set_up(ai, window, cx);
    });
    h.cx.run_until_parked();
    const auto rows = [&] {
      return h.read([](const Ai& ai, const fendrel::App&) { return std::pair{ai.model_cursor, ai.branch_menu.selected}; });
    };
    const auto before = rows();
    type(c.keys);
    EXPECT_EQ(rows(), before) << c.name << ": the options picker and the branch menu keep their rows";
    // The palette keeps its navigation keys; the others pass theirs on.
    EXPECT_EQ(propagated, std::optional<bool>(std::string_view(c.name) != "search palette first")) << c.name;
  }
}

TEST_F(PanelKeys, EscapeClosesOneThingAtATime) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.image_view = "/tmp/picture.png";
    ai.stash_open = true;
    ai.threads[0].queue_edit = queue::QueueEdit{};
    ai.threads[0].prompt_edit = fork::PromptEdit{};
    ai.marked = {0};
  });
  focus_composer();

  type("escape");
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.image_view.has_value(); }));
  EXPECT_EQ(propagated, std::optional<bool>(false));

  // The stash list closes first.
  type("escape");
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash_open; }));
  EXPECT_EQ(propagated, std::optional<bool>(false));

  type("escape");
  EXPECT_EQ(propagated, std::optional<bool>(false));
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].queue_edit.has_value(); }))
      << "the queue edit is cancelled";

  type("escape");
  EXPECT_EQ(propagated, std::optional<bool>(false));
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].prompt_edit.has_value(); }))
      << "the prompt edit is cancelled";

  type("escape");
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.marked.empty(); }));
  EXPECT_EQ(propagated, std::optional<bool>(false));

  // With nothing left, Escape goes on to the input.
  type("escape");
  EXPECT_EQ(propagated, std::optional<bool>(true));
}

TEST_F(PanelKeys, ComposerShortcutsLookOnlyAtControlShiftAndAlt) {
  focus_composer();
  struct Case {
    const char* keys;
    bool propagated;
  };
  const std::vector<Case> cases = {
      {"ctrl-s", false},
      {"ctrl-shift-s", true},
      {"ctrl-alt-s", true},
      // Ctrl+Enter with nothing to steer goes on to the composer's own Enter,
      // which sends (nothing, the draft being empty) and breaks no line.
      {"ctrl-enter", true},
      {"ctrl-shift-enter", true},
      {"ctrl-super-enter", true},
      // A plain letter goes on into the composer, which the panel draws,
      // and is typed there: the mention list looks at the text.
      {"s", true},
  };
  for (const Case& c : cases) {
    type(c.keys);
    EXPECT_EQ(propagated, std::optional<bool>(c.propagated)) << c.keys;
  }

  // An open mention picker takes every key of the composer; one with a
  // modifier it lets pass to the input, and nothing else hears it.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.mentions.token = MentionToken{0, 4, "src"}; });
  type("ctrl-s");
  EXPECT_EQ(propagated, std::optional<bool>(true));
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash_open; }));
}

TEST_F(PanelKeys, KeysOfAnotherWindowOrAGonePanelPassUntouched) {
  focus_composer();
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.image_view = "/tmp/picture.png"; });
  std::optional<fendrel::AnyWindowHandle> other;
  h.cx.update([&](fendrel::App& app) {
    auto opened = app.open_window({}, [](fendrel::Window&, fendrel::App& app) {
      return fendrel::AnyView(app.new_entity<fendrel::testing::Blank>(
          [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; }));
    });
    ASSERT_TRUE(opened.has_value());
    other = *opened;
  });
  h.cx.run_until_parked();
  h.reset_counts();
  propagated.reset();
  fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, *other), "escape");
  h.cx.run_until_parked();
  EXPECT_EQ(propagated, std::optional<bool>(true));
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.image_view.has_value(); }));

  h.drop();
  propagated.reset();
  fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, *other), "escape");
  h.cx.run_until_parked();
  EXPECT_EQ(propagated, std::optional<bool>(true));
}

}  // namespace desktop::ai::panel_keys_tests
