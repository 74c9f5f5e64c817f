// The cards of a thread's open requests: what the agent asks or wants to
// do, and the buttons that answer it. Agent text is drawn as text: control
// characters and escape sequences show as visible marks, long titles and
// texts are cut on a character boundary, and a detail of any size draws
// only its head (the copy button still copies all of it).
#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/requests/pending_input.h"
#include "desktop/ai/work/work.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/list.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_component/input/input.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel_base::selectable_text::SelectableText;
using fendrel_component::button::Button;
using fendrel_component::styled::ComponentSize;
using requests::PendingInput;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

// The most characters and lines of a detail or rule text a card draws.
constexpr std::size_t k_card_text_limit = 4'000;
constexpr std::size_t k_card_line_limit = 200;
// The most options of one question, saved rules and step marks a card
// draws; a request with more still answers through the ones shown and the
// custom answer.
constexpr std::size_t k_card_option_limit = 200;
constexpr std::size_t k_card_rule_limit = 20;
constexpr std::size_t k_card_mark_limit = 50;
// Up to this many visible cards are laid out whole, one below the other;
// more are drawn as a list that builds only the cards in view.
constexpr std::size_t k_card_stack_limit = 3;
// The longest option text, and the longest description.
constexpr std::size_t k_card_label_limit = 1'000;
constexpr std::size_t k_card_description_limit = 400;

// These three texts feed `blocked` and `allow_blocked` in card_look, where a non-empty string is
// itself what disables a button. Blanking one would re-enable the buttons it guards, as well as
// drop their tooltip.
constexpr std::string_view k_card_stopping = "The turn is stopping";
constexpr std::string_view k_card_sending = "The response is being sent";
constexpr std::string_view k_card_unanswered = "Choose an option or write an answer first";

// The view's test for a written answer and for a session scope worth naming. It has to agree with
// the trim tests in answer_lists and Ai::answer: if they differed, a card could mark an option as
// chosen while the custom text is what gets sent.
bool card_has_text(std::string_view text) { return !base::unicode::is_blank(text); }

// Several cards can stand in one panel, so each element id carries its request's id: head
// "ai-deny-" and request "r7" give "ai-deny-r7". The head must differ between the elements of one
// card for the same reason.
fendrel::SharedString card_id(std::string_view head, std::string_view request) {
  return fendrel::SharedString(std::string(head) + std::string(request));
}

// One pixel count in the three length types the style fields take: card_px for sizes and margins,
// card_abs for font sizes, borders and radii, card_def for padding, gaps and line heights.
fendrel::Length card_px(float value) { return fendrel::Length(fendrel::px(value)); }
fendrel::AbsoluteLength card_abs(float value) { return fendrel::AbsoluteLength(fendrel::px(value)); }
fendrel::DefiniteLength card_def(float value) { return fendrel::DefiniteLength(fendrel::px(value)); }

void card_radius(fendrel::StyleRefinement& s, float radius) {
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(card_abs(radius));
}

void card_border(fendrel::StyleRefinement& s, fendrel::Hsla color) {
  s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(card_abs(1));
  s.border_color = color;
}

// Vertical comes first, then horizontal: `card_padding(s, 10, 12)` gives 10 px above and below and
// 12 px left and right.
void card_padding(fendrel::StyleRefinement& s, float vertical, float horizontal) {
  s.padding.top = s.padding.bottom = card_def(vertical);
  s.padding.left = s.padding.right = card_def(horizontal);
}

fendrel::Div card_column(float gap) {
  fendrel::Div column = fendrel::div();
  fendrel::StyleRefinement& s = column.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Column;
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{card_def(gap), card_def(gap)};
  // A flex item by default does not shrink below the width of its content. A zero minimum lets
  // long agent text give way inside the card instead of pushing its neighbours out.
  s.min_size.width = card_px(0);
  return column;
}

// Built on card_column, so a row shares its gap and its zero minimum width; a change there reaches
// every row too. Rows whose text may wrap override the centring with FlexStart, so that the icon
// or mark stays beside the first line.
fendrel::Div card_row(float gap) {
  fendrel::Div row = card_column(gap);
  row.style().flex_direction = fendrel::FlexDirection::Row;
  row.style().align_items = fendrel::AlignItems::Center;
  return row;
}

// Takes the free width of a row and so pushes whatever follows to the far edge: in the footer,
// Back stays left while Deny and the allow buttons sit right.
fendrel::Div card_spacer() {
  fendrel::Div spacer = fendrel::div();
  spacer.style().flex_grow = 1.0f;
  return spacer;
}

// Draws the text as it is given, with no cut and no marking of control characters. Agent text
// therefore has to pass through work::one_line or work::shown_text before it comes here, as the
// callers below do.
fendrel::Div card_text(std::string text, float size, fendrel::Hsla color) {
  fendrel::Div line = fendrel::div();
  line.style().text.font_size = card_abs(size);
  line.style().text.color = color;
  return std::move(line).child(fendrel::SharedString(std::move(text)));
}

