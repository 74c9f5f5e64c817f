// The cards of a thread's open requests: what the agent asks or wants to
// do, and the buttons that answer it. Agent text is drawn as text on safe
// lines: control characters and escape sequences show as visible marks and
// long titles are cut.
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/requests/pending_input.h"
#include "desktop/ai/work/work.h"
#include "fendrel/elements/div.h"
#include "fendrel_component/input/input.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel_component::button::Button;
using requests::PendingInput;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

// The most characters of a detail or rule text a card draws; the copy
// button still copies all of it.
constexpr std::size_t k_card_text_limit = 4'000;
// The most options of one question a card draws.
constexpr std::size_t k_card_option_limit = 200;

bool card_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool card_has_text(std::string_view text) {
  for (char c : text) {
    if (!card_blank(c))
      return true;
  }
  return false;
}

fendrel::SharedString card_id(std::string_view format_head, std::string_view request) {
  return fendrel::SharedString(std::string(format_head) + std::string(request));
}

fendrel::Div card_column(float gap) {
  fendrel::Div column = fendrel::div();
  fendrel::StyleRefinement& s = column.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Column;
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(gap)),
                                                           fendrel::DefiniteLength(fendrel::px(gap))};
  s.min_size.width = fendrel::Length(fendrel::px(0));
  return column;
}

fendrel::Div card_row(float gap) {
  fendrel::Div row = card_column(gap);
  row.style().flex_direction = fendrel::FlexDirection::Row;
  row.style().align_items = fendrel::AlignItems::Center;
  return row;
}

fendrel::Div card_text(std::string text, float size, fendrel::Hsla color) {
  fendrel::Div line = fendrel::div();
  line.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(size));
  line.style().text.color = color;
  return std::move(line).child(fendrel::SharedString(std::move(text)));
}

// A bordered block of agent text, one safe line per line of the text.
auto card_block(fendrel::SharedString id, std::string_view text, bool small, const Palette& palette) {
  fendrel::Div block = card_column(0);
  fendrel::StyleRefinement& s = block.style();
  s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
  s.border_color = palette.border;
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(6)));
  s.padding.top = s.padding.bottom = fendrel::DefiniteLength(fendrel::px(10));
  s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(12));
  s.background = fendrel::Fill(palette.content);
  std::string_view rest = text.substr(0, std::min(text.size(), k_card_text_limit));
  const bool cut = rest.size() < text.size();
  std::size_t lines = 0;
  bool more = false;
  while (!rest.empty()) {
    if (lines == 200) {
      more = true;
      break;
    }
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    block = auto(std::move(block))
                .child(card_text(work::one_line(line, 400), small ? 11 : 12, small ? palette.muted : palette.text));
    ++lines;
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end + 1);
  }
  if (cut || more)
    block = auto(std::move(block)).child(card_text("…", 11, palette.muted));
  return std::move(block).id(std::move(id));
}

// An icon and a text in `color`, for the session scope and the error line.
fendrel::Div card_hint(Symbol symbol, std::string text, fendrel::Hsla color) {
  fendrel_component::icon::Icon icon = tavrolith_ui::components::icon(symbol);
  icon.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(13)),
                                                               fendrel::Length(fendrel::px(13))};
  fendrel::Div holder = fendrel::div();
  holder.style().padding.top = fendrel::DefiniteLength(fendrel::px(1));
  holder.style().flex_shrink = 0.0f;
  fendrel::Div row = card_row(6);
  row.style().align_items = fendrel::AlignItems::FlexStart;
  row.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(11));
  row.style().text.color = color;
  return std::move(row)
      .child(std::move(holder).child(auto(std::move(icon)).text_color(color)))
      .child(card_text(work::one_line(text, 400), 11, color));
}

// A footer button: 30 high, 12 px text, fully rounded.
Button card_button(fendrel::SharedString id, std::string label, Symbol symbol, bool primary) {
  Button button = Button(fendrel::ElementId(std::move(id))).label(std::move(label)).icon(
      tavrolith_ui::components::icon(symbol));
  button = primary ? auto(std::move(button)).primary() : auto(std::move(button)).ghost();
  fendrel::StyleRefinement& s = button.style();
  s.size.height = fendrel::Length(fendrel::px(30));
  s.text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(12));
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
  return button;
}

