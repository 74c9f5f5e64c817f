// The workspace footer's plan-limit chip with its card of tiles, and the
// context meter with its card of the context window's parts. Both are drawn
// every frame from the panel's threads, the provider checks, the registry
// and the live readings; the panel keeps only their open flags.
#include "desktop/ai/composer/limit_chips.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/limits/live_limits.h"
#include "desktop/ai/usage/conversation.h"
#include "desktop/ai/usage/limit.h"
#include "desktop/ai/usage/tiles.h"
#include "desktop/ai/usage_history/compact.h"
#include "desktop/commands/actions.h"
#include "fendrel/elements/div.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace protocol = engine::protocol;
using engine::usage::Limit;
using fendrel::AbsoluteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

namespace composer {

// Works in two passes: the first keeps the newest report of each id, the second joins limits that
// bear the same name under different ids. The order of first appearance is kept, so the tiles do
// not jump about when a newer report replaces an older one.
std::vector<Limit> merge_limits(const std::vector<Limit>& candidates) {
  std::vector<Limit> by_id;
  for (const Limit& candidate : candidates) {
    const auto same = std::find_if(by_id.begin(), by_id.end(), [&](const Limit& kept) { return kept.id == candidate.id; });
    // Only a strictly newer report replaces the kept one; on equal times the earlier candidate
    // stays. Reports of one id observed at 100, 120 and 120 leave the second.
    if (same == by_id.end())
      by_id.push_back(candidate);
    else if (candidate.observed_at > same->observed_at)
      *same = candidate;
  }
  std::vector<Limit> kept;
  // Runs parallel to "kept": names[i] belongs to kept[i], so both must always grow together.
  std::vector<std::pair<std::string, std::optional<std::string>>> names;
  for (Limit& limit : by_id) {
    auto name = usage::limit_name(limit);
    // A bare "Plan" says nothing about which limit it is, so such limits are never joined by name;
    // two of them with different ids both stay. The name is still stored to keep the two lists
    // aligned.
    if (name.first == "Plan" && !name.second) {
      kept.push_back(std::move(limit));
      names.push_back(std::move(name));
      continue;
    }
    const auto match = std::find(names.begin(), names.end(), name);
    if (match == names.end()) {
      kept.push_back(std::move(limit));
      names.push_back(std::move(name));
      continue;
    }
    Limit& held = kept[static_cast<std::size_t>(match - names.begin())];
    // A report with a percentage beats one without, even when it is older: 40% seen at 100 wins
    // over an empty report seen at 200. Only when both or neither have one does the time decide.
    // The entry in "names" needs no change, as the names are equal.
    if (held.used_percent.has_value() != limit.used_percent.has_value()) {
      if (limit.used_percent)
        held = std::move(limit);
    } else if (limit.observed_at > held.observed_at) {
      held = std::move(limit);
    }
  }
  return kept;
}

// Up to three tiles share one row, four make two rows of two instead of three and one, and from
// five on there are three columns. The result is at least 1 even for no tiles, which limits_card
// relies on for its loop step.
std::size_t limit_columns(std::size_t shown) {
  if (shown <= 3)
    return std::max<std::size_t>(shown, 1);
  return shown == 4 ? 2 : 3;
}

// Leaves 32 pixels of the window free: with three columns a window of 300 gives 268, one of 800
// gives the full 320. A window narrower than the margin gives 0, not a negative width.
float limits_width(std::size_t columns, float window_width) {
  return std::max(0.0f, std::min(window_width - 32.0f, columns == 3 ? 320.0f : 248.0f));
}

// Gives the chip's tooltip, which also serves as its accessible label. Once a limit has expired
// its old percentage no longer means anything, so only the reset is told.
std::string limits_tooltip(const Limit& limit, std::uint64_t now) {
  const std::string title = usage::limit_title(limit);
  if (usage::expired(limit, now))
    return fmt::format("Plan usage: {} reset", title);
  const double share = usage::effective_share(limit, now);
  // A share that is not finite is written as 0, so that the text never shows "nan" or "inf".
  std::string text = fmt::format("Plan usage: {} {:.0f}% used", title, std::isfinite(share) ? share : 0.0);
  // The comparison also guards the unsigned subtraction, which would wrap for a reset in the past.
  if (limit.resets_at && *limit.resets_at > now) {
    const std::uint64_t seconds = *limit.resets_at - now;
    // Part of a minute counts as a whole one: 60 seconds give 1, 61 give 2. A reset still ahead is
    // therefore never shown as zero minutes.
    text += " · resets in " + usage::wait(seconds / 60 + (seconds % 60 != 0 ? 1 : 0));
  }
  return text;
}

// Below 1000 the number stands as it is; above, it is given in thousands with one decimal: 999,
// then 1k for 1000 and 1.2k for 1234. There is no larger unit, so 1500000 reads 1500k.
std::string used_tokens(std::uint64_t tokens) {
  if (tokens < 1000)
    return std::to_string(tokens);
  std::string text = fmt::format("{:.1f}k", static_cast<double>(tokens) / 1000.0);
  if (text.ends_with(".0k"))
    text.erase(text.size() - 3, 2);
  return text;
}

}  // namespace composer

