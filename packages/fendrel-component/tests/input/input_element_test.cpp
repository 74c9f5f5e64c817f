// The input element on the test platform: its menus, sizes and roles, what a
// disabled, read-only, masked or cleanable field does, the paste hook (of
// the paste key; the middle click pastes nothing), the accessibility node and its
// actions, the touch edit menu and handle drags, the code editor and text
// area over it, the token chip, and bad input.
#include "fendrel_component/input/input.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/text_scene_check.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/input/behaviours.h"
#include "fendrel_component/input/editor.h"
#include "fendrel_component/input/textarea.h"
#include "fendrel_component/input/token.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"
#include "input_fixture.h"

namespace fendrel_component::input::testing {
namespace {

namespace base_input = fendrel_base::input;
using base_input::InputContextMenuCapabilities;
using theme::Theme;

// The labels of a menu with "-" for separators, and which are disabled.
struct MenuShape {
  // One entry for each menu item in menu order, so a test can compare the whole layout, separators
  // included, in one go.
  std::vector<std::string> labels;
  // Holds labels in menu order as well. The comparison with an expected list is a vector
  // comparison, so that list must name its labels in the order the menu shows them.
  std::vector<std::string> disabled;
};
// Flattens a menu into plain strings, so that a failed comparison prints readable labels instead
// of menu items.
MenuShape shape(const native_menu::NativeMenu& menu) {
  MenuShape out;
  for (const native_menu::NativeMenuItem& item : menu.items) {
    // The item's value is a variant. Whatever is not a labelled item gives a null pointer here and
    // is written as "-".
    const auto* entry = std::get_if<native_menu::NativeMenuItem::Item>(&item.value);
    if (entry == nullptr) {
      out.labels.emplace_back("-");
      continue;
    }
    out.labels.emplace_back(entry->label.view());
    if (entry->disabled)
      out.disabled.emplace_back(entry->label.view());
  }
  return out;
}

// Tells whether the window shows a native menu right now. It looks at the window's overlay, not at
// a certain input, so a menu left open by an earlier step counts too.
bool menu_open(Window& w, App& app) {
  // The window may have no overlay yet; the test of `overlay` must come first, or the read below
  // would go through an empty handle.
  const auto overlay = root::WindowState::native_menu_overlay(w, app);
  return overlay && overlay->read(app).open().has_value();
}

// The rows together give the rule for each entry. Cut needs a selection, an editable field and
// unmasked text; Copy needs a selection and unmasked text; Paste needs an editable field; Select
// All stays enabled in every row. An entry that can't be used stays in the menu and is greyed, so
// the labels depend on `code_editor` alone.
TEST(InputContextMenu, TheDefaultMenuOffersWhatTheInputCanDo) {
  using Strings = std::vector<std::string>;
  const Strings plain = {"Cut", "Copy", "Paste", "-", "Select All"};
  const Strings code = {"Go to Definition", "Show Code Actions", "-", "Cut", "Copy", "Paste", "-", "Select All"};
  struct Case {
    const char* what;
    InputContextMenuCapabilities caps;
    Strings labels;
    Strings disabled;
  };
  // A capability that a row leaves out is false, so each row names just what differs from a plain
  // editable field. In the read-only code editor "Show Code Actions" is disabled although a
  // provider is there, while "Go to Definition" stays enabled, as it changes no text.
  const Case cases[] = {
      {"editable, nothing selected", {}, plain, {"Cut", "Copy"}},
      {"editable with a selection", {.has_selection = true}, plain, {}},
      {"read-only with a selection", {.readonly = true, .has_selection = true}, plain, {"Cut", "Paste"}},
      {"disabled with a selection", {.disabled = true, .has_selection = true}, plain, {"Cut", "Paste"}},
      {"masked with a selection", {.has_selection = true, .masked = true}, plain, {"Cut", "Copy"}},
      {"read-only code editor with both providers",
       {.readonly = true, .code_editor = true, .has_selection = true, .definition_available = true,
        .code_actions_available = true},
       code,
       {"Show Code Actions", "Cut", "Paste"}},
      {"code editor without providers", {.code_editor = true}, code, {"Go to Definition", "Show Code Actions", "Cut", "Copy"}},
  };
  for (const Case& c : cases) {
    // Puts the row's name into the message of any failure below, as all rows share the same two
    // checks.
    SCOPED_TRACE(c.what);
    const MenuShape got = shape(default_input_context_menu(c.caps));
    EXPECT_EQ(got.labels, c.labels);
    EXPECT_EQ(got.disabled, c.disabled);
  }
}

TEST(InputMetrics, ACustomSizeScalesOnlyTheTextAndABadOneCountsAsNothing) {
  const InputSizeMetrics custom = input_size_metrics(ComponentSize::custom(px(20)));
  // The text size is the custom size times 0.875: 20 px gives 17.5 px. Both values are exact as
  // floats, so plain equality works.
  EXPECT_EQ(custom.text_size, AbsoluteLength(px(17.5f)));
  EXPECT_EQ(custom.height, rems(1.5f));
  EXPECT_EQ(custom.padding_y, px(2));
  EXPECT_EQ(custom.padding_x, px(8));
  EXPECT_EQ(custom.gap, px(6));
  // Ten times the custom size gives the same height as before, which shows that the height does
  // not follow the number.
  EXPECT_EQ(input_size_metrics(ComponentSize::custom(px(200))).height, rems(1.5f));
  // NaN, infinity and a negative size all end as a text size of 0 px, so no such value gets as far
  // as layout. NaN needs its own row because ordinary comparisons with it are false, and a simple
  // lower limit could let it through.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3.0f})
    EXPECT_EQ(input_size_metrics(ComponentSize::custom(px(bad))).text_size, AbsoluteLength(px(0)));
  const InputSizeMetrics medium = input_size_metrics(ComponentSize::Medium);
  EXPECT_EQ(medium.height, rems(2.0f));
  EXPECT_EQ(medium.padding_y, px(8));
  EXPECT_EQ(medium.padding_x, px(10));
  EXPECT_EQ(input_size_metrics(ComponentSize::XSmall).height, rems(1.25f));
  EXPECT_EQ(input_size_metrics(ComponentSize::Large).gap, px(8));
}

// Each purpose goes through four calls. A derived role follows the purpose on a single line, but
// becomes the multi-line role as soon as the field has several lines, whatever the purpose. No
// role gives an empty optional, and a named role wins even over the multi-line flag.
TEST(InputRoles, TheDerivedRoleFollowsThePurposeAndTheMode) {
  struct Case {
    InputPurpose purpose;
    // The role expected for a single-line field; the other three expectations are the same for
    // every purpose and stand in the loop.
    A11yRole single;
  };
  const Case cases[] = {
      {InputPurpose::Text, A11yRole::TextInput},         {InputPurpose::Password, A11yRole::PasswordInput},
      {InputPurpose::Email, A11yRole::EmailInput},       {InputPurpose::Telephone, A11yRole::PhoneNumberInput},
      {InputPurpose::Url, A11yRole::UrlInput},           {InputPurpose::Date, A11yRole::DateInput},
      {InputPurpose::DateTime, A11yRole::DateTimeInput},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input_a11y_role(InputRole::derived(), c.purpose, false), c.single);
    EXPECT_EQ(input_a11y_role(InputRole::derived(), c.purpose, true), A11yRole::MultilineTextInput);
    EXPECT_EQ(input_a11y_role(InputRole::none(), c.purpose, false), std::nullopt);
    EXPECT_EQ(input_a11y_role(InputRole::named(A11yRole::ComboBox), c.purpose, true), A11yRole::ComboBox);
  }
}

// ---------------------------------------------------------------------------
// In a window

class InputElementTest : public InputWindowTest {
 protected:
  // The window is opened here, so every test body, those of the derived touch fixture included,
  // can call show() at once.
  InputElementTest() { open(); }

