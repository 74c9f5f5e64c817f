// The in-window prompt on the test platform (which, like the Linux shells,
// has no native dialog): answering by click, focus given back, replacement,
// closing, labels, a dialog's keys that reach nothing beneath it (nor any
// key interceptor of the application), the outline of the focused answer,
// and the dialog a screen reader finds.
#include "fendrel/window/prompt.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/prompt_outcome.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::PromptOutcome;
using testing::TestAppContext;
using testing::in_window;
using testing::sized;
using testing::test_window;

// A window whose content is one focusable box filling it, which records
// every press and click that reaches it, with a small menu-like box in its
// corner that records presses outside it.
struct PromptBackground {
  FocusHandle focus;
  std::shared_ptr<std::vector<std::string>> seen;
  AnyElement render(Window&, Context<PromptBackground>&) {
    auto seen_down = seen;
    auto seen_click = seen;
    auto seen_out = seen;
    auto seen_key = seen;
    return into_any_element(sized(div(), 400, 300)
                                .id(ElementId::name(SharedString("below")))
                                .track_focus(focus)
                                .on_key_down([seen_key](const KeyDownEvent& event, Window&, App&) {
                                  seen_key->push_back("key " + event.keystroke.key);
                                })
                                .on_mouse_down(MouseButton::Left,
                                               [seen_down](const MouseDownEvent&, Window&, App&) {
                                                 seen_down->push_back("down");
                                               })
                                .on_click([seen_click](const ClickEvent&, Window&, App&) {
                                  seen_click->push_back("click");
                                })
                                .child(sized(div(), 20, 20).on_mouse_down_out(
                                    [seen_out](const MouseDownEvent&, Window&, App&) { seen_out->push_back("out"); })));
  }
};

class PromptHarness {
 public:
  PromptHarness() {
    handle = testing::open_view<PromptBackground>(
        cx,
        [&](Context<PromptBackground>& context) {
          focus.emplace(context.app().focus_handles());
          return PromptBackground{*focus, seen};
        },
        {px(400), px(300)});
    frame();
    in_window(cx, handle, [&](Window& window, App&) { window.focus(*focus); });
    frame();
  }

  testing::TestWindow& window() { return test_window(cx, handle); }
  void frame() {
    cx.run_until_parked();
    window().simulate_request_frame();
  }
  // Asks and awaits the answer on a foreground task.
  std::shared_ptr<PromptOutcome> ask(std::vector<std::string_view> answers,
                                     std::optional<std::string_view> detail = std::nullopt) {
    std::shared_ptr<PromptOutcome> outcome = in_window(cx, handle, [&](Window& window, App& app) {
      return testing::ask_prompt(window, app, PromptLevel::Warning, "Close the tab?", detail, answers);
    });
    frame();
    return outcome;
  }
  // The answer rows as drawn: the quads with the rows' border colour, top
  // to bottom.
  std::vector<Bounds<ScaledPixels>> answer_rows() {
    std::vector<Bounds<ScaledPixels>> rows;
    const Scene* scene = window().last_drawn_scene();
    if (scene == nullptr)
      return rows;
    // A bordered box may be drawn as several bands: those that overlap
    // vertically belong to one row.
    std::vector<Bounds<ScaledPixels>> bands;
    for (const Quad& quad : scene->quads())
      if (quad.border_color == Hsla{0, 0, 0.2f, 0.5f})
        bands.push_back(quad.bounds);
    std::sort(bands.begin(), bands.end(), [](const auto& a, const auto& b) { return a.origin.y < b.origin.y; });
    for (const Bounds<ScaledPixels>& band : bands) {
      if (!rows.empty() && band.origin.y.value() < rows.back().origin.y.value() + rows.back().size.height.value()) {
        Bounds<ScaledPixels>& row = rows.back();
        const float x0 = std::min(row.origin.x.value(), band.origin.x.value());
        const float x1 = std::max(row.origin.x.value() + row.size.width.value(),
                                  band.origin.x.value() + band.size.width.value());
        const float y1 = std::max(row.origin.y.value() + row.size.height.value(),
                                  band.origin.y.value() + band.size.height.value());
        row = {{ScaledPixels(x0), row.origin.y}, {ScaledPixels(x1 - x0), ScaledPixels(y1 - row.origin.y.value())}};
      } else {
        rows.push_back(band);
      }
    }
    return rows;
  }
  void click(Bounds<ScaledPixels> at) {
    const Point<Pixels> centre{px(at.origin.x.value() + at.size.width.value() / 2),
                               px(at.origin.y.value() + at.size.height.value() / 2)};
    window().simulate_input(MouseMoveEvent{centre, std::nullopt, {}});
    window().simulate_input(MouseDownEvent{centre, MouseButton::Left, 1, {}, false});
    window().simulate_input(MouseUpEvent{centre, MouseButton::Left, 1, {}});
    frame();
  }
  void keys_typed(std::string_view keystrokes) {
    testing::simulate_keystrokes(window(), keystrokes);
    frame();
  }
  bool has_prompt() {
    return in_window(cx, handle, [](Window& window, App&) { return window.has_prompt(); });
  }
  std::optional<FocusId> focused() {
    return in_window(cx, handle, [](Window& window, App&) { return window.focused(); });
  }

