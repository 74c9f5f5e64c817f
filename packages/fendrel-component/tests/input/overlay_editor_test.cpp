// A code editor's language-server popovers through its overlay host, in a
// window on the test platform over a real, focused code editor drawn by the
// input element: small fake sources that answer at once open the completion
// menu, the code-action menu, the hover and the diagnostic popover; the
// navigation keys reach an open menu first; an editor without sources gets
// no host and starts no work. Then the state set directly, as the requests
// would leave it: fresh overlays, the completion's trigger offset across
// revisions, hovers and diagnostics kept or replaced, the keys with both
// menus open, Up without a menu, and the popovers' order beside the search
// panel. Last, a move over the hover's popover, a diagnostic whose range an
// edit removed, a window closed while a pick is on its way, and an editor
// dropped with its menu open.
#include "fendrel_component/input/overlay.h"

#include <algorithm>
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
#include "fendrel_component/highlighter/diagnostic_styles.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/theme/theme.h"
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
  // The text and offset are ignored, so the menu offers the same three rows whatever was typed,
  // and a test can name a row by its index.
  Task<base::Result<CompletionResponse>> completions(const Rope&, std::size_t, CompletionContext, Window&,
                                                     App&) override {
    std::vector<CompletionItem> items;
    for (const char* label : {"print", "println", "printf"}) {
      CompletionItem item;
      item.label = label;
      items.push_back(std::move(item));
    }
    // Counts requests, so a test can tell one request per letter from a single request for the
    // whole word.
    ++asked;
    return Task<base::Result<CompletionResponse>>::ready(CompletionResponse{std::move(items)});
  }
  // An empty inline answer keeps suggestions out of the text, so the tests see the menu's effect
  // alone.
  Task<base::Result<InlineCompletionResponse>> inline_completion(const Rope&, std::size_t, InlineCompletionContext,
                                                                 Window&, App&) override {
    return Task<base::Result<InlineCompletionResponse>>::ready(
        InlineCompletionResponse{std::vector<InlineCompletionItem>{}});
  }
  Duration inline_completion_debounce() const override { return std::chrono::milliseconds(10); }
  bool is_completion_trigger(std::size_t, std::string_view text, App&) override {
    // The empty check comes first because `front` on an empty view is undefined. The cast is
    // needed because `isalpha` is undefined for negative char values. A space is refused, so
    // "space p" asks at the `p` only.
    return !text.empty() && std::isalpha(static_cast<unsigned char>(text.front()));
  }

  int asked = 0;
};

// Two actions; records what it is asked to perform.
class TwoActions : public CodeActionProvider {
 public:
  // The same id is given as `provider_id` to the items that `set_code_actions` builds.
  SharedString id() const override { return SharedString::from_static("two"); }
  Task<base::Result<std::vector<CodeAction>>> code_actions(Entity<EditorState>, ByteRange, Window&, App&) override {
    // The order is the order of the menu's rows: "Explain it" is at index 1, which one Down from
    // the first row reaches.
    std::vector<CodeAction> offered(2);
    offered[0].title = "Fix it";
    offered[1].title = "Explain it";
    return Task<base::Result<std::vector<CodeAction>>>::ready(std::move(offered));
  }
  Task<base::Result<void>> perform_code_action(Entity<EditorState>, CodeAction action, bool, Window&,
                                               App&) override {
    // Titles are kept in the order performed, so a test sees which action ran and also that it ran
    // once.
    performed.push_back(action.title);
    return Task<base::Result<void>>::ready(base::Result<void>{});
  }

  std::vector<std::string> performed;
};

// The same markdown for every word.
class MarkdownHover : public HoverProvider {
 public:
  // The answer carries no range of its own. The popover's range then comes from the word under the
  // pointer: over "let" the first test finds {0, 3}.
  Task<base::Result<std::optional<Hover>>> hover(const Rope&, std::size_t, Window&, App&) override {
    return Task<base::Result<std::optional<Hover>>>::ready(
        std::optional<Hover>(Hover{MarkupContent{"markdown", "**let** binds a name"}, std::nullopt}));
  }
};

class EditorWindow : public input::testing::InputWindowTest {
 protected:
  // The size matters to the tests that use window coordinates: the point (590, 390) has to lie
  // inside the window yet clear of the editor.
  EditorWindow() { open(true, {px(600), px(400)}); }
};

