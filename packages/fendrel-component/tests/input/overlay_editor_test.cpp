// A code editor's language-server popovers through its overlay host, in a
// window on the test platform over a real, focused code editor drawn by the
// input element: small fake sources that answer at once open the completion
// menu, the code-action menu, the hover and the diagnostic popover; the
// navigation keys reach an open menu first; an editor without sources gets
// no host and starts no work.
#include "fendrel_component/input/overlay.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_component/input/input.h"
#include "input/input_fixture.h"

namespace fendrel_component::input::overlay {
namespace {

using namespace fendrel;
using fendrel_base::input::CodeAction;
using fendrel_base::input::CodeActionProvider;
using fendrel_base::input::CompletionContext;
using fendrel_base::input::CompletionItem;
using fendrel_base::input::CompletionProvider;
using fendrel_base::input::CompletionResponse;
using fendrel_base::input::Diagnostic;
using fendrel_base::input::DiagnosticSeverity;
using fendrel_base::input::Hover;
using fendrel_base::input::HoverProvider;
using fendrel_base::input::InlineCompletionContext;
using fendrel_base::input::InlineCompletionItem;
using fendrel_base::input::InlineCompletionResponse;
using fendrel_base::input::MarkupContent;
using fendrel_base::input::Rope;
using EditorState = InputBaseState<EditorMode>;
namespace actions = fendrel_base::input;

// Offers three words for any letter typed; answers at once.
class WordSource : public CompletionProvider {
 public:
  Task<base::Result<CompletionResponse>> completions(const Rope&, std::size_t, CompletionContext, Window&,
                                                     App&) override {
    std::vector<CompletionItem> items;
    for (const char* label : {"print", "println", "printf"}) {
      CompletionItem item;
      item.label = label;
      items.push_back(std::move(item));
    }
    ++asked;
    return Task<base::Result<CompletionResponse>>::ready(CompletionResponse{std::move(items)});
  }
  Task<base::Result<InlineCompletionResponse>> inline_completion(const Rope&, std::size_t, InlineCompletionContext,
                                                                 Window&, App&) override {
    return Task<base::Result<InlineCompletionResponse>>::ready(
        InlineCompletionResponse{std::vector<InlineCompletionItem>{}});
  }
  Duration inline_completion_debounce() const override { return std::chrono::milliseconds(10); }
  bool is_completion_trigger(std::size_t, std::string_view text, App&) override {
    return !text.empty() && std::isalpha(static_cast<unsigned char>(text.front()));
  }

  int asked = 0;
};

// Two actions; records what it is asked to perform.
class TwoActions : public CodeActionProvider {
 public:
  SharedString id() const override { return SharedString::from_static("two"); }
  Task<base::Result<std::vector<CodeAction>>> code_actions(Entity<EditorState>, ByteRange, Window&, App&) override {
    std::vector<CodeAction> offered(2);
    offered[0].title = "Fix it";
    offered[1].title = "Explain it";
    return Task<base::Result<std::vector<CodeAction>>>::ready(std::move(offered));
  }
  Task<base::Result<void>> perform_code_action(Entity<EditorState>, CodeAction action, bool, Window&,
                                               App&) override {
    performed.push_back(action.title);
    return Task<base::Result<void>>::ready(base::Result<void>{});
  }

  std::vector<std::string> performed;
};

// The same markdown for every word.
class MarkdownHover : public HoverProvider {
 public:
  Task<base::Result<std::optional<Hover>>> hover(const Rope&, std::size_t, Window&, App&) override {
    return Task<base::Result<std::optional<Hover>>>::ready(
        std::optional<Hover>(Hover{MarkupContent{"markdown", "**let** binds a name"}, std::nullopt}));
  }
};

class EditorWindow : public input::testing::InputWindowTest {
 protected:
  EditorWindow() { open(true, {px(600), px(400)}); }
};

class EditorOverlayTest : public EditorWindow {
 protected:
  EditorOverlayTest() {
    show([this](Window&, App&) {
      Div root = div();
      root.style().size = {Length(relative(1)), Length(relative(1))};
      root.style().padding.top = DefiniteLength(px(120));
      root = auto(std::move(root)).child(Input(TextInputState(editor)).height(px(160)));
      return into_any_element(std::move(root));
    });
    in_win([&](Window& w, App& app) { TextInputState(editor).focus(w, app); });
    frame();
  }

