#include "fendrel_component/input/input.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/input_base.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/highlighter/input_adapter.h"
#include "fendrel_component/highlighter/theme.h"
#include "fendrel_component/input/behaviours.h"
#include "fendrel_component/input/overlays.h"
#include "fendrel_component/input/token.h"
#include "fendrel_component/locale.h"
#include "fendrel_component/spinner/spinner.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/oklab.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::input {

using namespace fendrel;
namespace base_input = fendrel_base::input;
using native_menu::NativeMenu;

namespace {

// The text of the last frame's accessibility value, kept per input so that
// a long text is turned into one string only when it changed.
struct A11yValueCache {
  std::uint64_t edit_version = 0;
  std::size_t length = 0;
  bool filled = false;
  SharedString value;
};

// Whether a length can stand in layout: finite numbers only.
bool length_is_sound(const Length& length) {
  if (length.is_auto())
    return true;
  const DefiniteLength definite = length.definite();
  return std::isfinite(definite.is_fraction() ? definite.fraction() : definite.absolute().amount());
}

// Text that is not UTF-8 shown as U+FFFD, so that the text system and the
// accessibility bridge are only ever handed text.
SharedString repaired_text(const SharedString& text) {
  const std::string_view bytes = text.view();
  std::string out;
  bool repaired = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(bytes, at);
    if (point) {
      out.append(bytes.substr(at, point->length));
      at += point->length;
      continue;
    }
    out.append("\xEF\xBF\xBD");
    repaired = true;
    ++at;
  }
  return repaired ? SharedString(std::move(out)) : text;
}

const std::shared_ptr<const TokenRenderer>& default_token_renderer() {
  static const std::shared_ptr<const TokenRenderer> renderer = std::make_shared<const TokenRenderer>(
      [](const base_input::InlineTokenContext& context, Window&, App&) {
        return into_any_element(InputToken(context));
      });
  return renderer;
}

// One factory for every editor: the state keeps the first it is given.
const std::shared_ptr<const base_input::HighlighterFactory>& shared_highlighter_factory() {
  static const std::shared_ptr<const base_input::HighlighterFactory> factory =
      highlighter::input_highlighter_factory();
  return factory;
}

// The highlight theme as the editor's resolver, made again only when the
// theme changed, so that the editor's styles stay the same object while the
// theme does.
std::shared_ptr<const base_input::HighlightStyleResolver> resolver_for(
    const std::shared_ptr<const highlighter::HighlightTheme>& theme) {
  static std::weak_ptr<const highlighter::HighlightTheme> cached_theme;
  static std::shared_ptr<const base_input::HighlightStyleResolver> cached;
  if (!cached || cached_theme.lock() != theme) {
    cached = highlighter::HighlightTheme::resolver(theme);
    cached_theme = theme;
  }
  return cached;
}

AnyElement fold_icon(std::size_t index, bool folded) {
  button::Button icon_button = button::Button(ElementId::named_integer(SharedString::from_static("fold-icon"), index))
                                   .icon(folded ? icon::IconName::ChevronRight : icon::IconName::ChevronDown)
                                   .ghost()
                                   .xsmall()
                                   .tab_stop(false);
  StyleRefinement& s = icon_button.style();
  s.size.width = Length(px(14));
  s.size.height = Length(px(14));
  return into_any_element(std::move(icon_button));
}

const std::shared_ptr<const base_input::FoldIconBuilder>& shared_fold_icon() {
  static const std::shared_ptr<const base_input::FoldIconBuilder> builder =
      std::make_shared<const base_input::FoldIconBuilder>(&fold_icon);
  return builder;
}

Hsla enabled_background(const theme::Theme& theme) {
  if (theme.mode == theme::ThemeMode::Dark)
    return theme::mix_oklab(theme.colors.input_border, theme.transparent, 0.3f);
  return theme.colors.background;
}

Hsla editor_background(const theme::Theme& theme) {
  if (theme.highlight_theme && theme.highlight_theme->style.editor_background)
    return *theme.highlight_theme->style.editor_background;
  return enabled_background(theme);
}