// Tests reach the popovers in two ways: through the fake sources, with keys and pointer moves, or
// by writing the state that a request would leave. In both cases a frame has to be drawn before
// the host is read, because drawing the input element is what brings the overlays in line with the
// state. `with_lsp` then finds the host in the app's registry by the editor's entity id.
class EditorOverlayTest : public EditorWindow {
 protected:
  EditorOverlayTest() {
    // The closure runs for each draw and reads `editor` through `this`. The members are built
    // before the constructor body runs, so the state exists by then.
    show([this](Window&, App&) {
      Div root = div();
      root.style().size = {Length(relative(1)), Length(relative(1))};
      // Leaves 120 pixels free above the editor, so that a popover over the first line has room
      // there and can lie partly outside the editor.
      root.style().padding.top = DefiniteLength(px(120));
      // `auto(...)` moves the div into a temporary, so the assignment back to `root` does not read
      // from `root` itself.
      root = auto(std::move(root)).child(Input(TextInputState(editor)).height(px(160)));
      return into_any_element(std::move(root));
    });
    // Focus comes before any keys, and the frame after it gives the editor the geometry that
    // `point_at` reads.
    in_win([&](Window& w, App& app) { TextInputState(editor).focus(w, app); });
    frame();
  }

  // Not part of the constructor, because some tests need an editor without sources, and others
  // write the popover state by hand and want no request to answer over it.
  void install_sources() {
    cx.update([&](App& app) {
      // The fixture shares ownership of the sources, so a test can still read `words->asked` and
      // `code_actions->performed` after the editor has used them.
      editor.update(app, [&](EditorState& s, Context<EditorState>&) {
        s.extras().lsp.completion_provider = words;
        s.extras().lsp.code_action_providers.push_back(code_actions);
        s.extras().lsp.hover_provider = hovers;
      });
    });
  }

