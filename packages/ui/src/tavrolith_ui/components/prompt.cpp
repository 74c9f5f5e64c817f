// The program's in-window prompt: its look, its keys and its builder.
#include "tavrolith_ui/components/prompt.h"

#include <algorithm>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/prompt.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/dialog/dialog.h"
#include "fendrel_component/dialog/title.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/theme/theme.h"

namespace tavrolith_ui::components {

using namespace fendrel;

namespace {

// The panel's width where the window has room, its margin to the window's
// edges where it has not, and the space inside it: a dialog's.
constexpr float k_prompt_width = 400;
constexpr float k_prompt_margin = 16;
constexpr float k_prompt_padding = 16;

// A layer over the whole window.
Div prompt_layer() {
  // The base for both the dimming backdrop and the layer that positions the panel.
  Div layer = div();
  layer.style().position = Position::Absolute;
  layer.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
  return layer;
}

}  // namespace

// Picks the safe answer: the first one marked as cancel, else the first of all. Save, Discard,
// Cancel gives 2; Save, Discard gives 0, which Escape then sends. Only an empty list has none.
std::optional<std::size_t> prompt_cancel_index(std::span<const PromptButton> answers) {
  if (answers.empty())
    return std::nullopt;
  const auto cancel = std::ranges::find_if(answers, [](const PromptButton& b) { return b.is_cancel(); });
  return cancel == answers.end() ? 0 : static_cast<std::size_t>(cancel - answers.begin());
}

// The answers and their focus handles are parallel lists: index i in one belongs to index i in the
// other, and the same index is what the response carries. They must have equal length.
ThemedPrompt::ThemedPrompt(PromptLevel level, std::string message, std::optional<std::string> detail,
                           std::vector<PromptButton> answers, FocusHandle panel_focus,
                           std::vector<FocusHandle> answer_focus)
    : m_level(level),
      m_message(std::move(message)),
      m_detail(std::move(detail)),
      m_answers(std::move(answers)),
      m_panel_focus(std::move(panel_focus)),
      m_answer_focus(std::move(answer_focus)) {}

// The prompt opens on its safe answer, so an early Enter does no harm beyond it. Without answers
// the panel takes the focus, which keeps the key handler reachable.
const FocusHandle& ThemedPrompt::first_focus() const {
  const std::optional<std::size_t> cancel = prompt_cancel_index(m_answers);
  return cancel ? m_answer_focus[*cancel] : m_panel_focus;
}

// With nothing focused, the empty optional equals no id and the result is empty, just as when the
// panel itself has the focus.
std::optional<std::size_t> ThemedPrompt::focused_answer(const Window& window) const {
  const std::optional<FocusId> focused = window.focused();
  for (std::size_t i = 0; i < m_answer_focus.size(); ++i)
    if (focused == m_answer_focus[i].id())
      return i;
  return std::nullopt;
}

// Handles Escape, Enter and Tab, and stops their propagation. Chords with control, alt, platform
// or function, and other keys, return early and travel on.
void ThemedPrompt::key_down(const KeyDownEvent& event, Window& window, Context<ThemedPrompt>& cx) {
  const Keystroke& key = event.keystroke;
  const Modifiers& m = key.modifiers;
  if (m.control || m.alt || m.platform || m.function)
    return;
  const std::optional<std::size_t> focused = focused_answer(window);
  const std::optional<std::size_t> cancel = prompt_cancel_index(m_answers);
  // Without any answer, Escape emits nothing but is still consumed.
  if (key.key == "escape" && !m.shift) {
    if (cancel)
      cx.emit(PromptResponse{*cancel});
  } else if (key.key == "enter" && !m.shift) {
    // The panel itself may hold the focus (a press on it took it): Enter
    // then gives the safe answer, as the button that had the focus would.
    if (const std::optional<std::size_t> chosen = focused ? focused : cancel)
      cx.emit(PromptResponse{*chosen});
  } else if (key.key == "tab") {
    if (m_answer_focus.empty())
      return;
    const std::size_t n = m_answer_focus.size();
    // Tab cycles through the answers. Adding n before subtracting 1 keeps the unsigned value from
    // wrapping: with 3 answers, Shift+Tab on 0 gives (0 + 3 - 1) % 3 = 2. From the panel, Tab goes
    // to the first answer and Shift+Tab to the last.
    std::size_t next = 0;
    if (focused)
      next = m.shift ? (*focused + n - 1) % n : (*focused + 1) % n;
    else
      next = m.shift ? n - 1 : 0;
    window.focus(m_answer_focus[next]);
    cx.notify();
  } else {
    return;
  }
  // The prompt is modal: its keys reach nothing beneath it.
  cx.app().set_propagate_event(false);
}

AnyElement ThemedPrompt::render(Window& window, Context<ThemedPrompt>& cx) {
  App& app = cx.app();
  const fendrel_component::theme::Theme& theme = fendrel_component::theme::Theme::global(app);
  const Size<Pixels> viewport = window.viewport_size();
  // 400 wide where it fits. A window of 360 gives 360 - 32 = 328, and one narrower than both
  // margins gives 0 rather than a negative width.
  const float width =
      std::min(k_prompt_width, std::max(viewport.width.value() - 2 * k_prompt_margin, 0.0f));
  // The ring marks the focused answer once keys are in use, as on every
  // other control; a pointer that points needs none.
  const bool ring = window.last_input_modality() == InputModality::Keyboard;

  fendrel_component::dialog::title::DialogTitle heading;
  heading.push_child(into_any_element(SharedString(m_message)));
  Div texts = div().display(Display::Flex).flex_direction(FlexDirection::Column);
  texts.style().gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
  texts.push_child(into_any_element(std::move(heading)));
  if (m_detail) {
    Div detail = div();
    detail.style().text.color = theme.colors.muted_foreground;
    detail.style().text.font_size = rems(0.875f);
    detail.style().text.line_height = relative(1.45f);
    texts.push_child(into_any_element(std::move(detail).child(SharedString(*m_detail))));
  }

  Div footer = div().display(Display::Flex).flex_direction(FlexDirection::Row);
  footer.style().justify_content = AlignContent::FlexEnd;
  footer.style().flex_wrap = FlexWrap::Wrap;
  footer.style().gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
  // The loop compares its index directly with this optional. Inside the loop there is at least one
  // answer, so it holds a value, and exactly one button keeps the plain look; the rest are primary
  // at the Info level and danger at the others.
  const std::optional<std::size_t> cancel = prompt_cancel_index(m_answers);
  for (std::size_t i = 0; i < m_answers.size(); ++i) {
    // The index makes each answer's id distinct, and it is the same for the base button and the
    // component wrapped around it.
    const ElementId id = ElementId::named_integer(SharedString(k_prompt_answer_id), i);
    fendrel_component::button::Button answer =
        fendrel_component::button::Button(fendrel_base::button::button(id).track_focus(m_answer_focus[i]), id)
            .label(m_answers[i].label())
            .focus_ring(ring)
            .on_click(cx.listener<ClickEvent>(
                [i](ThemedPrompt&, const ClickEvent&, Window&, Context<ThemedPrompt>& pcx) {
                  // Sends the index captured for this button, the same form of response that the
                  // keys give, so the receiver need not know which was used.
                  pcx.emit(PromptResponse{i});
                  pcx.app().set_propagate_event(false);
                }));
    // The safe answer in the plain look; the others say what they cost.
    if (i != cancel)
      answer = m_level == PromptLevel::Info ? auto(std::move(answer)).primary() : auto(std::move(answer)).danger();
    footer.push_child(into_any_element(std::move(answer)));
  }

  Stateful<Div> panel = div().id(ElementId(SharedString(k_prompt_id)));
  {
    StyleRefinement& s = panel.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(k_prompt_padding)), DefiniteLength(px(k_prompt_padding))};
    s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(k_prompt_padding)));
    s.size.width = Length(px(width));
    // Height is limited to the window less both margins, never below zero; with the hidden
    // overflow, content beyond that is cut off at the panel's edge.
    s.max_size.height = Length(px(std::max(viewport.height.value() - 2 * k_prompt_margin, 0.0f)));
    s.overflow.x = Overflow::Hidden;
    s.overflow.y = Overflow::Hidden;
    s.background = Fill(theme.colors.background);
    s.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    s.border_color = theme.colors.border;
    s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(theme.radius_lg));
    s.mouse_cursor = CursorStyle::Arrow;
  }
  // The skin goes over the basic look set above, and the shadow is assigned after it so that this
  // value is the one that stays.
  panel = fendrel_component::styled::popup_skin(std::move(panel), app);
  panel.style().box_shadow = fendrel_component::styled::popup_shadow(
      fendrel_component::styled::popup_skin_shadow(app), 1.0f, fendrel_component::dialog::dialog_fallback_shadow);
  // The builder calls below change the panel in place.
  std::move(panel)
      .track_focus(m_panel_focus)
      .role(A11yRole::Dialog)
      .aria_label(SharedString(m_message))
      .on_key_down(cx.listener<KeyDownEvent>(
          [](ThemedPrompt& prompt, const KeyDownEvent& event, Window& w, Context<ThemedPrompt>& pcx) {
            prompt.key_down(event, w, pcx);
          }))
      .occlude()
      .child(std::move(texts))
      .child(std::move(footer));
  if (m_detail)
    std::move(panel).aria_description(SharedString(*m_detail));

  // Where the program's dialogs stand: centred across, a tenth of the
  // window down.
  Div place = prompt_layer().display(Display::Flex).flex_direction(FlexDirection::Column);
  place.style().align_items = AlignItems::Center;
  place.style().padding.top = DefiniteLength(px(viewport.height.value() / 10));
  place.push_child(into_any_element(std::move(panel)));

  // Added to the root before `place`, so the panel is drawn over the dimming. It occludes on its
  // own, because it covers the window area outside the panel.
  Div backdrop = prompt_layer().occlude();
  backdrop.style().background = Fill(theme.colors.overlay);

  // The prompt is drawn above the window's root, so it sets the text style
  // the root would have given it.
  Div root = div();
  root.style().size.width = Length(relative(1));
  root.style().size.height = Length(relative(1));
  root.style().text.font_family = theme.font_family;
  root.style().text.color = theme.colors.foreground;
  return into_any_element(std::move(root).child(std::move(backdrop)).child(std::move(place)));
}

