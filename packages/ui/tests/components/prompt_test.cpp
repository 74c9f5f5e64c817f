// The program's prompt in a test window over the component theme: the keys
// a dialog has (Escape the safe answer, Enter the focused one, Tab and
// Shift+Tab round the buttons, Space a press), none of them reaching the
// window beneath, the focus ring after a key, the focus given back, and
// the dialog a screen reader finds.
#include "tavrolith_ui/components/prompt.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/prompt_outcome.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "fendrel_component/theme/theme.h"

namespace tavrolith_ui::components {
namespace {

using namespace fendrel;
namespace ft = fendrel::testing;
using ft::PromptOutcome;

// The window beneath: one focusable box that records the keys reaching it.
struct PromptBeneath {
  FocusHandle focus;
  // Shared with the rig, which reads what the view records. Just the key's name is stored, without
  // its modifiers.
  std::shared_ptr<std::vector<std::string>> keys;
  AnyElement render(Window&, Context<PromptBeneath>&) {
    // The box fills the 600 by 400 window and tracks the focus handle, so while it has the focus a
    // key that gets past the prompt ends up in the list.
    return into_any_element(ft::sized(div(), 600, 400).track_focus(focus).on_key_down(
        [keys = keys](const KeyDownEvent& event, Window&, App&) { keys->push_back(event.keystroke.key); }));
  }
};

// Sets up the app, the prompt builder and a focused window beneath, then offers the steps a test
// takes: ask, type, and look at the focus or the reader's tree. Each step that changes something
// also draws a frame, so a test can check the result at once.
struct PromptRig {
  PromptRig() {
    cx.update([](App& app) {
      fendrel_component::init(app);
      // Installed before any prompt is asked, so that each one in these tests is built by
      // themed_prompt.
      app.set_prompt_builder(PromptBuilder::custom(&themed_prompt));
    });
    handle = ft::open_view<PromptBeneath>(
        cx,
        [&](Context<PromptBeneath>& context) {
          // A focus handle can only be made from the app's focus handles, which is why the member
          // is optional and gets its value while the view is being built.
          focus.emplace(context.app().focus_handles());
          return PromptBeneath{*focus, keys};
        },
        {px(600), px(400)});
    // The box is drawn once before it is given the focus, so the handle already belongs to an
    // element on screen; the second frame then shows the window with the focus in place.
    frame();
    ft::in_window(cx, handle, [&](Window& window, App&) { window.focus(*focus); });
    frame();
  }
  ft::TestWindow& test_window() { return ft::test_window(cx, handle); }
  void frame() {
    // Pending tasks run to the end before the frame is asked for, so that work queued by an answer
    // or a focus change is part of what gets drawn.
    cx.run_until_parked();
    test_window().simulate_request_frame();
  }
  // The outcome is shared with the prompt and filled in when an answer is chosen, which is after
  // this returns. The frame draws the dialog first, so keys typed next find its buttons.
  std::shared_ptr<PromptOutcome> ask(std::vector<std::string_view> answers) {
    std::shared_ptr<PromptOutcome> outcome = ft::in_window(cx, handle, [&](Window& window, App& app) {
      return ft::ask_prompt(window, app, PromptLevel::Warning, "This project has unsaved files",
                            "Keep editing to save your changes, or discard them and close the project.", answers);
    });
    frame();
    return outcome;
  }
  // Takes keystrokes separated by spaces, with modifiers joined by a hyphen: "shift-tab enter" is
  // two strokes.
  void keys_typed(std::string_view keystrokes) {
    ft::simulate_keystrokes(test_window(), keystrokes);
    frame();
  }
  bool has_prompt() {
    return ft::in_window(cx, handle, [](Window& window, App&) { return window.has_prompt(); });
  }
  std::optional<FocusId> focused() {
    return ft::in_window(cx, handle, [](Window& window, App&) { return window.focused(); });
  }
  // The tree a reader is sent once it connects, as it stands now: the
  // nodes reached from the root, by id.
  std::map<A11yNodeId, A11yNode> reader_tree(A11yNodeId* focus) {
    // The reader connects once for each rig; later calls carry on with the same connection and its
    // growing list of updates.
    if (!reader) {
      test_window().simulate_a11y_activation();
      reader = true;
    }
    frame();
    // An update may carry just some of the nodes, so they are laid over one another in order and
    // the latest state of each node wins. The focus likewise comes from the last update; with
    // none, the caller's value stays as it was.
    std::map<A11yNodeId, A11yNode> merged;
    for (const auto& update : test_window().a11y_updates())
      if (update) {
        for (const auto& [id, node] : update->nodes)
          merged[id] = node;
        *focus = update->focus;
      }
    // The merged map can still hold nodes that have since left the tree, such as those of a closed
    // dialog. Walking from the root keeps only what can still be reached.
    std::map<A11yNodeId, A11yNode> live;
    std::vector<A11yNodeId> todo{k_a11y_root_id};
    while (!todo.empty()) {
      const A11yNodeId id = todo.back();
      todo.pop_back();
      const auto found = merged.find(id);
      // An id with no node yet is skipped, and so is one already visited, which also makes the
      // walk end if an id is listed twice.
      if (found == merged.end() || live.contains(id))
        continue;
      live[id] = found->second;
      if (found->second.children)
        todo.insert(todo.end(), found->second.children->begin(), found->second.children->end());
    }
    return live;
  }