namespace {

fendrel::Div words(std::string text, float size, fendrel::Hsla color) {
  return composer::line(std::move(text), size, color);
}

// The element under its id, named for assistive tools by it.
fendrel::Div tagged(fendrel::Div element, const char* id, fendrel::A11yRole role) {
  // The same id serves as element id and as author id, so one literal names the element in both
  // places. The callers pass string literals, which live as long as from_static needs.
  fendrel::AriaProperties aria;
  aria.author_id = fendrel::SharedString::from_static(id);
  return std::move(element).id(composer::named(id)).role(role).aria(std::move(aria));
}

// Only the popover's own listeners reach the panel, through a weak handle.
template <class Build>
auto card_builder(fendrel::WeakEntity<Ai> weak, Build build) {
  // Wraps a card method of the panel as a popover's content builder. The build runs inside
  // update_entity, so the card is made from the panel's state at that moment and not from the one
  // the chip was drawn with.
  return [weak, build](fendrel_base::popover::PopoverState&, fendrel::Window& window,
                       fendrel::Context<fendrel_base::popover::PopoverState>& pcx) {
    // The weak handle does not keep the panel alive; if the panel is gone, an empty element takes
    // the card's place.
    std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
    if (!panel)
      return fendrel::into_any_element(fendrel::div());
    return pcx.app().update_entity(*panel, [&](Ai& ai, Ai::Cx& acx) { return build(ai, window, acx); });
  };
}

// The card takes the focus as it opens, so a reader names it by its title.
fendrel::Div card_frame(const char* id, const char* title, float width, const fendrel::FocusHandle& focus,
                        const Palette& palette) {
  // Shared shell of both cards; the callers add the content. The focus handle must be the one
  // given to the popover and focused by open_limits or open_context, or the card would not receive
  // the focus on opening.
  fendrel::Div card = composer::flex(fendrel::FlexDirection::Column, 10);
  fendrel::StyleRefinement& s = card.style();
  s.size.width = Length(px(width));
  s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(px(12)));
  s.text.color = palette.text;
  s.text.font_size = AbsoluteLength(px(13));
  return tagged(std::move(card).track_focus(focus), id, fendrel::A11yRole::Group)
      .aria_label(fendrel::SharedString::from_static(title));
}

}  // namespace