  // Gives the fill of the topmost quad under a point, or nothing when no visible fill covers it.
  // The point is compared with scaled pixels, so it equals window pixels just at a scale of 1. The
  // colour is the quad's own, with its alpha, and is not blended with what lies beneath.
  std::optional<Hsla> color_at(float x, float y) {
    const Scene* scene = test_window(cx, window).last_drawn_scene();
    if (scene == nullptr)
      return std::nullopt;
    std::optional<Hsla> found;
    DrawOrder order = 0;
    for (const Quad& quad : scene->quads()) {
      const Bounds<ScaledPixels>& b = quad.bounds;
      // A quad without a visible fill, such as a border drawn on its own, must not hide the fill
      // under it.
      if (quad.background.solid.a == 0)
        continue;
      // The bounds are half open: a quad from 0 to 300 holds x = 0 but not x = 300, so two quads
      // that touch never both claim the shared edge. With equal draw orders the later quad in the
      // list wins, because of the `>=`.
      if (x >= b.origin.x.value() && y >= b.origin.y.value() && x < b.origin.x.value() + b.size.width.value() &&
          y < b.origin.y.value() + b.size.height.value() && (!found || quad.order >= order)) {
        found = quad.background.solid;
        order = quad.order;
      }
    }
    return found;
  }
  // The buttons drawn in the input's frame: nodes with the button role.
  std::size_t button_nodes() {
    // Counts over all nodes of the tree, so in a window with two inputs the result is the sum of
    // both.
    std::size_t count = 0;
    for (const auto& [id, node] : a11y_nodes())
      if (node.role == A11yRole::Button)
        ++count;
    return count;
  }
  // Reads the text from the state itself, so a masked field gives its real text here, not what is
  // drawn.
  std::string text_of(const TextInputState& state) {
    return cx.with_app([&](App& app) { return state.text(app).to_string(); });
  }
  // Sends an action to the input as a key binding would, but without needing the key. The state
  // must have been drawn before, since its node is looked up in the last rendered frame; that is
  // why the tests call frame() first.
  void dispatch(const TextInputState& state, const Action& action) {
    in_win([&](Window& w, App& app) {
      const std::optional<DispatchNodeId> node =
          w.rendered_frame().dispatch_tree.node_for_focus(state.focus_handle(app).id());
      // A failed ASSERT leaves just this lambda, so the lines after in_win still run and the test
      // goes on with the failure noted.
      ASSERT_TRUE(node);
      w.dispatch_action_on_node(*node, action, app);
    });
    // Lets work that the action queued finish, so the caller can check the result straight away.
    cx.run_until_parked();
  }
  // Without an item it writes an empty one instead of doing nothing; otherwise what an earlier row
  // of a table put on the clipboard would still be there.
  void set_clipboard(std::optional<ClipboardItem> item) {
    if (item)
      cx.platform()->write_to_clipboard(std::move(*item));
    else
      cx.platform()->write_to_clipboard(ClipboardItem{});
  }
};

TEST_F(InputElementTest, ASingleLineFieldShowsWholeGlyphsAtEverySizeZoomAndHeight) {
  // The frame's padding may leave less than a line inside it (a medium
  // field is 32 px with 8 px of padding around a 20 px line); the text's
  // row still holds the whole line, descenders and placeholder included.
  struct Case {
    const char* what;
    ComponentSize size;
    // When set, it replaces the height that comes with the size, while the size's padding stays.
    // This makes the rows where the line fits least.
    std::optional<float> height;
  };
  const Case cases[] = {
      {"extra small", ComponentSize::XSmall, std::nullopt},
      {"small", ComponentSize::Small, std::nullopt},
      {"medium", ComponentSize::Medium, std::nullopt},
      {"large", ComponentSize::Large, std::nullopt},
      {"a custom text size", ComponentSize::custom(px(20)), std::nullopt},
      {"medium made 28 px high", ComponentSize::Medium, 28.0f},
      {"medium made 24 px high", ComponentSize::Medium, 24.0f},
  };
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    test_window(cx, window).simulate_resize({px(400), px(300)}, scale);
    // Recording is switched on before show() draws, because the check below reads the record of
    // the frame drawn there.
    in_win([](Window& w, App&) { w.set_records_text(true); });
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << " at " << scale * 100 << " %");
      const TextInputState typed(make_state<InputMode>("Typing gjpqy"));
      const TextInputState empty(make_state<InputMode>());
      cx.update([&](App& app) {
        empty.visit([&](const auto& entity) {
          // "gjpqy" brings letters with descenders, the parts that a row too short for the line
          // would cut off first. The ellipsis adds a character outside ASCII.
          entity.update(app, [](auto& s, auto&) { s.set_placeholder(SharedString("Open folder by path\u2026 gjpqy")); });
        });
      });
      // The closure copies what it uses, as the window keeps it and calls it again for later
      // frames.
      show([=](Window&, App&) {
        const auto field = [&](const TextInputState& state) {
          Input input = Input(state).with_size(c.size);
          if (c.height)
            input.style().size.height = Length(px(*c.height));
          return fendrel::testing::sized(div(), 300, 40).child(std::move(input));
        };
        return into_any_element(div().child(field(typed)).child(field(empty)));
      });
      const std::vector<std::string> faults = in_win([](Window& w, App&) {
        // An empty record would have no faults to report, so the test would pass without having
        // looked at a glyph. This check rules that out.
        EXPECT_FALSE(w.rendered_text_record().glyphs.empty());
        return fendrel::testing::text_scene_faults(w.rendered_text_record(), w.scale_factor());
      });
      // The streamed message is evaluated just when the check fails, so front() is not called on
      // an empty list.
      EXPECT_TRUE(faults.empty()) << faults.front();
    }
  }
}