  // Declared first, so the app context is destroyed last, after the handles made from it.
  ft::TestAppContext cx;
  AnyWindowHandle handle;
  std::optional<FocusHandle> focus;
  bool reader = false;
  std::shared_ptr<std::vector<std::string>> keys = std::make_shared<std::vector<std::string>>();
};

TEST(ThemedPrompt, KeysAnswerAsADialogsDoAndReachNothingBeneath) {
  struct KeyCase {
    std::vector<std::string_view> answers;
    std::string_view keys;
    // An index into answers, in the order they were passed, not the order in which Tab visits
    // them.
    std::size_t chosen;
  };
  const std::vector<std::string_view> close{"Keep editing", "Discard changes"};
  const std::vector<std::string_view> cancel_last{"Discard changes", "Cancel"};
  // The focus starts on the safe answer and wraps at both ends. Over close it starts at 0: one Tab
  // gives 1, two give 0 again, and Shift+Tab goes from 0 round to 1. Escape ignores the focus, so
  // "tab escape" still gives 0. Over cancel_last it starts at 1, and one Tab wraps to 0.
  const std::vector<KeyCase> cases{
      {close, "escape", 0},
      {close, "enter", 0},
      {close, "tab enter", 1},
      {close, "tab tab enter", 0},
      {close, "shift-tab enter", 1},
      {close, "tab shift-tab enter", 0},
      {close, "tab escape", 0},
      {close, "tab space", 1},
      {close, "x tab enter", 1},
      // The answer named "Cancel" is the safe one wherever it stands.
      {cancel_last, "escape", 1},
      {cancel_last, "enter", 1},
      {cancel_last, "tab enter", 0},
  };
  for (const KeyCase& test : cases) {
    SCOPED_TRACE(std::string(test.keys) + " over " + std::string(test.answers[0]));
    // A new rig for each case, so neither the focus nor the recorded keys carry over.
    PromptRig rig;
    const std::shared_ptr<PromptOutcome> outcome = rig.ask(test.answers);
    ASSERT_TRUE(rig.has_prompt());
    rig.keys_typed(test.keys);
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->index, std::optional<std::size_t>(test.chosen));
    EXPECT_FALSE(rig.has_prompt());
    EXPECT_EQ(rig.focused(), std::optional<FocusId>(rig.focus->id())) << "the focus goes back where it was";
    // The message is built only when the check fails, and then the list has a first element for
    // front() to return.
    EXPECT_TRUE(rig.keys->empty()) << "a key of the prompt reached the window beneath: " << rig.keys->front();
  }
}

// An application's key interceptor that takes Escape and Enter for itself,
// as a palette open beneath does, neither sees them nor keeps them from the
// prompt; once the prompt is answered it has them again.
TEST(ThemedPrompt, AnApplicationsInterceptorNeverTakesThePromptsKeys) {
  PromptRig rig;
  auto intercepted = std::make_shared<std::vector<std::string>>();
  // The subscription is kept in a local until the test ends, since the last check needs the
  // interceptor still in place.
  const Subscription interceptor = rig.cx.update([&](App& app) {
    return app.intercept_keystrokes([intercepted](const KeystrokeEvent& event, Window&, App& inner) {
      if (event.keystroke.key == "escape" || event.keystroke.key == "enter") {
        intercepted->push_back(event.keystroke.key);
        // Stopping propagation would keep the key from the prompt if the interceptor ran first, so
        // an answered prompt shows that it did not.
        inner.set_propagate_event(false);
      }
      return true;
    });
  });
  for (const std::string_view key : {"escape", "enter"}) {
    SCOPED_TRACE(key);
    const std::shared_ptr<PromptOutcome> outcome = rig.ask({"Keep editing", "Discard changes"});
    rig.keys_typed(key);
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->index, std::optional<std::size_t>(0));
    EXPECT_FALSE(rig.has_prompt());
  }
  EXPECT_TRUE(intercepted->empty()) << intercepted->front();
  // The same key with no prompt open has to reach the interceptor. Without this, the empty list
  // above could also mean that it was never called at all.
  rig.keys_typed("escape");
  EXPECT_EQ(*intercepted, std::vector<std::string>{"escape"}) << "without a prompt the interceptor has its keys";
}

