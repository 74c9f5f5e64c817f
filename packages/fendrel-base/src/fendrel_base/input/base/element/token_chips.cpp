// The text element's token chips: the chip and its listeners, click
// resolution, measuring into the width cache, the widest line with chips
// and the placing of the chips (token_chips.h).
#include "fendrel_base/input/base/element/token_chips.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "fendrel/a11y/a11y.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/layout/available_space.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/element/text_element.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state_helpers.h"

namespace fendrel_base::input {

using fendrel::AnyElement;
using fendrel::App;
using fendrel::Bounds;
using fendrel::ByteRange;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::Window;

namespace {

// How far (|dx| + |dy|, logical pixels) the pointer may wander over a chip
// between press and release and still make a click on its token.
constexpr float k_chip_click_slop = 4.0f;

// The span whose start is `start`, walking the store from its first span:
// a token removed since the chip was built is simply not found.
const InlineTokenSpan* tc_span_at(const InlineTokenStore* store, std::size_t start) {
  // A null store and a start that no span has give the same null answer, so callers need a single
  // check for both.
  if (store == nullptr)
    return nullptr;
  // The match is on the exact start: with a token at bytes 5 to 9, a start of 5 finds it and a
  // start of 6 finds nothing.
  for (const InlineTokenSpan& span : store->spans()) {
    if (span.range.start == start)
      return &span;
  }
  return nullptr;
}

// For a mouse click the handler is told of the press, not the release, so the modifiers and
// position it sees are those from when the button went down. A click without mouse data is
// reported as a plain action.
InlineTokenTrigger tc_trigger_of(const fendrel::ClickEvent& click) {
  if (const fendrel::ClickEvent::Mouse* mouse = click.mouse())
    return mouse->down;
  return TokenActionTrigger{};
}

// The width is left to the content while the height is fixed to one line. Measuring and the late
// layout in prepaint_tokens both use this space, so a chip built late gets the same constraints as
// a measured one.
fendrel::Size<fendrel::AvailableSpace> tc_chip_space(Pixels line_height) {
  return {fendrel::AvailableSpace::max_content(), fendrel::AvailableSpace::definite(line_height)};
}

}  // namespace

// ---------------------------------------------------------------------------
// The chip

template <class M>
bool tokens_active(const InputBaseState<M>& state) {
  // The null test has to stay in front of the empty() call, as an input without a store gets here
  // too.
  const InlineTokenStore* store = state.token_store();
  return !state.masked() && !state.token_presentation().inert &&
         !state_detail::has_real_mask(state.mask_pattern()) && store != nullptr && !store->empty();
}

template <class M>
AnyElement token_element(const fendrel::Entity<InputBaseState<M>>& input, const InlineTokenContext& context,
                         Window& window, App& app) {
  using State = InputBaseState<M>;
  // Held by value, because render gets the app in a form it can change and on_click is still read
  // from this presentation further down.
  const InlineTokenPresentation presentation = app.read_entity(input).token_presentation();
  AnyElement drawn = render(presentation, context, window, app);
  // The listeners carry only the start offset and look the span up again when an event arrives. A
  // pointer or reference to the span could be stale by then, since chips outlive the call that
  // builds them.
  const std::size_t start = context.range.start;
  const bool disabled = context.disabled;

  // A press or release on a chip of a disabled input goes no further: no
  // caret is placed, nothing is focused, nothing is clicked.
  auto guard = [disabled](Window& window, App& app) {
    // The disabled flag is the one from when the chip was built; a change takes effect with the
    // next chip built for the token.
    if (!disabled)
      return;
    // Both calls are needed: the first marks the press as handled, which the left-press listener
    // below tests, and the second keeps the event from travelling on to other listeners.
    window.prevent_default();
    app.set_propagate_event(false);
  };
  // The guards sit in the capture phase so that they run before the ordinary press and click
  // listeners, both of this chip and of what is drawn inside it.
  fendrel::Div chip =
      fendrel::div()
          .capture_any_mouse_down([guard](const fendrel::MouseDownEvent&, Window& window, App& app) { guard(window, app); })
          .capture_any_mouse_up([guard](const fendrel::MouseUpEvent&, Window& window, App& app) { guard(window, app); })
          .capture_key_down(token_chip_key_capture(disabled))
          .on_mouse_down(fendrel::MouseButton::Left,
                         [weak = input.downgrade(), start](const fendrel::MouseDownEvent& event, Window& window, App& app) {
                           // The listeners hold weak handles, so a chip does not keep its input
                           // alive. Once the input is gone the event is ignored.
                           const std::optional<fendrel::Entity<State>> alive = weak.upgrade();
                           if (!alive)
                             return;
                           const fendrel::Entity<State>& input = *alive;
                           // A press that something else has already handled records nothing and
                           // selects nothing.
                           if (window.default_prevented())
                             return;
                           // A single plain press may become a click on the token;
                           // Shift and Alt keep their editing meaning (extend the
                           // selection, add a cursor) and record nothing.
                           const bool selected = app.update_entity(input, [&](State& s, fendrel::Context<State>& cx) {
                             // Cleared before the cases are told apart, so a Shift press, an Alt
                             // press or the second press of a double click cannot leave an older
                             // press waiting to be taken for a click.
                             s.pending_token_press().reset();
                             if (event.click_count == 1 && !event.modifiers.shift && !event.modifiers.alt) {
                               // The text version is kept with the press so that
                               // resolve_token_click can tell whether the text was edited before
                               // the release.
                               s.pending_token_press() = PendingTokenPress{start, s.edit_version(), event.position};
                               return false;
                             }
                             // A third or later press falls through here unhandled, as does a
                             // single press with Shift or Alt, and the input's own press handling
                             // deals with it.
                             if (event.click_count != 2)
                               return false;
                             const InlineTokenSpan* span = tc_span_at(s.token_store(), start);
                             if (span == nullptr)
                               return false;
                             // Copied out of the store, so nothing reads through the span pointer
                             // while the selection and focus are being changed.
                             const ByteRange range = span->range;
                             s.set_selected_range(range, cx);
                             s.focus(window, app);
                             return true;
                           });
                           // The input's own press handling then leaves the
                           // token's selection alone.
                           if (selected)
                             window.prevent_default();
                         })
          .on_mouse_move([weak = input.downgrade()](const fendrel::MouseMoveEvent& event, Window&, App& app) {
            const std::optional<fendrel::Entity<State>> alive = weak.upgrade();
            if (!alive)
              return;
            const fendrel::Entity<State>& input = *alive;
            app.update_entity(input, [&](State& s, fendrel::Context<State>&) {
              // A reference to the state's own field, so the reset below clears the press for the
              // click listener as well.
              std::optional<PendingTokenPress>& pending = s.pending_token_press();
              if (!pending)
                return;
              const float moved = std::abs((event.position.x - pending->position.x).value()) +
                                  std::abs((event.position.y - pending->position.y).value());
              // The limit itself still counts as a click: moving 3 across and 1 down gives 4 and
              // keeps the press, while 3 and 2 give 5 and drop it. Moving back afterwards does not
              // restore it.
              if (moved > k_chip_click_slop)
                pending.reset();
            });
          })
          .on_click([weak = input.downgrade(), start](const fendrel::ClickEvent& click, Window& window, App& app) {
            const std::optional<fendrel::Entity<State>> alive = weak.upgrade();
            if (!alive)
              return;
            const fendrel::Entity<State>& input = *alive;
            // The update only decides whom to call and carries the answer out of the lambda. An
            // empty answer means the click may still have selected the token, but there is no
            // handler to run.
            std::optional<TokenActivation> activation = app.update_entity(
                input, [&](State& s, fendrel::Context<State>& cx) { return resolve_token_click(s, start, click, cx); });
            // Called once the update has ended, so the handler may edit the
            // input itself.
            if (activation)
              (*activation->callback)(activation->event, window, app);
          });

  fendrel::StyleRefinement& style = chip.style();
  style.display = fendrel::Display::Flex;
  style.align_items = fendrel::AlignItems::Center;
  style.overflow = {fendrel::Overflow::Hidden, fendrel::Overflow::Hidden};
  // The height is fixed to the line so that a chip does not make its row taller. The width is only
  // capped, which lets the max-content layout in measure_tokens report the chip's natural width up
  // to that cap.
  style.size.height = fendrel::Length(context.line_height);
  style.max_size.width = fendrel::Length(context.max_width);
  style.mouse_cursor = fendrel::CursorStyle::Arrow;

  // Without a handler, or in a disabled input, the chip gets no button role and no click action,
  // so assistive technology is not offered something that would do nothing.
  if (presentation.on_click && !disabled) {
    fendrel::Interactivity& interactivity = chip.interactivity();
    interactivity.role = fendrel::A11yRole::Button;
    interactivity.extras().aria().label = context.token.label();
    // This path does not go through resolve_token_click: there is no pending press to take, and
    // the selection stays as it was.
    interactivity.extras().a11y_action_handlers.emplace_back(
        fendrel::A11yAction::Click, [weak = input.downgrade(), start](const std::optional<fendrel::A11yActionData>&,
                                                                     Window& window, App& app) {
          const std::optional<fendrel::Entity<State>> alive = weak.upgrade();
          if (!alive)
            return;
          const fendrel::Entity<State>& input = *alive;
          std::optional<TokenActivation> activation;
          {
            // The state is only borrowed inside this block. The handler runs after it, so no
            // reference into the input is held while the handler edits it.
            const State& s = app.read_entity(input);
            const InlineTokenSpan* span = tc_span_at(s.token_store(), start);
            if (span == nullptr)
              return;
            // The position comes from the last paint, so a token that is not laid out at both ends
            // cannot be activated this way.
            const std::optional<Bounds<Pixels>> bounds = token_bounds(s, span->range);
            if (!bounds)
              return;
            activation = s.token_activation(start, *bounds, TokenActionTrigger{});
          }
          if (activation)
            (*activation->callback)(activation->event, window, app);
        });
  }
  chip.push_child(std::move(drawn));
  // The id is built from the start offset, so a token keeps its id from frame to frame only while
  // its start stays the same.
  return fendrel::into_any_element(
      std::move(chip).id(fendrel::ElementId::named_integer(fendrel::SharedString::from_static("inline-token"), start)));
}

template <class M>
std::optional<TokenActivation> resolve_token_click(InputBaseState<M>& state, std::size_t start,
                                                   const fendrel::ClickEvent& click,
                                                   typename InputBaseState<M>::Cx& cx) {
  // Every click on a chip uses up the press, whatever comes of it.
  const std::optional<PendingTokenPress> pending = std::exchange(state.pending_token_press(), std::nullopt);
  // The version test catches edits that leave a token at the same offset. A press stored for start
  // 5 at version 7 is refused at version 8, even if some token still starts at 5.
  if (!pending || pending->start != start || pending->text_version != state.edit_version())
    return std::nullopt;
  // These are the modifiers held at the press; a key pressed down between press and release does
  // not stop the click.
  if (const fendrel::ClickEvent::Mouse* mouse = click.mouse();
      mouse && (mouse->down.modifiers.alt || mouse->down.modifiers.shift))
    return std::nullopt;
  const InlineTokenSpan* span = tc_span_at(state.token_store(), start);
  if (span == nullptr)
    return std::nullopt;
  const ByteRange range = span->range;
  // Selecting comes before the bounds are asked for, so a token that the last paint did not place
  // is still selected, only its handler is not called.
  state.set_selected_range(range, cx);
  const std::optional<Bounds<Pixels>> bounds = token_bounds(state, range);
  if (!bounds)
    return std::nullopt;
  return state.token_activation(start, *bounds, tc_trigger_of(click));
}

// ---------------------------------------------------------------------------
// Measuring

Pixels token_line_width(const Rope& text, std::span<const InlineTokenSpan> spans, const TokenWidths& widths,
                        std::span<const std::size_t> rows, const fendrel::TextRun& style, Pixels font_size,
                        fendrel::WindowTextSystem& text_system, Pixels from) {
  // The run must cover exactly the bytes of the piece, so its length is set anew for each one. An
  // empty piece, as between two adjoining tokens, is 0 wide without any shaping.
  auto shaped_width = [&](std::string_view piece) {
    if (piece.empty())
      return px(0);
    fendrel::TextRun run = style;
    run.len = piece.size();
    return text_system.shape_line(fendrel::SharedString(piece), font_size, std::span(&run, 1), std::nullopt).width();
  };
  // Starting from the lower bound means that an empty list of rows simply answers it.
  Pixels widest = from;
  for (const std::size_t line : rows) {
    // A row past the last line is treated as an empty line at the end of the text. This matters
    // because the longest row comes from the display map, not from this text.
    const std::size_t line_start = line < text.line_count() ? text.line_start(line) : text.len();
    const std::string line_text =
        line < text.line_count() ? text.text_in(line_start, std::max(line_start, line_end_offset(text, line)))
                                 : std::string();
    const std::size_t line_end = line_start + line_text.size();
    Pixels width;
    std::size_t p = 0;
    // The binary search relies on the spans being in text order without overlap. A token that ends
    // exactly at the line's start belongs to the line before and is skipped.
    auto span = std::ranges::partition_point(spans, [&](const InlineTokenSpan& s) { return s.range.end <= line_start; });
    for (; span != spans.end() && span->range.start < line_end; ++span) {
      // Held to the line: a token is never meant to cross a line break.
      const std::size_t q = std::clamp(span->range.start - std::min(span->range.start, line_start), p, line_text.size());
      // For a line of 7 bytes starting at 10 and a token at 12 to 15, q is 2 and b is 5: bytes 0
      // to 2 are shaped as text, the token adds its width, and the rest starts at 5. Subtracting
      // the smaller of the two offsets gives 0 for an offset before the line, where a plain
      // unsigned subtraction would wrap around.
      const std::size_t b = std::clamp(span->range.end - std::min(span->range.end, line_start), q, line_text.size());
      const auto found = widths.find(span->token);
      width = width + shaped_width(std::string_view(line_text).substr(p, q - p)) +
              (found == widths.end() ? px(0) : found->second);
      p = b;
    }
    // The text after the last token, or the whole line when it holds none.
    width = width + shaped_width(std::string_view(line_text).substr(p));
    widest = fendrel::total_max(widest, width);
  }
  return widest;
}

// The answer compares clamped values. If the bounds allow at most 5 rows, going from 6 to 7
// wrapped rows leaves 5 stored and asks for no new layout. Going from 0 to 1 also answers false,
// as both count as one row.
bool update_token_rows(AutoGrowLayout& layout, std::size_t wrapped_rows) {
  const std::size_t previous = layout.rows;
  layout.rows = layout.clamp(wrapped_rows);
  return std::max<std::size_t>(previous, 1) != std::max<std::size_t>(layout.rows, 1);
}

// Works in three steps that must stay apart: read the state to choose tokens, build and lay out
// their chips with no update running, then write the widths back in one update.
template <class M>
TokenChipMap measure_tokens(const fendrel::Entity<InputBaseState<M>>& input, const fendrel::TextStyle& text_style,
                            Pixels line_height, Pixels text_width, Pixels element_height, Window& window, App& app) {
  using State = InputBaseState<M>;
  TokenChipMap chips;
  std::vector<InlineTokenContext> contexts;
  TokenLayoutKey key;
  // The run has length 0 here because only its style matters; token_line_width sets the length for
  // each piece it shapes.
  const fendrel::TextRun style_run = fendrel::text_run_for(text_style, 0);
  const Pixels font_size = text_style.font_size_in_pixels(window.rem_size());
  {
    const State& state = app.read_entity(input);
    if (!tokens_active(state)) {
      // Wrapping stops keeping room for chips; the widths stay cached for
      // when the tokens show again.
      if (state.token_layout_cache() != nullptr) {
        app.update_entity(input, [&](State& s, fendrel::Context<State>&) {
          s.display_map().set_inline_metrics(std::make_shared<const std::vector<InlineMetric>>(), app);
        });
      }
      return chips;
    }
    // A single-line input is taken as unwrapped. The compile-time test keeps soft_wrap() from
    // being required of that mode.
    bool unwrapped = true;
    if constexpr (!std::is_same_v<M, InputMode>)
      unwrapped = !state.soft_wrap();
    // Holds what a chip's width and the wrapping depend on besides text and tokens. A change of
    // font, size, text width, line height or wrapping makes the cached widths unusable.
    key = TokenLayoutKey{style_run.font, font_size, text_width, line_height, unwrapped};

    const Rope& text = state.text();
    const InlineTokenStore& store = *state.token_store();
    const TokenLayoutCache* cache = state.token_layout_cache();
    // The weaker of the two tests: after an edit the key can still match, so the widths already
    // known stay usable although the cache as a whole is not current.
    const bool same_key = cache != nullptr && cache->key() && *cache->key() == key;
    const bool incremental = cache != nullptr && cache->is_current(key, state.edit_version(), store);

    std::size_t first_line = 0;
    std::size_t end_line = 1;
    if constexpr (!std::is_same_v<M, InputMode>) {
      const VisibleRange visible = calculate_visible_range(state, line_height, element_height);
      first_line = visible.start;
      end_line = visible.end;
    }
    const std::size_t visible_start = first_line < text.line_count() ? text.line_start(first_line) : text.len();
    // The end line is exclusive, so the last visible one is end_line - 1; the test for 0 keeps an
    // empty range from wrapping around.
    const std::size_t visible_end = line_end_offset(text, end_line > 0 ? end_line - 1 : 0);

    const std::span<const InlineTokenSpan> spans = store.spans();
    if (incremental) {
      // With a current cache the hidden tokens already have widths, so only visible ones are
      // collected. Span order allows starting in the middle and stopping at the first token that
      // begins past the visible text.
      for (std::size_t i = store.first_ending_after(visible_start); i < spans.size(); ++i) {
        if (spans[i].range.start > visible_end)
          break;
        contexts.push_back(state.token_context(spans[i], line_height, text_width));
      }
    } else {
      for (const InlineTokenSpan& span : spans) {
        const bool visible = span.range.start <= visible_end && span.range.end >= visible_start;
        // A hidden token is laid out too when its width is unknown under this key, because its
        // width affects how its line wraps and so where the visible lines fall.
        if (!visible && same_key && cache->widths().contains(span.token))
          continue;
        contexts.push_back(state.token_context(span, line_height, text_width));
      }
    }
  }

  // Laid out outside every update: building a chip reads the state.
  std::vector<std::pair<InlineToken, Pixels>> measured;
  measured.reserve(contexts.size());
  for (const InlineTokenContext& context : contexts) {
    AnyElement chip = token_element(input, context, window, app);
    const Pixels laid_out = chip.layout_as_root(tc_chip_space(line_height), window, app).width;
    measured.emplace_back(context.token, chip_width(laid_out, text_width));
    // The start offset is the key by which prepaint_tokens finds the chip again, so the two must
    // work on the same text within the frame.
    chips.insert_or_assign(context.range.start, std::move(chip));
  }

  app.update_entity(input, [&](State& s, fendrel::Context<State>& cx) {
    // Fetched again rather than carried over from the first step, because drawing the chips ran
    // with an app that could change the input.
    const InlineTokenStore* store = s.token_store();
    if (store == nullptr)
      return;
    std::unique_ptr<TokenLayoutCache>& slot = s.token_layout_cache_slot();
    // The first measuring creates the cache. An existing one is moved out of its slot while it is
    // updated and has to be put back before its metrics are read from the slot below.
    std::unique_ptr<TokenLayoutCache> cache = slot ? std::move(slot) : std::make_unique<TokenLayoutCache>();
    const Rope& text = s.text();
    const std::size_t longest = s.display_map().wrapper().line_tree().summary().longest_row;
    auto widest = [&](const TokenWidths& widths) {
      // The lines holding tokens and the longest line, each shaped once.
      std::vector<std::size_t> rows;
      rows.reserve(store->size() + 1);
      for (const InlineTokenSpan& span : store->spans())
        rows.push_back(text.line_of_offset(span.range.start));
      rows.push_back(longest);
      std::ranges::sort(rows);
      rows.erase(std::ranges::unique(rows).begin(), rows.end());
      return token_line_width(text, store->spans(), widths, rows, style_run, key.font_size,
                              window.expect_text_system());
    };
    cache->update(key, s.edit_version(), measured, *store, widest);
    slot = std::move(cache);
    // Every frame: the display map re-wraps only the lines whose chips
    // changed.
    s.display_map().set_inline_metrics(slot->metrics(), app);
    if (AutoGrowLayout* grow = s.layout_mode().auto_grow()) {
      // Read after the new metrics are set, so that the row count includes the chips' room. The
      // notify is tied to a change because this code runs for each measured frame and would
      // otherwise keep asking for another.
      if (update_token_rows(*grow, s.display_map().wrapper().line_tree().summary().wrap_rows))
        cx.notify();
    }
  });
  return chips;
}

// ---------------------------------------------------------------------------
// Placing

template <class M>
std::vector<AnyElement> prepaint_tokens(const fendrel::Entity<InputBaseState<M>>& input,
                                        std::vector<TokenPlacement> placements, TokenChipMap chips,
                                        Pixels line_height, Window& window, App& app) {
  std::vector<AnyElement> placed;
  placed.reserve(placements.size());
  for (const TokenPlacement& placement : placements) {
    auto measured = chips.find(placement.context.range.start);
    if (measured != chips.end()) {
      placed.push_back(std::move(measured->second));
      // Erased after the move, so a second placement with the same start builds its own chip
      // instead of finding an emptied one.
      chips.erase(measured);
    } else {
      placed.push_back(token_element(input, placement.context, window, app));
      // Only the size is dropped; the layout itself must happen before the prepaint below.
      static_cast<void>(placed.back().layout_as_root(tc_chip_space(line_height), window, app));
    }
    // The offset applies only while the callback runs, so one chip's origin does not shift the
    // next.
    window.with_absolute_element_offset(placement.origin, [&] { placed.back().prepaint(window, app); });
  }
  return placed;
}

template <class M>
std::optional<Bounds<Pixels>> token_bounds(const InputBaseState<M>& state, ByteRange range) {
  const std::optional<LastLayout>& last = state.last_layout();
  const std::optional<Bounds<Pixels>>& bounds = state.last_bounds();
  if (!last || !bounds)
    return std::nullopt;
  const std::optional<LaidOutPosition> start = state.line_and_position_for_offset(range.start);
  const std::optional<LaidOutPosition> end = state.line_and_position_for_offset(range.end);
  if (!start || !end)
    return std::nullopt;
  return Bounds<Pixels>{{bounds->origin.x + start->point.x, bounds->origin.y + start->point.y},
                        {end->point.x - start->point.x, end->point.y - start->point.y + last->line_height}};
}

// The templates are defined in this source file, so other files can link to them only for the
// modes instantiated here. A new template declared in the header needs its own entry in this list.
#define FENDREL_BASE_TOKEN_CHIPS(M)                                                                                 \
  template bool tokens_active(const InputBaseState<M>&);                                                           \
  template std::optional<Bounds<Pixels>> token_bounds(const InputBaseState<M>&, ByteRange);                        \
  template AnyElement token_element(const fendrel::Entity<InputBaseState<M>>&, const InlineTokenContext&, Window&,  \
                                    App&);                                                                         \
  template std::optional<TokenActivation> resolve_token_click(InputBaseState<M>&, std::size_t,                     \
                                                              const fendrel::ClickEvent&, InputBaseState<M>::Cx&); \
  template TokenChipMap measure_tokens(const fendrel::Entity<InputBaseState<M>>&, const fendrel::TextStyle&,       \
                                       Pixels, Pixels, Pixels, Window&, App&);                                     \
  template std::vector<AnyElement> prepaint_tokens(const fendrel::Entity<InputBaseState<M>>&,                      \
                                                   std::vector<TokenPlacement>, TokenChipMap, Pixels, Window&,     \
                                                   App&);

// A further input mode needs its own line here, or its uses fail to link.
FENDREL_BASE_TOKEN_CHIPS(InputMode)
FENDREL_BASE_TOKEN_CHIPS(TextareaMode)
FENDREL_BASE_TOKEN_CHIPS(EditorMode)

}  // namespace fendrel_base::input