// One input for each mode, each with another option, so that the paths for the buttons, for
// read-only and for disabled all run while nothing changes.
TEST_F(InputElementTest, AnUnchangedFrameNotifiesNoInputState) {
  const TextInputState line(make_state<InputMode>("one"));
  const TextInputState area(make_state<TextareaMode>("two\nlines"));
  const TextInputState code(make_state<EditorMode>("fn main() {}"));
  show([=](Window&, App&) {
    return into_any_element(div()
                                .child(Input(line).cleanable(true).mask_toggle(true))
                                .child(Input(area).readonly(true))
                                .child(Input(code).disabled(true)));
  });
  // One more frame before the counters start, so that notifications that belong to the first
  // drawing are not counted.
  frame();
  const std::shared_ptr<int> a = count_notifications(*line.as<InputMode>());
  const std::shared_ptr<int> b = count_notifications(*area.as<TextareaMode>());
  const std::shared_ptr<int> c = count_notifications(*code.as<EditorMode>());
  // The window's own state is watched as well: an input that wrote to it on each frame would
  // notify here, even if its own state stayed quiet.
  const std::shared_ptr<int> w =
      count_notifications(in_win([](Window& w, App& app) { return *root::WindowState::entity(w, app); }));
  for (int i = 0; i < 3; ++i)
    frame();
  // Counts can't be negative, so a sum of 0 means that each of the three is 0.
  EXPECT_EQ(*a + *b + *c, 0);
  EXPECT_EQ(*w, 0);
}

TEST_F(InputElementTest, AMaskedInputNeverShowsItsTextAsTheValueAndTheValueIsBuiltOncePerText) {
  const TextInputState open_field(make_state<InputMode>("visible words"));
  const TextInputState secret(make_state<InputMode>("hunter2"));
  // The mask is set before the first show(), so no frame ever holds the secret in the clear.
  cx.update([&](App& app) {
    secret.as<InputMode>()->update(app, [](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>&) {
      s.set_masked(true);
    });
  });
  show([=](Window&, App&) {
    return into_any_element(div()
                                .child(Input(open_field).aria_label(SharedString("Open")))
                                .child(Input(secret).aria_label(SharedString("Secret")).purpose(InputPurpose::Password)));
  });
  activate_a11y();
  // The counter belongs to no single input and may already have moved, so the test keeps a
  // starting value and looks at differences from it.
  const std::uint64_t builds = input_a11y_value_builds();
  const auto open_node = a11y_node("Open");
  const auto secret_node = a11y_node("Secret");
  ASSERT_TRUE(open_node && secret_node);
  EXPECT_EQ(open_node->second.value, std::optional<std::string>("visible words"));
  EXPECT_EQ(open_node->second.role, A11yRole::TextInput);
  // The masked field has no value at all, not a row of dots, while its role still tells that it is
  // a password field.
  EXPECT_FALSE(secret_node->second.value);
  EXPECT_EQ(secret_node->second.role, A11yRole::PasswordInput);
  for (int i = 0; i < 3; ++i)
    frame();
  EXPECT_EQ(input_a11y_value_builds(), builds) << "unchanged text is not turned into a string again";
  in_win([&](Window& w, App& app) { open_field.replace_all("changed", w, app); });
  frame();
  // Exactly one more build: the changed field is turned into a string once, and the masked field
  // adds nothing.
  EXPECT_EQ(input_a11y_value_builds(), builds + 1);
  EXPECT_EQ(a11y_node("Open")->second.value, std::optional<std::string>("changed"));
  // Looks through the whole tree and not just the field's own node, since the text could also leak
  // through a child node.
  for (const auto& [id, node] : a11y_nodes())
    EXPECT_NE(node.value, std::optional<std::string>("hunter2"));
}

TEST_F(InputElementTest, TheLabelIsTheAriaLabelElseThePlaceholderUnlessThatIsTheMaskText) {
  const auto line = make_state<InputMode>();
  const auto masked = make_state<InputMode>();
  cx.update([&](App& app) {
    line.update(app, [](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>&) {
      s.set_placeholder(SharedString("Search files"));
    });
    masked.update(app, [](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>&) {
      s.set_mask_pattern(base_input::MaskPattern::pattern(SharedString("99-99")));
      // Must come after the pattern is set, because the mask text is read back from the
      // presentation that the pattern fills. For "99-99" that text is "__-__": each 9 becomes a
      // blank and the dash stays.
      s.set_placeholder(SharedString(*s.presentation().mask_placeholder));
    });
  });
  show([=](Window&, App&) {
    return into_any_element(div().child(Input(TextInputState(line))).child(Input(TextInputState(masked))));
  });
  activate_a11y();
  // The node is found by its label. This input has no aria label, so a hit under the placeholder's
  // text proves that the placeholder took its place.
  ASSERT_TRUE(a11y_node("Search files"));
  EXPECT_EQ(a11y_node("Search files")->second.placeholder, std::optional<std::string>("Search files"));
  EXPECT_FALSE(a11y_node("__-__")) << "the mask text is no label";
}

TEST_F(InputElementTest, ADisabledInputIsInertEverywhere) {
  const TextInputState state(make_state<InputMode>("text"));
  bool offered = false;
  show([=, &offered](Window&, App&) {
    return into_any_element(div().child(Input(state)
                                                              .disabled(true)
                                                              .cleanable(true)
                                                              .aria_label(SharedString("Off"))
                                                              .on_paste(paste_hook([&offered](const ClipboardItem&,
                                                                                              Window&, App&) {
                                                                offered = true;
                                                                return true;
                                                              }))));
  });
  activate_a11y();
  // The point lies far to the right of the short text, where the field's own fill is the topmost
  // one.
  const std::optional<Hsla> background = color_at(395, 16);
  ASSERT_TRUE(background);
  const Hsla expected = cx.with_app([](App& app) { return input_style(true, app); });
  // A disabled field is drawn at half opacity, which halves the alpha of its fill: a theme alpha
  // of 1 gives 0.5 here. The tolerance leaves room for float rounding.
  EXPECT_NEAR(background->a, expected.a * 0.5f, 1e-4f);
  // The field holds text and asks for the button, so being disabled is the one thing that keeps it
  // away.
  EXPECT_EQ(button_nodes(), 0u) << "no clear button";
  const auto node = a11y_node("Off");
  ASSERT_TRUE(node);
  EXPECT_FALSE(node->second.supports(A11yAction::SetValue));
  // Presses stop at the frame, the focus action does nothing.
  const FocusId own = cx.with_app([&](App& app) { return state.focus_handle(app).id(); });
  const std::optional<FocusId> before = in_win([](Window& w, App&) { return w.focused(); });
  // Were the field focused already, the two comparisons with `before` below would hold without
  // proving anything.
  ASSERT_NE(before, std::optional(own));
  test_window(cx, window).simulate_input(MouseDownEvent{{px(20), px(16)}, MouseButton::Left, 1, {}, false});
  test_window(cx, window).simulate_input(MouseUpEvent{{px(20), px(16)}, MouseButton::Left, 1, {}});
  frame();
  EXPECT_EQ(in_win([](Window& w, App&) { return w.focused(); }), before) << "a press";
  // The request is built by hand for the node's id, so it reaches the window whether or not the
  // node offers the focus action.
  test_window(cx, window).simulate_a11y_action(
      std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Focus, node->first, std::nullopt}));
  frame();
  EXPECT_EQ(in_win([](Window& w, App&) { return w.focused(); }), before) << "the focus action";
  // No paste hook: the state refuses the paste by itself.
  set_clipboard(ClipboardItem::new_string("pasted"));
  // A press can't focus a disabled field, so the focus is set through the state. This way the
  // paste below is turned down for being disabled and not for missing focus.
  in_win([&](Window& w, App& app) { state.focus(w, app); });
  frame();
  dispatch(state, base_input::Paste());
  EXPECT_FALSE(offered);
  EXPECT_EQ(text_of(state), "text");
}