// Creates the focus handles first, then the entity that shares them, then the view, and moves the
// focus last, once the view is attached.
std::unique_ptr<PromptViewHandle> themed_prompt(PromptLevel level, std::string_view message,
                                                std::optional<std::string_view> detail,
                                                std::span<const PromptButton> answers, PromptHandle handle,
                                                Window& window, App& app) {
  FocusHandle panel_focus(app.focus_handles());
  std::vector<FocusHandle> answer_focus;
  // One handle per answer, in the order of the answers, as ThemedPrompt requires.
  answer_focus.reserve(answers.size());
  for (std::size_t i = 0; i < answers.size(); ++i)
    answer_focus.push_back(FocusHandle(app.focus_handles()).tab_stop(true));
  // Message, detail and answers arrive as views of the caller's memory, so they are copied into
  // the entity, which lives on after this call.
  Entity<ThemedPrompt> entity = app.new_entity<ThemedPrompt>([&](Context<ThemedPrompt>&) {
    return ThemedPrompt(level, std::string(message), detail ? std::optional<std::string>(*detail) : std::nullopt,
                        std::vector<PromptButton>(answers.begin(), answers.end()), panel_focus, answer_focus);
  });
  // Taken as a copy, so no reference into the entity is held while with_view uses the app.
  const FocusHandle first = entity.read(app).first_focus();
  std::unique_ptr<PromptViewHandle> view = std::move(handle).with_view(entity, window, app);
  window.focus(first);
  return view;
}

}  // namespace tavrolith_ui::components