fendrel_component::icon::Icon card_icon(Symbol symbol, float size) {
  fendrel_component::icon::Icon icon = tavrolith_ui::components::icon(symbol);
  icon.style().size = fendrel::SizeRefinement<fendrel::Length>{card_px(size), card_px(size)};
  // Without this a long text in the same row could squeeze the icon narrower than `size`.
  icon.style().flex_shrink = 0.0f;
  return icon;
}

// Text block: agent text in a bordered box, selectable, in the monospace
// family, with its line breaks kept and everything else made visible.
fendrel::Div card_block(fendrel::SharedString id, std::string_view text, bool small, const Palette& palette,
                        const fendrel::SharedString& mono) {
  fendrel::Div block = fendrel::div();
  fendrel::StyleRefinement& s = block.style();
  card_border(s, palette.border);
  card_radius(s, 6);
  card_padding(s, 10, 12);
  s.background = fendrel::Fill(palette.content);
  s.min_size.width = card_px(0);
  // The small, muted form is for the expanded detail, which stands below the summary; the summary
  // itself and a rule's text use the normal one.
  fendrel::TextStyleRefinement text_style;
  text_style.font_family = mono;
  text_style.line_height = card_def(18);
  text_style.font_size = card_abs(small ? 11 : 12);
  text_style.color = small ? palette.muted : palette.text;
  return std::move(block).child(
      SelectableText(std::move(id), fendrel::SharedString(work::shown_text(text, k_card_text_limit, k_card_line_limit)))
          .with_text_style(std::move(text_style)));
}

// Hint row: an icon in `color` at the start; the caller appends the text.
fendrel::Div card_hint(Symbol symbol, fendrel::Hsla color) {
  // The holder moves the icon down one pixel against the 11 px text beside it, and refuses to
  // shrink when that text is long.
  fendrel::Div holder = fendrel::div();
  holder.style().padding.top = card_def(1);
  holder.style().flex_shrink = 0.0f;
  fendrel::Div row = card_row(6);
  row.style().align_items = fendrel::AlignItems::FlexStart;
  row.style().text.font_size = card_abs(11);
  row.style().text.color = color;
  return std::move(row).child(std::move(holder).child(auto(card_icon(symbol, 13)).text_color(color)));
}

// The text of a hint row: it takes the rest of the row and may shrink to
// nothing.
fendrel::Div card_hint_text(fendrel::Div text) {
  fendrel::Div column = card_column(0);
  column.style().flex_grow = 1.0f;
  return std::move(column).child(std::move(text));
}

// A footer or rule-review button: 30 high, 12 px text, fully rounded.
Button card_button(fendrel::SharedString id, std::string label, Symbol symbol, bool primary) {
  Button button = Button(fendrel::ElementId(std::move(id)))
                      .label(std::move(label))
                      .icon(tavrolith_ui::components::icon(symbol))
                      .icon_size(ComponentSize::custom(fendrel::px(14)));
  // `auto(std::move(button))` moves the button into a fresh temporary for the chained call, and
  // the assignment puts the result back. Until then `button` is moved-from, so the assignment must
  // not be dropped. The same pattern builds up `card`, `body`, `footer` and the rest below.
  button = primary ? auto(std::move(button)).primary() : auto(std::move(button)).ghost();
  fendrel::StyleRefinement& s = button.style();
  s.size.height = card_px(30);
  s.text.font_size = card_abs(12);
  s.padding.left = s.padding.right = card_def(12);
  card_radius(s, 9999);
  return button;
}

// A button with a tooltip of its own keeps it whether or not it can act;
// one without says in its tooltip why it does nothing now.
Button card_state(Button button, std::string_view reason, std::string_view tooltip = {}) {
  // The reason does two jobs: its presence disables the button and its words may explain why. An
  // empty reason leaves the button able to act.
  if (!reason.empty())
    button = auto(std::move(button)).disabled(true);
  // The button's own tooltip wins. While a response is being sent, Deny is disabled yet still
  // shows "Decline this action…", whereas Back, which passes no tooltip, shows "The response is
  // being sent".
  const std::string_view shown = !tooltip.empty() ? tooltip : reason;
  if (!shown.empty())
    return auto(std::move(button)).tooltip(fendrel::SharedString(shown));
  return button;
}

// Click handlers look their request up again by id, because between drawing and click it may have
// been resolved or another thread selected; the result is then null. Unlike open_request this also
// finds a request that is being sent, so a handler that changes its state checks `sending` itself.
// The pointer leads into the thread's `pending` container and must not be kept beyond the handler.
PendingInput* card_find(Ai& ai, const std::string& id) {
  if (ai.selected >= ai.threads.size())
    return nullptr;
  for (PendingInput& input : ai.threads[ai.selected].pending) {
    if (input.request.id == id)
      return &input;
  }
  return nullptr;
}

// What every part of one card reads.
struct CardParts {
  // These members refer to the thread's own record and to locals of the caller, so a CardParts
  // serves only while its card is being built. Click handlers outlive that and must capture copies
  // of the id and indexes they need, never `p`.
  const PendingInput& input;
  const requests::CardLook& look;
  const Palette& palette;
  const fendrel::SharedString& mono;
  // The height a scrolling body may reach; a question's body gets 90 px more.
  float base_height;
  Ai::Cx& cx;
};