TEST_F(InputElementTest, TheClearButtonShowsForNonEmptySingleLineTextAndEmptiesKeepingFocus) {
  const TextInputState line(make_state<InputMode>());
  const TextInputState area(make_state<TextareaMode>("multi"));
  show([=](Window&, App&) {
    return into_any_element(div().child(Input(line).cleanable(true)).child(Input(area).cleanable(true)));
  });
  activate_a11y();
  // Both inputs ask for the button. The first has no text, and the second has text but is a text
  // area, so neither shows it.
  EXPECT_EQ(button_nodes(), 0u) << "an empty line and a text area";
  in_win([&](Window& w, App& app) {
    line.focus(w, app);
    line.as<InputMode>()->update(app, [&](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>& icx) {
      // Types one letter at the caret the way text input arrives. The empty optional stands for
      // "no range given".
      s.replace_text_in_range(std::nullopt, "a", w, icx);
    });
  });
  frame();
  // Still one button although the text area holds text too, so the button found below belongs to
  // the single line.
  ASSERT_EQ(button_nodes(), 1u);
  std::optional<A11yNodeId> clean;
  for (const auto& [id, node] : a11y_nodes())
    if (node.role == A11yRole::Button)
      clean = id;
  // The click goes through the accessibility action, so the test does not depend on where the
  // button is drawn.
  test_window(cx, window).simulate_a11y_action(
      std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Click, *clean, std::nullopt}));
  frame();
  EXPECT_EQ(text_of(line), "");
  // A click on the button could take the focus with it; the line must still have it, so the user
  // can type on.
  EXPECT_EQ(in_win([](Window& w, App&) { return w.focused(); }),
            cx.with_app([&](App& app) { return std::optional(line.focus_handle(app).id()); }));
}

// The built-in icons, noting every path the window's drawing loads, so a
// test sees which icon a button drew.
class LoggedIcons final : public AssetSource {
 public:
  // Notes the path first and then hands the request on, so a path whose load fails is in the log
  // as well. The inner block ends the lock before the load, which therefore runs without holding
  // it.
  base::Result<std::optional<std::vector<std::uint8_t>>> load(std::string_view path) const override {
    {
      const std::lock_guard lock(m_mutex);
      m_loaded.emplace_back(path);
    }
    return m_inner->load(path);
  }
  base::Result<std::vector<std::string>> list(std::string_view path) const override { return m_inner->list(path); }
  // The paths loaded since the last call, each once, in byte order.
  std::vector<std::string> take() {
    // Empties the log while it reads it, so each call tells about the time since the last one. The
    // sort must come before unique(), which drops just neighbouring duplicates: b, a, b becomes a,
    // b, b and then a, b.
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> loaded = std::exchange(m_loaded, {});
    std::ranges::sort(loaded);
    loaded.erase(std::unique(loaded.begin(), loaded.end()), loaded.end());
    return loaded;
  }

 private:
  std::shared_ptr<AssetSource> m_inner = icon::builtin_asset_source();
  // The mutex and the log are mutable because load() is const in the interface and still has to
  // write to both.
  mutable std::mutex m_mutex;
  mutable std::vector<std::string> m_loaded;
};

// The eye button of a masked field shows the text and, clicked again, hides
// it: the state's flag flips and the next frame gives the value, or keeps it
// out of the accessibility tree. The button shows the eye while the text is
// masked and the crossed-out eye while it is shown.
TEST_F(InputElementTest, TheMaskToggleShowsAndHidesTheText) {
  const auto icons = std::make_shared<LoggedIcons>();
  // The logging source goes in before the first show(), so the first load of the eye icon is noted
  // too.
  cx.update([&](App& app) { app.set_asset_source(icons); });
  const TextInputState secret(make_state<InputMode>("hunter2"));
  const TextInputState plain(make_state<InputMode>("open"));
  cx.update([&](App& app) {
    secret.as<InputMode>()->update(app, [](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>&) {
      s.set_masked(true);
    });
  });
  show([=](Window&, App&) {
    return into_any_element(div()
                                .child(Input(secret).aria_label(SharedString("Secret")).mask_toggle(true))
                                .child(Input(plain).aria_label(SharedString("Plain"))));
  });
  activate_a11y();
  ASSERT_EQ(button_nodes(), 1u) << "only the field with the option has the button";
  frame();
  // This call also clears the log, so the check after the click sees just the icons loaded since.
  EXPECT_EQ(icons->take(), std::vector<std::string>{"icons/eye.svg"}) << "masked: the eye";
  // Reads the flag anew on each call, as it changes from round to round.
  auto masked = [&] {
    return cx.with_app([&](App& app) { return secret.as<InputMode>()->read(app).masked(); });
  };
  // One click a round, with `shown` as the state expected after it. The first round ends with the
  // flag off and the value "hunter2", the second with the flag on and no value.
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden again");
    std::optional<A11yNodeId> toggle;
    for (const auto& [id, node] : a11y_nodes())
      if (node.role == A11yRole::Button)
        toggle = id;
    // The button is looked up again in each round, so the click goes to a node of the latest tree.
    ASSERT_TRUE(toggle);
    test_window(cx, window).simulate_a11y_action(
        std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Click, *toggle, std::nullopt}));
    frame();
    EXPECT_EQ(masked(), !shown);
    // The tree of the frame drawn after the click.
    frame();
    ASSERT_TRUE(a11y_node("Secret"));
    EXPECT_EQ(a11y_node("Secret")->second.value, shown ? std::optional<std::string>("hunter2") : std::nullopt);
    EXPECT_EQ(text_of(secret), "hunter2") << "the text itself is untouched";
    if (shown) {
      EXPECT_EQ(icons->take(), std::vector<std::string>{"icons/eye-off.svg"}) << "shown: the crossed-out eye";
    }
  }
}