// A disabled button says why.
Button card_state(Button button, const std::string& reason, std::string tooltip = {}) {
  if (!reason.empty())
    return auto(std::move(button)).disabled(true).tooltip(fendrel::SharedString(reason));
  if (!tooltip.empty())
    return auto(std::move(button)).tooltip(fendrel::SharedString(std::move(tooltip)));
  return button;
}

// An option's mark and words, from the button's start edge.
fendrel::Div card_option_row(fendrel::Div tick, fendrel::Div label) {
  fendrel::Div row = card_row(10);
  row.style().align_items = fendrel::AlignItems::FlexStart;
  row.style().size.width = fendrel::Length(fendrel::relative(1));
  return std::move(row).child(std::move(tick)).child(std::move(label));
}

PendingInput* card_find(Ai& ai, const std::string& id) {
  if (ai.selected >= ai.threads.size())
    return nullptr;
  for (PendingInput& input : ai.threads[ai.selected].pending) {
    if (input.request.id == id)
      return &input;
  }
  return nullptr;
}

}  // namespace

namespace requests {

CardLook card_look(const PendingInput& input, protocol::Provider provider, bool stopping, const fendrel::App& app) {
  const protocol::UserRequest& request = input.request;
  CardLook look;
  look.title = work::one_line(request.title);
  look.question = !request.questions.empty();
  look.busy = input.sending || stopping;
  look.answered = input.answered(app);
  const std::size_t count = request.questions.size();
  const std::string_view name = protocol::display_name(provider);
  if (input.reviewing)
    look.caption = "Review the saved rule before applying it";
  else if (count > 1)
    look.caption = fmt::format("Question {} of {}", std::min(input.step, count - 1) + 1, count);
  else if (count == 1)
    look.caption = fmt::format("{} has a question", name);
  else
    look.caption = fmt::format("{} needs your approval", name);
  look.allow_next = input.step + 1 < count;
  if (input.sending)
    look.allow_label = "Sending…";
  else if (look.question)
    look.allow_label = look.allow_next ? "Next" : "Submit answers";
  else
    look.allow_label = "Allow once";
  look.deny_label = look.question ? "Dismiss" : request.deny_stops_turn ? "Deny and stop" : "Deny";
  look.deny_tooltip = request.deny_stops_turn ? "Decline this action and interrupt the turn"
                      : look.question         ? "Continue without an answer"
                                              : "Decline this action and let the agent continue";
  // An empty scope would widen an approval without saying to what.
  if (request.session_approval && card_has_text(*request.session_approval))
    look.session_scope = *request.session_approval;
  look.body = !request.summary.empty() ? request.summary : request.detail;
  return look;
}

}  // namespace requests

