// Message actions staged from the composer's context menu, and the engine
// notice's Reconnect.
#include "desktop/ai/actions/actions.h"

#include <string>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/work/work.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::ai {

namespace actions {

namespace {

using tavrolith_ui::components::Symbol;

constexpr std::array<ActionRow, 3> k_rows{{
    {MessageAction::Review, "ai-action-review", "Review", Symbol::Inspector,
     "Review the current project's changes for bugs, regressions, and missing validation. Prioritize concrete "
     "findings, cite file paths and lines, and explain their impact. If there are no changes, review the scope I "
     "describe. Do not edit files."},
    {MessageAction::Explain, "ai-action-explain", "Explain", Symbol::BookOpen,
     "Explain the code or behavior I describe in this project, using relevant file references and a concrete "
     "example. If I give no scope, explain the project's structure and main execution flow. Do not edit files."},
    {MessageAction::Fix, "ai-action-fix", "Fix", Symbol::Wrench,
     "Investigate the issue I describe, identify its cause, and make a focused fix with appropriate verification. "
     "Preserve unrelated changes. If the issue is unclear, ask a focused question before editing. Follow the "
     "currently selected Agent or Plan mode."},
}};

}  // namespace

const std::array<ActionRow, 3>& rows() { return k_rows; }

EngineNotice engine_notice(engine::protocol::EngineState state, const std::optional<std::string>& error,
                           bool lost_turn) {
  const bool connecting = state == engine::protocol::EngineState::Connecting;
  if (!lost_turn && !(connecting && error) && state != engine::protocol::EngineState::Disconnected)
    return {};
  EngineNotice notice;
  notice.shown = true;
  notice.text = connecting && !lost_turn
                    ? "Reconnecting to the local engine…"
                    : "Engine disconnected. Reconnect, then review the interrupted turn before retrying.";
  notice.pressable = !connecting;
  if (error)
    notice.tooltip = work::one_line(*error, 400);
  return notice;
}

const ActionRow& row(MessageAction action) {
  for (const ActionRow& entry : k_rows) {
    if (entry.action == action)
      return entry;
  }
  return k_rows[0];
}

}  // namespace actions

std::vector<fendrel::AnyElement> Ai::focused_actions(Cx& cx) {
  std::vector<fendrel::AnyElement> tiles;
  for (const actions::ActionRow& row : actions::rows()) {
    const actions::MessageAction value = row.action;
    const bool staged = selected < threads.size() && threads[selected].action == value;
    // A running turn has taken its draft already; the next one's action is
    // chosen once it ends.
    const bool running = selected < threads.size() && threads[selected].busy;
    // A tile beside its two neighbours, as the menu's attach tiles are:
    // full-width rows in one line would run past the menu's edge.
    fendrel_component::button::Button tile = composer::context_tile(
        fendrel::ElementId::name(fendrel::SharedString(row.id)), row.icon, row.label.data(), std::nullopt, staged,
        composer::palette_of(cx.app()), running);
    tile = auto(std::move(tile))
               .tooltip(fendrel::SharedString(row.instruction))
               .on_click(cx.template listener<fendrel::ClickEvent>(
                   [value](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                     ai.toggle_action(value, window, icx);
                   }));
    tiles.push_back(fendrel::into_any_element(std::move(tile)));
  }
  return tiles;
}

void Ai::toggle_action(actions::MessageAction value, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.busy)
    return;
  close_context_menu(window, cx);
  thread.action = thread.action == value ? std::nullopt : std::optional<actions::MessageAction>(value);
  cx.notify();
}

void Ai::reconnect(Cx& cx) {
  if (engine_state == engine::protocol::EngineState::Connecting)
    return;
  if (!page.shared()) {
    engine_error = "This project has been closed.";
  } else if (base::Result<void> sent = page.send(engine::protocol::command::Reconnect{}); sent) {
    engine_state = engine::protocol::EngineState::Connecting;
    engine_lost_turn = false;
  } else {
    engine_error = sent.error().message;
  }
  cx.notify();
}

fendrel::Stateful<fendrel::Div> Ai::engine_notice(const tavrolith_ui::theme::Palette& palette, Cx& cx) {
  const fendrel::ElementId id(fendrel::SharedString::from_static("ai-engine-notice"));
  const actions::EngineNotice look = actions::engine_notice(engine_state, engine_error, engine_lost_turn);
  if (!look.shown)
    return fendrel::div().id(id);
  fendrel::Div text = fendrel::div();
  text.style().flex_grow = 1.0f;
  text.style().min_size.width = fendrel::Length(fendrel::px(0));
  text.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  text.style().text.color = palette.text;
  text = auto(std::move(text)).child(fendrel::SharedString(look.text));
  tavrolith_ui::components::Button button =
      tavrolith_ui::components::Button(fendrel::ElementId(fendrel::SharedString::from_static("ai-engine-reconnect")))
          .label("Reconnect")
          .disabled(!look.pressable);
  button.style().corner_radii =
      fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
  if (look.tooltip)
    button = auto(std::move(button)).tooltip(fendrel::SharedString(*look.tooltip));
  button = auto(std::move(button))
               .on_click(cx.template listener<fendrel::ClickEvent>(
                   [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) { ai.reconnect(icx); }));
  fendrel::Div notice = fendrel::div();
  fendrel::StyleRefinement& s = notice.style();
  s.flex_shrink = 0.0f;
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Row;
  s.align_items = fendrel::AlignItems::Center;
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(12)),
                                                           fendrel::DefiniteLength(fendrel::px(12))};
  s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(24));
  s.padding.top = s.padding.bottom = fendrel::DefiniteLength(fendrel::px(8));
  s.background = fendrel::Fill(palette.card);
  return std::move(notice).child(std::move(text)).child(std::move(button)).id(id);
}

}  // namespace desktop::ai