  void install_sources() {
    cx.update([&](App& app) {
      editor.update(app, [&](EditorState& s, Context<EditorState>&) {
        s.extras().lsp.completion_provider = words;
        s.extras().lsp.code_action_providers.push_back(code_actions);
        s.extras().lsp.hover_provider = hovers;
      });
    });
  }

  void keys(std::string_view strokes) {
    fendrel::testing::simulate_keystrokes(test_window(cx, window), strokes);
    cx.run_until_parked();
    frame();
  }
  void move_to(Point<Pixels> at) {
    test_window(cx, window).simulate_input(MouseMoveEvent{at, std::nullopt, {}});
    cx.run_until_parked();
    frame();
  }
  // The middle of the character at `offset`, in window coordinates.
  Point<Pixels> point_at(std::size_t offset) {
    return cx.update([&](App& app) {
      const auto at = hover_popover::anchor_geometry(editor.read(app), offset, offset + 1);
      EXPECT_TRUE(at.has_value());
      return Point<Pixels>{at->start.x + px(2), at->start.y + at->line_height * 0.5f};
    });
  }
  // Changes the editor's state in an update of it, then draws a frame.
  template <class F>
  void edit(F f) {
    in_win([&](Window& w, App& app) {
      editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) {
        f(s, w, ecx);
        ecx.notify();
      });
    });
    cx.run_until_parked();
    frame();
  }
  std::string text() {
    return cx.update([&](App& app) { return editor.read(app).text().to_string(); });
  }
  // `f(overlays or null, app)` against the editor's host as it stands.
  template <class F>
  auto with_lsp(F f) {
    return cx.update([&](App& app) {
      const LspOverlays* lsp = nullptr;
      if (app.has_global<InputOverlayRegistry<EditorMode>>()) {
        const auto& hosts = app.global<InputOverlayRegistry<EditorMode>>().hosts;
        const auto at = hosts.find(editor.entity_id());
        if (at != hosts.end() && at->second.host.lsp)
          lsp = &*at->second.host.lsp;
      }
      return f(lsp, app);
    });
  }
  bool has_host() {
    return with_lsp([](const LspOverlays* lsp, App&) { return lsp != nullptr; });
  }
  // What the overlay host hands the input element now, by popover kind.
  struct Shown {
    bool completion = false;
    bool code_actions = false;
    bool hover = false;
    bool diagnostic = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  Shown shown() {
    return with_lsp([&](const LspOverlays* lsp, App& app) {
      if (!lsp)
        return Shown{};
      const auto& menu = editor.read(app).extras().context_menu;
      return Shown{.completion = menu.completion_open && lsp->completion_menu.read(app).is_open(),
                   .code_actions = menu.code_actions_open && lsp->code_action_menu.read(app).is_open(),
                   .hover = lsp->hover_popover.has_value(),
                   .diagnostic = lsp->diagnostic_popover.has_value()};
    });
  }
  void add_diagnostic(std::size_t start, std::size_t end, std::string message) {
    edit([&](EditorState& s, Window&, Context<EditorState>&) {
      Diagnostic diagnostic;
      diagnostic.severity = DiagnosticSeverity::Error;
      diagnostic.message = SharedString(std::move(message));
      // One line of ASCII: characters are bytes.
      diagnostic.range = {{0, static_cast<std::uint32_t>(start)}, {0, static_cast<std::uint32_t>(end)}};
      s.layout_mode().diagnostics()->insert(std::move(diagnostic));
    });
  }