// The hook is asked before the state. True means that the hook has dealt with the paste and the
// state leaves its text alone; false lets the state paste by itself.
TEST_F(InputElementTest, ThePasteHookDecidesWhetherTheStatePastes) {
  struct Case {
    const char* what;
    std::optional<ClipboardItem> clipboard;
    // What the hook returns if it is asked. In the row with the empty clipboard it would take the
    // paste, but it is never called.
    bool answer;
    bool offered;
    std::string text;
  };
  // In the image row the text stays empty for another reason than in the first row: the hook
  // declines, and the state then finds no text on the clipboard to insert.
  const Case cases[] = {
      {"the hook takes it", ClipboardItem::new_string("pasted"), true, true, ""},
      {"the hook declines it", ClipboardItem::new_string("pasted"), false, true, "pasted"},
      {"an empty clipboard", std::nullopt, true, false, ""},
      {"an image alone, declined", ClipboardItem{{Image(ImageFormat::Png, {1, 2, 3})}}, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextInputState state(make_state<TextareaMode>());
    // Shared ownership, because the closure kept by the window and the hook inside it both hold
    // the counter.
    auto offered = std::make_shared<int>(0);
    const bool answer = c.answer;
    show([=](Window&, App&) {
      return into_any_element(Input(state).on_paste(paste_hook([offered, answer](const ClipboardItem&, Window&, App&) {
        ++*offered;
        return answer;
      })));
    });
    in_win([&](Window& w, App& app) { state.focus(w, app); });
    set_clipboard(c.clipboard);
    // The frame must come before the dispatch, which finds the field through the last rendered
    // frame.
    frame();
    dispatch(state, base_input::Paste());
    // Checks whether the hook was asked, not how often.
    EXPECT_EQ(*offered > 0, c.offered);
    EXPECT_EQ(text_of(state), c.text);
  }
}

// A middle click pastes nothing: neither the hook nor the state is
// offered what the clipboard holds.
TEST_F(InputElementTest, AMiddleClickPastesNothing) {
  // Both answers are needed. If the click did paste, the hook that takes it would raise the
  // counter, and the one that declines would also let "clip" into the text.
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "a hook that would take it" : "a hook that would decline it");
    const TextInputState state(make_state<TextareaMode>());
    auto offered = std::make_shared<int>(0);
    show([=](Window&, App&) {
      return into_any_element(Input(state).on_paste(paste_hook([offered, answer](const ClipboardItem&, Window&, App&) {
        ++*offered;
        return answer;
      })));
    });
    set_clipboard(ClipboardItem::new_string("clip"));
    frame();
    test_window(cx, window).simulate_input(MouseDownEvent{{px(20), px(16)}, MouseButton::Middle, 1, {}, false});
    test_window(cx, window).simulate_input(MouseUpEvent{{px(20), px(16)}, MouseButton::Middle, 1, {}});
    frame();
    EXPECT_EQ(*offered, 0);
    EXPECT_EQ(text_of(state), "");
  }
}

TEST_F(InputElementTest, APasteOfSeveralMegabytesIsKeptWhole) {
  const TextInputState state(make_state<TextareaMode>());
  std::string big;
  // Stops at the first whole line that reaches 3,000,000 bytes, so the text is a little longer
  // than that. The line numbers make every line different.
  for (int line = 0; big.size() < 3'000'000; ++line)
    big += "line " + std::to_string(line) + " of the large paste\n";
  show([=](Window&, App&) {
    // The hook declines, so the large item passes through the hook first and is then pasted by the
    // state.
    return into_any_element(Input(state).on_paste(paste_hook([](const ClipboardItem&, Window&, App&) { return false; })));
  });
  in_win([&](Window& w, App& app) { state.focus(w, app); });
  set_clipboard(ClipboardItem::new_string(big));
  frame();
  dispatch(state, base_input::Paste());
  frame();
  // The length of the text counts bytes, like size() of the string, so one lost or added byte
  // shows.
  EXPECT_EQ(cx.with_app([&](App& app) { return state.text(app).len(); }), big.size());
}

TEST_F(InputElementTest, ReadOnlyInputsNeverOfferThePasteAndTheSetValueActionChecksWhenItRuns) {
  const TextInputState state(make_state<InputMode>("kept"));
  auto offered = std::make_shared<int>(0);
  // The render closure holds the pointer and reads the flag on each frame, so the test can change
  // the option without calling show() again.
  auto readonly = std::make_shared<bool>(false);
  show([=](Window&, App&) {
    return into_any_element(Input(state)
                                .readonly(*readonly)
                                .aria_label(SharedString("Field"))
                                .on_paste(paste_hook([offered](const ClipboardItem&, Window&, App&) {
                                  ++*offered;
                                  return true;
                                })));
  });
  activate_a11y();
  const auto node = a11y_node("Field");
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->second.supports(A11yAction::SetValue));
  // The flag changes after the frame that installed the action.
  cx.update([&](App& app) { state.set_readonly(true, app); });
  // The node still offers the action, because it was drawn while the field was editable. No frame
  // is drawn between the flag and this request, as a render would hand the old option to the state
  // again. The text stays, so the check is made when the action runs.
  test_window(cx, window).simulate_a11y_action(std::make_shared<const A11yActionRequest>(
      A11yActionRequest{A11yAction::SetValue, node->first, A11yActionData(std::string("replaced"))}));
  cx.run_until_parked();
  EXPECT_EQ(text_of(state), "kept");
  *readonly = true;
  frame();
  // After a frame with the option set, the node no longer offers the action at all.
  EXPECT_FALSE(a11y_node("Field")->second.supports(A11yAction::SetValue));
  set_clipboard(ClipboardItem::new_string("x"));
  in_win([&](Window& w, App& app) { state.focus(w, app); });
  frame();
  dispatch(state, base_input::Paste());
  // The hook would take any paste, so a count of 0 shows that a read-only field does not ask it.
  EXPECT_EQ(*offered, 0);
  *readonly = false;
  frame();
  const auto editable = a11y_node("Field");
  test_window(cx, window).simulate_a11y_action(std::make_shared<const A11yActionRequest>(
      A11yActionRequest{A11yAction::SetValue, editable->first, A11yActionData(std::string("replaced"))}));
  frame();
  // The same request now works, which shows that the refusal above came from the flag and not from
  // a badly formed request.
  EXPECT_EQ(text_of(state), "replaced");
}