// The details toggle and the copy button of an approval's header.
fendrel::Div card_detail_buttons(const CardParts& p) {
  // A reference here, but the `[id]` captures below copy the string, so the handlers stay valid
  // after the request is gone.
  const std::string& id = p.input.request.id;
  Button details = Button(fendrel::ElementId(card_id("ai-details-", id)))
                       .ghost()
                       .label("Details")
                       .icon(tavrolith_ui::components::icon(p.input.expanded ? Symbol::ChevronDown : Symbol::ChevronRight))
                       .icon_size(ComponentSize::custom(fendrel::px(13)))
                       .accessibility_label(p.input.expanded ? "Hide details" : "Show details");
  {
    fendrel::StyleRefinement& s = details.style();
    s.size.height = card_px(26);
    s.text.font_size = card_abs(11);
    s.text.color = p.palette.muted;
    s.padding.left = s.padding.right = card_def(8);
    card_radius(s, 6);
  }
  details = auto(std::move(details))
                .on_click(p.cx.template listener<fendrel::ClickEvent>(
                    [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Ai::Cx& icx) {
                      // No `sending` check: expanding changes what is shown and not what is
                      // answered, so it keeps working while a response is under way.
                      if (PendingInput* found = card_find(ai, id))
                        found->expanded = !found->expanded;
                      icx.notify();
                    }));
  Button copy = Button(fendrel::ElementId(card_id("ai-copy-request-", id)))
                    .ghost()
                    .icon(tavrolith_ui::components::icon(Symbol::Copy))
                    .icon_size(ComponentSize::custom(fendrel::px(14)))
                    .tooltip("Copy details")
                    .accessibility_label("Copy details");
  {
    fendrel::StyleRefinement& s = copy.style();
    s.size = fendrel::SizeRefinement<fendrel::Length>{card_px(26), card_px(26)};
    s.text.color = p.palette.muted;
    card_radius(s, 6);
  }
  copy = auto(std::move(copy))
             .on_click(p.cx.template listener<fendrel::ClickEvent>(
                 [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Ai::Cx& icx) {
                   // The detail is read from the request at the click rather than captured, so
                   // drawing the card does not copy a possibly large text each time.
                   if (PendingInput* found = card_find(ai, id))
                     copy_text(found->request.detail, fendrel::SharedString("Details copied"), w, icx.app());
                   icx.notify();
                 }));
  return auto(card_row(0)).child(std::move(details)).child(std::move(copy));
}

// Header: title and caption, the step marks, details and copy.
fendrel::Div card_header(const CardParts& p) {
  const PendingInput& input = p.input;
  fendrel::Div title = card_text(p.look.title, 13, p.palette.text);
  title.style().text.font_weight = fendrel::FontWeight{600};
  fendrel::Div heading = card_column(2);
  // The heading takes the spare width, which keeps the marks and the buttons at the right edge
  // whatever the length of the title.
  heading.style().flex_grow = 1.0f;
  heading = auto(std::move(heading)).child(std::move(title)).child(card_text(p.look.caption, 11, p.palette.muted));
  fendrel::Div header = auto(card_row(12)).child(std::move(heading));
  const std::size_t count = input.request.questions.size();
  // Approvals and single questions have no steps to show. The test also keeps `count - 1` below
  // from wrapping around at zero.
  if (count >= 2) {
    fendrel::Div marks = card_row(4);
    marks.style().flex_shrink = 0.0f;
    const std::size_t step = std::min(input.step, count - 1);
    // Beyond the mark limit further steps get no mark: at question 51 of 60 all fifty marks are
    // narrow and filled, and the caption is what tells the position.
    for (std::size_t q = 0; q < count && q < k_card_mark_limit; ++q) {
      fendrel::Div mark = fendrel::div();
      fendrel::StyleRefinement& s = mark.style();
      s.size = fendrel::SizeRefinement<fendrel::Length>{card_px(q == step ? 16.0f : 6.0f), card_px(4)};
      card_radius(s, 9999);
      // Steps up to and including the current one are filled, later ones faint. With `step` 1 of
      // four questions, marks 0 and 1 have the full text colour, mark 1 is the 16 px wide one, and
      // marks 2 and 3 are at 18 percent.
      s.background = fendrel::Fill(q > step ? p.palette.text.opacity(0.18f) : p.palette.text);
      marks = auto(std::move(marks)).child(std::move(mark));
    }
    header = auto(std::move(header)).child(std::move(marks));
  }
  // Details and copy belong to an approval that has a detail. They are left out during a rule
  // review, because the review takes the place of the body in which the expanded detail would
  // appear.
  if (!p.look.question && !input.request.detail.empty() && !input.reviewing)
    header = auto(std::move(header)).child(card_detail_buttons(p));
  return header;
}

