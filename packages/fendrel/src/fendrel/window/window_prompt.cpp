// Prompts: the platform's dialog when there is one, else the fallback
// prompt drawn above the window's content, with a dialog's keys.
#include <string>

#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/prompt.h"

namespace fendrel {

namespace {

// Width 100 %, a flex row that spreads its children around.
Div spread_row() {
  Div row;
  row.style().size.width = Length(relative(1));
  row.style().display = Display::Flex;
  row.style().flex_direction = FlexDirection::Row;
  row.style().justify_content = AlignContent::SpaceAround;
  return row;
}

// A layer over the whole window.
Div full_layer() {
  Div layer;
  layer.style().position = Position::Absolute;
  layer.style().inset.top = Length(px(0));
  layer.style().inset.left = Length(px(0));
  layer.style().size.width = Length(relative(1));
  layer.style().size.height = Length(relative(1));
  return layer;
}

}  // namespace

// The index returned is at once the position in m_answer_focus, the position in m_actions and the
// number a PromptResponse carries. The result is empty while the box itself holds the focus, as it
// does when the prompt opens.
std::optional<std::size_t> FallbackPromptRenderer::focused_answer(const Window& window) const {
  const std::optional<FocusId> focused = window.focused();
  for (std::size_t i = 0; i < m_answer_focus.size(); ++i)
    if (focused == m_answer_focus[i].id())
      return i;
  return std::nullopt;
}

// Runs for keys pressed while the box or something inside it has the focus. Handled keys fall
// through to the end, where propagation is stopped; a return on the way lets the key travel on.
void FallbackPromptRenderer::key_down(const KeyDownEvent& event, Window& window,
                                      Context<FallbackPromptRenderer>& cx) {
  const Keystroke& key = event.keystroke;
  const Modifiers& m = key.modifiers;
  // Shift is not in this test because Shift+Tab walks backwards; the Escape and Enter branches
  // rule it out for themselves.
  if (m.control || m.alt || m.platform || m.function)
    return;
  const std::optional<std::size_t> focused = focused_answer(window);
  if (key.key == "escape" && !m.shift) {
    cx.emit(PromptDismissal{});
  } else if (key.key == "enter" && !m.shift) {
    // With no answer focused Enter emits nothing, yet the key is still swallowed at the end.
    if (focused)
      cx.emit(PromptResponse{*focused});
  } else if (key.key == "tab") {
    // Without answers there is nothing to move to, and the remainder by n below would divide by
    // zero.
    if (m_answer_focus.empty())
      return;
    const std::size_t n = m_answer_focus.size();
    std::size_t next = 0;
    // Steps round in a circle. With three answers, Tab on 2 gives (2 + 1) % 3 = 0 and Shift+Tab on
    // 0 gives (0 + 3 - 1) % 3 = 2; adding n first keeps the unsigned sum from wrapping below zero.
    // From the box itself, Tab enters at the first answer and Shift+Tab at the last.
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

// Builds the box from the inside out: message, optional detail, then one row per answer. The root
// gets the backdrop first and the centring layer second, so the box lies above the backdrop.
AnyElement FallbackPromptRenderer::render(Window&, Context<FallbackPromptRenderer>& cx) {
  // The id gives the box its node in the accessibility tree, and the focus
  // held by the box a node to be read at.
  Stateful<Div> box = Div().id(ElementId::name(SharedString::from_static("prompt")));
  box.style().mouse_cursor = CursorStyle::Arrow;
  box.style().size.width = Length(rems(18));
  box.style().background = Fill(Hsla{0, 0, 1, 1});
  box.style().corner_radii = CornersRefinement<AbsoluteLength>::all(rems(0.5));
  box.style().overflow.x = Overflow::Hidden;
  box.style().overflow.y = Overflow::Hidden;
  box.style().padding = EdgesRefinement<DefiniteLength>::all(rems(0.75));
  // The builder calls change the box in place.
  std::move(box)
      .track_focus(m_focus)
      .role(A11yRole::Dialog)
      .aria_label(SharedString(m_message))
      .on_key_down(cx.listener<KeyDownEvent>([](FallbackPromptRenderer& prompt, const KeyDownEvent& event,
                                                Window& window, Context<FallbackPromptRenderer>& pcx) {
        prompt.key_down(event, window, pcx);
      }));
  // The detail is used twice: here as the dialog's spoken description, and further down as visible
  // text.
  if (m_detail)
    std::move(box).aria_description(SharedString(*m_detail));

  Div message_text;
  message_text.style().overflow.x = Overflow::Hidden;
  message_text.style().overflow.y = Overflow::Hidden;
  box.push_child(into_any_element(spread_row().child(std::move(message_text).child(SharedString(m_message)))));

  if (m_detail) {
    Div detail_row = spread_row();
    detail_row.style().text.font_size = rems(0.875);
    detail_row.style().margin.bottom = Length(rems(0.5));
    // Like the message, the detail may shrink to the box, so a long one
    // wraps instead of running out of it.
    Div detail_text;
    detail_text.style().overflow.x = Overflow::Hidden;
    detail_text.style().overflow.y = Overflow::Hidden;
    box.push_child(into_any_element(std::move(detail_row).child(std::move(detail_text).child(SharedString(*m_detail)))));
  }

  // m_answer_focus is read with the index of m_actions, so the two lists must be equally long;
  // fallback_prompt_renderer makes one handle per button.
  for (std::size_t index = 0; index < m_actions.size(); ++index) {
    Div row;
    row.style().display = Display::Flex;
    row.style().flex_direction = FlexDirection::Row;
    row.style().justify_content = AlignContent::SpaceAround;
    row.style().mouse_cursor = CursorStyle::PointingHand;
    row.style().border_widths = EdgesRefinement<AbsoluteLength>::all(px(1));
    row.style().border_color = Hsla{0, 0, 0.2f, 0.5f};
    row.style().margin.top = Length(rems(0.25));
    row.style().corner_radii = CornersRefinement<AbsoluteLength>::all(rems(0.125));
    row.style().text.font_size = rems(0.875);
    // The index serves as the row's element id, which keeps the rows apart, and is captured by
    // value because the click listener outlives this loop.
    box.push_child(into_any_element(
        std::move(row)
            .id(ElementId::integer(index))
            .track_focus(m_answer_focus[index])
            .role(A11yRole::Button)
            .aria_label(m_actions[index].label())
            // Outlined while keys move the focus, in the box's own greys.
            .focus_visible([](StyleBuilder b) {
              b.style().border_color = Hsla{0, 0, 0.2f, 1};
              b.style().background = Fill(Hsla{0, 0, 0.9f, 1});
              return b;
            })
            .on_click(cx.listener<ClickEvent>(
                [index](FallbackPromptRenderer&, const ClickEvent&, Window&, Context<FallbackPromptRenderer>& cx) {
                  // The same event Enter emits for a focused row, so mouse and keyboard answers
                  // arrive alike.
                  cx.emit(PromptResponse{index});
                  cx.app().set_propagate_event(false);
                }))
            .child(m_actions[index].label())));
  }

  // Space is shared out around a single child, which centres it: the column does so vertically and
  // the spread row horizontally. A box 200 high in a window 800 high gets 300 above and 300 below.
  Div centring = full_layer();
  centring.style().display = Display::Flex;
  centring.style().flex_direction = FlexDirection::Column;
  centring.style().justify_content = AlignContent::SpaceAround;
  // auto(...) moves the layer into a temporary first. The builder calls work in place, so without
  // it the layer would be move-assigned from itself.
  centring = auto(std::move(centring)).child(spread_row().child(std::move(box)));

  // Occluding keeps the mouse from what lies under the prompt. The box escapes this by being added
  // after the backdrop.
  Div backdrop = full_layer().occlude();
  backdrop.style().background = Fill(Hsla{0, 0, 0.5f, 0.6f});

  Div root;
  // The root fills the space it is given, which prepaint_prompt makes the whole viewport, so the
  // layers' relative sizes come out as the window's.
  root.style().size.width = Length(relative(1));
  root.style().size.height = Length(relative(1));
  return into_any_element(std::move(root).child(std::move(backdrop)).child(std::move(centring)));
}

// The level is ignored: this prompt looks the same for every one. Texts and buttons are copied
// into the view, since it is still drawn after the caller's views and span may have ended.
std::unique_ptr<PromptViewHandle> fallback_prompt_renderer(PromptLevel, std::string_view message,
                                                           std::optional<std::string_view> detail,
                                                           std::span<const PromptButton> buttons, PromptHandle handle,
                                                           Window& window, App& app) {
  FocusHandle focus(app.focus_handles());
  std::vector<FocusHandle> answer_focus;
  answer_focus.reserve(buttons.size());
  for (std::size_t i = 0; i < buttons.size(); ++i)
    answer_focus.push_back(FocusHandle(app.focus_handles()));
  // The builder captures locals by reference and moves answer_focus out, so that list is empty
  // afterwards; focus is copied because it is needed again below.
  Entity<FallbackPromptRenderer> entity = app.new_entity<FallbackPromptRenderer>(
      [&](Context<FallbackPromptRenderer>&) {
        return FallbackPromptRenderer(std::string(message), detail ? std::optional<std::string>(*detail) : std::nullopt,
                                      std::vector<PromptButton>(buttons.begin(), buttons.end()), focus,
                                      std::move(answer_focus));
      });
  std::unique_ptr<PromptViewHandle> view = std::move(handle).with_view(entity, window, app);
  // The box gets the focus, not an answer, so its key listener hears the keys at once but Enter
  // chooses nothing until Tab has reached a row.
  window.focus(focus);
  return view;
}

// Returns at once with a receiver that later yields the index of the chosen answer in `answers`.
OneshotReceiver<std::size_t> Window::prompt(PromptLevel level, std::string_view message,
                                            std::optional<std::string_view> detail,
                                            std::span<const std::string_view> answers, App& app) {
  // The builder is taken out of the application for the length of this call. A prompt opened from
  // inside a builder therefore finds none and stops the program.
  std::optional<PromptBuilder> builder = app.take_prompt_builder();
  if (!builder)
    fatal("Re-entrant window prompting is not supported by FENDREL");
  std::vector<PromptButton> buttons;
  buttons.reserve(answers.size());
  for (std::string_view answer : answers)
    buttons.push_back(PromptButton::from_text(answer));
  std::optional<OneshotReceiver<std::size_t>> receiver;
  // The platform is asked only while the default builder is set; a custom builder takes precedence
  // over a native dialog. An empty receiver means the platform showed none.
  if (builder->is_default())
    receiver = m_platform_window->prompt(level, message, detail, buttons);
  if (!receiver)
    receiver = build_custom_prompt(&*builder, level, message, detail, buttons, app);
  // Put back only now, because build_custom_prompt works through a pointer into it. From here on
  // another prompt may be opened, even while this one is unanswered.
  app.restore_prompt_builder(std::move(*builder));
  return std::move(*receiver);
}

// Splits a one-shot channel: the sending half travels inside the handle to the view, the receiving
// half goes back to the caller. A null `builder`, or one without a custom function, leads to the
// fallback prompt.
OneshotReceiver<std::size_t> Window::build_custom_prompt(PromptBuilder* builder, PromptLevel level,
                                                         std::string_view message,
                                                         std::optional<std::string_view> detail,
                                                         std::span<const PromptButton> buttons, App& app) {
  auto [sender, receiver] = oneshot<std::size_t>();
  PromptHandle handle(std::move(sender));
  std::unique_ptr<PromptViewHandle> view;
  if (PromptBuilderFn* custom = builder ? builder->custom_fn() : nullptr)
    view = (*custom)(level, message, detail, buttons, std::move(handle), *this, app);
  else
    view = fallback_prompt_renderer(level, message, detail, buttons, std::move(handle), *this, app);
  // The window owns the view from here, and prepaint_prompt draws it while it is set. A view
  // already held is replaced.
  m_prompt = std::move(view);
  // A structured binding is not moved implicitly by return, hence the explicit move.
  return std::move(receiver);
}

// Returns true when a prompt has taken the overlay. Without a prompt, the overlay and the tooltip
// requests are left untouched.
bool Window::prepaint_prompt(App& app) {
  if (!m_prompt)
    return false;
  m_overlay.reset();
  // Tooltips asked for under the prompt stay hidden while it shows.
  m_tooltip_requests.clear();
  AnyElement element = into_any_element(m_prompt->any_view());
  // Laid out as a root of its own at the window's origin with exactly the viewport's size,
  // independent of the content beneath.
  element.prepaint_as_root({}, {AvailableSpace::definite(m_viewport_size.width),
                                AvailableSpace::definite(m_viewport_size.height)},
                           *this, app);
  m_overlay.emplace(std::move(element));
  return true;
}

}  // namespace fendrel