TEST_F(InputElementTest, AMaskedTextNeverReachesTheClipboard) {
  const TextInputState state(make_state<InputMode>("hunter2"));
  cx.update([&](App& app) {
    state.as<InputMode>()->update(app, [](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>&) {
      s.set_masked(true);
    });
  });
  show([=](Window&, App&) { return into_any_element(Input(state)); });
  in_win([&](Window& w, App& app) { state.focus(w, app); });
  frame();
  // A known item goes on the clipboard first, so that even a copy of an empty string would be
  // noticed.
  set_clipboard(ClipboardItem::new_string("before"));
  // With everything selected, Copy and Cut have something to work on, so a refusal can come from
  // the mask alone.
  dispatch(state, base_input::SelectAll());
  dispatch(state, base_input::Copy());
  dispatch(state, base_input::Cut());
  frame();
  EXPECT_EQ(cx.platform()->read_from_clipboard(), std::optional(ClipboardItem::new_string("before")));
  // Cut must not remove the text either: otherwise it would be lost, since it is not on the
  // clipboard.
  EXPECT_EQ(text_of(state), "hunter2");
  // The menu has to agree with the actions. The selection is still there, so the mask is what
  // disables both entries.
  const MenuShape menu = shape(default_input_context_menu(cx.with_app([&](App& app) {
    return state.context_menu_capabilities(app);
  })));
  EXPECT_NE(std::find(menu.disabled.begin(), menu.disabled.end(), "Copy"), menu.disabled.end());
  EXPECT_NE(std::find(menu.disabled.begin(), menu.disabled.end(), "Cut"), menu.disabled.end());
}

TEST_F(InputElementTest, TheContextMenuShowsTheDefaultOrTheBuildersMenuAndNothingWhenItIsEmpty) {
  const TextInputState plain(make_state<InputMode>("a"));
  const TextInputState empty(make_state<InputMode>("b"));
  show([=](Window&, App&) {
    // This builder returns the menu it is given. The call below starts from an empty menu, so the
    // result stays empty and nothing opens.
    return into_any_element(div().child(Input(plain)).child(Input(empty).context_menu(context_menu_builder(
        [](native_menu::NativeMenu menu, Window&, App&) { return menu; }))));
  });
  // Calls the handler that the state holds directly, as a right click would, and tells whether a
  // menu is open afterwards.
  auto ask = [&](const TextInputState& state) {
    return in_win([&](Window& w, App& app) {
      const std::shared_ptr<const InputContextMenuHandler> handler =
          state.as<InputMode>()->read(app).context_menu_handler();
      EXPECT_TRUE(handler);
      (*handler)(native_menu::NativeMenu(), state.context_menu_capabilities(app), {px(10), px(10)}, w, app);
      return menu_open(w, app);
    });
  };
  // The input with the empty menu goes first. menu_open() looks at the whole window, so the
  // default menu of the other one would still be open and make this check fail.
  EXPECT_FALSE(ask(empty));
  EXPECT_TRUE(ask(plain));
}