  // Strokes are separated by spaces: "p r" is two keys and a real space is written "space". Queued
  // tasks run before the frame, so that their answers are in the state when the overlays are
  // drawn.
  void keys(std::string_view strokes) {
    fendrel::testing::simulate_keystrokes(test_window(cx, window), strokes);
    cx.run_until_parked();
    frame();
  }
  // The clock does not advance here. A diagnostic shows after this alone, while a hover needs the
  // caller to let its delay pass and draw once more.
  void move_to(Point<Pixels> at) {
    test_window(cx, window).simulate_input(MouseMoveEvent{at, std::nullopt, {}});
    cx.run_until_parked();
    frame();
  }
  // The middle of the character at `offset`, in window coordinates.
  Point<Pixels> point_at(std::size_t offset) {
    // Two pixels in from the left edge and half a line down put the point within the character,
    // not on the border with the one before. The editor must have geometry for the offset.
    return cx.update([&](App& app) {
      const auto at = hover_popover::anchor_geometry(editor.read(app), offset, offset + 1);
      EXPECT_TRUE(at.has_value());
      return Point<Pixels>{at->start.x + px(2), at->start.y + at->line_height * 0.5f};
    });
  }
  // Changes the editor's state in an update of it, then draws a frame.
  template <class F>
  void edit(F f) {
    // `f` and the notify share one update, so the editor is marked for redrawing after the change
    // and the frame below shows the new state.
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
    // Three cases give null: no registry, no entry for this editor, and an entry without
    // language-server overlays. `has_global` is asked first, so looking does not depend on a
    // registry having been made. The pointer is for use within `f` only, since a later render may
    // drop the host.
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
  // An entry that holds something else but no language-server overlays also counts as no host.
  bool has_host() {
    return with_lsp([](const LspOverlays* lsp, App&) { return lsp != nullptr; });
  }
  // What the overlay host hands the input element now, by popover kind.
  struct Shown {
    bool completion = false;
    bool code_actions = false;
    bool hover = false;
    bool diagnostic = false;
    // Comparing whole values makes a test fail on an unexpected popover too, not just on a missing
    // one.
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  Shown shown() {
    return with_lsp([&](const LspOverlays* lsp, App& app) {
      if (!lsp)
        return Shown{};
      const auto& menu = editor.read(app).extras().context_menu;
      // A menu has to be open on both sides, in the editor's state and in the menu entity, since
      // the two are kept in step by rendering. Hover and diagnostic popovers have no open flag:
      // they exist or they do not.
      return Shown{.completion = menu.completion_open && lsp->completion_menu.read(app).is_open(),
                   .code_actions = menu.code_actions_open && lsp->code_action_menu.read(app).is_open(),
                   .hover = lsp->hover_popover.has_value(),
                   .diagnostic = lsp->diagnostic_popover.has_value()};
    });
  }
  // Adds the entry alone. The popover appears once the pointer moves onto the range, so callers
  // follow this with `move_to`.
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

  // The completion as the editor's request would leave it: a new revision.
  void set_completion(bool open, std::optional<std::size_t> trigger, std::string query,
                      std::vector<std::string> labels) {
    edit([&](EditorState& s, Window&, Context<EditorState>&) {
      auto& menu = s.extras().context_menu;
      menu.trigger_offset = trigger;
      menu.query = std::move(query);
      menu.items.clear();
      for (std::string& label : labels) {
        CompletionItem item;
        item.label = std::move(label);
        menu.items.push_back(std::move(item));
      }
      menu.completion_open = open;
      // The overlays remember a revision for each menu and take over its contents when that number
      // differs. A change of items or flags without this step could go unnoticed.
      ++menu.revision;
    });
  }
  // The code-action menu counts its own revisions, so changing it does not make the completion
  // menu look changed, nor the other way round.
  void set_code_actions(bool open, std::vector<std::string> titles) {
    edit([&](EditorState& s, Window&, Context<EditorState>&) {
      auto& menu = s.extras().context_menu;
      menu.code_actions.items.clear();
      for (std::string& title : titles) {
        fendrel_base::input::CodeActionItem item;
        item.action.title = std::move(title);
        item.provider_id = SharedString::from_static("two");
        menu.code_actions.items.push_back(std::move(item));
      }
      menu.code_actions_open = open;
      ++menu.code_actions.revision;
    });
  }
  // No range means the hover is taken away. Nothing is counted here as it is for the menus: the
  // popover is kept or replaced by comparing ranges.
  void set_hover(std::optional<std::pair<std::size_t, std::size_t>> range, std::string markdown = "hover") {
    edit([&](EditorState& s, Window&, Context<EditorState>&) {
      if (range)
        s.extras().hover_popover =
            fendrel_base::input::HoverPopoverState{Hover{MarkupContent{"markdown", std::move(markdown)}, std::nullopt},
                                                   {range->first, range->second},
                                                   std::nullopt};
      else
        s.extras().hover_popover.reset();
    });
  }
  // The completion menu as the host holds it: open, where the word starts,
  // the query and how many rows.
  struct MenuSeen {
    bool open = false;
    std::optional<std::size_t> trigger;
    std::string query;
    // Counted from the menu's own list and not from the state, so it shows what the menu really
    // took over.
    std::size_t rows = 0;
    friend bool operator==(const MenuSeen&, const MenuSeen&) = default;
  };
  // Without a host the result is the default value, which reads as a closed, empty menu without a
  // trigger.
  MenuSeen completion_menu() {
    return with_lsp([](const LspOverlays* lsp, App& app) {
      if (!lsp)
        return MenuSeen{};
      const completion_menu::CompletionMenu& m = lsp->completion_menu.read(app);
      return MenuSeen{.open = m.is_open(),
                      .trigger = m.trigger_offset(),
                      .query = std::string(m.query().view()),
                      .rows = m.list().read(app).delegate().items.size()};
    });
  }
  // The entity id of a popover the host holds now, by its member.
  template <class P>
  std::optional<EntityId> popover_id(P LspOverlays::*member) {
    // The member pointer lets one helper serve both hover and diagnostic. An entity id tells a
    // popover that was kept from a new one with equal contents.
    return with_lsp([&](const LspOverlays* lsp, App&) -> std::optional<EntityId> {
      if (!lsp || !(lsp->*member))
        return std::nullopt;
      return (lsp->*member)->entity_id();
    });
  }
  std::size_t cursor() {
    return cx.update([&](App& app) { return editor.read(app).cursor(); });
  }

  // Offsets throughout the tests refer to this text: "let" is 0 to 3, `x` is 4 to 5, `=` is 6 to
  // 7, and the end, where typed words start, is 8.
  Entity<EditorState> editor = make_state<EditorMode>("let x = ");
  std::shared_ptr<WordSource> words = std::make_shared<WordSource>();
  std::shared_ptr<TwoActions> code_actions = std::make_shared<TwoActions>();
  std::shared_ptr<MarkdownHover> hovers = std::make_shared<MarkdownHover>();
};

TEST_F(EditorOverlayTest, WithSourcesEachPopoverShowsThroughTheHostAndTheKeysReachTheOpenMenu) {
  install_sources();
  // The caret goes to the end first, so the typed letters form a word of their own starting at
  // offset 8.
  in_win([&](Window& w, App& app) {
    editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) { s.move_to_end(w, ecx); });
  });
  keys("p r");
  EXPECT_EQ(shown(), (Shown{.completion = true}));
  // Both letters pass the source's trigger check, so the second key asks again although the menu
  // is already open.
  EXPECT_EQ(words->asked, 2);
  // The rows are print, println, printf with the first selected. Down selects println, and Enter
  // replaces the typed "pr" from offset 8 instead of adding to it.
  keys("down enter");
  EXPECT_EQ(text(), "let x = println") << "down went to the menu, enter picked its second row over the word";
  EXPECT_EQ(shown(), Shown{});
  EXPECT_FALSE(has_host()) << "nothing shows: the host went";

  // The space starts a new word without asking the source; the `p` opens the menu afresh, with new
  // overlays since the old host is gone.
  keys("space p");
  ASSERT_TRUE(shown().completion);
  // Escape closes the menu and keeps what was typed, so the text ends in the single `p`.
  keys("escape");
  EXPECT_EQ(text(), "let x = println p");
  EXPECT_EQ(shown(), Shown{});

  // Dispatched through the window, the action takes the path of a key binding to the focused
  // editor instead of a direct call on the state.
  in_win([&](Window& w, App& app) { w.dispatch_action(actions::ToggleCodeActions().boxed_clone(), app); });
  cx.run_until_parked();
  frame();
  EXPECT_EQ(shown(), (Shown{.code_actions = true}));
  keys("down enter");
  cx.run_until_parked();
  EXPECT_EQ(code_actions->performed, std::vector<std::string>{"Explain it"});
  EXPECT_EQ(shown(), Shown{});