fendrel::AnyElement Ai::pending_requests(const Thread& thread, const Palette& palette, float base_height,
                                         fendrel::Window& window, Cx& cx) {
  std::size_t visible = 0;
  for (const PendingInput& input : thread.pending)
    visible += input.hidden ? 0 : 1;
  fendrel::Div panel = card_column(0);
  {
    fendrel::StyleRefinement& s = panel.style();
    s.min_size.height = fendrel::Length(fendrel::px(0));
    s.overflow.y = fendrel::Overflow::Scroll;
    s.background = fendrel::Fill(palette.card);
    s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
    s.border_color = palette.divider;
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(12)));
  }
  fendrel::App& app = cx.app();
  std::size_t position = 0;
  for (const PendingInput& input : thread.pending) {
    if (input.hidden)
      continue;
    const requests::CardLook look = requests::card_look(input, thread.provider, thread.stopping, app);
    const std::string& id = input.request.id;
    const std::string busy_reason = look.busy ? (thread.stopping ? "The turn is stopping" : "The response is being sent")
                                              : std::string();
    fendrel::Div card = card_column(12);
    {
      fendrel::StyleRefinement& s = card.style();
      s.padding.top = s.padding.bottom = s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(16));
      if (position > 0) {
        s.border_widths.top = fendrel::AbsoluteLength(fendrel::px(1));
        s.border_color = palette.border;
      }
      if (visible != 1)
        s.flex_shrink = 0.0f;
    }
    // Header: title and caption, the step marks, details and copy.
    fendrel::Div heading = card_column(2);
    heading.style().flex_grow = 1.0f;
    heading = auto(std::move(heading))
                  .child(card_text(look.title, 13, palette.text))
                  .child(card_text(look.caption, 11, palette.muted));
    fendrel::Div header = auto(card_row(12)).child(std::move(heading));
    const std::size_t count = input.request.questions.size();
    if (count >= 2) {
      fendrel::Div marks = card_row(4);
      for (std::size_t q = 0; q < count && q < 50; ++q) {
        fendrel::Div dot = fendrel::div();
        fendrel::StyleRefinement& s = dot.style();
        s.size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(q == input.step ? 16.0f : 6.0f)),
                                                          fendrel::Length(fendrel::px(4))};
        s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
        s.background = fendrel::Fill(q > input.step ? palette.text.opacity(0.18f) : palette.text);
        marks = auto(std::move(marks)).child(std::move(dot));
      }
      header = auto(std::move(header)).child(std::move(marks));
    }
    if (!look.question && !input.request.detail.empty() && !input.reviewing) {
      Button details = Button(fendrel::ElementId(card_id("ai-details-", id)))
                           .ghost()
                           .label("Details")
                           .icon(tavrolith_ui::components::icon(input.expanded ? Symbol::ChevronDown : Symbol::ChevronRight))
                           .accessibility_label(input.expanded ? "Hide details" : "Show details")
                           .on_click(cx.template listener<fendrel::ClickEvent>(
                               [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                 if (PendingInput* found = card_find(ai, id))
                                   found->expanded = !found->expanded;
                                 icx.notify();
                               }));
      Button copy = Button(fendrel::ElementId(card_id("ai-copy-request-", id)))
                        .ghost()
                        .icon(tavrolith_ui::components::icon(Symbol::Copy))
                        .tooltip("Copy details")
                        .accessibility_label("Copy details")
                        .on_click(cx.template listener<fendrel::ClickEvent>(
                            [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                              if (PendingInput* found = card_find(ai, id))
                                copy_text(found->request.detail, fendrel::SharedString("Details copied"), w, icx.app());
                              icx.notify();
                            }));
      header = auto(std::move(header)).child(std::move(details)).child(std::move(copy));
    }
    card = auto(std::move(card)).child(std::move(header));

    if (input.reviewing && *input.reviewing < input.request.rules.size()) {
      const std::size_t rule = *input.reviewing;
      fendrel::Div review = card_column(8);
      review.style().max_size.height = fendrel::Length(fendrel::px(base_height));
      review.style().overflow.y = fendrel::Overflow::Scroll;
      review = auto(std::move(review))
                   .child(card_block(card_id("ai-rule-scope-", id), input.request.rules[rule].detail, false, palette));
      Button back = card_state(card_button(card_id("ai-cancel-rule-", id), "Back", Symbol::ArrowLeft, false), busy_reason)
                        .on_click(cx.template listener<fendrel::ClickEvent>(
                            [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                              if (PendingInput* found = card_find(ai, id))
                                found->reviewing.reset();
                              icx.notify();
                            }));
      Button apply = card_state(card_button(card_id("ai-apply-rule-", id), "Apply saved rule", Symbol::Check, true),
                                busy_reason)
                         .on_click(cx.template listener<fendrel::ClickEvent>(
                             [id, rule](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                               ai.apply_approval_rule(id, rule, w, icx);
                               icx.notify();
                             }));
      fendrel::Div spacer = fendrel::div();
      spacer.style().flex_grow = 1.0f;
      card = auto(std::move(card))
                 .child(std::move(review).id(card_id("ai-rule-review-", id)))
                 .child(auto(card_row(8)).child(std::move(back)).child(std::move(spacer)).child(std::move(apply)));
    } else {
      fendrel::Div body = card_column(8);
      body.style().max_size.height = fendrel::Length(fendrel::px(look.question ? base_height + 90 : base_height));
      body.style().overflow.y = fendrel::Overflow::Scroll;
      if (!look.question) {
        if (!look.body.empty())
          body = auto(std::move(body)).child(card_block(card_id("approval-summary-", id), look.body, false, palette));
        if (input.expanded && !input.request.detail.empty())
          body = auto(std::move(body)).child(card_block(card_id("approval-detail-", id), input.request.detail, true, palette));
        if (look.session_scope)
          body = auto(std::move(body))
                     .child(card_hint(Symbol::Info, *look.session_scope, palette.muted).id(card_id("approval-scope-", id)));
      } else {
        const std::size_t step = std::min(input.step, count - 1);
        const protocol::Question& question = input.request.questions[step];
        const bool custom = step < input.inputs.size() && card_has_text(input.inputs[step].read(app).text().to_string());
        if (!question.header.empty())
          body = auto(std::move(body)).child(card_text(work::one_line(question.header), 11, palette.muted));
        body = auto(std::move(body)).child(card_text(work::one_line(question.text, 1'000), 13, palette.text));
        if (question.multi_select)
          body = auto(std::move(body))
                     .child(card_text("Choose one or more, or write your own answer.", 11, palette.muted));
        for (std::size_t k = 0; k < question.options.size() && k < k_card_option_limit; ++k) {
          const protocol::QuestionOption& option = question.options[k];
          const bool chosen = !custom && step < input.choices.size() &&
                              std::binary_search(input.choices[step].begin(), input.choices[step].end(), k);
          fendrel::Div label = card_column(2);
          label.style().flex_grow = 1.0f;
          label = auto(std::move(label)).child(card_text(work::one_line(option.label), 12, palette.text));
          if (!option.description.empty())
            label = auto(std::move(label)).child(card_text(work::one_line(option.description, 400), 11, palette.muted));
          fendrel::Div tick = fendrel::div();
          {
            fendrel::StyleRefinement& s = tick.style();
            s.size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(16)), fendrel::Length(fendrel::px(16))};
            s.flex_shrink = 0.0f;
            s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
            s.border_color = chosen ? palette.primary : palette.muted;
            s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(
                fendrel::AbsoluteLength(fendrel::px(question.multi_select ? 5.0f : 9999.0f)));
            if (chosen)
              s.background = fendrel::Fill(palette.primary);
          }
          Button button = Button(fendrel::ElementId(fendrel::SharedString(fmt::format("ai-option-{}-{}-{}", id, step, k))))
                              .ghost()
                              .selected(chosen)
                              .accessibility_label(fendrel::SharedString(
                                  fmt::format("{}: {}", work::one_line(question.text), work::one_line(option.label))));
          {
            fendrel::StyleRefinement& s = button.style();
            s.size.width = fendrel::Length(fendrel::relative(1));
            s.min_size.height = fendrel::Length(fendrel::px(38));
            s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
            s.border_color = chosen ? palette.text.opacity(0.35f) : palette.border;
            if (chosen)
              s.background = fendrel::Fill(palette.active);
          }
          button = card_state(std::move(button), busy_reason)
                       .on_click(cx.template listener<fendrel::ClickEvent>(
                           [id, step, k](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                             ai.select_answer(id, step, k, w, icx);
                             icx.notify();
                           }))
                       .child(card_option_row(std::move(tick), std::move(label)));
          body = auto(std::move(body)).child(std::move(button));
        }
        if (!question.choices_only && step < input.inputs.size()) {
          body = auto(std::move(body))
                     .child(fendrel_component::input::Input(input.inputs[step])
                                .id(fendrel::ElementId(fendrel::SharedString(fmt::format("ai-answer-{}-{}", id, step))))
                                .aria_label(fendrel::SharedString(
                                    fmt::format("{} · custom answer", work::one_line(question.text)))));
        }
      }
      if (!input.request.rules.empty()) {
        fendrel::Div rules = card_row(6);
        rules.style().flex_wrap = fendrel::FlexWrap::Wrap;
        for (std::size_t r = 0; r < input.request.rules.size() && r < 20; ++r) {
          Button rule = card_state(Button(fendrel::ElementId(fendrel::SharedString(fmt::format("ai-rule-{}-{}", id, r))))
                                       .ghost()
                                       .label(fmt::format("Review: {}", work::one_line(input.request.rules[r].label, 80)))
                                       .icon(tavrolith_ui::components::icon(Symbol::ShieldCheck)),
                                   busy_reason)
                            .on_click(cx.template listener<fendrel::ClickEvent>(
                                [id, r](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                  if (PendingInput* found = card_find(ai, id); found && !found->sending)
                                    found->reviewing = r;
                                  icx.notify();
                                }));
          rules = auto(std::move(rules)).child(std::move(rule));
        }
        body = auto(std::move(body)).child(std::move(rules));
      }
      card = auto(std::move(card)).child(std::move(body).id(card_id("ai-request-body-", id)));
    }
    if (input.error)
      card = auto(std::move(card)).child(card_hint(Symbol::CircleAlert, *input.error, palette.danger));
    if (!input.reviewing) {
      fendrel::Div footer = card_row(8);
      footer.style().flex_wrap = fendrel::FlexWrap::Wrap;
      if (look.question && input.step > 0) {
        footer = auto(std::move(footer))
                     .child(card_state(card_button(card_id("ai-back-", id), "Back", Symbol::ArrowLeft, false), busy_reason)
                                .on_click(cx.template listener<fendrel::ClickEvent>(
                                    [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                      if (PendingInput* found = card_find(ai, id)) {
                                        found->step = found->step > 0 ? found->step - 1 : 0;
                                        found->error.reset();
                                        found->scroll.set_offset({});
                                      }
                                      icx.notify();
                                    })));
      }
      fendrel::Div spacer = fendrel::div();
      spacer.style().flex_grow = 1.0f;
      footer = auto(std::move(footer)).child(std::move(spacer));
      footer = auto(std::move(footer))
                   .child(card_state(card_button(card_id("ai-deny-", id), look.deny_label, Symbol::Close, false),
                                     busy_reason, look.deny_tooltip)
                              .on_click(cx.template listener<fendrel::ClickEvent>(
                                  [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                    ai.answer(id, false, false, w, icx);
                                    icx.notify();
                                  })));
      if (look.session_scope) {
        footer = auto(std::move(footer))
                     .child(card_state(card_button(card_id("ai-session-", id), "Allow for session", Symbol::CheckDouble, false),
                                       busy_reason)
                                .on_click(cx.template listener<fendrel::ClickEvent>(
                                    [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                      ai.answer(id, true, true, w, icx);
                                      icx.notify();
                                    })));
      }
      const std::string allow_reason =
          !busy_reason.empty() ? busy_reason
          : look.answered      ? std::string()
                               : std::string("Choose an option or write an answer first");
      footer = auto(std::move(footer))
                   .child(card_state(card_button(card_id("ai-allow-", id), look.allow_label,
                                                 look.allow_next ? Symbol::ArrowRight : Symbol::Check, true),
                                     allow_reason)
                              .on_click(cx.template listener<fendrel::ClickEvent>(
                                  [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                    ai.answer(id, true, false, w, icx);
                                    icx.notify();
                                  })));
      card = auto(std::move(card)).child(std::move(footer));
    }
    panel = auto(std::move(panel)).child(std::move(card).id(card_id("ai-request-", id)));
    ++position;
  }
  static_cast<void>(window);
  return fendrel::into_any_element(std::move(panel).id(fendrel::ElementId(fendrel::SharedString("ai-pending-requests"))));
}

}  // namespace desktop::ai
