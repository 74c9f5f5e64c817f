// The state handle over the three input kinds: which setters redraw, the
// rules each kind keeps, the edge drags, the selection and menu queries, the
// highlighter factory, the context-menu handler and the window's record of
// the focused input.
#include "fendrel_component/input/state.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "fendrel_base/otp_input/otp_input.h"
#include "fendrel_component/root/window_state.h"
#include "input_fixture.h"

namespace fendrel_component::input::testing {
namespace {

// The type parameter M picks the concrete state behind the handle, so one test body runs against a
// single-line input, a textarea and a code editor. Tests act through the TextInputState handle and
// use as<M>() to reach the concrete entity when they must set up or inspect something directly.
template <class M>
class TextInputStateModes : public InputWindowTest {
 protected:
  // The window has to exist before any test body runs, because make() creates its state inside an
  // update of that window.
  TextInputStateModes() { open(); }
  TextInputState make(std::string_view text = {}) { return TextInputState(make_state<M>(text)); }
  // Dereferences as<M>() unchecked, so the handle must hold a state of kind M, as those from
  // make() do. Call it after make(), so that setting the initial text is not counted.
  std::shared_ptr<int> count(const TextInputState& state) {
    return count_notifications(*state.template as<M>());
  }
};

using Modes = ::testing::Types<InputMode, TextareaMode, EditorMode>;
// Has to precede the TYPED_TEST bodies, which are instantiated once per listed type. The fixture
// is a dependent base there, which is why its members are reached through this->.
TYPED_TEST_SUITE(TextInputStateModes, Modes);

TYPED_TEST(TextInputStateModes, FlagsRedrawOnlyWhenTheyChangeAndTheMaskTogglesBack) {
  const TextInputState state = this->make("secret");
  const std::shared_ptr<int> notified = this->count(state);
  this->cx.update([&](App& app) {
    state.set_disabled(false, app);
    state.set_readonly(false, app);
  });
  EXPECT_EQ(*notified, 0) << "re-applying the flags the state has";
  // The repeated call gets an update of its own, so a redundant notification would be counted
  // separately whatever happens to several raised within one update.
  this->cx.update([&](App& app) { state.set_disabled(true, app); });
  this->cx.update([&](App& app) { state.set_disabled(true, app); });
  EXPECT_EQ(*notified, 1);
  this->cx.update([&](App& app) { state.set_readonly(true, app); });
  this->cx.update([&](App& app) { state.set_readonly(true, app); });
  EXPECT_EQ(*notified, 2);
  // The starting mask is read instead of assumed: the test needs only that one toggle changes it
  // and a second restores it.
  const bool masked = this->cx.with_app([&](App& app) { return state.presentation(app).masked; });
  this->in_win([&](Window& w, App& app) { state.toggle_masked(w, app); });
  EXPECT_NE(this->cx.with_app([&](App& app) { return state.presentation(app).masked; }), masked);
  this->in_win([&](Window& w, App& app) { state.toggle_masked(w, app); });
  EXPECT_EQ(this->cx.with_app([&](App& app) { return state.presentation(app).masked; }), masked);
  // Four in total: one for disabling, one for read-only and one for each of the two toggles. The
  // repeated setter calls add nothing.
  EXPECT_EQ(*notified, 4);
}

TYPED_TEST(TextInputStateModes, ReadOnlyEndsReplaceModeAndEditingAgainLeavesItOff) {
  const TextInputState state = this->make("abc");
  this->cx.update([&](App& app) {
    // Replace mode belongs to the concrete state's search, so it is switched on there and not
    // through the handle. Turning read-only on must clear it, and turning read-only off must not
    // bring it back.
    state.as<TypeParam>()->update(app, [](InputBaseState<TypeParam>& s, Context<InputBaseState<TypeParam>>&) {
      s.search().set_replace_mode(true);
    });
    state.set_readonly(true, app);
    EXPECT_FALSE(state.as<TypeParam>()->read(app).search().replace_mode());
    state.set_readonly(false, app);
    EXPECT_FALSE(state.as<TypeParam>()->read(app).search().replace_mode());
  });
}

TYPED_TEST(TextInputStateModes, OnlyASingleLineInputKeepsAnAlignment) {
  const TextInputState state = this->make();
  const std::shared_ptr<int> notified = this->count(state);
  // Taken before the setter runs, so the multi-line kinds can be checked for keeping whatever
  // alignment they started with.
  const TextAlign before = this->cx.with_app([&](App& app) { return state.presentation(app).text_align; });
  this->cx.update([&](App& app) { state.set_text_align(TextAlign::Right, app); });
  this->cx.update([&](App& app) { state.set_text_align(TextAlign::Right, app); });
  const TextAlign after = this->cx.with_app([&](App& app) { return state.presentation(app).text_align; });
  // The single-line input stores Right on the first call and ignores the equal second one, giving
  // one notification. The other two kinds refuse both calls, giving none.
  if constexpr (std::is_same_v<TypeParam, InputMode>) {
    EXPECT_EQ(after, TextAlign::Right);
    EXPECT_EQ(*notified, 1);
  } else {
    EXPECT_EQ(after, before);
    EXPECT_EQ(*notified, 0);
  }
}

TYPED_TEST(TextInputStateModes, AllSelectedLooksAtTheFirstSelectionAlone) {
  const TextInputState empty = this->make();
  const TextInputState state = this->make("hello");
  // Offsets are bytes and the end is exclusive. "hello" has five bytes, so 0 to 4 leaves out the
  // "o" and 0 to 5 covers the whole text.
  auto select = [&](std::size_t start, std::size_t end) {
    this->cx.update([&](App& app) {
      state.as<TypeParam>()->update(app, [&](InputBaseState<TypeParam>& s, Context<InputBaseState<TypeParam>>& icx) {
        s.set_selected_range(ByteRange{start, end}, icx);
      });
    });
  };
  // With no text, the empty selection already spans everything, so an empty input counts as fully
  // selected.
  EXPECT_TRUE(this->cx.with_app([&](App& app) { return empty.is_all_selected(app); }));
  select(0, 4);
  EXPECT_FALSE(this->cx.with_app([&](App& app) { return state.is_all_selected(app); })) << "one short of the end";
  select(0, 5);
  EXPECT_TRUE(this->cx.with_app([&](App& app) { return state.is_all_selected(app); }));
  this->cx.update([&](App& app) {
    // Adds a cursor at offset 2 while 0 to 5 is still the first selection. The extra cursor
    // selects nothing, yet the answer must stay true.
    state.as<TypeParam>()->update(app, [](InputBaseState<TypeParam>& s, Context<InputBaseState<TypeParam>>& icx) {
      s.add_cursor_at(2, icx);
    });
  });
  EXPECT_TRUE(this->cx.with_app([&](App& app) { return state.is_all_selected(app); })) << "a further cursor";
}

TYPED_TEST(TextInputStateModes, CapabilitiesTellTheKindAndTheSelection) {
  const TextInputState state = this->make("hello");
  this->cx.update([&](App& app) {
    fendrel_base::input::InputContextMenuCapabilities caps = state.context_menu_capabilities(app);
    EXPECT_EQ(caps.code_editor, (std::is_same_v<TypeParam, EditorMode>));
    EXPECT_FALSE(caps.definition_available) << "no definition provider installed";
    EXPECT_FALSE(caps.code_actions_available);
    EXPECT_FALSE(caps.has_selection);
    state.as<TypeParam>()->update(app, [](InputBaseState<TypeParam>& s, Context<InputBaseState<TypeParam>>& icx) {
      // A range from 1 to 3 is non-empty, which is what turns has_selection on. The selection and
      // the mask are set on the concrete state to show that the handle's answer is drawn from it.
      s.set_selected_range(ByteRange{1, 3}, icx);
      s.set_masked(true);
    });
    state.set_disabled(true, app);
    // The capabilities are a value taken at the time of the call, so they must be asked for again
    // after the changes. Disabling does not imply read-only, hence readonly stays false below.
    caps = state.context_menu_capabilities(app);
    EXPECT_TRUE(caps.has_selection);
    EXPECT_TRUE(caps.masked);
    EXPECT_TRUE(caps.disabled);
    EXPECT_FALSE(caps.readonly);
  });
}

TYPED_TEST(TextInputStateModes, TheFirstHighlighterFactoryStaysAndOnlyACodeEditorTakesOne) {
  const TextInputState state = this->make();
  // The factory yields a null highlighter, which is enough here: the test compares which factory
  // object is held and never needs highlighting.
  auto first = std::make_shared<const fendrel_base::input::HighlighterFactory>(
      [](SharedString) { return std::unique_ptr<fendrel_base::input::InputHighlighter>(); });
  // A copy in its own allocation, so pointer comparison can tell it from the first although both
  // behave alike.
  auto second = std::make_shared<const fendrel_base::input::HighlighterFactory>(*first);
  const std::shared_ptr<int> notified = this->count(state);
  this->cx.update([&](App& app) {
    state.ensure_highlighter_factory(first, app);
    state.ensure_highlighter_factory(second, app);
    const fendrel_base::input::CodeEditorLayout* layout =
        state.as<TypeParam>()->read(app).layout_mode().code_editor();
    if constexpr (std::is_same_v<TypeParam, EditorMode>) {
      // Guards the dereference that follows. A failed ASSERT returns from this lambda only, so the
      // checks after the update still run.
      ASSERT_NE(layout, nullptr);
      EXPECT_EQ(layout->highlighter_factory, first);
    } else {
      EXPECT_EQ(layout, nullptr);
    }
  });
  EXPECT_EQ(*notified, 0);
  // One owner means just the local variable: neither a code editor that already has a factory nor
  // a kind that takes none may hold on to the second.
  EXPECT_EQ(second.use_count(), 1) << "the refused factory is released";
}

TYPED_TEST(TextInputStateModes, AContextMenuHandlerEveryFrameKeepsTheLastAndRedrawsNothing) {
  const TextInputState state = this->make();
  const std::shared_ptr<int> notified = this->count(state);
  std::shared_ptr<const InputContextMenuHandler> last;
  this->cx.update([&](App& app) {
    for (int i = 0; i < 3; ++i) {
      // Each pass allocates a new handler, like an element that rebuilds its closure on every
      // draw, so pointer identity shows which one the state kept.
      last = std::make_shared<const InputContextMenuHandler>(
          [](native_menu::NativeMenu, fendrel_base::input::InputContextMenuCapabilities, Point<Pixels>, Window&,
             App&) {});
      state.on_context_menu(last, app);
    }
    EXPECT_EQ(state.as<TypeParam>()->read(app).context_menu_handler(), last);
  });
  EXPECT_EQ(*notified, 0);
  // The two owners are the local variable and the state's own copy.
  EXPECT_EQ(last.use_count(), 2) << "earlier handlers were released";
}

TYPED_TEST(TextInputStateModes, EdgeDragsAndTheMenuCloseDoNothingWithoutATouchSelection) {
  const TextInputState state = this->make("hello world");
  const std::shared_ptr<int> notified = this->count(state);
  this->cx.update([&](App& app) {
    // With no touch selection there is no edge to grab, so the begin call must leave the drag
    // unset, and the update, end and close calls after it must cope with that.
    state.begin_edge_drag(fendrel_base::SelectionEdge::Start, {px(3), px(4)}, app);
    state.update_edge_drag({px(30), px(4)}, app);
    state.end_edge_drag(app);
    state.close_edit_menu(app);
    EXPECT_FALSE(state.as<TypeParam>()->read(app).touch_drag_edge());
    EXPECT_FALSE(state.touch_selection(app));
  });
  EXPECT_EQ(*notified, 0);
}

TYPED_TEST(TextInputStateModes, SettersTheElementAppliesEveryFrameRedrawNothing) {
  const TextInputState state = this->make("abc");
  const std::shared_ptr<int> notified = this->count(state);
  this->cx.update([&](App& app) {
    state.set_editor_style(fendrel_base::input::InputEditorStyle{}, app);
    state.set_editor_paddings(Edges<Pixels>::all(px(4)), app);
    state.install_token_presentation(nullptr, nullptr, true, app);
    // Reading the values back shows that the setters stored them, so the zero count below means a
    // silent change and not an ignored call.
    EXPECT_EQ(state.as<TypeParam>()->read(app).editor_paddings(), Edges<Pixels>::all(px(4)));
    EXPECT_TRUE(state.as<TypeParam>()->read(app).token_presentation().inert);
  });
  EXPECT_EQ(*notified, 0);
}

// ---------------------------------------------------------------------------
// The window's record of the focused input

class FocusedInputRecordTest : public InputWindowTest {
 protected:
  // The lambda returns by value, so the record is copied out and can be examined after the window
  // update has ended.
  std::optional<AnyInputState> recorded() {
    return in_win([](Window& w, App& app) { return root::WindowState::read(w, app).focused_input(); });
  }
};

TEST_F(FocusedInputRecordTest, TwoInputsRecordTheFocusedOneAndForgetOnlyThemselves) {
  open();
  const TextInputState first(make_state<InputMode>());
  const TextInputState second(make_state<TextareaMode>());
  // Reports on behalf of one input at a time. The record is expected to follow these reports, so
  // each focus change below is followed by a sync.
  auto sync = [&](const TextInputState& state) {
    in_win([&](Window& w, App& app) { sync_focused_input_registry(state, w, app); });
  };
  // Dereferences the window state entity, which needs the component root that open() installs by
  // default.
  const std::shared_ptr<int> notified =
      count_notifications(in_win([](Window& w, App& app) { return *root::WindowState::entity(w, app); }));
  in_win([&](Window& w, App& app) { first.focus(w, app); });
  sync(first);
  ASSERT_TRUE(recorded());
  EXPECT_EQ(*recorded(), AnyInputState(first));
  sync(first);
  EXPECT_EQ(*notified, 1) << "an unchanged report redraws nothing";
  in_win([&](Window& w, App& app) { second.focus(w, app); });
  sync(second);
  EXPECT_EQ(*recorded(), AnyInputState(second));
  // The record now names the second input, so an unfocused report from the first must not clear
  // it.
  sync(first);
  EXPECT_EQ(*recorded(), AnyInputState(second)) << "the first, unfocused, leaves the record alone";
  in_win([](Window& w, App&) { w.blur(); });
  // Nothing has focus and the record names this very input, so its report clears the record.
  sync(second);
  EXPECT_FALSE(recorded());
  // One change each for recording the first input, replacing it with the second and clearing it.
  // The repeated report and the one from the unfocused first input add none.
  EXPECT_EQ(*notified, 3);
}

TEST_F(FocusedInputRecordTest, FocusInsideTheInputIsNotTheInputsFocus) {
  open();
  const TextInputState state(make_state<InputMode>());
  const FocusHandle inner = cx.with_app([](App& app) { return FocusHandle(app.focus_handles()); });
  const FocusHandle own = cx.with_app([&](App& app) { return state.focus_handle(app); });
  // Drawing nests the inner handle within the element that tracks the input's own handle. Focus
  // then lies inside the input without being on it, and the sync must tell these apart.
  show([own, inner](Window&, App&) {
    return into_any_element(div().track_focus(own).child(div().track_focus(inner)));
  });
  in_win([&](Window& w, App& app) {
    w.focus(inner);
    sync_focused_input_registry(state, w, app);
  });
  EXPECT_FALSE(recorded());
}

TEST_F(FocusedInputRecordTest, AWindowWithoutTheComponentStateRecordsNothing) {
  open(false);
  const TextInputState state(make_state<InputMode>());
  in_win([&](Window& w, App& app) {
    state.focus(w, app);
    sync_focused_input_registry(state, w, app);
    // The root is the bare view, so there is no entity to hold a record, and the sync before this
    // has to be harmless without one.
    EXPECT_FALSE(root::WindowState::entity(w, app));
  });
}

TEST_F(FocusedInputRecordTest, AnyStateNamesItsInputAndGivesItsFocusHandle) {
  open();
  const TextInputState line(make_state<InputMode>());
  const Entity<fendrel_base::otp_input::OtpState> otp = cx.update([](App& app) {
    return app.new_entity<fendrel_base::otp_input::OtpState>(
        [&](Context<fendrel_base::otp_input::OtpState>&) { return fendrel_base::otp_input::OtpState(app); });
  });
  const AnyInputState from_line(line);
  const AnyInputState from_otp(otp.downgrade());
  EXPECT_EQ(from_line.kind(), InputKind::Input);
  EXPECT_EQ(from_otp.kind(), InputKind::Otp);
  EXPECT_EQ(from_line.entity_id(), line.entity_id());
  EXPECT_NE(from_line, from_otp);
  cx.update([&](App& app) {
    ASSERT_TRUE(from_line.focus_handle(app));
    EXPECT_EQ(from_line.focus_handle(app)->id(), line.focus_handle(app).id());
    ASSERT_TRUE(from_otp.focus_handle(app));
    EXPECT_EQ(from_otp.focus_handle(app)->id(), otp.read(app).focus_handle().id());
  });
  // The record holds its input weakly: a released input gives no handle.
  std::optional<AnyInputState> gone;
  {
    // The only strong owner of this state, so leaving the block drops it while the weak record
    // lives on in gone.
    const TextInputState brief(make_state<InputMode>());
    gone = AnyInputState(brief);
  }
  // Lets pending work, including the release of the dropped entity, finish before the handle is
  // asked for.
  cx.run_until_parked();
  cx.update([&](App& app) { EXPECT_FALSE(gone->focus_handle(app)); });
}

}  // namespace
}  // namespace fendrel_component::input::testing