  move_to(point_at(1));
  // The hover waits for the pointer to rest. Moving the test clock 200 ms lets that wait end, the
  // next call runs the request, and the frame draws its answer.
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
  // The other flags are left open here: the hover source answers for every word, so a hover may
  // stand beside the diagnostic.
  EXPECT_TRUE(shown().diagnostic);
  EXPECT_EQ(with_lsp([](const LspOverlays* lsp, App& app) {
              return std::string(lsp->diagnostic_popover->read(app).diagnostic()->diagnostic.message.view());
            }),
            "unused `x`");
}

TEST_F(EditorOverlayTest, WithoutASourceNothingShowsNoHostIsMadeAndTypingRunsNoTask) {
  // The tests compare differences of this count, so work done by earlier set-up does not matter.
  const auto dispatched = [&] { return cx.dispatcher()->dispatch_count(); };
  in_win([&](Window& w, App& app) {
    editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) { s.move_to_end(w, ecx); });
  });
  frame();
  // The snapshot has to exist and show nothing. An editor that gives no snapshot at all fails the
  // check instead of passing by accident.
  const auto nothing_shown = [&] {
    return with_lsp([&](const LspOverlays*, App& app) {
      const std::optional<LspSnapshot> snapshot = OverlayMode<EditorMode>::lsp_snapshot(editor, app);
      return snapshot && !snapshot->shows_anything();
    });
  };
  // The pointer over the text, long enough for a hover: no request.
  const std::size_t before = dispatched();
  // Two offsets fall on "let" and one on `x`, so the pointer both stays within a word and changes
  // to another.
  for (const std::size_t offset : {0, 1, 4})
    move_to(point_at(offset));
  cx.advance_clock(std::chrono::milliseconds(200));
  cx.run_until_parked();
  frame();
  // An equal count after the delay shows that not even a timer was started, which a check of the
  // popovers alone would miss.
  EXPECT_EQ(dispatched(), before);
  EXPECT_TRUE(nothing_shown());
  // The code-action key always asks; with no source the answer is empty and
  // no menu shows.
  in_win([&](Window& w, App& app) { w.dispatch_action(actions::ToggleCodeActions().boxed_clone(), app); });
  cx.run_until_parked();
  frame();
  EXPECT_TRUE(nothing_shown());

  // Typing and the menu keys: the key handling's own work only, as much as
  // in a text area that has no popovers at all.
  const std::size_t typed_before = dispatched();
  // The same keys that would drive an open menu. With none open, the arrows move the caret and
  // Enter breaks the line after "pr", giving "let x = pr" and a newline.
  keys("p r up down enter escape");
  const std::size_t in_editor = dispatched() - typed_before;
  EXPECT_EQ(text(), "let x = pr\n") << "the keys acted on the text";
  EXPECT_TRUE(nothing_shown());
  EXPECT_FALSE(has_host());
  EXPECT_FALSE(cx.update([](App& app) { return app.has_global<InputOverlayRegistry<EditorMode>>(); }))
      << "the registry is made on first need only";

  // The text, height, focus and caret match the editor's, so that a difference in the counts can
  // only come from the kind of input.
  Entity<InputBaseState<TextareaMode>> area = make_state<TextareaMode>("let x = ");
  show([area](Window&, App&) { return into_any_element(Input(TextInputState(area)).height(px(160))); });
  in_win([&](Window& w, App& app) {
    TextInputState(area).focus(w, app);
    area.update(app, [&](InputBaseState<TextareaMode>& s, auto& acx) { s.move_to_end(w, acx); });
  });
  frame();
  const std::size_t area_before = dispatched();
  keys("p r up down enter escape");
  // Comparing two measured counts avoids writing down a number that would change with the key
  // handling itself.
  EXPECT_EQ(in_editor, dispatched() - area_before);
}

TEST_F(EditorOverlayTest, FreshOverlaysTakeTheStatesMenusAsTheyStand) {
  struct Case {
    const char* name;
    // The code-action menu's revision in the state, closed, before the
    // first render that needs the host; the completion menu is open.
    int code_action_changes;
  };
  // The first pass makes no code-action change, so that revision is still 0. The second raises it
  // to 3 on the same editor, with the menu closed throughout.
  for (const Case c : {Case{"a closed menu at revision 0 is left alone", 0},
                       Case{"a closed menu at another revision is hidden, which changes nothing", 3}}) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.code_action_changes; ++i)
      set_code_actions(false, {});
    set_completion(true, 8, "p", {"print", "println"});
    EXPECT_EQ(completion_menu(), (MenuSeen{.open = true, .trigger = 8, .query = "p", .rows = 2}))
        << "fresh overlays remember a closed menu at 0, so the open one is shown";
    EXPECT_EQ(shown(), (Shown{.completion = true}));
    EXPECT_TRUE(cx.update([&](App& app) { return editor.read(app).extras().context_menu.completion_open; }))
        << "hiding the closed code-action menu left the completion alone";
    // Closing the last open menu drops the host, so the second pass also starts from overlays that
    // have seen nothing.
    set_completion(false, std::nullopt, "", {});
    EXPECT_FALSE(has_host());
  }
}