base_input::InputEditorStyle editor_style(const theme::Theme& theme) {
  const highlighter::HighlightTheme* highlight = theme.highlight_theme.get();
  const highlighter::StatusColors* status = highlight ? &highlight->style.status : nullptr;
  base_input::InputEditorStyle style;
  style.error_color = status && status->error ? *status->error : theme.colors.base_red;
  style.warning_color = status && status->warning ? *status->warning : theme.colors.base_yellow;
  style.info_color = status && status->info ? *status->info : theme.colors.base_blue;
  style.hint_color = status && status->hint ? *status->hint : theme.colors.base_cyan;
  style.text_color = theme.colors.foreground;
  style.muted_text_color = theme.colors.muted_foreground;
  style.background_color = editor_background(theme);
  style.indent_guide_color = theme.colors.border;
  style.selection_color = theme.colors.selection_background;
  style.caret_color = theme.colors.caret;
  style.fold_icon = shared_fold_icon();
  if (highlight) {
    style.highlight_styles = resolver_for(theme.highlight_theme);
    style.line_highlight_color = highlight->style.editor_active_line_background;
    style.gutter_color = highlight->style.editor_gutter_background;
    style.current_line_number_color = highlight->style.editor_active_line_number;
  }
  return style;
}

// The handler a right click calls: the caller's menu, else the default one,
// shown in the window when it has at least one entry.
std::shared_ptr<const InputContextMenuHandler> make_context_menu_handler(
    std::shared_ptr<const ContextMenuBuilder> builder) {
  return std::make_shared<const InputContextMenuHandler>(
      [builder = std::move(builder)](NativeMenu, base_input::InputContextMenuCapabilities capabilities,
                                     Point<Pixels> position, Window& window, App& app) {
        NativeMenu menu = builder ? (*builder)(NativeMenu(), window, app) : default_input_context_menu(capabilities);
        if (menu.items.empty())
          return;
        native_menu::fallback::show(std::move(menu), window, app, position);
      });
}

// Inputs without a menu builder of their own share one handler.
std::shared_ptr<const InputContextMenuHandler> context_menu_handler(std::shared_ptr<const ContextMenuBuilder> builder) {
  if (builder)
    return make_context_menu_handler(std::move(builder));
  static const std::shared_ptr<const InputContextMenuHandler> shared = make_context_menu_handler(nullptr);
  return shared;
}

std::uint64_t g_a11y_value_builds = 0;

// The accessibility value: the whole text, turned into a string only when
// it changed since the last frame.
SharedString a11y_value(const TextInputState& state, Window& window, App& app) {
  const Entity<A11yValueCache> cache = window.use_keyed_state<A11yValueCache>(
      ElementId::named_integer(SharedString::from_static("input-a11y-value"), state.entity_id().as_u64()), app,
      [](Window&, Context<A11yValueCache>&) { return A11yValueCache{}; });
  const std::uint64_t version = state.edit_version(app);
  const std::size_t length = state.text(app).len();
  const A11yValueCache& kept = cache.read(app);
  if (kept.filled && kept.edit_version == version && kept.length == length)
    return kept.value;
  ++g_a11y_value_builds;
  SharedString value(state.text(app).to_string());
  // Written in place: the cache is no view, so changing it redraws nothing.
  cache.update(app, [&](A11yValueCache& c, Context<A11yValueCache>&) {
    c.edit_version = version;
    c.length = length;
    c.filled = true;
    c.value = value;
  });
  return value;
}

// The focus action: the text takes the focus unless the input is disabled.
A11yActionHandler focus_action(const TextInputState& state) {
  return [weak = state.downgrade()](const std::optional<A11yActionData>&, Window& window, App& app) {
    const std::optional<TextInputState> state = weak.upgrade();
    if (state && !state->presentation(app).disabled)
      state->focus(window, app);
  };
}

// An action that edits with the text it carries, unless the input is
// disabled or read-only when the action runs (it may have waited in a
// queue while the input changed).
template <class Edit>
A11yActionHandler text_edit_action(const TextInputState& state, Edit edit) {
  return [weak = state.downgrade(), edit](const std::optional<A11yActionData>& data, Window& window, App& app) {
    const std::optional<TextInputState> state = weak.upgrade();
    if (!data || !state)
      return;
    const std::string* text = std::get_if<std::string>(&*data);
    if (text == nullptr)
      return;
    const base_input::InputPresentation now = state->presentation(app);
    if (now.disabled || now.readonly)
      return;
    edit(*state, *text, window, app);
  };
}