TEST(ThemedPrompt, AReaderFindsADialogOfPushButtonsAndTheRingFollowsTab) {
  PromptRig rig;
  // The outcome is dropped because this test never answers; the dialog has to stay open for both
  // looks at the tree.
  static_cast<void>(rig.ask({"Keep editing", "Discard changes"}));
  A11yNodeId focus = k_a11y_root_id;
  std::map<A11yNodeId, A11yNode> tree = rig.reader_tree(&focus);
  // Reads tree by reference but returns a copy of the node, so keep and discard stay valid when
  // tree is replaced after the Tab.
  const auto find = [&](A11yRole role, std::string_view label) -> std::optional<A11yNode> {
    for (const auto& [id, node] : tree)
      if (node.role == role && node.label == std::optional<std::string>(label))
        return node;
    return std::nullopt;
  };
  const std::optional<A11yNode> dialog = find(A11yRole::Dialog, "This project has unsaved files");
  ASSERT_TRUE(dialog) << "a dialog named by the question";
  EXPECT_EQ(dialog->description,
            std::optional<std::string>("Keep editing to save your changes, or discard them and close the project."));
  const std::optional<A11yNode> keep = find(A11yRole::Button, "Keep editing");
  const std::optional<A11yNode> discard = find(A11yRole::Button, "Discard changes");
  ASSERT_TRUE(keep && discard) << "a push button named by each answer";
  // Checked first because operator[] on a map would add an empty node for an unknown id.
  ASSERT_TRUE(tree.contains(focus));
  EXPECT_EQ(tree[focus].label, std::optional<std::string>("Keep editing")) << "the safe answer has the focus";

  // The ring: none while no key was pressed, then around the button Tab
  // moved to and only that one.
  const Hsla ring =
      rig.cx.update([](App& app) { return fendrel_component::theme::Theme::global(app).colors.ring.with_alpha(0.5f); });
  const auto ring_around = [&](const A11yNode& button) {
    const Scene* scene = rig.test_window().last_drawn_scene();
    if (scene == nullptr || !button.bounds)
      return false;
    for (const Quad& quad : scene->quads()) {
      const float x0 = quad.bounds.origin.x.value(), y0 = quad.bounds.origin.y.value();
      const float x1 = x0 + quad.bounds.size.width.value(), y1 = y0 + quad.bounds.size.height.value();
      // A ring has the theme's ring colour at half alpha and lies outside the button on all four
      // sides. The width limit rules out a larger frame around both: for a button 100 wide, a quad
      // of 104 passes and one of 120 does not.
      if (quad.border_color == ring && x0 < button.bounds->x0 && y0 < button.bounds->y0 && x1 > button.bounds->x1 &&
          y1 > button.bounds->y1 && x1 - x0 < button.bounds->x1 - button.bounds->x0 + 20)
        return true;
    }
    return false;
  };
  // The safe answer already has the focus at this point, so this shows that focus alone, before
  // any key, draws no ring.
  EXPECT_FALSE(ring_around(*keep));
  EXPECT_FALSE(ring_around(*discard));
  rig.keys_typed("tab");
  tree = rig.reader_tree(&focus);
  EXPECT_EQ(tree[focus].label, std::optional<std::string>("Discard changes"));
  EXPECT_FALSE(ring_around(*keep));
  EXPECT_TRUE(ring_around(*discard));
}

}  // namespace
}  // namespace tavrolith_ui::components