  TestAppContext cx;
  AnyWindowHandle handle;
  std::optional<FocusHandle> focus;
  std::shared_ptr<std::vector<std::string>> seen = std::make_shared<std::vector<std::string>>();
};

TEST(WindowPrompt, ClickOnTheThirdAnswerAnswersTwoAndGivesFocusBack) {
  PromptHarness harness;
  std::shared_ptr<PromptOutcome> outcome = harness.ask({"Save", "Discard", "Cancel"});
  ASSERT_TRUE(harness.has_prompt());
  // The prompt box took the focus.
  EXPECT_NE(harness.focused(), harness.focus->id());
  std::vector<Bounds<ScaledPixels>> rows = harness.answer_rows();
  ASSERT_EQ(rows.size(), 3u);
  harness.click(rows[2]);
  EXPECT_TRUE(outcome->done);
  EXPECT_EQ(outcome->index, 2u);
  EXPECT_FALSE(harness.has_prompt());
  EXPECT_EQ(harness.focused(), harness.focus->id());
  EXPECT_TRUE(harness.answer_rows().empty());
  // Neither the press nor the click reached the content under the prompt.
  EXPECT_TRUE(harness.seen->empty());
}

// A press outside an element reaches its outside-press listener only while
// the window shows no prompt: a press on the prompt leaves a menu under it.
TEST(WindowPrompt, APressOnThePromptIsNoPressOutsideTheContentUnderIt) {
  PromptHarness harness;
  harness.click({{ScaledPixels(200), ScaledPixels(150)}, {ScaledPixels(2), ScaledPixels(2)}});
  EXPECT_EQ(*harness.seen, (std::vector<std::string>{"out", "down", "click"})) << "without a prompt";
  harness.seen->clear();
  std::shared_ptr<PromptOutcome> outcome = harness.ask({"Save", "Cancel"});
  std::vector<Bounds<ScaledPixels>> rows = harness.answer_rows();
  ASSERT_EQ(rows.size(), 2u);
  harness.click(rows[1]);
  EXPECT_TRUE(outcome->done);
  EXPECT_TRUE(harness.seen->empty()) << "the press on the prompt reached: " << harness.seen->front();
}

TEST(WindowPrompt, DetailRowSitsBetweenMessageAndAnswers) {
  PromptHarness without;
  static_cast<void>(without.ask({"OK"}));
  PromptHarness with;
  static_cast<void>(with.ask({"OK"}, "Unsaved changes will be lost."));
  ASSERT_EQ(without.answer_rows().size(), 1u);
  ASSERT_EQ(with.answer_rows().size(), 1u);
  // The detail line and its 0.5 rem (8 px) margin push the answer down.
  EXPECT_GT(with.answer_rows()[0].origin.y.value(), without.answer_rows()[0].origin.y.value() + 8);
  // A detail longer than the box wraps onto more lines, which push the
  // answer further down, rather than running out of the box on one line.
  PromptHarness wrapped;
  static_cast<void>(wrapped.ask({"OK"}, "Changes could not be saved. Keep editing to copy your text or retry saving, "
                                        "or discard them and close this window."));
  ASSERT_EQ(wrapped.answer_rows().size(), 1u);
  EXPECT_GT(wrapped.answer_rows()[0].origin.y.value(), with.answer_rows()[0].origin.y.value() + 8);
}

TEST(WindowPrompt, SecondPromptCancelsTheFirst) {
  PromptHarness harness;
  std::shared_ptr<PromptOutcome> first = harness.ask({"OK", "Cancel"});
  std::shared_ptr<PromptOutcome> second = harness.ask({"Yes", "No"});
  EXPECT_TRUE(first->done);
  EXPECT_FALSE(first->index);
  EXPECT_FALSE(second->done);
  std::vector<Bounds<ScaledPixels>> rows = harness.answer_rows();
  ASSERT_EQ(rows.size(), 2u);
  harness.click(rows[0]);
  EXPECT_EQ(second->index, 0u);
}