TEST_F(InputElementTest, ARightClickOnTheFramesPaddingOpensTheMenuAsOneOnTheText) {
  struct Case {
    const char* where;
    Point<Pixels> at;
  };
  // The frame is 300 × 32 at the window's corner, its text 10 px in.
  const Case cases[] = {
      {"2 px inside the top-left corner", {px(2), px(2)}},
      {"2 px inside the bottom-right corner", {px(298), px(30)}},
      {"on the text", {px(40), px(16)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const TextInputState state(make_state<InputMode>("some text"));
    show([=](Window&, App&) {
      return into_any_element(fendrel::testing::sized(div(), 300, 32).child(Input(state)));
    });
    fendrel::testing::TestWindow& w = test_window(cx, window);
    // The pointer moves to the place first, as a real mouse would, so the window knows what lies
    // under it before the press.
    w.simulate_input(MouseMoveEvent{c.at, std::nullopt, {}});
    w.simulate_input(MouseDownEvent{c.at, MouseButton::Right, 1, {}, false});
    w.simulate_input(MouseUpEvent{c.at, MouseButton::Right, 1, {}});
    cx.run_until_parked();
    frame();
    EXPECT_TRUE(in_win([](Window& win, App& app) { return menu_open(win, app); })) << "no menu opened";
    // Closes the menu again, or the next row would find it open and pass without its own click
    // having done anything.
    in_win([](Window& win, App& app) {
      if (const auto overlay = root::WindowState::native_menu_overlay(win, app))
        overlay->update(app, [](auto& menus, auto& mcx) { menus.close(mcx); });
    });
    // Takes this row's input away, so the next row starts from an empty window.
    show({});
  }
}


// ---------------------------------------------------------------------------
// Touch selection

class InputTouchTest : public InputElementTest {
 protected:
  // A rendered input with "hello world", its first word selected as a touch
  // selection with the menu shown.
  TextInputState touch_input(bool masked = false, bool readonly = false) {
    const TextInputState state(make_state<InputMode>("hello world"));
    show([=](Window&, App&) { return into_any_element(Input(state).readonly(readonly)); });
    in_win([&](Window& w, App& app) {
      state.focus(w, app);
      state.as<InputMode>()->update(app, [&](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>& icx) {
        s.set_masked(masked);
        // Bytes 0 to 5 are "hello", the end not included. The next call turns the current
        // selection into the touch selection, so the range must be set before it.
        s.set_selected_range(ByteRange{0, 5}, icx);
        s.keep_touch_selection(icx);
      });
    });
    frame();
    return state;
  }
  // Labels in menu order. Unlike the context menu, which greys what can't be used, this menu
  // leaves such entries out, so there is no list of disabled ones.
  std::vector<std::string> item_labels(const TextInputState& state) {
    std::vector<std::string> labels;
    cx.update([&](App& app) {
      for (const touch::EditMenuItem& item : touch_edit_items(state, app))
        labels.emplace_back(item.label.view());
    });
    return labels;
  }
};

TEST_F(InputTouchTest, TheEditMenuOffersWhatTheSelectionAllows) {
  using Strings = std::vector<std::string>;
  EXPECT_EQ(item_labels(touch_input()), (Strings{"Cut", "Copy", "Paste", "Select All"}));
  EXPECT_EQ(item_labels(touch_input(true)), (Strings{"Paste", "Select All"})) << "masked";
  EXPECT_EQ(item_labels(touch_input(false, true)), (Strings{"Copy", "Select All"})) << "read-only";
  const TextInputState all = touch_input();
  // With the whole text selected there is nothing more to select, so "Select All" goes while the
  // entries for the selection stay.
  in_win([&](Window& w, App& app) { all.select_all_from_edit_menu(w, app); });
  EXPECT_EQ(item_labels(all), (Strings{"Cut", "Copy", "Paste"}));
  const TextInputState empty(make_state<InputMode>());
  // An empty field has nothing to cut, copy or select, which leaves "Paste". This state is never
  // drawn: the entries come from the state alone.
  EXPECT_EQ(item_labels(empty), (Strings{"Paste"}));
}

TEST_F(InputTouchTest, CopyClosesTheMenuEvenWhenTheInputIsNoLongerDrawn) {
  const TextInputState state = touch_input();
  // Without a touch selection to begin with, the hidden menu at the end would prove nothing.
  ASSERT_TRUE(cx.with_app([&](App& app) { return state.touch_selection(app); }));
  std::vector<touch::EditMenuItem> items = cx.with_app([&](App& app) { return touch_edit_items(state, app); });
  // Replaces the input after its entries were made, so the action below runs while no element
  // draws this state.
  show([](Window&, App&) { return into_any_element(div()); });
  // Entry 1 is "Copy", after "Cut" at 0; the order is the one checked in the test above.
  in_win([&](Window& w, App& app) { (*items[1].action)(w, app); });
  EXPECT_FALSE(cx.with_app([&](App& app) { return state.as<InputMode>()->read(app).touch_menu_visible(); }));
}

TEST_F(InputTouchTest, AHandleDragAimsAtTheCaretMiddleAndShowsTheMenuWhenLetGo) {
  const TextInputState state = touch_input();
  const auto shown = cx.with_app([&](App& app) { return state.touch_selection(app); });
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->menu_visible);
  // The finger rests a little off the caret, as on a handle below it: 3 px to the right of the
  // caret's left edge and 30 px below its top.
  const Point<Pixels> finger{shown->start.origin.x + px(3), shown->start.origin.y + px(30)};
  cx.update([&](App& app) { state.begin_edge_drag(fendrel_base::SelectionEdge::Start, finger, app); });
  cx.update([&](App& app) {
    const InputBaseState<InputMode>& s = state.as<InputMode>()->read(app);
    // The offset leads from the finger to the middle of the caret and is added to later finger
    // positions. Here x is -3 px, and y is half the caret's height less 30 px: for a 20 px caret,
    // 10 - 30 = -20 px.
    EXPECT_EQ(s.touch_drag_offset().x, shown->start.origin.x - finger.x);
    EXPECT_EQ(s.touch_drag_offset().y, shown->start.origin.y + shown->start.size.height * 0.5f - finger.y);
    // The start is the edge that moves, so the selection is turned round: its moving end is now
    // the left one.
    EXPECT_TRUE(s.selections().primary().reversed);
    EXPECT_FALSE(s.touch_menu_visible());
  });
  // Along the line only: a move straight down keeps the selection.
  const ByteRange before = cx.with_app([&](App& app) {
    const auto& p = state.as<InputMode>()->read(app).selections().primary();
    return ByteRange{p.start, p.end};
  });
  // The finger keeps its x, so the aimed point stays at the start of the selection however far
  // down it goes.
  cx.update([&](App& app) { state.update_edge_drag({finger.x, finger.y + px(200)}, app); });
  const ByteRange after = cx.with_app([&](App& app) {
    const auto& p = state.as<InputMode>()->read(app).selections().primary();
    return ByteRange{p.start, p.end};
  });
  EXPECT_EQ(before, after);
  cx.update([&](App& app) { state.end_edge_drag(app); });
  cx.update([&](App& app) {
    EXPECT_TRUE(state.as<InputMode>()->read(app).touch_menu_visible());
    // No edge may stay marked as dragged after the end, or the state would still count as being in
    // a drag.
    EXPECT_FALSE(state.as<InputMode>()->read(app).touch_drag_edge());
  });
  // Draws once more with the drag over, so that drawing the finished selection is covered too.
  frame();
}

// ---------------------------------------------------------------------------
// The code editor and the text area

TEST_F(InputElementTest, TheEditorTakesTheMonoFontUnlessItsStyleSaysOtherwise) {
  const auto code = make_state<EditorMode>("let x = 1;");
  // The written return type keeps this a reference to the global theme; without it the lambda
  // would return a copy.
  const Theme& theme = cx.with_app([](App& app) -> const Theme& { return Theme::global(app); });
  in_win([&](Window& w, App& app) {
    // render() is called by hand, so the test can look at the style the editor passes to its input
    // without laying anything out.
    Input plain = input::Editor(code).render(w, app);
    EXPECT_EQ(plain.style().text.font_family, std::optional(theme.mono_font_family));
    EXPECT_EQ(plain.style().text.font_size, std::optional(AbsoluteLength(theme.mono_font_size)));
    EXPECT_EQ(plain.style().text.line_height, std::optional(relative(1.5f)));
    input::Editor styled_editor(code);
    styled_editor.style().text.font_family = SharedString("Serif Test");
    styled_editor.style().size.height = Length(px(120));
    // Rendering uses the editor up, hence the move. The font and the height set on the editor must
    // both arrive at the input, with the theme's font filling in just where none is set.
    Input styled = std::move(styled_editor).render(w, app);
    EXPECT_EQ(styled.style().text.font_family, std::optional(SharedString("Serif Test")));
    EXPECT_EQ(styled.style().size.height, std::optional(Length(px(120))));
  });
  show([=](Window&, App&) { return into_any_element(input::Editor(code).aria_label(SharedString("Code"))); });
  activate_a11y();
  ASSERT_TRUE(a11y_node("Code"));
  EXPECT_EQ(a11y_node("Code")->second.role, A11yRole::MultilineTextInput);
}

TEST_F(InputElementTest, ATextAreaDrawsItsTokensWithItsRendererAndForwardsItsOptions) {
  const auto area = make_state<TextareaMode>("hi");
  auto calls = std::make_shared<int>(0);
  show([=](Window&, App&) {
    return into_any_element(Textarea(area)
                                .with_size(ComponentSize::Small)
                                .accessibility_id(SharedString("notes"))
                                .aria_label(SharedString("Notes"))
                                .token([calls](const base_input::InlineTokenContext&, Window&, App&) {
                                  ++*calls;
                                  return div();
                                }));
  });
  activate_a11y();
  const auto node = a11y_node("Notes");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->second.author_id, std::optional<std::string>("notes"));
  EXPECT_EQ(node->second.role, A11yRole::MultilineTextInput);
  in_win([&](Window& w, App& app) {
    const base_input::InlineTokenPresentation& presentation = area.read(app).token_presentation();
    ASSERT_TRUE(presentation.render);
    // The text "hi" holds no token, so drawing alone does not call the renderer. The test makes a
    // context itself and calls what the text area left in the state.
    base_input::InlineTokenContext context{base_input::InlineToken("t", "x"), ByteRange{0, 1}, px(16), px(40)};
    AnyElement chip = (*presentation.render)(context, w, app);
    // The element is not drawn; making it is enough to count the call.
    static_cast<void>(chip);
  });
  EXPECT_EQ(*calls, 1) << "the text area's renderer, not the default chip";
  // The paddings in the state are those of the small size, 2 px above and below and 8 px at the
  // sides, so the size given to the text area has reached the state.
  EXPECT_EQ(cx.with_app([&](App& app) { return area.read(app).editor_paddings(); }),
            (Edges<Pixels>{px(2), px(8), px(2), px(8)}));
}