// The rule under review with Back and Apply saved rule.
void card_review(fendrel::Div& card, const CardParts& p, std::size_t rule) {
  // `rule` must be a valid index into the request's rules, as it is used below without a check;
  // card() tests it before calling.
  const std::string& id = p.input.request.id;
  fendrel::Div area = card_column(8);
  // The rule text scrolls within `base_height`, so that however long it is, Back and Apply are
  // laid out below it rather than after its last line.
  area.style().min_size.height = card_px(0);
  area.style().max_size.height = card_px(p.base_height);
  area.style().overflow.y = fendrel::Overflow::Scroll;
  area = auto(std::move(area))
             .child(card_block(card_id("ai-rule-scope-", id), p.input.request.rules[rule].detail, false, p.palette,
                               p.mono));
  Button back = card_state(card_button(card_id("ai-cancel-rule-", id), "Back", Symbol::ArrowLeft, false), p.look.blocked)
                    .on_click(p.cx.template listener<fendrel::ClickEvent>(
                        [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Ai::Cx& icx) {
                          // Leaving the review sends nothing; it clears `reviewing`, which brings
                          // back the normal body and footer. The check is repeated here because
                          // the response may have gone out after this button was drawn.
                          if (PendingInput* found = card_find(ai, id); found && !found->sending)
                            found->reviewing.reset();
                          icx.notify();
                        }));
  Button apply =
      card_state(card_button(card_id("ai-apply-rule-", id), "Apply saved rule", Symbol::Check, true), p.look.blocked)
          .on_click(p.cx.template listener<fendrel::ClickEvent>(
              [id, rule](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Ai::Cx& icx) {
                // The rule index is captured with the button, and apply_approval_rule acts only if
                // that same rule is still under review. A click on a card drawn for another rule
                // therefore applies nothing.
                ai.apply_approval_rule(id, rule, w, icx);
                icx.notify();
              }));
  card = auto(std::move(card))
             .child(tavrolith_ui::soft::soft_scroll(std::move(area).id(card_id("ai-rule-review-", id)), p.palette.card))
             .child(auto(card_row(8)).child(std::move(back)).child(card_spacer()).child(std::move(apply)));
}

// An approval's body: the summary (or the detail), the detail again when
// expanded, and the session scope.
fendrel::Div card_approval_body(fendrel::Div body, const CardParts& p) {
  const protocol::UserRequest& request = p.input.request;
  // `look.body` is the summary, or the detail when there is no summary, so a request with either
  // one shows a block even before it is expanded.
  if (!p.look.body.empty())
    body = auto(std::move(body)).child(card_block(card_id("approval-summary-", request.id), p.look.body, false, p.palette, p.mono));
  if (p.input.expanded && !request.detail.empty())
    body = auto(std::move(body)).child(card_block(card_id("approval-detail-", request.id), request.detail, true, p.palette, p.mono));
  // card_look sets the scope only when it has words, and the footer offers "Allow for session"
  // under the same condition. The button thus does not appear without the text that says what it
  // would allow.
  if (p.look.session_scope) {
    fendrel::TextStyleRefinement scope_style;
    scope_style.font_size = card_abs(11);
    scope_style.color = p.palette.muted;
    fendrel::Div scope = fendrel::div();
    scope = auto(std::move(scope))
                .child(SelectableText(card_id("approval-scope-", request.id),
                                      fendrel::SharedString(work::shown_text(*p.look.session_scope, k_card_text_limit, 20)))
                           .with_text_style(std::move(scope_style)));
    body = auto(std::move(body)).child(auto(card_hint(Symbol::Info, p.palette.muted)).child(card_hint_text(std::move(scope))));
  }
  return body;
}