// Gathers every report that concerns the selected thread's account and leaves the choice among
// duplicates to merge_limits. The order of the sources matters only for reports of the same time,
// where the earlier source wins: threads, provider checks, registry, live readings.
std::vector<Limit> Ai::shown_limits(std::size_t index, fendrel::App& app) const {
  if (index >= threads.size())
    return {};
  const Thread& current = threads[index];
  std::vector<Limit> candidates;
  // A limit belongs to the account and not to one chat, so a report seen in another thread with
  // the same provider and account folder counts here too.
  for (const Thread& thread : threads)
    if (thread.provider == current.provider && accounts::same_folder(thread.options.account, current.options.account))
      candidates.insert(candidates.end(), thread.usage.limits.begin(), thread.usage.limits.end());
  // The provider checks are matched by provider alone. For a thread with an account of its own
  // they could bring in another account's numbers, so they are left out there.
  if (!current.options.account)
    for (const protocol::ProviderStatus& status : providers)
      if (status.provider == current.provider)
        candidates.insert(candidates.end(), status.limits.begin(), status.limits.end());
  if (const accounts::Account* account = accounts::registry(app).find(current.provider, current.options.account))
    candidates.insert(candidates.end(), account->limits.begin(), account->limits.end());
  // The live readings are optional: without the global the other sources stand alone.
  if (app.has_global<LiveLimits>()) {
    const std::vector<Limit> live = app.global<LiveLimits>().limits(current.provider, current.options.account);
    candidates.insert(candidates.end(), live.begin(), live.end());
  }
  return composer::merge_limits(candidates);
}

// The chip shows one limit, picked by chip_limit, while its card lists them all. If none is picked
// there is no chip, and nothing from which to open the card.
std::optional<fendrel::AnyElement> Ai::limits_chip(float window_width, fendrel::Window&, Cx& cx) {
  const std::uint64_t now = usage::now();
  const std::vector<Limit> shown = shown_limits(selected, cx.app());
  const std::optional<Limit> chosen = usage::chip_limit(shown, now);
  if (!chosen)
    return std::nullopt;
  const Palette palette = composer::palette_of(cx.app());
  // The share comes in percent and the battery takes a fraction: 45 becomes 0.45.
  const float share = static_cast<float>(usage::effective_share(*chosen, now) / 100.0);
  const fendrel::SharedString tip(composer::limits_tooltip(*chosen, now));
  Button trigger = Button(composer::named("ai-limits-chip"))
                       .child(usage::battery(palette, share))
                       .accessibility_label(tip)
                       .tooltip(tip);
  // The button is moved into a fresh temporary, the builder call works on that, and the result is
  // assigned back. The same pattern is used for most builder steps below.
  trigger = auto(std::move(trigger)).ghost();
  // Keeps the chip at its full size when the footer gets tight.
  trigger.style().flex_shrink = 0.0f;
  const float width = composer::limits_width(composer::limit_columns(shown.size()), window_width);
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  // The open state is the panel's: the popover is told limits_open and reports a wish to change it
  // through on_open_change, where open_limits sets the flag. The width is captured as a number and
  // is worked out anew each time the chip is drawn.
  fendrel_component::popover::Popover popover =
      fendrel_component::popover::Popover(composer::named("ai-limits-popover"))
          .trigger(std::move(trigger))
          .placement(fendrel_component::popover::PopoverPlacement::AboveEnd)
          .open(limits_open)
          .track_focus(limits_focus)
          .content_builder(card_builder(weak, [width](Ai& ai, fendrel::Window& window, Cx& acx) {
            return ai.limits_card(width, window, acx);
          }))
          .on_open_change([weak](const bool& open, fendrel::Window& window, fendrel::App& app) {
            if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
              app.update_entity(*panel, [&](Ai& ai, Cx& acx) { ai.open_limits(open, window, acx); });
          });
  return fendrel::into_any_element(tavrolith_ui::soft::floating(std::move(popover), 12, cx.app()));
}