// The set-value action: the text replaced by the given string.
A11yActionHandler set_value_action(const TextInputState& state) {
  return text_edit_action(state, [](const TextInputState& input, const std::string& text, Window& window, App& app) {
    input.replace_all(text, window, app);
  });
}

// The replace-selected-text action: the selection the request before set
// (a caret for an insertion) replaced by the given text.
A11yActionHandler replace_selection_action(const TextInputState& state) {
  return text_edit_action(state, [](const TextInputState& input, const std::string& text, Window& window, App& app) {
    input.replace_selection(text, window, app);
  });
}

// The clipboard commands (a custom action by number) on the selection the
// request before set: a copy from any input that shows its text, a cut or
// a paste only while it takes edits. A paste first gives the input the
// focus, as the clipboard's late answer goes only to a focused input.
A11yActionHandler clipboard_action(const TextInputState& state) {
  return [weak = state.downgrade()](const std::optional<A11yActionData>& data, Window& window, App& app) {
    const std::optional<TextInputState> state = weak.upgrade();
    if (!data || !state)
      return;
    const std::int32_t* number = std::get_if<std::int32_t>(&*data);
    if (number == nullptr || *number < 1 || *number > 3)
      return;
    const auto command = static_cast<A11yTextCommand>(*number);
    const base_input::InputPresentation now = state->presentation(app);
    if (now.disabled || ((now.readonly) && command != A11yTextCommand::Copy))
      return;
    if (command == A11yTextCommand::Paste)
      state->focus(window, app);
    state->clipboard_command(command, window, app);
  };
}

// The set-text-selection action: the caret or the selection an assistive
// technology asks for, in characters of the text.
A11yActionHandler set_selection_action(const TextInputState& state) {
  return [weak = state.downgrade()](const std::optional<A11yActionData>& data, Window& window, App& app) {
    const std::optional<TextInputState> state = weak.upgrade();
    if (!data || !state)
      return;
    if (const auto* selection = std::get_if<A11yTextSelection>(&*data))
      state->set_a11y_selection(*selection, window, app);
  };
}

// A press on the frame around the text (its padding) focuses the frame's
// own handle; the text takes the focus from it, so that typing goes on into
// the field.
InteractiveElement<Div>::MouseDown focus_text_on_press(const TextInputState& state, const FocusHandle& frame) {
  return [weak = state.downgrade(), frame_id = frame.id()](const MouseDownEvent&, Window& window, App& app) {
    const std::optional<TextInputState> state = weak.upgrade();
    if (state && window.focused() == frame_id && !state->presentation(app).disabled)
      state->focus(window, app);
  };
}

// A right press and release on the frame's padding, outside the text's own
// box, go to the text: the whole inside of the border opens the menu.
InteractiveElement<Div>::MouseDown right_press_on_frame(const TextInputState& state) {
  return [weak = state.downgrade()](const MouseDownEvent& event, Window& window, App& app) {
    if (const std::optional<TextInputState> held = weak.upgrade())
      held->visit([&](const auto& entity) {
        entity.update(app, [&](auto& input, auto& cx) { input.on_frame_right_down(event, window, cx); });
      });
  };
}

InteractiveElement<Div>::MouseUp right_release_on_frame(const TextInputState& state) {
  return [weak = state.downgrade()](const MouseUpEvent& event, Window& window, App& app) {
    if (const std::optional<TextInputState> held = weak.upgrade())
      held->visit([&](const auto& entity) {
        entity.update(app, [&](auto& input, auto& cx) { input.on_frame_right_up(event, window, cx); });
      });
  };
}

}  // namespace

std::uint64_t input_a11y_value_builds() { return g_a11y_value_builds; }