// One option button of the current question.
Button card_option(const CardParts& p, const protocol::Question& question, std::size_t step, std::size_t k,
                   bool chosen) {
  // `step` and `k` index the request without a check here; card_question_body keeps both in range.
  const std::string& id = p.input.request.id;
  const protocol::QuestionOption& option = question.options[k];
  fendrel::Div words = card_column(2);
  words.style().flex_grow = 1.0f;
  words = auto(std::move(words)).child(card_text(work::one_line(option.label, k_card_label_limit), 12, p.palette.text));
  if (!option.description.empty())
    words = auto(std::move(words))
                .child(card_text(work::one_line(option.description, k_card_description_limit), 11, p.palette.muted));
  // The mark tells the kind of choice: a rounded square, like a checkbox, where several options
  // may be chosen, and a circle, like a radio button, where one replaces another.
  fendrel::Div mark = fendrel::div();
  {
    fendrel::StyleRefinement& s = mark.style();
    s.size = fendrel::SizeRefinement<fendrel::Length>{card_px(16), card_px(16)};
    s.flex_shrink = 0.0f;
    s.margin.top = card_px(1);
    s.display = fendrel::Display::Flex;
    s.align_items = fendrel::AlignItems::Center;
    s.justify_content = fendrel::AlignContent::Center;
    card_border(s, chosen ? p.palette.primary : p.palette.muted);
    card_radius(s, question.multi_select ? 5.0f : 9999.0f);
    if (chosen)
      s.background = fendrel::Fill(p.palette.primary);
  }
  if (chosen)
    mark = auto(std::move(mark)).child(auto(card_icon(Symbol::Check, 11)).text_color(p.palette.on_primary));
  fendrel::Div inside = card_row(10);
  inside.style().align_items = fendrel::AlignItems::FlexStart;
  inside.style().size.width = fendrel::Length(fendrel::relative(1));
  inside = auto(std::move(inside)).child(std::move(mark)).child(std::move(words));
  // The id holds request, question and option, for instance "ai-option-r7-0-2", so the third
  // option of one question is not taken for the third option of the next. The accessibility label
  // names the question too, since an option such as "Yes" says little by itself.
  Button button = Button(fendrel::ElementId(fendrel::SharedString(fmt::format("ai-option-{}-{}-{}", id, step, k))))
                      .ghost()
                      .selected(chosen)
                      .accessibility_label(fendrel::SharedString(
                          fmt::format("{}: {}", work::one_line(question.text), work::one_line(option.label))));
  {
    fendrel::StyleRefinement& s = button.style();
    s.size.width = fendrel::Length(fendrel::relative(1));
    // The height follows the content, with 38 px as the least, so a long label or a description
    // that wraps makes the button taller instead of being cut off.
    s.size.height = fendrel::Length::automatic();
    s.min_size.height = card_px(38);
    card_padding(s, 8, 10);
    card_border(s, chosen ? p.palette.text.opacity(0.35f) : p.palette.border);
    card_radius(s, 6);
    if (chosen)
      s.background = fendrel::Fill(p.palette.active);
  }
  return card_state(std::move(button), p.look.blocked)
      .on_click(p.cx.template listener<fendrel::ClickEvent>(
          [id, step, k](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Ai::Cx& icx) {
            // select_answer toggles the option of a multi-select question and replaces the choice
            // of any other. It also empties the custom answer, which would otherwise keep
            // precedence over the option just clicked, and it checks the indexes and the request's
            // state again.
            ai.select_answer(id, step, k, w, icx);
            icx.notify();
          }))
      .child(std::move(inside));
}

// A question request's body: the current question, its options and the
// custom answer.
fendrel::Div card_question_body(fendrel::Div body, const CardParts& p) {
  const PendingInput& input = p.input;
  const std::string& id = input.request.id;
  // Needs at least one question, or `size() - 1` would wrap around; card() calls this only when
  // `look.question` is set.
  const std::size_t step = std::min(input.step, input.request.questions.size() - 1);
  const protocol::Question& question = input.request.questions[step];
  const fendrel::App& app = p.cx.app();
  // Written text takes precedence over chosen options, just as in answer_lists, so no option is
  // marked while there is some. The choices are kept: with option 1 chosen and "maybe" typed, the
  // answer is "maybe", and clearing the field marks option 1 again.
  const bool custom = step < input.inputs.size() && card_has_text(input.inputs[step].read(app).text().to_string());
  if (!question.header.empty()) {
    fendrel::Div header = card_text(work::one_line(question.header), 11, p.palette.muted);
    header.style().text.font_weight = fendrel::FontWeight{500};
    body = auto(std::move(body)).child(std::move(header));
  }
  // The question whole, its lines kept: only what would freeze the window
  // (past the card's text limits) is cut.
  body = auto(std::move(body))
             .child(card_text(work::shown_text(question.text, k_card_text_limit, k_card_line_limit), 13, p.palette.text));
  if (question.multi_select)
    body = auto(std::move(body)).child(card_text("Choose one or more, or write your own answer.", 11, p.palette.muted));
  for (std::size_t k = 0; k < question.options.size() && k < k_card_option_limit; ++k) {
    // binary_search needs the indexes in ascending order. select_answer keeps them so by inserting
    // at the lower bound; other code that fills `choices` must do the same.
    const bool chosen = !custom && step < input.choices.size() &&
                        std::binary_search(input.choices[step].begin(), input.choices[step].end(), k);
    body = auto(std::move(body)).child(card_option(p, question, step, k, chosen));
  }
  // A question that allows only choices but offers none would leave the
  // card without an answer: it takes a written one.
  if ((!question.choices_only || question.options.empty()) && step < input.inputs.size()) {
    // The field shows the input entity held by the request's record, so typed text survives a
    // redraw and a move to another question and back.
    fendrel_component::input::Input field(input.inputs[step]);
    field.style().text.font_size = card_abs(12);
    body = auto(std::move(body))
               .child(std::move(field)
                          .id(fendrel::ElementId(fendrel::SharedString(fmt::format("ai-answer-{}-{}", id, step))))
                          .aria_label(fendrel::SharedString(fmt::format("{} · custom answer", work::one_line(question.text))))
                          .disabled(p.look.busy));
  }
  return body;
}