  Entity<EditorState> editor = make_state<EditorMode>("let x = ");
  std::shared_ptr<WordSource> words = std::make_shared<WordSource>();
  std::shared_ptr<TwoActions> code_actions = std::make_shared<TwoActions>();
  std::shared_ptr<MarkdownHover> hovers = std::make_shared<MarkdownHover>();
};

TEST_F(EditorOverlayTest, WithSourcesEachPopoverShowsThroughTheHostAndTheKeysReachTheOpenMenu) {
  install_sources();
  in_win([&](Window& w, App& app) {
    editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) { s.move_to_end(w, ecx); });
  });
  keys("p r");
  EXPECT_EQ(shown(), (Shown{.completion = true}));
  EXPECT_EQ(words->asked, 2);
  keys("down enter");
  EXPECT_EQ(text(), "let x = println") << "down went to the menu, enter picked its second row over the word";
  EXPECT_EQ(shown(), Shown{});
  EXPECT_FALSE(has_host()) << "nothing shows: the host went";

  keys("space p");
  ASSERT_TRUE(shown().completion);
  keys("escape");
  EXPECT_EQ(text(), "let x = println p");
  EXPECT_EQ(shown(), Shown{});

  in_win([&](Window& w, App& app) { w.dispatch_action(actions::ToggleCodeActions().boxed_clone(), app); });
  cx.run_until_parked();
  frame();
  EXPECT_EQ(shown(), (Shown{.code_actions = true}));
  keys("down enter");
  cx.run_until_parked();
  EXPECT_EQ(code_actions->performed, std::vector<std::string>{"Explain it"});
  EXPECT_EQ(shown(), Shown{});

  move_to(point_at(1));
  cx.advance_clock(std::chrono::milliseconds(200));
  cx.run_until_parked();
  frame();
  EXPECT_EQ(shown(), (Shown{.hover = true}));
  const std::pair<std::size_t, std::size_t> word{0, 3};
  EXPECT_EQ(with_lsp([](const LspOverlays* lsp, App& app) { return lsp->hover_popover->read(app).range(); }), word)
      << "the popover covers the hover's range";

  add_diagnostic(4, 5, "unused `x`");
  move_to(point_at(4));
  cx.advance_clock(std::chrono::milliseconds(200));
  cx.run_until_parked();
  frame();
  EXPECT_TRUE(shown().diagnostic);
  EXPECT_EQ(with_lsp([](const LspOverlays* lsp, App& app) {
              return std::string(lsp->diagnostic_popover->read(app).diagnostic()->diagnostic.message.view());
            }),
            "unused `x`");
}

TEST_F(EditorOverlayTest, WithoutASourceNothingShowsNoHostIsMadeAndNoTaskRuns) {
  const auto dispatched = [&] { return cx.dispatcher()->dispatch_count(); };
  in_win([&](Window& w, App& app) {
    editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) { s.move_to_end(w, ecx); });
  });
  frame();
  const auto nothing_shown = [&] {
    return with_lsp([&](const LspOverlays*, App& app) {
      const std::optional<LspSnapshot> snapshot = OverlayMode<EditorMode>::lsp_snapshot(editor, app);
      return snapshot && !snapshot->shows_anything();
    });
  };
  // The pointer over the text, long enough for a hover, and the code-action
  // key: no request.
  const std::size_t before = dispatched();
  for (const std::size_t offset : {0, 1, 4})
    move_to(point_at(offset));
  cx.advance_clock(std::chrono::milliseconds(200));
  cx.run_until_parked();
  in_win([&](Window& w, App& app) { w.dispatch_action(actions::ToggleCodeActions().boxed_clone(), app); });
  cx.run_until_parked();
  frame();
  EXPECT_EQ(dispatched(), before);
  EXPECT_TRUE(nothing_shown());

  // Typing and the menu keys: the key handling's own work only, as much as
  // in a text area that has no popovers at all.
  const std::size_t typed_before = dispatched();
  keys("p r up down enter escape");
  const std::size_t in_editor = dispatched() - typed_before;
  EXPECT_EQ(text(), "let x = pr\n") << "the keys acted on the text";
  EXPECT_TRUE(nothing_shown());
  EXPECT_FALSE(has_host());
  EXPECT_FALSE(cx.update([](App& app) { return app.has_global<InputOverlayRegistry<EditorMode>>(); }))
      << "the registry is made on first need only";

  Entity<InputBaseState<TextareaMode>> area = make_state<TextareaMode>("let x = ");
  show([area](Window&, App&) { return into_any_element(Input(TextInputState(area)).height(px(160))); });
  in_win([&](Window& w, App& app) {
    TextInputState(area).focus(w, app);
    area.update(app, [&](InputBaseState<TextareaMode>& s, auto& acx) { s.move_to_end(w, acx); });
  });
  frame();
  const std::size_t area_before = dispatched();
  keys("p r up down enter escape");
  EXPECT_EQ(in_editor, dispatched() - area_before);
}

}  // namespace
}  // namespace fendrel_component::input::overlay