std::optional<A11yRole> input_a11y_role(InputRole role, InputPurpose purpose, bool multi_line) {
  switch (role.kind()) {
    case InputRole::Kind::None:
      return std::nullopt;
    case InputRole::Kind::Named:
      return role.role();
    case InputRole::Kind::Derived:
      break;
  }
  if (multi_line)
    return A11yRole::MultilineTextInput;
  switch (purpose) {
    case InputPurpose::Text:
      return A11yRole::TextInput;
    case InputPurpose::Password:
      return A11yRole::PasswordInput;
    case InputPurpose::Email:
      return A11yRole::EmailInput;
    case InputPurpose::Telephone:
      return A11yRole::PhoneNumberInput;
    case InputPurpose::Url:
      return A11yRole::UrlInput;
    case InputPurpose::Date:
      return A11yRole::DateInput;
    case InputPurpose::DateTime:
      return A11yRole::DateTimeInput;
  }
  return A11yRole::TextInput;
}

InputSizeMetrics input_size_metrics(ComponentSize size) {
  switch (size.kind()) {
    case ComponentSize::Kind::Custom:
      return {AbsoluteLength(px(size.custom_length().value() * 0.875f)), rems(1.5f), px(2), px(8), px(6)};
    case ComponentSize::Kind::XSmall:
      return {rems(0.75f), rems(1.25f), px(0), px(4), px(6)};
    case ComponentSize::Kind::Small:
      return {rems(0.875f), rems(1.5f), px(2), px(8), px(4)};
    case ComponentSize::Kind::Medium:
      break;
    case ComponentSize::Kind::Large:
      return {rems(1.0f), rems(2.75f), px(10), px(12), px(8)};
  }
  return {rems(0.875f), rems(2.0f), px(8), px(10), px(6)};
}

Hsla input_style(bool disabled, const App& app) {
  const theme::Theme& theme = theme::Theme::global(app);
  if (disabled)
    return theme::mix_oklab(theme.colors.input_border, theme.transparent, 0.8f);
  return enabled_background(theme);
}

NativeMenu default_input_context_menu(const base_input::InputContextMenuCapabilities& caps) {
  using native_menu::menu_with;
  NativeMenu menu;
  auto entry = [&](std::string_view key, bool disabled, fendrel::BoxedAction action) {
    menu = menu_with(std::move(menu), SharedString(locale::translate(key)), disabled, false, std::nullopt, std::move(action));
  };
  if (caps.code_editor) {
    entry("Input.Go to Definition", caps.disabled || !caps.definition_available,
          std::make_unique<base_input::GoToDefinition>());
    entry("Input.Show Code Actions", caps.disabled || caps.readonly || !caps.code_actions_available,
          std::make_unique<base_input::ToggleCodeActions>());
    menu = native_menu::separator(std::move(menu));
  }
  entry("Input.Cut", !caps.has_selection || caps.disabled || caps.readonly || caps.masked,
        std::make_unique<base_input::Cut>());
  entry("Input.Copy", !caps.has_selection || caps.masked, std::make_unique<base_input::Copy>());
  entry("Input.Paste", caps.disabled || caps.readonly, std::make_unique<base_input::Paste>());
  menu = native_menu::separator(std::move(menu));
  entry("Input.Select All", false, std::make_unique<base_input::SelectAll>());
  return menu;
}