// Reads the limits again instead of taking them from the chip, so an open card follows reports
// that arrive meanwhile. Header, rows of tiles and foot are added in that order.
fendrel::AnyElement Ai::limits_card(float width, fendrel::Window&, Cx& cx) {
  const Palette palette = composer::palette_of(cx.app());
  const std::vector<Limit> shown = shown_limits(selected, cx.app());
  fendrel::Div card = card_frame("ai-limits-card", "Plan usage", width, limits_focus, palette);

  fendrel::Div header = composer::flex(fendrel::FlexDirection::Row, 8);
  header.style().justify_content = fendrel::AlignContent::SpaceBetween;
  fendrel::Div title = words("Plan usage", 13, palette.text);
  title.style().text.font_weight = fendrel::FontWeight{500};
  Button atlas = Button(composer::named("ai-limits-atlas")).label("All usage");
  atlas = auto(std::move(atlas)).ghost();
  atlas.style().text.font_size = AbsoluteLength(px(12));
  atlas = auto(std::move(atlas)).on_click(cx.listener<fendrel::ClickEvent>(
      [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) { ai.show_all_usage(window, icx); }));
  card = auto(std::move(card)).child(std::move(header).child(std::move(title)).child(std::move(atlas)));

  // Must use the same column rule as the width passed in by limits_chip, or the tiles would not
  // fit the card.
  const std::size_t columns = composer::limit_columns(shown.size());
  // Each turn makes one row: five limits in three columns give tiles 0 to 2, then 3 and 4. The
  // inner bound cuts the last row short.
  for (std::size_t start = 0; start < shown.size(); start += columns) {
    fendrel::Div line = composer::flex(fendrel::FlexDirection::Row, 8);
    line.style().justify_content = fendrel::AlignContent::SpaceAround;
    line.style().align_items = fendrel::AlignItems::FlexStart;
    for (std::size_t i = start; i < std::min(shown.size(), start + columns); ++i)
      line.push_child(usage::limit_tile(shown[i], palette));
    card = auto(std::move(card)).child(std::move(line));
  }

  std::optional<std::string> error;
  if (selected < threads.size() && cx.app().has_global<LiveLimits>())
    error = cx.app().global<LiveLimits>().error(threads[selected].provider, threads[selected].options.account);
  fendrel::Div foot = composer::flex(fendrel::FlexDirection::Row, 6);
  // A failed live reading does not empty the card: the tiles above still show the last known
  // values, and the foot says so in place of their age.
  if (error) {
    const fendrel::Hsla yellow = palette.terminal_colors()[3];
    foot = auto(std::move(foot))
               .child(tavrolith_ui::components::icon(Symbol::TriangleAlert)
                          .with_size(fendrel_component::styled::ComponentSize::custom(px(12)))
                          .text_color(yellow))
               .child(words("Showing the last report. " + *error, 12, palette.muted));
  } else {
    // The age is that of the newest report among the tiles: with reports observed at 100 and 160
    // it is counted from 160, so single tiles may be older. Without limits it stays 0.
    std::uint64_t newest = 0;
    for (const Limit& limit : shown)
      newest = std::max(newest, limit.observed_at);
    foot = auto(std::move(foot)).child(words(usage::age(newest), 12, palette.muted));
  }
  return fendrel::into_any_element(std::move(card).child(std::move(foot)));
}

// Called by the popover for both directions. Closing hands the focus on and ends there; opening
// asks for a reading of this account, closes the other popovers and then takes the focus.
void Ai::open_limits(bool open, fendrel::Window& window, Cx& cx) {
  limits_open = open;
  if (!open) {
    focus_after_popover(limits_focus, window, cx);
    cx.notify();
    return;
  }
  if (selected < threads.size())
    read_limits(threads[selected].provider, threads[selected].options.account, true, cx);
  // The limits popover itself is not in the list, as it has just been marked open.
  close_popovers(
      {Popover::Options, Popover::ContextMenu, Popover::BranchPicker, Popover::ContextMeter, Popover::ThreadMenu});
  window.focus(limits_focus);
  cx.notify();
}