// The saved-rule buttons, for either kind of request.
fendrel::Div card_rules(const CardParts& p) {
  const std::string& id = p.input.request.id;
  fendrel::Div rules = card_row(6);
  rules.style().flex_wrap = fendrel::FlexWrap::Wrap;
  // `r` is the rule's index in the request and is what Respond carries in the end, so the buttons
  // must not be filtered or sorted without keeping that index.
  for (std::size_t r = 0; r < p.input.request.rules.size() && r < k_card_rule_limit; ++r) {
    Button rule = Button(fendrel::ElementId(fendrel::SharedString(fmt::format("ai-rule-{}-{}", id, r))))
                      .ghost()
                      .label(fmt::format("Review: {}", work::one_line(p.input.request.rules[r].label, 80)))
                      .icon(tavrolith_ui::components::icon(Symbol::ShieldCheck))
                      .icon_size(ComponentSize::custom(fendrel::px(13)));
    {
      fendrel::StyleRefinement& s = rule.style();
      s.size.height = card_px(28);
      s.text.font_size = card_abs(11);
      s.padding.left = s.padding.right = card_def(10);
      card_border(s, p.palette.border);
      card_radius(s, 6);
    }
    rules = auto(std::move(rules))
                .child(card_state(std::move(rule), p.look.blocked)
                           .on_click(p.cx.template listener<fendrel::ClickEvent>(
                               [id, r](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Ai::Cx& icx) {
                                 // This opens the review and sends nothing; the rule goes out from
                                 // "Apply saved rule". While `reviewing` is set Ai::answer returns
                                 // early, so pressing Enter in a custom answer cannot submit the
                                 // request meanwhile.
                                 if (PendingInput* found = card_find(ai, id); found && !found->sending)
                                   found->reviewing = r;
                                 icx.notify();
                               })));
  }
  return rules;
}

// Footer: Back, Deny or Dismiss, Allow for session, and Allow once, Next
// or Submit answers.
fendrel::Div card_footer(const CardParts& p) {
  const std::string& id = p.input.request.id;
  fendrel::Div footer = card_row(8);
  footer.style().flex_wrap = fendrel::FlexWrap::Wrap;
  // The first question has nothing to go back to, and an approval has no steps.
  if (p.look.question && p.input.step > 0) {
    footer = auto(std::move(footer))
                 .child(card_state(card_button(card_id("ai-back-", id), "Back", Symbol::ArrowLeft, false), p.look.blocked)
                            .on_click(p.cx.template listener<fendrel::ClickEvent>(
                                [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Ai::Cx& icx) {
                                  if (PendingInput* found = card_find(ai, id); found && !found->sending) {
                                    // Tested again because the step may have changed since the
                                    // button was drawn: `step` is unsigned, and 0 - 1 would wrap
                                    // to a huge index.
                                    found->step = found->step > 0 ? found->step - 1 : 0;
                                    // The message may be about the question being left, such as
                                    // the one that asks to answer each question, so it does not
                                    // follow to the previous one. The scroll reset then shows that
                                    // question from its top.
                                    found->error.reset();
                                    found->scroll.set_offset({});
                                  }
                                  icx.notify();
                                })));
  }
  footer = auto(std::move(footer))
               .child(card_spacer())
               .child(card_state(card_button(card_id("ai-deny-", id), p.look.deny_label, Symbol::Close, false),
                                 p.look.blocked, p.look.deny_tooltip)
                          .on_click(p.cx.template listener<fendrel::ClickEvent>(
                              [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Ai::Cx& icx) {
                                // With `allow` false, Ai::answer skips the checks for answers and
                                // the stepping, so a request can be denied or dismissed at any
                                // question, and no answers go along even if some were given.
                                ai.answer(id, false, false, w, icx);
                                icx.notify();
                              })));
  // The button depends on `blocked` alone, while Ai::answer refuses a session approval without a
  // worded scope on its own account as well.
  if (p.look.session_scope) {
    footer = auto(std::move(footer))
                 .child(card_state(card_button(card_id("ai-session-", id), "Allow for session", Symbol::CheckDouble, false),
                                   p.look.blocked)
                            .on_click(p.cx.template listener<fendrel::ClickEvent>(
                                [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Ai::Cx& icx) {
                                  ai.answer(id, true, true, w, icx);
                                  icx.notify();
                                })));
  }
  // This button alone uses `allow_blocked`, which adds the case of an unanswered question; Back
  // and Deny stay usable there.
  return auto(std::move(footer))
      .child(card_state(card_button(card_id("ai-allow-", id), p.look.allow_label,
                                    p.look.allow_next ? Symbol::ArrowRight : Symbol::Check, true),
                        p.look.allow_blocked)
                 .on_click(p.cx.template listener<fendrel::ClickEvent>(
                     [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Ai::Cx& icx) {
                       // One call serves Next, Submit answers and Allow once, and Ai::answer tells
                       // them apart by the step. With three questions it moves from step 0 to 1
                       // and from 1 to 2; at step 2 it sends, or jumps back to the first question
                       // without an answer and shows an error.
                       ai.answer(id, true, false, w, icx);
                       icx.notify();
                     })));
}

