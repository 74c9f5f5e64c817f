#include "fendrel_component/input/state.h"

#include <algorithm>
#include <type_traits>

#include "fendrel/window/window.h"
#include "fendrel_base/otp_input/otp_input.h"
#include "fendrel_component/root/window_state.h"

namespace fendrel_component::input {

using fendrel::App;
using fendrel::Context;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::Window;
namespace base_input = fendrel_base::input;

namespace {

// `f(S&, Context<S>&)` in one update of the held entity.
template <class F>
void update_state(const TextInputState& state, App& app, F&& f) {
  state.visit([&](const auto& entity) {
    entity.update(app, [&](auto& s, auto& cx) { f(s, cx); });
  });
}

// `f(const S&)` on the held entity, read in place.
template <class F>
decltype(auto) read_state(const TextInputState& state, const App& app, F&& f) {
  return state.visit([&](const auto& entity) -> decltype(auto) { return f(entity.read(app)); });
}

}  // namespace

AnyInputState::AnyInputState(const TextInputState& state)
    : m_state(state.visit([](const auto& entity) -> std::variant<Input, Textarea, Editor, Otp> {
        return entity.downgrade();
      })) {}

std::optional<fendrel::FocusHandle> AnyInputState::focus_handle(const App& app) const {
  return std::visit(
      [&](const auto& weak) -> std::optional<fendrel::FocusHandle> {
        auto strong = weak.upgrade();
        if (!strong)
          return std::nullopt;
        return strong->read(app).focus_handle();
      },
      m_state);
}

bool TextInputState::alive() const {
  return visit([](const auto& entity) { return entity.downgrade().upgrade().has_value(); });
}

void TextInputState::replace_all(std::string text, Window& window, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) { s.replace_all(std::move(text), window, cx); });
}

void TextInputState::set_a11y_selection(A11yTextSelection selection, Window& window, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) {
    const std::size_t anchor = s.text().char_index_to_offset(selection.anchor);
    const std::size_t focus = s.text().char_index_to_offset(selection.focus);
    if (anchor == focus)
      s.move_to_with_affinity(focus, false, window, cx);
    else
      s.set_selected_range(fendrel::ByteRange{std::min(anchor, focus), std::max(anchor, focus)}, cx);
  });
}

void TextInputState::replace_selection(std::string_view text, Window& window, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) { s.replace_text_in_range_silent(std::nullopt, text, window, cx); });
}

void TextInputState::clean(Window& window, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) { s.clean(window, cx); });
}

void TextInputState::focus(Window& window, App& app) const {
  update_state(*this, app, [&](auto& s, auto&) { s.focus(window, app); });
}

void TextInputState::clipboard_command(fendrel::A11yTextCommand command, Window& window, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) {
    switch (command) {
      case fendrel::A11yTextCommand::Copy:
        s.copy(window, cx);
        return;
      case fendrel::A11yTextCommand::Cut:
        s.cut(window, cx);
        return;
      case fendrel::A11yTextCommand::Paste:
        s.paste(window, cx);
        return;
    }
  });
}

void TextInputState::set_disabled(bool disabled, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) { s.set_disabled(disabled, cx); });
}

void TextInputState::set_readonly(bool readonly, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) { s.set_readonly(readonly, cx); });
}

void TextInputState::set_text_align(fendrel::TextAlign align, App& app) const {
  const Input* input = as<InputMode>();
  if (input == nullptr)
    return;
  input->update(app, [&](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>& cx) {
    if (s.text_align() == align)
      return;
    s.set_text_align(align);
    cx.notify();
  });
}

void TextInputState::toggle_masked(Window&, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) {
    s.set_masked(!s.masked());
    cx.notify();
  });
}

void TextInputState::set_editor_style(base_input::InputEditorStyle style, App& app) const {
  update_state(*this, app, [&](auto& s, auto&) { s.set_editor_style(std::move(style)); });
}

void TextInputState::set_editor_paddings(fendrel::Edges<Pixels> paddings, App& app) const {
  update_state(*this, app, [&](auto& s, auto&) { s.store_editor_paddings(paddings); });
}

void TextInputState::install_token_presentation(std::shared_ptr<const TokenRenderer> render,
                                                std::shared_ptr<const TokenClickHandler> on_click, bool secure,
                                                App& app) const {
  update_state(*this, app, [&](auto& s, auto&) {
    s.store_token_presentation(base_input::InlineTokenPresentation{std::move(render), std::move(on_click), secure});
  });
}

void TextInputState::ensure_highlighter_factory(std::shared_ptr<const base_input::HighlighterFactory> factory,
                                                App& app) const {
  update_state(*this, app, [&](auto& s, auto&) {
    base_input::CodeEditorLayout* layout = s.layout_mode().code_editor();
    if (layout == nullptr || layout->highlighter_factory)
      return;
    layout->highlighter_factory = std::move(factory);
  });
}

void TextInputState::on_context_menu(std::shared_ptr<const InputContextMenuHandler> handler, App& app) const {
  update_state(*this, app, [&](auto& s, auto&) { s.set_context_menu_handler(std::move(handler)); });
}

void TextInputState::close_edit_menu(App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) {
    if (s.hide_touch_menu())
      cx.notify();
  });
}

void TextInputState::select_all_from_edit_menu(Window& window, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) { s.select_all_from_edit_menu(window, cx); });
}

void TextInputState::begin_edge_drag(fendrel_base::SelectionEdge edge, Point<Pixels> position, App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) { s.begin_edge_drag(edge, position, cx); });
}