// Has two forms: a ring when the size of the context window is known, otherwise the bare token
// count. Until the thread has reported its context there is no meter.
std::optional<fendrel::AnyElement> Ai::context_meter(float window_width, fendrel::Window&, Cx& cx) {
  if (selected >= threads.size() || !threads[selected].usage.context)
    return std::nullopt;
  const engine::usage::Usage& used = threads[selected].usage;
  const std::uint64_t tokens = used.context->tokens;
  const Palette palette = composer::palette_of(cx.app());
  Button trigger = Button(composer::named("ai-context-meter"));
  // A window of 0 is treated like an unknown one, which keeps the division below valid.
  if (used.window && *used.window > 0) {
    // Taken as it is, without an upper bound: 250000 tokens in a window of 200000 read as 125%.
    const double share = static_cast<double>(tokens) / static_cast<double>(*used.window);
    const fendrel::SharedString tip(fmt::format("Context {:.0f}% used", 100.0 * share));
    trigger = auto(std::move(trigger)).child(usage::ring(palette, static_cast<float>(share))).accessibility_label(tip).tooltip(tip);
  } else {
    trigger = std::move(trigger)
                  .child(words(composer::used_tokens(tokens) + " tokens", 12, palette.muted))
                  .accessibility_label(fendrel::SharedString::from_static("Context usage"))
                  .tooltip(fendrel::SharedString::from_static("Context usage"));
  }
  trigger = auto(std::move(trigger)).ghost();
  trigger.style().flex_shrink = 0.0f;
  // Same margin of 32 pixels as in limits_width, with 280 as the largest width.
  const float width = std::max(0.0f, std::min(window_width - 32.0f, 280.0f));
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  fendrel_component::popover::Popover popover =
      fendrel_component::popover::Popover(composer::named("ai-context-popover"))
          .trigger(std::move(trigger))
          .placement(fendrel_component::popover::PopoverPlacement::AboveEnd)
          .open(context_meter_open)
          .track_focus(context_focus)
          .content_builder(card_builder(weak, [width](Ai& ai, fendrel::Window& window, Cx& acx) {
            return ai.context_card(width, window, acx);
          }))
          .on_open_change([weak](const bool& open, fendrel::Window& window, fendrel::App& app) {
            if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
              app.update_entity(*panel, [&](Ai& ai, Cx& acx) { ai.open_context(open, window, acx); });
          });
  return fendrel::into_any_element(tavrolith_ui::soft::floating(std::move(popover), 12, cx.app()));
}