// One card, at `position` among the visible ones.
fendrel::AnyElement card(const CardParts& p, std::size_t position, bool single) {
  const PendingInput& input = p.input;
  const std::string& id = input.request.id;
  fendrel::Div card = card_column(12);
  {
    fendrel::StyleRefinement& s = card.style();
    card_padding(s, 16, 16);
    // The separator belongs to the lower card, so the first visible card has none and the last
    // leaves no line below it.
    if (position > 0) {
      s.border_widths.top = card_abs(1);
      s.border_color = p.palette.border;
    }
    // A card on its own may shrink to the panel and scroll inside itself. One of several keeps its
    // full height, as shrinking would squeeze them all; the scrolling is then left to what
    // surrounds the cards.
    if (single) {
      s.min_size.height = card_px(0);
      s.overflow.y = fendrel::Overflow::Scroll;
    } else {
      s.flex_shrink = 0.0f;
    }
  }
  card = auto(std::move(card)).child(card_header(p));
  // The index is checked before card_review uses it.
  if (input.reviewing && *input.reviewing < input.request.rules.size()) {
    card_review(card, p, *input.reviewing);
  } else {
    fendrel::Div body = card_column(8);
    body.style().min_size.height = card_px(0);
    // A question's body holds options and an input besides the text, hence the extra height: with
    // a `base_height` of 200 it may grow to 290 before it scrolls, an approval's to 200.
    body.style().max_size.height = card_px(p.look.question ? p.base_height + 90 : p.base_height);
    body.style().overflow.y = fendrel::Overflow::Scroll;
    body = p.look.question ? card_question_body(std::move(body), p) : card_approval_body(std::move(body), p);
    if (!input.request.rules.empty())
      body = auto(std::move(body)).child(card_rules(p));
    // The scroll handle lives in the request's record, not in the element, which is built anew on
    // each draw. It is the same handle that Ai::answer and Back reset when the question changes.
    card = auto(std::move(card))
               .child(tavrolith_ui::soft::soft_edges(
                   fendrel::Stateful<fendrel::Div>(std::move(body).id(card_id("ai-request-body-", id)).track_scroll(input.scroll)),
                   input.scroll, p.palette.card));
  }
  // The error is either the page's refusal of a response or the reminder to answer each question.
  // It stands outside the scrolling body, so it is not scrolled away with it, and is cut to 1,000
  // characters and five lines.
  if (input.error) {
    card = auto(std::move(card))
               .child(auto(card_hint(Symbol::CircleAlert, p.palette.danger))
                          .child(card_hint_text(card_text(work::shown_text(*input.error, 1'000, 5), 11, p.palette.danger))));
  }
  // A review brings its own two buttons, and Ai::answer would ignore these while it lasts.
  if (!input.reviewing)
    card = auto(std::move(card)).child(card_footer(p));
  return fendrel::into_any_element(tavrolith_ui::soft::soft_scroll(std::move(card).id(card_id("ai-request-", id)), p.palette.card));
}

}  // namespace

namespace requests {

// Derives everything from the present state and stores nothing, so it has to be computed again for
// each draw. Of the reasons that hold at once one is shown: stopping before sending, and sending
// before a missing answer.
CardLook card_look(const PendingInput& input, protocol::Provider provider, bool stopping, const fendrel::App& app) {
  const protocol::UserRequest& request = input.request;
  CardLook look;
  look.title = work::one_line(request.title);
  look.question = !request.questions.empty();
  look.busy = input.sending || stopping;
  // Concerns the question at the current step and not the whole request, as the button is held
  // back one question at a time. It is true for an approval, which has no questions.
  look.answered = input.answered(app);
  const std::size_t count = request.questions.size();
  const std::string_view name = protocol::display_name(provider);
  // The review comes first because it replaces the body for either kind of request. The step shown
  // counts from one: `step` 0 of three questions reads "Question 1 of 3".
  if (input.reviewing)
    look.caption = "Review the saved rule before applying it";
  else if (count > 1)
    look.caption = fmt::format("Question {} of {}", std::min(input.step, count - 1) + 1, count);
  else if (count == 1)
    look.caption = fmt::format("{} has a question", name);
  else
    look.caption = fmt::format("{} needs your approval", name);
  // Written as `step + 1 < count` because `count` is 0 for an approval, where `count - 1` would
  // wrap around and turn "Allow once" into a Next button's icon.
  look.allow_next = input.step + 1 < count;
  if (input.sending)
    look.allow_label = "Sending…";
  else if (look.question)
    look.allow_label = look.allow_next ? "Next" : "Submit answers";
  else
    look.allow_label = "Allow once";
  look.deny_label = look.question ? "Dismiss" : request.deny_stops_turn ? "Deny and stop" : "Deny";
  // Stopping the turn is the graver effect and is told first, even for a question, whose button
  // still reads "Dismiss".
  look.deny_tooltip = request.deny_stops_turn ? "Decline this action and interrupt the turn"
                      : look.question         ? "Continue without an answer"
                                              : "Decline this action and let the agent continue";
  // An empty scope would widen an approval without saying to what.
  if (request.session_approval && card_has_text(*request.session_approval))
    look.session_scope = *request.session_approval;
  look.body = !request.summary.empty() ? request.summary : request.detail;
  look.blocked = std::string(stopping ? k_card_stopping : input.sending ? k_card_sending : std::string_view());
  // For example, at an unanswered question with nothing under way `blocked` is empty and this
  // holds "Choose an option or write an answer first": Next is disabled while Dismiss can act.
  look.allow_blocked = !look.blocked.empty() ? look.blocked : look.answered ? std::string() : std::string(k_card_unanswered);
  return look;
}

}  // namespace requests

// Draws the cards that are not hidden, in the order of `pending`. Both branches below number them
// by skipping hidden ones, and that numbering must match the count taken first, since the list
// asks for its cards by it.
fendrel::AnyElement Ai::pending_requests(const Thread& thread, const Palette& palette, const fendrel::SharedString& mono,
                                         float base_height, Cx& cx) {
  std::size_t visible = 0;
  for (const PendingInput& input : thread.pending)
    visible += input.hidden ? 0 : 1;
  fendrel::Div panel = card_column(0);
  {
    fendrel::StyleRefinement& s = panel.style();
    s.min_size.height = card_px(0);
    s.overflow.y = fendrel::Overflow::Scroll;
    s.background = fendrel::Fill(palette.card);
    card_border(s, palette.divider);
    card_radius(s, 12);
    if (!palette.glass) {
      const fendrel::Hsla shade = fendrel::Hsla::black().with_alpha(palette.dark ? 0.4f : 0.08f);
      s.box_shadow = std::vector<fendrel::BoxShadow>{
          {shade, {fendrel::Pixels(0), fendrel::Pixels(12)}, fendrel::Pixels(32), fendrel::Pixels(-8), false},
          {shade, {fendrel::Pixels(0), fendrel::Pixels(1)}, fendrel::Pixels(3), fendrel::Pixels(0), false},
      };
    }
  }
  if (visible > k_card_stack_limit) {
    // A list lays out only the cards in view. Its height is the height of
    // the cards it has measured, up to a few cards' worth.
    fendrel::ListState list = thread.request_cards;
    // Reset only when the number of cards differs, so that an ordinary redraw does not make the
    // list start over.
    if (list.len() != visible)
      list.reset_items(visible);
    // Nothing has been measured at first, so the total is 0 and the full allowance is used, as a
    // list of no height would show no cards. With a `base_height` of 200 the allowance is 3 × (200
    // + 150) = 1,050 px; a smaller measured total makes the panel shorter.
    const float measured = list.inner()->borrow()->total_height();
    const float most = static_cast<float>(k_card_stack_limit) * (base_height + 150.0f);
    const float height = measured > 0 ? std::min(measured, most) : most;
    // The list calls this later, when it needs a card, so nothing may refer to this call's
    // arguments: the thread is captured by id, the palette and the font name as copies.
    fendrel::List cards = fendrel::list(
        list, [owner = cx.entity(), thread_id = thread.id, palette, mono, base_height](std::size_t ix, fendrel::Window&,
                                                                                        fendrel::App& app) {
          // An empty element stands in when the thread has gone or fewer cards are visible than
          // the list was told.
          fendrel::AnyElement built = fendrel::into_any_element(fendrel::div());
          owner.update(app, [&](Ai& ai, Ai::Cx& acx) {
            const std::optional<std::size_t> index = ai.thread_index(thread_id);
            if (!index)
              return;
            const Thread& shown = ai.threads[*index];
            std::size_t position = 0;
            for (const PendingInput& input : shown.pending) {
              if (input.hidden)
                continue;
              // `ix` counts visible cards only: with pending requests a, b (hidden) and c, index 1
              // builds the card of c.
              if (position == ix) {
                const requests::CardLook look = requests::card_look(input, shown.provider, shown.stopping, acx.app());
                built = card(CardParts{input, look, palette, mono, base_height, acx}, position, false);
                return;
              }
              ++position;
            }
          });
          return built;
        });
    // The list gets an explicit height, since it builds only the cards in view and cannot be sized
    // by laying out all of them.
    cards.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::relative(1)), card_px(height)};
    panel = auto(std::move(panel)).child(std::move(cards));
  } else {
    const fendrel::App& app = cx.app();
    std::size_t position = 0;
    for (const PendingInput& input : thread.pending) {
      if (input.hidden)
        continue;
      // `look` has to outlive `parts`, which refers to it; both last for one turn of the loop, and
      // the finished card keeps no reference to either.
      const requests::CardLook look = requests::card_look(input, thread.provider, thread.stopping, app);
      const CardParts parts{input, look, palette, mono, base_height, cx};
      panel = auto(std::move(panel)).child(card(parts, position, visible == 1));
      ++position;
    }
  }
  return fendrel::into_any_element(
      tavrolith_ui::soft::soft_scroll(std::move(panel).id(fendrel::ElementId(fendrel::SharedString("ai-pending-requests"))),
                                      palette.card));
}

}  // namespace desktop::ai