TEST_F(EditorOverlayTest, TheCompletionMenusTriggerOffsetLastsWhileItIsOpen) {
  in_win([&](Window& w, App& app) {
    // The cursor is put at 5 so that the last step, which falls back on it, cannot be mistaken for
    // the triggers 3 and 4 used before.
    editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) { s.move_to_with_affinity(5, false, w, ecx); });
  });
  // A hover keeps the host, and so the same menu, across the closings.
  set_hover(std::pair<std::size_t, std::size_t>{0, 3});
  const std::optional<EntityId> host_menu =
      with_lsp([](const LspOverlays* lsp, App&) { return std::optional(lsp->completion_menu.entity_id()); });
  struct Step {
    const char* name;
    bool open;
    std::optional<std::size_t> trigger;
    const char* query;
    std::vector<std::string> labels;
    MenuSeen seen;
  };
  // In the second step the state says 4 but the menu stays at 3, since the popover should not
  // shift while the word grows. Hiding clears the trigger alone, so the query and the row count
  // stay as they were until the next opening, which then takes 4.
  const Step steps[] = {
      {"opened at the state's trigger", true, 3, "x", {"xa", "xb", "xc"}, {true, 3, "x", 3}},
      {"a new revision keeps the trigger, replaces query and items", true, 4, "xy", {"xya"}, {true, 3, "xy", 1}},
      {"hidden: the trigger is forgotten", false, std::nullopt, "", {}, {false, std::nullopt, "xy", 1}},
      {"opened again: the trigger is set anew", true, 4, "y", {"ya", "yb"}, {true, 4, "y", 2}},
      {"closed", false, std::nullopt, "", {}, {false, std::nullopt, "y", 2}},
      {"no trigger in the state: the cursor", true, std::nullopt, "", {"z"}, {true, 5, "", 1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    set_completion(step.open, step.trigger, step.query, step.labels);
    EXPECT_EQ(completion_menu(), step.seen);
    // The same entity at each step shows that the trigger was reset by hiding the menu, not by a
    // new menu taking its place.
    EXPECT_EQ(with_lsp([](const LspOverlays* lsp, App&) { return std::optional(lsp->completion_menu.entity_id()); }),
              host_menu);
  }
}

TEST_F(EditorOverlayTest, AHoverOverTheSameRangeKeepsItsPopoverAndAnotherRangeReplacesIt) {
  using Range = std::pair<std::size_t, std::size_t>;
  set_hover(Range{0, 3}, "first");
  const std::optional<EntityId> first = popover_id(&LspOverlays::hover_popover);
  // Without this, two missing popovers would compare equal further down and the test would pass
  // with nothing shown.
  ASSERT_TRUE(first);
  const auto content = [&] {
    return with_lsp([](const LspOverlays* lsp, App& app) {
      return hover_popover::hover_text(*lsp->hover_popover->read(app).hover());
    });
  };
  // Range {0, 3} comes again with new markdown. The range alone decides, so the popover already
  // shown stays and the new text is not taken over.
  set_hover(Range{0, 3}, "second");
  EXPECT_EQ(popover_id(&LspOverlays::hover_popover), first);
  EXPECT_EQ(content(), "first") << "the shown popover and its content stay";
  // A different range makes a new entity, and with it the new content and range.
  set_hover(Range{4, 5}, "third");
  EXPECT_NE(popover_id(&LspOverlays::hover_popover), first);
  EXPECT_EQ(content(), "third");
  const std::pair<std::size_t, std::size_t> range{4, 5};
  EXPECT_EQ(with_lsp([](const LspOverlays* lsp, App& app) { return lsp->hover_popover->read(app).range(); }), range);
  // Kept alive by the completion, so that the drop is the sync's.
  set_completion(true, 8, "", {"a"});
  // The open completion menu holds the host in place, so what goes is the hover popover by itself
  // and not the overlays as a whole.
  set_hover(std::nullopt);
  EXPECT_EQ(shown(), (Shown{.completion = true}));
}

TEST_F(EditorOverlayTest, TheSameDiagnosticEntryKeepsItsPopoverAnotherWithTheSameTextGetsANewOne) {
  // Two entries with equal text and severity, on `x` and on `=`. They tell whether a popover
  // belongs to an entry or merely to its message.
  add_diagnostic(4, 5, "same");
  add_diagnostic(6, 7, "same");
  move_to(point_at(4));
  const std::optional<EntityId> first = popover_id(&LspOverlays::diagnostic_popover);
  ASSERT_TRUE(first);
  EXPECT_EQ(shown(), (Shown{.diagnostic = true})) << "a diagnostic alone gets a host";
  // Further moves and frames over the same entry must not rebuild the popover.
  for (int i = 0; i < 3; ++i) {
    move_to(point_at(4));
    frame();
  }
  EXPECT_EQ(popover_id(&LspOverlays::diagnostic_popover), first);
  move_to(point_at(6));
  const std::optional<EntityId> second = popover_id(&LspOverlays::diagnostic_popover);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // Offset 1 lies in "let", where there is no diagnostic, and with no hover source nothing else
  // can take its place.
  move_to(point_at(1));
  EXPECT_FALSE(has_host()) << "nothing shows any more: the next render drops the host";
}

TEST_F(EditorOverlayTest, AnOpenMenuTakesTheKeysFirstTheCompletionMenuBeforeTheCodeActions) {
  // The caret goes to 8, the trigger used below, so the menu stands where a completion at the end
  // of the text would.
  edit([](EditorState& s, Window& w, Context<EditorState>& ecx) { s.move_to_end(w, ecx); });
  set_completion(true, 8, "", {"print", "println", "printf"});
  set_code_actions(true, {"Fix it", "Explain it"});
  EXPECT_EQ(shown(), (Shown{.completion = true, .code_actions = true}));
  const std::size_t caret = cursor();
  // Both selections are read at once, so a key that reached both menus would show in the second
  // number.
  const auto selected = [&] {
    return with_lsp([](const LspOverlays* lsp, App& app) {
      return std::pair{lsp->completion_menu.read(app).list().read(app).delegate().selected_index,
                       lsp->code_action_menu.read(app).list().read(app).delegate().selected_index};
    });
  };
  // Only the completion row moves, from 0 to 1. The caret check after it shows that the key did
  // not reach the text as well.
  keys("down");
  EXPECT_EQ(selected(), (std::pair<std::size_t, std::size_t>{1, 0})) << "the completion menu only";
  EXPECT_EQ(cursor(), caret);
  // One Escape is enough for both menus: the state's `is_open` is false afterwards, so no second
  // key is needed for the code actions.
  keys("escape");
  EXPECT_EQ(cx.update([&](App& app) { return editor.read(app).extras().context_menu.is_open(); }), false)
      << "the completion menu took the escape: both flags are cleared";
  EXPECT_EQ(text(), "let x = ");
  EXPECT_EQ(shown(), Shown{});
}

TEST_F(EditorOverlayTest, MoveUpWithoutAMenuOrBeforeTheFirstRenderMovesTheCursor) {
  edit([](EditorState& s, Window& w, Context<EditorState>& ecx) {
    // The end of "ab\ncd" is offset 5, column 2 of the second line. Up keeps the column and lands
    // on offset 2, the end of "ab".
    s.set_value(std::string_view("ab\ncd"), w, ecx);
    s.move_to_end(w, ecx);
  });
  keys("up");
  EXPECT_EQ(cursor(), 2u) << "no menu open";

  // Drawn by its own view, never by the input element: the overlays were
  // never rendered, so no handler is installed and an open flag alone takes
  // nothing.
  Entity<EditorState> bare = make_state<EditorMode>("ab\ncd");
  show([bare](Window&, App&) { return into_any_element(AnyView(bare)); });
  in_win([&](Window& w, App& app) {
    bare.update(app, [&](EditorState& s, Context<EditorState>& ecx) {
      s.focus(w, app);
      s.move_to_end(w, ecx);
      // The flag is set without a handler to act on it. If the flag alone took the key, Up would
      // be lost and the cursor would stay at 5.
      s.extras().context_menu.completion_open = true;
    });
  });
  frame();
  keys("up");
  cx.update([&](App& app) {
    const EditorState& s = bare.read(app);
    // The handler is what passes keys to a menu. It is empty here because nothing has rendered
    // overlays for this state.
    EXPECT_FALSE(s.extras().menu_action_handler);
    EXPECT_EQ(s.cursor(), 2u);
  });
}

TEST_F(EditorOverlayTest, WithTheSearchOpenTheCompletionMenuComesWithThePanelAndThePopoversKeepTheirOrder) {
  edit([](EditorState& s, Window& w, Context<EditorState>& ecx) { s.move_to_end(w, ecx); });
  keys("ctrl-f");
  set_completion(true, 8, "", {"a"});
  // Calls the render step directly and records element types in the order returned, which gives
  // the order of the popovers without looking at pixels.
  const auto rendered = [&] {
    return in_win([&](Window& w, App& app) {
      InputOverlays overlays = render_overlays(TextInputState(editor), w, app);
      std::vector<TypeId> kinds;
      for (const AnyElement& popover : overlays.popovers)
        kinds.push_back(popover.element_type());
      return std::pair{overlays.search_panel.has_value(), kinds};
    });
  };
  // Each popover is drawn as a view element over its own entity type, so the type id is enough to
  // tell the four apart.
  const TypeId completion = TypeId::of<ViewElement<Entity<completion_menu::CompletionMenu>>>();
  const TypeId code_action = TypeId::of<ViewElement<Entity<code_action_menu::CodeActionMenu>>>();
  const TypeId hover = TypeId::of<ViewElement<Entity<hover_popover::HoverPopover>>>();
  const TypeId diagnostic = TypeId::of<ViewElement<Entity<diagnostic_popover::DiagnosticPopover>>>();
  EXPECT_EQ(rendered(), (std::pair{true, std::vector<TypeId>{completion}}));

  add_diagnostic(4, 5, "unused");
  move_to(point_at(4));
  // The hover is set after the pointer move, since a move away from a hover's word drops it.
  set_hover(std::pair<std::size_t, std::size_t>{0, 3});
  set_code_actions(true, {"Fix it"});
  // The state was filled in another order: diagnostic, then hover, then code actions. The expected
  // list therefore comes from the rendering and not from which popover opened first.
  EXPECT_EQ(rendered(), (std::pair{true, std::vector<TypeId>{completion, code_action, hover, diagnostic}}));
}

TEST_F(EditorOverlayTest, AMoveOverTheHoverPopoverKeepsTheHoverWhereverItLiesAndAMoveAwayDropsIt) {
  install_sources();
  // Popovers are found in the drawn scene by their background colour, so this has to be the colour
  // from the theme in use.
  const Hsla fill = cx.update([](App& app) { return theme::Theme::global(app).colors.popover_background; });
  const auto surfaces = [&] {
    std::vector<Bounds<Pixels>> out;
    for (const Quad& quad : test_window(cx, window).last_drawn_scene()->quads())
      if (quad.background.solid == fill)
        out.push_back({{px(quad.bounds.origin.x.value()), px(quad.bounds.origin.y.value())},
                       {px(quad.bounds.size.width.value()), px(quad.bounds.size.height.value())}});
    return out;
  };
  // Taken before the hover opens, so that anything else drawn in the same colour is not mistaken
  // for the popover.
  const std::vector<Bounds<Pixels>> before = surfaces();
  const auto hover_word = [&] {
    move_to(point_at(1));
    cx.advance_clock(std::chrono::milliseconds(200));
    cx.run_until_parked();
    frame();
  };
  const auto hover_shown = [&] {
    return cx.update([&](App& app) { return editor.read(app).extras().hover_popover.has_value(); });
  };
  hover_word();
  ASSERT_TRUE(hover_shown());
  std::optional<Bounds<Pixels>> popover;
  // The popover is the surface that was not there before. Its bounds come from the scene, so the
  // points below follow wherever it was placed.
  for (const Bounds<Pixels>& b : surfaces())
    if (std::find(before.begin(), before.end(), b) == before.end())
      popover = b;
  ASSERT_TRUE(popover.has_value());
  // These are the bounds of the text, which start below the top of the editor's frame. The second
  // case needs the gap between the two.
  const Bounds<Pixels> text =
      cx.update([&](App& app) { return editor.read(app).last_bounds().value_or(Bounds<Pixels>{}); });
  // The editor starts at 120; the popover sits above the first line and
  // reaches down into the editor's frame, above its text.
  const Pixels x = popover->origin.x + popover->size.width * 0.5f;
  struct Case {
    const char* name;
    Point<Pixels> at;
  };
  // Neither point is over the text, so the word under the pointer cannot be what keeps the hover.
  // Only the popover can.
  const Case cases[] = {
      {"over the popover, outside the editor", {x, popover->origin.y + px(2)}},
      {"over the popover, inside the editor's frame but off its text", {x, text.origin.y - px(2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These two checks guard the set-up: if a layout change moved the popover, the case would
    // otherwise test a different place unnoticed.
    ASSERT_TRUE(popover->contains(c.at));
    ASSERT_FALSE(text.contains(c.at));
    move_to(c.at);
    EXPECT_TRUE(hover_shown());
    EXPECT_EQ(shown(), (Shown{.hover = true}));
  }
  // The editor begins 120 pixels down, so this confirms that the second point really was inside
  // its frame, as the case's name says.
  ASSERT_GE(cases[1].at.y.value(), 120.0f);
  // The editor ends at 120 + 160 = 280 pixels, so a point at 390 is below it and far from the
  // popover.
  move_to({px(590), px(390)});
  EXPECT_FALSE(hover_shown()) << "away from the word and the popover";
  EXPECT_FALSE(has_host());
}

TEST_F(EditorOverlayTest, ADiagnosticWhoseRangeAnEditRemovedDrawsNothing) {
  edit([](EditorState& s, Window& w, Context<EditorState>& ecx) {
    // In this text "broken" covers bytes 12 to 18, the range given to the diagnostic below.
    s.set_value(std::string_view("let value = broken;"), w, ecx);
  });
  const Hsla fill = cx.update(
      [](App& app) { return highlighter::diagnostic_styles::diagnostic_background(DiagnosticSeverity::Error, app); });
  // Counts surfaces in the error colour. The test works on what was drawn, because the state may
  // still hold the entry after the edit.
  const auto surfaces = [&] {
    std::size_t count = 0;
    for (const Quad& quad : test_window(cx, window).last_drawn_scene()->quads())
      count += quad.background.solid == fill ? 1 : 0;
    return count;
  };
  // The baseline is measured, not assumed to be 0, so other uses of the colour do not disturb the
  // result.
  const std::size_t plain = surfaces();
  add_diagnostic(12, 18, "broken");
  move_to(point_at(13));
  frame();
  ASSERT_TRUE(shown().diagnostic);
  // Shows that the count does react to this popover. Without it, the equality at the end could
  // hold for a popover that was never drawn.
  ASSERT_GT(surfaces(), plain);
  // The text shrinks under the pointer; whatever the state keeps of the
  // entry, its range now lies past the text.
  edit([](EditorState& s, Window& w, Context<EditorState>& ecx) { s.set_value(std::string_view("let"), w, ecx); });
  // The text is now 3 bytes long and the range starts at 12, so there is no place to anchor the
  // popover.
  frame();
  EXPECT_EQ(surfaces(), plain) << "no surface for a range the text no longer has";
  EXPECT_EQ(text(), "let");
}

TEST_F(EditorOverlayTest, AWindowClosedBetweenAPickAndItsTaskInsertsNothing) {
  install_sources();
  edit([](EditorState& s, Window& w, Context<EditorState>& ecx) { s.move_to_end(w, ecx); });
  keys("p r");
  ASSERT_TRUE(shown().completion);
  const WeakEntity<EditorState> weak = editor.downgrade();
  // The pick and the closing happen in one update, so the queued task has no chance to run while
  // the window is still there.
  in_win([&](Window& w, App& app) {
    const bool taken = editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) {
      // Called on the state itself, as a key would end up doing. The result says whether an open
      // menu took the action.
      return s.handle_action_for_context_menu(std::make_unique<actions::Enter>(false, false), w, ecx);
    });
    EXPECT_TRUE(taken) << "the pick's task is queued";
    w.remove_window();
  });
  // Here the pick's task gets its turn, with its window already removed.
  cx.run_until_parked();
  EXPECT_TRUE(cx.update([](App& app) { return app.windows().empty(); }));
  // The fixture still holds the editor, so the text is unchanged because the window is gone and
  // not because the editor is.
  ASSERT_TRUE(weak.upgrade().has_value());
  // The first row was selected, so a completed pick would have left "let x = print".
  EXPECT_EQ(text(), "let x = pr");
  EXPECT_FALSE(cx.update([&](App& app) { return editor.read(app).extras().context_menu.is_open(); }));
}

TEST_F(EditorOverlayTest, AnEditorDroppedWithItsMenuOpenLeavesNothingBehind) {
  // Optional, so that the test can release its own handle at a chosen moment.
  std::optional<Entity<EditorState>> lone = make_state<EditorMode>("let y = ");
  // Captured by reference: once `lone` is reset, the next draw returns an empty div and the
  // element tree no longer holds the editor either.
  show([&lone](Window&, App&) {
    if (!lone)
      return into_any_element(div());
    return into_any_element(Input(TextInputState(*lone)).height(px(160)));
  });
  // Kept apart from the entity, because the registry is searched by this id after the editor is
  // gone.
  const EntityId id = lone->entity_id();
  in_win([&](Window& w, App& app) {
    TextInputState(*lone).focus(w, app);
    lone->update(app, [&](EditorState& s, Context<EditorState>& ecx) {
      // Opened by hand with two blank items. The new revision makes the overlays take them over,
      // so the menu really is open when the editor goes.
      s.extras().context_menu.completion_open = true;
      s.extras().context_menu.items.resize(2);
      ++s.extras().context_menu.revision;
      ecx.notify();
    });
  });
  frame();
  // Looks for the id directly instead of going through `with_lsp`, which searches for the
  // fixture's editor.
  const auto hosted = [&] {
    return cx.update([&](App& app) { return app.global<InputOverlayRegistry<EditorMode>>().hosts.contains(id); });
  };
  ASSERT_TRUE(hosted());
  const WeakEntity<EditorState> weak = lone->downgrade();
  lone.reset();
  // This frame replaces the drawn tree, and with it the last input element that held a handle to
  // the editor.
  frame();
  ASSERT_FALSE(weak.upgrade().has_value()) << "neither the host nor its menus keep the editor alive";
  // The next render of a code editor without overlays sweeps the host.
  show([this](Window&, App&) { return into_any_element(Input(TextInputState(editor)).height(px(160))); });
  // The fixture's editor is a different entity, so the sweep covers hosts whose editors are gone
  // and not just the host of the editor being drawn.
  EXPECT_FALSE(hosted());
}

}  // namespace
}  // namespace fendrel_component::input::overlay