// Checks the thread again although context_meter did so, because the card is built later, from the
// state of that moment. If the context is gone, the empty frame is returned.
fendrel::AnyElement Ai::context_card(float width, fendrel::Window&, Cx& cx) {
  const Palette palette = composer::palette_of(cx.app());
  fendrel::Div card = card_frame("ai-context-card", "Context window", width, context_focus, palette);
  if (selected >= threads.size() || !threads[selected].usage.context)
    return fendrel::into_any_element(std::move(card));
  const engine::usage::Usage& used = threads[selected].usage;
  const std::uint64_t tokens = used.context->tokens;
  // Every division by the window below stands behind this flag, or behind "legend", which includes
  // it.
  const bool known = used.window && *used.window > 0;
  std::vector<usage::ContextPart> parts;
  if (known)
    parts = usage::context_parts(used, tokens, *used.window, palette);
  // The parts are listed only where the agent broke its context down.
  const bool legend = known && used.breakdown.has_value();

  fendrel::Div title = words("Context window", 13, palette.text);
  title.style().text.font_weight = fendrel::FontWeight{500};
  // The title takes up the free width and so pushes the amount to the right edge.
  title.style().flex_grow = 1.0f;
  title.style().flex_shrink = 0.0f;
  // With 50000 tokens in a window of 200000 the bracket reads 25%; without a known window only the
  // count is given.
  const std::string amount =
      known ? fmt::format("{} / {} ({:.0f}%)", usage_history::compact(tokens), usage_history::compact(*used.window),
                          100.0 * static_cast<double>(tokens) / static_cast<double>(*used.window))
            : usage_history::compact(tokens) + " tokens";
  fendrel::Div heading = composer::flex(fendrel::FlexDirection::Row, 6);
  heading = auto(std::move(heading)).child(std::move(title)).child(words(amount, 11, palette.muted));
  // Only with a legend to unfold does the heading become a button with a chevron. The chevron has
  // to be added before the heading is moved into the button.
  if (legend) {
    heading = auto(std::move(heading))
                  .child(tavrolith_ui::components::disclosure_chevron(
                      "chevron", context_details_open,
                      tavrolith_ui::components::icon(Symbol::ChevronRight)
                          .with_size(fendrel_component::styled::ComponentSize::custom(px(14))),
                      cx.app()));
    Button toggle = Button(composer::named("ai-context-details")).child(std::move(heading));
    toggle = auto(std::move(toggle)).ghost();
    toggle.style().size.width = Length(fendrel::relative(1));
    toggle.style().padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(px(4)));
    toggle = auto(std::move(toggle)).accessibility_label(fendrel::SharedString::from_static("Context window parts")).on_click(
        cx.listener<fendrel::ClickEvent>([](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
          // The flag lives in the panel, since the card is rebuilt and could not remember it; the
          // notify brings the redraw that shows or hides the legend.
          ai.context_details_open = !ai.context_details_open;
          icx.notify();
        }));
    card = auto(std::move(card)).child(std::move(toggle));
  } else {
    card = auto(std::move(card)).child(std::move(heading));
  }

  if (known) {
    fendrel::Div bar = fendrel::div();
    fendrel::StyleRefinement& s = bar.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.size.width = Length(fendrel::relative(1));
    s.size.height = Length(px(6));
    // The pills do not shrink, so whatever goes beyond the bar's width is cut off here.
    s.overflow.x = fendrel::Overflow::Hidden;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(3)));
    // One pill per part, the free space last, each as wide as its share of
    // the window: the free space's pill stands for the rest, in its own
    // colour (a track behind it would darken it).
    for (const usage::ContextPart& part : parts) {
      fendrel::Div segment = fendrel::div();
      // A part of 30000 in a window of 200000 takes 0.15 of the bar. The clamp bounds each pill on
      // its own, not their sum.
      const double share = static_cast<double>(part.tokens) / static_cast<double>(*used.window);
      segment.style().size.width = Length(fendrel::relative(static_cast<float>(std::clamp(share, 0.0, 1.0))));
      segment.style().size.height = Length(fendrel::relative(1));
      segment.style().flex_shrink = 0.0f;
      segment.style().corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
      segment.style().background = fendrel::Fill(part.color);
      bar = auto(std::move(bar)).child(std::move(segment));
    }
    card = auto(std::move(card)).child(std::move(bar));
    // The legend of every part, the free space too.
    if (legend && context_details_open) {
      fendrel::Div list = composer::flex(fendrel::FlexDirection::Column, 6);
      for (const usage::ContextPart& part : parts) {
        fendrel::Div swatch = fendrel::div();
        swatch.style().size = fendrel::SizeRefinement<Length>{Length(px(8)), Length(px(8))};
        swatch.style().corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
        swatch.style().background = fendrel::Fill(part.color);
        swatch.style().flex_shrink = 0.0f;
        fendrel::Div name = words(std::string(part.label.view()), 12, palette.text);
        name.style().flex_grow = 1.0f;
        // A flex item does not normally get narrower than its content; with a least width of 0 a
        // long label can give way and be truncated.
        name.style().min_size.width = Length(px(0));
        name = auto(std::move(name)).truncate();
        fendrel::Div count = words(usage_history::compact(part.tokens), 12, palette.muted);
        // The numbers keep their width, so a tight row shortens the label and not the figures.
        count.style().flex_shrink = 0.0f;
        fendrel::Div share = words(usage::share(part.tokens, *used.window), 12, palette.muted);
        share.style().flex_shrink = 0.0f;
        fendrel::Div row = composer::flex(fendrel::FlexDirection::Row, 8);
        row.style().align_items = fendrel::AlignItems::Center;
        list = auto(std::move(list))
                   .child(std::move(row)
                              .child(std::move(swatch))
                              .child(std::move(name))
                              .child(std::move(count))
                              .child(std::move(share)));
      }
      card = auto(std::move(card))
                 .child(tagged(std::move(list), "ai-context-categories", fendrel::A11yRole::List))
                 .child(words("Parts are Claude's estimate.", 11, palette.muted));
    }
  } else {
    // Without a known window there is no share to draw, so a line of text stands in for the bar.
    card = auto(std::move(card)).child(words(usage::context(used), 12, palette.muted));
  }

  // Does not depend on the window size, only on the breakdown naming a compaction point.
  if (used.breakdown && used.breakdown->compact_at) {
    const std::uint64_t point = *used.breakdown->compact_at;
    fendrel::Div row = composer::flex(fendrel::FlexDirection::Row, 8);
    row.style().justify_content = fendrel::AlignContent::SpaceBetween;
    // The comparison keeps the unsigned difference from wrapping. With the point at 160000, a
    // count of 150000 leaves 10000; a count of exactly 160000 already reads as past it.
    const std::string left = point > tokens ? usage_history::compact(point - tokens) + " until auto-compact"
                                            : std::string("Past the auto-compact point");
    card = auto(std::move(card))
               .child(std::move(row)
                          .child(words(left, 12, palette.text))
                          .child(words("at " + usage_history::compact(point), 12, palette.muted)));
  }
  return fendrel::into_any_element(std::move(card));
}