AnyElement Input::render(Window& window, App& app) && {
  if (!m_state.alive())
    return into_any_element(div());
  const theme::Theme& theme = theme::Theme::global(app);
  const TextAlign align = m_style.text.text_align.value_or(TextAlign::Left);

  // The options go into the state first, in a fixed order, in one update.
  sync_focused_input_registry(m_state, window, app);
  const InputSizeMetrics metrics = input_size_metrics(m_size);
  TextInputState::FrameOptions options;
  options.token_renderer = m_token ? m_token : default_token_renderer();
  options.on_token_click = m_on_token_click;
  options.secure = m_purpose == InputPurpose::Password;
  options.highlighter_factory = shared_highlighter_factory();
  options.editor_style = editor_style(theme);
  options.padding_y = metrics.padding_y;
  options.padding_x = metrics.padding_x;
  options.disabled = m_disabled;
  options.readonly = m_readonly;
  options.text_align = align;
  options.context_menu_handler = context_menu_handler(m_context_menu);
  const base_input::InputPresentation presentation = m_state.apply_frame_options(std::move(options), app);
  const bool multi_line = presentation.multi_line;
  const bool code_editor = presentation.code_editor;
  const bool disabled = presentation.disabled;
  const bool readonly = presentation.readonly;

  // The paste hook only where the state may paste.
  std::shared_ptr<const PasteHook> paste = disabled || readonly ? nullptr : m_on_paste;

  InputOverlays overlays = render_overlays(m_state, window, app);
  std::vector<AnyElement> touch = touch_elements(m_state, window, app);

  const std::optional<A11yRole> role = input_a11y_role(m_role, m_purpose, multi_line);
  std::optional<SharedString> value;
  if (window.a11y_active() && !presentation.masked)
    value = a11y_value(m_state, window, app);

  // Focused while the state's own handle has the focus or the focus lies
  // inside the frame (its buttons), never while disabled.
  const FocusHandle frame_focus = frame_focus_handle(m_state, window, app);
  const std::optional<FocusId> window_focus = window.focused();
  const bool state_focused = window_focus && *window_focus == presentation.focus_handle.id();
  const bool focused = !disabled && (state_focused || window.contains_focused(frame_focus.id(), app));

  Hsla background = code_editor ? editor_background(theme) : input_style(disabled, app);
  if (disabled)
    background = background.with_alpha(background.a * 0.5f);

  const bool empty = m_state.text(app).len() == 0;
  const bool show_clean = m_cleanable && !disabled && !readonly && !presentation.loading && !empty && !multi_line;
  const bool build_suffix = show_clean || presentation.loading || m_mask_toggle;

  std::optional<SharedString> placeholder;
  if (!presentation.placeholder.view().empty())
    placeholder = repaired_text(presentation.placeholder);
  std::optional<SharedString> label;
  if (m_aria_label)
    label = repaired_text(*m_aria_label);
  else if (placeholder && !(presentation.mask_placeholder && placeholder->view() == *presentation.mask_placeholder))
    label = placeholder;

  // The frame's element with its accessibility node.
  Div base = div();
  // A disabled frame takes no focus at all, not even from a press on it or
  // from assistive technology.
  if (!disabled) {
    base = auto(std::move(base)).track_focus(frame_focus).tab_stop(false);
    base = auto(std::move(base)).on_any_mouse_down(focus_text_on_press(m_state, frame_focus));
    base = auto(std::move(base))
               .on_mouse_down(MouseButton::Right, right_press_on_frame(m_state))
               .on_mouse_up(MouseButton::Right, right_release_on_frame(m_state));
  }
  {
    AriaProperties aria;
    aria.author_id = m_accessibility_id;
    aria.label = label;
    aria.placeholder = placeholder;
    aria.value = value;
    if (disabled)
      aria.disabled = true;
    if (value)
      aria.text_selection = m_state.a11y_selection(app);
    base = auto(std::move(base)).aria(std::move(aria));
  }
  // The actions only an assistive technology asks for.
  if (window.a11y_active()) {
    // The text has the focus; the frame's node says so.
    base = auto(std::move(base)).a11y_focus(presentation.focus_handle);
    base = auto(std::move(base)).on_a11y_action(A11yAction::Focus, focus_action(m_state));
    if (!disabled && !readonly)
      base = auto(std::move(base)).on_a11y_action(A11yAction::SetValue, set_value_action(m_state));
    if (value) {
      base = auto(std::move(base)).on_a11y_action(A11yAction::SetTextSelection, set_selection_action(m_state));
      base = auto(std::move(base)).on_a11y_action(A11yAction::CustomAction, clipboard_action(m_state));
      if (!disabled && !readonly)
        base = auto(std::move(base))
                   .on_a11y_action(A11yAction::ReplaceSelectedText, replace_selection_action(m_state));
    }
  }
  if (disabled)
    base = auto(std::move(base)).capture_any_mouse_down(&stop_press);
  Stateful<Div> identified = std::move(base).id(
      m_id ? *m_id : ElementId::named_integer(SharedString::from_static("input"), m_state.entity_id().as_u64()));

  base_input::InputBase frame = base_input::InputBase(std::move(identified)).focused(focused).disabled(disabled);
  frame = auto(std::move(frame)).role(role ? fendrel_base::RoleSetting::named(*role) : fendrel_base::RoleSetting::keep());
  if (paste)
    frame = auto(std::move(frame)).capture_action<base_input::Paste>(paste_capture(std::move(paste)));

  // The frame's style, then the caller's over it.
  StyleRefinement& s = frame.style();
  s.display = Display::Flex;
  s.align_items = AlignItems::Center;
  s.size.width = Length(relative(1));
  if (!multi_line) {
    s.size.height = Length(DefiniteLength(metrics.height));
  } else if (m_height && length_is_sound(*m_height)) {
    s.size.height = *m_height;
  }
  s.text.font_size = metrics.text_size;
  s.text.line_height = DefiniteLength(rems(1.25f));
  s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(metrics.gap), DefiniteLength(metrics.gap)};
  if (!multi_line) {
    s.padding.top = DefiniteLength(metrics.padding_y);
    s.padding.bottom = DefiniteLength(metrics.padding_y);
    s.padding.left = DefiniteLength(metrics.padding_x);
    s.padding.right = DefiniteLength(metrics.padding_x);
  }
  if (m_framed) {
    s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(theme.radius));
    s.background = Fill(background);
    if (m_bordered) {
      s.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
      s.border_color = theme.colors.input_border;
    }
  }
  s.refine(m_style);
  const bool ring = m_framed && m_bordered && m_focus_border;
  if (ring)
    frame = auto(std::move(frame)).styles([&](base_input::InputStyles styles) {
      styles.focused.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
      styles.focused.border_color = theme.colors.ring;
      return styles;
    });

  // The children: the prefix, the text (in a column under the search panel
  // while the search is open), the suffix row, the caller's suffix, then
  // the overlays and the touch selection.
  if (m_prefix)
    frame.push_child(std::move(*m_prefix));
  AnyElement text = m_state.visit([](const auto& entity) { return into_any_element(entity); });
  const bool search_open = m_state.visit([&](const auto& entity) { return entity.read(app).search().open(); });
  if (multi_line || search_open) {
    Div inner = div();
    StyleRefinement& is = inner.style();
    is.position = Position::Relative;
    is.flex_grow = 1.0f;
    is.flex_shrink = 1.0f;
    is.flex_basis = Length(relative(0));
    if (!multi_line)
      is.size.height = Length(relative(1));
    inner.push_child(std::move(text));
    Div outer = div();
    StyleRefinement& os = outer.style();
    os.display = Display::Flex;
    os.flex_direction = FlexDirection::Column;
    os.size.width = Length(relative(1));
    os.size.height = Length(relative(1));
    if (search_open && overlays.search_panel)
      outer.push_child(std::move(*overlays.search_panel));
    outer.push_child(into_any_element(std::move(inner)));
    frame.push_child(into_any_element(std::move(outer)));
  } else {
    // The state's own element grows along the row by itself.
    frame.push_child(std::move(text));
  }
  if (build_suffix) {
    Stateful<Div> suffix = div().id(ElementId::name(SharedString::from_static("suffix")));
    StyleRefinement& ss = suffix.style();
    ss.display = Display::Flex;
    ss.flex_direction = FlexDirection::Row;
    ss.align_items = AlignItems::Center;
    ss.gap = SizeRefinement<DefiniteLength>{DefiniteLength(metrics.gap), DefiniteLength(metrics.gap)};
    if (disabled)
      ss.opacity = 0.5f;
    if (presentation.loading)
      suffix.push_child(into_any_element(spinner::Spinner()
                                             .icon(icon::Icon(icon::IconName::Loader))
                                             .with_size(ComponentSize::Medium)
                                             .color(theme.colors.muted_foreground)));
    if (show_clean)
      suffix.push_child(clean_button(m_state));
    if (m_mask_toggle)
      suffix.push_child(mask_toggle_button(m_state, presentation.masked));
    frame.push_child(into_any_element(std::move(suffix)));
  }
  if (m_suffix)
    frame.push_child(std::move(*m_suffix));
  for (AnyElement& popover : overlays.popovers)
    frame.push_child(std::move(popover));
  for (AnyElement& element : touch)
    frame.push_child(std::move(element));

  if (focused && ring)
    frame = styled::focus_ring_style(std::move(frame), window, app);
  return into_any_element(std::move(frame).render(window, app));
}

}  // namespace fendrel_component::input