TEST(WindowPrompt, ClosingTheWindowCancels) {
  PromptHarness harness;
  std::shared_ptr<PromptOutcome> outcome = harness.ask({"OK", "Cancel"});
  harness.window().simulate_close();
  harness.cx.run_until_parked();
  EXPECT_TRUE(outcome->done);
  EXPECT_FALSE(outcome->index);
}

// The box takes the focus, so Enter alone chooses nothing; Tab and
// Shift+Tab go round the answers, Enter or Space chooses the focused one,
// Escape closes the prompt without an answer. None of them reaches the
// window beneath, and the focus goes back there.
TEST(WindowPrompt, KeysOfADialogAnswerOrCloseItAndReachNothingBeneath) {
  struct KeyCase {
    std::string_view keys;
    bool done;
    std::optional<std::size_t> chosen;
  };
  const KeyCase cases[] = {
      {"escape", true, std::nullopt},
      {"enter", false, std::nullopt},
      {"space", false, std::nullopt},
      {"tab enter", true, 0},
      {"tab tab enter", true, 1},
      {"tab tab tab tab enter", true, 0},
      {"shift-tab enter", true, 2},
      {"tab shift-tab enter", true, 2},
      {"tab tab space", true, 1},
      {"tab escape", true, std::nullopt},
      {"x tab enter", true, 0},
      {"ctrl-enter tab ctrl-escape enter", true, 0},
  };
  for (const KeyCase& test : cases) {
    SCOPED_TRACE(std::string(test.keys));
    PromptHarness harness;
    const std::shared_ptr<PromptOutcome> outcome = harness.ask({"Keep editing", "Discard changes", "Cancel"});
    harness.keys_typed(test.keys);
    EXPECT_EQ(outcome->done, test.done);
    EXPECT_EQ(outcome->index, test.chosen);
    EXPECT_EQ(harness.has_prompt(), !test.done);
    if (test.done) {
      EXPECT_EQ(harness.focused(), harness.focus->id()) << "the focus goes back where it was";
    }
    EXPECT_TRUE(harness.seen->empty()) << "a key of the prompt reached the window beneath: " << harness.seen->front();
  }
}

// An application's key interceptor that takes Escape and Enter for itself,
// as a palette open beneath does, neither sees them nor keeps them from the
// prompt; once the prompt is gone it has them again.
TEST(WindowPrompt, AnApplicationsInterceptorNeverTakesThePromptsKeys) {
  PromptHarness harness;
  auto intercepted = std::make_shared<std::vector<std::string>>();
  const Subscription interceptor = harness.cx.update([&](App& app) {
    return app.intercept_keystrokes([intercepted](const KeystrokeEvent& event, Window&, App& inner) {
      if (event.keystroke.key == "escape" || event.keystroke.key == "enter") {
        intercepted->push_back(event.keystroke.key);
        inner.set_propagate_event(false);
      }
      return true;
    });
  });
  struct Case {
    std::string_view keys;
    std::optional<std::size_t> chosen;
  };
  for (const Case& c : {Case{"escape", std::nullopt}, Case{"tab tab enter", 1}}) {
    SCOPED_TRACE(std::string(c.keys));
    const std::shared_ptr<PromptOutcome> outcome = harness.ask({"Keep editing", "Discard changes"});
    harness.keys_typed(c.keys);
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->index, c.chosen);
    EXPECT_FALSE(harness.has_prompt());
  }
  EXPECT_TRUE(intercepted->empty()) << intercepted->front();
  harness.keys_typed("escape");
  EXPECT_EQ(*intercepted, std::vector<std::string>{"escape"}) << "without a prompt the interceptor has its keys";
}

// The answer that keys moved the focus to is outlined: its border darkens.
// A pointer user's prompt shows none.
TEST(WindowPrompt, TheAnswerFocusedByKeysIsOutlined) {
  PromptHarness harness;
  static_cast<void>(harness.ask({"Keep editing", "Discard changes"}));
  const auto outlined = [&] {
    std::vector<float> tops;
    if (const Scene* scene = harness.window().last_drawn_scene())
      for (const Quad& quad : scene->quads())
        if (quad.border_color == Hsla{0, 0, 0.2f, 1})
          tops.push_back(quad.bounds.origin.y.value());
    return tops;
  };
  const std::vector<Bounds<ScaledPixels>> rows = harness.answer_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(outlined().empty());
  harness.keys_typed("tab tab");
  const std::vector<float> tops = outlined();
  ASSERT_FALSE(tops.empty());
  for (float top : tops)
    EXPECT_EQ(top, rows[1].origin.y.value()) << "only the second answer";
  EXPECT_EQ(harness.answer_rows().size(), 1u) << "the other keeps its plain border";
}