void TextInputState::update_edge_drag(Point<Pixels> position, App& app) const {
  // The single-line state resolves positions along x alone and never
  // scrolls vertically, so every mode takes the state's own drag.
  update_state(*this, app, [&](auto& s, auto& cx) { s.update_edge_drag(position, cx); });
}

void TextInputState::end_edge_drag(App& app) const {
  update_state(*this, app, [&](auto& s, auto& cx) { s.end_edge_drag(cx); });
}

base_input::InputPresentation TextInputState::apply_frame_options(FrameOptions options, App& app) const {
  std::optional<base_input::InputPresentation> presentation;
  update_state(*this, app, [&](auto& s, auto& cx) {
    using State = std::remove_cvref_t<decltype(s)>;
    s.store_token_presentation(base_input::InlineTokenPresentation{std::move(options.token_renderer),
                                                                   std::move(options.on_token_click), options.secure});
    if (base_input::CodeEditorLayout* layout = s.layout_mode().code_editor();
        layout != nullptr && !layout->highlighter_factory)
      layout->highlighter_factory = std::move(options.highlighter_factory);
    s.set_editor_style(std::move(options.editor_style));
    if constexpr (std::is_same_v<State, InputBaseState<InputMode>>) {
      s.store_editor_paddings(fendrel::Edges<Pixels>::all(Pixels(0)));
    } else {
      const Pixels left = std::is_same_v<State, InputBaseState<EditorMode>>
                              ? Pixels(std::min(options.padding_x.value(), options.code_editor_left_limit.value()))
                              : options.padding_x;
      s.store_editor_paddings(fendrel::Edges<Pixels>{options.padding_y, options.padding_x, options.padding_y, left});
    }
    s.set_disabled(options.disabled, cx);
    s.set_readonly(options.readonly, cx);
    if constexpr (std::is_same_v<State, InputBaseState<InputMode>>) {
      if (s.text_align() != options.text_align) {
        s.set_text_align(options.text_align);
        cx.notify();
      }
    }
    s.set_context_menu_handler(std::move(options.context_menu_handler));
    presentation = s.presentation();
  });
  return std::move(*presentation);
}

base_input::InputPresentation TextInputState::presentation(const App& app) const {
  return read_state(*this, app, [](const auto& s) { return s.presentation(); });
}

base_input::InputContextMenuCapabilities TextInputState::context_menu_capabilities(const App& app) const {
  return read_state(*this, app, [](const auto& s) { return s.context_menu_capabilities(); });
}

std::optional<fendrel_base::touch_selection::TouchSelectionSnapshot> TextInputState::touch_selection(
    const App& app) const {
  return read_state(*this, app,
                    [](const auto& s) -> std::optional<fendrel_base::touch_selection::TouchSelectionSnapshot> {
                      const std::optional<fendrel_base::TouchSelection> touch = s.touch_selection();
                      if (!touch)
                        return std::nullopt;
                      return fendrel_base::touch_selection::TouchSelectionSnapshot{
                          .start = touch->start,
                          .end = touch->end,
                          .dragging = touch->dragged,
                          .start_visible = touch->start_visible,
                          .end_visible = touch->end_visible,
                          .menu_visible = touch->menu_shown,
                      };
                    });
}

bool TextInputState::is_all_selected(const App& app) const {
  return read_state(*this, app, [](const auto& s) {
    const base_input::CursorSelection& first = s.selections().primary();
    return first.start == 0 && first.end == s.text().len();
  });
}

const base_input::Rope& TextInputState::text(const App& app) const {
  return read_state(*this, app, [](const auto& s) -> const base_input::Rope& { return s.text(); });
}

std::uint64_t TextInputState::edit_version(const App& app) const {
  return read_state(*this, app, [](const auto& s) { return s.edit_version(); });
}

A11yTextSelection TextInputState::a11y_selection(const App& app) const {
  return read_state(*this, app, [](const auto& s) {
    const auto& primary = s.selections().primary();
    return A11yTextSelection{s.text().offset_to_char_index(primary.anchor()),
                             s.text().offset_to_char_index(primary.head())};
  });
}

fendrel::FocusHandle TextInputState::focus_handle(const App& app) const {
  return read_state(*this, app, [](const auto& s) { return s.focus_handle(); });
}

void sync_focused_input_registry(const AnyInputState& state, Window& window, App& app) {
  bool focused = false;
  if (std::optional<fendrel::FocusHandle> handle = state.focus_handle(app)) {
    const std::optional<fendrel::FocusId> window_focus = window.focused();
    focused = window_focus.has_value() && *window_focus == handle->id();
  }
  // Every input reports on every frame; a report that would change nothing
  // takes no update of the window state.
  const std::optional<fendrel::Entity<root::WindowState>> window_state = root::WindowState::entity(window, app);
  if (!window_state)
    return;
  const std::optional<AnyInputState>& recorded = window_state->read(app).focused_input();
  if (focused ? recorded == state : recorded != state)
    return;
  static_cast<void>(root::WindowState::try_update(
      window, app, [&](root::WindowState& s, Window&, root::WindowState::Cx& cx) {
        s.sync_focused_input(focused, state, cx);
      }));
}

void sync_focused_input_registry(const TextInputState& state, Window& window, App& app) {
  sync_focused_input_registry(AnyInputState(state), window, app);
}

}  // namespace fendrel_component::input