TEST_F(InputElementTest, TheTokenChipShowsTheSelectionAndKeepsItsHeightWithAnEmptyLabel) {
  // Here the lambda returns a copy, so the colours can be compared after later frames without
  // holding on to the app.
  const Theme theme = cx.with_app([](App& app) { return Theme::global(app); });
  struct Case {
    const char* what;
    std::string label;
    bool selected;
  };
  const Case cases[] = {
      {"a long label", "a label far longer than the chip may grow", false},
      {"selected", "tok", true},
      {"an empty label", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 20 px and 60 px given here are the height and the greatest width that the chip is
    // checked against below.
    base_input::InlineTokenContext context{base_input::InlineToken("t", "x").with_label(SharedString(c.label)),
                                           ByteRange{0, 1}, px(20), px(60)};
    context.selected = c.selected;
    show([=](Window&, App&) { return into_any_element(div().child(InputToken(context))); });
    const Scene* scene = test_window(cx, window).last_drawn_scene();
    ASSERT_NE(scene, nullptr);
    std::optional<Quad> chip;
    // The chip is known by its visible border, as nothing else in this window draws one; with
    // several, the last would be taken.
    for (const Quad& quad : scene->quads())
      if (quad.border_widths.top.value() > 0 && quad.border_color.a > 0)
        chip = quad;
    ASSERT_TRUE(chip);
    // The fill is drawn apart from the border, over the same bounds.
    std::optional<Hsla> fill;
    for (const Quad& quad : scene->quads())
      if (quad.bounds == chip->bounds && quad.background.solid.a > 0)
        fill = quad.background.solid;
    ASSERT_TRUE(fill);
    // The height is exact in every row. An empty label gives no line of text to hold the chip
    // open, so the height must come from the context.
    EXPECT_EQ(chip->bounds.size.height.value(), 20.0f);
    EXPECT_LE(chip->bounds.size.width.value(), 60.0f);
    // The chip keeps some width even without a label, so it can still be seen.
    EXPECT_GT(chip->bounds.size.width.value(), 0.0f);
    if (c.selected) {
      EXPECT_EQ(*fill, theme.colors.selection_background);
      // The border takes the selection colour at full alpha, so it stands out even where the fill
      // lets the background through.
      EXPECT_EQ(chip->border_color, theme.colors.selection_background.with_alpha(1.0f));
    } else {
      EXPECT_EQ(*fill, theme.colors.muted_background);
      EXPECT_EQ(chip->border_color, theme.colors.border);
    }
  }
}

// ---------------------------------------------------------------------------
// Bad input

TEST_F(InputElementTest, BadOptionsAndOddStatesDrawWithoutHarm) {
  const TextInputState shared(make_state<InputMode>("typed"));
  const auto area = make_state<TextareaMode>();
  Entity<InputBaseState<InputMode>> moved = make_state<InputMode>();
  // `taken` keeps the entity, so `moved` is an empty handle and the state made from it has nothing
  // behind it.
  Entity<InputBaseState<InputMode>> taken = std::move(moved);
  const TextInputState released(moved);  // NOLINT(bugprone-use-after-move): the case under test
  EXPECT_FALSE(released.alive());
  cx.update([&](App& app) {
    area.update(app, [](InputBaseState<TextareaMode>& s, Context<InputBaseState<TextareaMode>>&) {
      // The bytes 0xff and 0xfe can't occur in valid UTF-8. They sit in the middle, with good text
      // on both sides.
      s.set_placeholder(SharedString(std::string("bad \xff\xfe bytes")));
    });
  });
  auto ids = std::make_shared<std::vector<FocusId>>();
  show([=](Window& w, App& app) {
    // Asks twice in one render, as two inputs over one state do. Both must get the same handle, or
    // they would not count as one field for the focus.
    ids->push_back(frame_focus_handle(shared, w, app).id());
    ids->push_back(frame_focus_handle(shared, w, app).id());
    return into_any_element(div()
                                .child(Input(shared).with_size(ComponentSize::custom(px(std::nanf("")))))
                                .child(Input(shared).aria_label(SharedString(std::string("\xc3"))))
                                .child(Input(TextInputState(area))
                                           .height(Length(px(std::numeric_limits<float>::infinity())))
                                           .token([](const base_input::InlineTokenContext&, Window&, App&) {
                                             return AnyElement(into_any_element(div()));
                                           }))
                                .child(Input(released)));
  });
  activate_a11y();
  frame();
  // Each render adds two ids, so one render is enough for the first pair, which both come from the
  // same frame.
  ASSERT_GE(ids->size(), 2u);
  EXPECT_EQ((*ids)[0], (*ids)[1]) << "two inputs over one state share the frame focus";
  in_win([&](Window& w, App& app) {
    shared.focus(w, app);
    shared.as<InputMode>()->update(app, [&](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>& icx) {
      // The caret goes to the end first, so that "!" lands after "typed".
      s.move_to_end(w, icx);
      s.replace_text_in_range(std::nullopt, "!", w, icx);
    });
  });
  frame();
  // After all the odd options the shared state still takes input, and one edit is applied once
  // although two inputs draw it.
  EXPECT_EQ(text_of(shared), "typed!");
  const std::optional<AnyInputState> kept =
      in_win([](Window& w, App& app) { return root::WindowState::read(w, app).focused_input(); });
  ASSERT_TRUE(kept);
  // The window remembers the focused input by its state and not by its element, so it does not
  // matter which of the two inputs is meant.
  EXPECT_EQ(*kept, AnyInputState(shared));
  for (const auto& [id, node] : a11y_nodes()) {
    if (node.placeholder) {
      // The accessibility tree expects valid UTF-8, so the bad bytes must be gone from the
      // placeholder by the time it gets there.
      EXPECT_EQ(node.placeholder->find('\xff'), std::string::npos);
    }
  }
}
}  // namespace
}  // namespace fendrel_component::input::testing