// A reader connected to the window finds a dialog named by the message and
// described by the detail, holding a push button per answer, and follows
// the focus from the dialog to the answers.
TEST(WindowPrompt, AReaderFindsADialogOfPushButtonsAndFollowsTheFocus) {
  PromptHarness harness;
  static_cast<void>(harness.ask({"Keep editing", "Discard changes"}, "Unsaved changes will be lost."));
  harness.window().simulate_a11y_activation();
  const auto tree = [&](A11yNodeId& focus) {
    harness.frame();
    std::map<A11yNodeId, A11yNode> nodes;
    for (const auto& update : harness.window().a11y_updates())
      if (update) {
        for (const auto& [id, node] : update->nodes)
          nodes[id] = node;
        focus = update->focus;
      }
    return nodes;
  };
  A11yNodeId focus = k_a11y_root_id;
  std::map<A11yNodeId, A11yNode> nodes = tree(focus);
  const auto find = [&](A11yRole role, std::string_view label) -> std::optional<A11yNodeId> {
    for (const auto& [id, node] : nodes)
      if (node.role == role && node.label == std::optional<std::string>(label))
        return id;
    return std::nullopt;
  };
  const std::optional<A11yNodeId> dialog = find(A11yRole::Dialog, "Close the tab?");
  ASSERT_TRUE(dialog) << "a dialog named by the message";
  EXPECT_EQ(nodes[*dialog].description, std::optional<std::string>("Unsaved changes will be lost."));
  const std::optional<A11yNodeId> keep = find(A11yRole::Button, "Keep editing");
  const std::optional<A11yNodeId> discard = find(A11yRole::Button, "Discard changes");
  ASSERT_TRUE(keep && discard) << "a push button named by each answer";
  EXPECT_EQ(focus, *dialog) << "the dialog has the focus";
  harness.keys_typed("tab");
  nodes = tree(focus);
  EXPECT_EQ(focus, *keep);
  harness.keys_typed("tab");
  nodes = tree(focus);
  EXPECT_EQ(focus, *discard);
}

TEST(WindowPrompt, LabelsBecomeButtonsThroughTheBuilder) {
  struct LabelCase {
    std::string_view label;
    PromptButton::Kind kind;
    std::string_view shown;
  };
  const std::vector<LabelCase> cases{
      {"ok", PromptButton::Kind::Ok, "OK"},          {"OK", PromptButton::Kind::Ok, "OK"},
      {"Ok", PromptButton::Kind::Ok, "OK"},          {"CANCEL", PromptButton::Kind::Cancel, "Cancel"},
      {"cancel", PromptButton::Kind::Cancel, "Cancel"}, {"Discard", PromptButton::Kind::Other, "Discard"},
      {"", PromptButton::Kind::Other, ""},
  };
  PromptHarness harness;
  auto built = std::make_shared<std::vector<PromptButton>>();
  harness.cx.update([&](App& app) {
    app.set_prompt_builder(PromptBuilder::custom(
        [built](PromptLevel level, std::string_view message, std::optional<std::string_view> detail,
                std::span<const PromptButton> buttons, PromptHandle handle, Window& window, App& app) {
          built->assign(buttons.begin(), buttons.end());
          return fallback_prompt_renderer(level, message, detail, buttons, std::move(handle), window, app);
        }));
  });
  std::vector<std::string_view> labels;
  for (const LabelCase& test : cases)
    labels.push_back(test.label);
  static_cast<void>(harness.ask(labels));
  ASSERT_EQ(built->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].label));
    EXPECT_EQ((*built)[i].kind(), cases[i].kind);
    EXPECT_EQ((*built)[i].label().view(), cases[i].shown);
  }
  EXPECT_EQ(harness.answer_rows().size(), cases.size());
}

TEST(WindowPrompt, PromptingWhileAPromptIsBuiltIsFatal) {
  PromptHarness harness;
  harness.cx.update([&](App& app) {
    app.set_prompt_builder(PromptBuilder::custom(
        [](PromptLevel level, std::string_view message, std::optional<std::string_view> detail,
           std::span<const PromptButton>, PromptHandle, Window& window, App& app) -> std::unique_ptr<PromptViewHandle> {
          static_cast<void>(window.prompt(level, message, detail, {}, app));
          return nullptr;
        }));
  });
  in_window(harness.cx, harness.handle, [](Window& window, App& app) {
    EXPECT_FATAL(static_cast<void>(window.prompt(PromptLevel::Info, "Again?", std::nullopt, {}, app)),
                 "Re-entrant window prompting is not supported by FENDREL");
  });
}

}  // namespace
}  // namespace fendrel