// Mirrors open_limits, with its own flag and focus handle. The breakdown is asked for on each
// opening and not waited for: the card opens with what the thread already has.
void Ai::open_context(bool open, fendrel::Window& window, Cx& cx) {
  context_meter_open = open;
  if (!open) {
    focus_after_popover(context_focus, window, cx);
    cx.notify();
    return;
  }
  ask_context_breakdown(cx);
  // The limits popover stays as it is.
  close_popovers({Popover::Options, Popover::ContextMenu, Popover::BranchPicker, Popover::ThreadMenu});
  window.focus(context_focus);
  cx.notify();
}

// Clears both flags directly instead of going through open_limits and open_context, because the
// focus goes to the thread here. The section is set before the action is dispatched, so that the
// settings find it in place when they open.
void Ai::show_all_usage(fendrel::Window& window, Cx& cx) {
  limits_open = false;
  context_meter_open = false;
  settings_section = settings_page::UsageSection{};
  focus_thread(window, cx);
  window.dispatch_action(commands::ShowAiSettings().boxed_clone(), cx.app());
  cx.notify();
}

// Sends the request for Claude threads only; for others the card does without a legend unless a
// breakdown is already there. The chat is addressed by page and thread id together.
void Ai::ask_context_breakdown(Cx&) {
  if (selected >= threads.size() || threads[selected].provider != protocol::Provider::Claude)
    return;
  protocol::command::ContextUsage command;
  command.chat = protocol::ChatId{page.id(), threads[selected].id};
  // A closed project or a failed send drops the request: the meter keeps
  // its plain form.
  static_cast<void>(page.send(std::move(command)));
}

// Gives an empty string when no thread is selected or the thread has no totals yet, so callers
// need no check of their own before asking.
std::string Ai::usage_atlas() const {
  if (selected >= threads.size() || !threads[selected].usage.totals)
    return {};
  return usage::token_summary(*threads[selected].usage.totals);
}

}  // namespace desktop::ai
