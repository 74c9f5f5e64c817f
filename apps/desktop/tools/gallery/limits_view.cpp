// The gallery views "limit-tiles", a page of tiles, rows, rings and
// batteries, and "limit-chips", the footer's chip and meter with their cards.
#include "limits_view.h"

#include <memory>
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/usage/tiles.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::gallery {

using namespace fendrel;
using engine::usage::Limit;

namespace {

// Both view makers pass this function to the thread view's `set_clock`, so that what it reads as
// the present is `k_limits_now` and not the machine's time.
std::int64_t limits_clock() { return k_limits_now; }

// The same instant, unsigned to match `resets_at` and `observed_at`. The cast loses nothing
// because the constant is positive, and sums on it are in seconds, so an hour is 3600.
constexpr std::uint64_t k_now = static_cast<std::uint64_t>(k_limits_now);

// An argument passed as nullopt leaves that reading absent, which is how the samples reach the
// looks without a percentage, a window length or a reset. `observed_at` is no argument: every
// sample was read two minutes before the fixed instant.
Limit limit_sample(std::string id, std::string label, std::optional<std::uint64_t> minutes, std::optional<double> used,
             std::optional<std::uint64_t> resets, std::optional<std::string> status = std::nullopt) {
  Limit limit;
  limit.id = std::move(id);
  limit.label = std::move(label);
  limit.duration_mins = minutes;
  limit.used_percent = used;
  limit.resets_at = resets;
  limit.status = std::move(status);
  limit.observed_at = k_now - 120;
  return limit;
}

// The row is returned by value, so callers go on to override its style: the tiles change the
// cross-axis alignment and the footer changes where its items gather. The gap applies between
// items and also between wrapped lines.
Div strip(float gap) {
  Div made = div();
  StyleRefinement& s = made.style();
  s.display = Display::Flex;
  s.flex_direction = FlexDirection::Row;
  s.flex_wrap = FlexWrap::Wrap;
  s.align_items = AlignItems::Center;
  s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  return made;
}

// Holds no state: each render builds the samples anew, and they depend on constants only, so every
// frame comes out alike.
struct LimitTilesView {
  Div render(Window&, Context<LimitTilesView>& cx) {
    const tavrolith_ui::theme::Palette& palette = cx.app().global<tavrolith_ui::theme::Palette>();
    Div page = div();
    StyleRefinement& s = page.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(18)), DefiniteLength(px(18))};
    s.size = SizeRefinement<Length>{Length(relative(1.0f)), Length(relative(1.0f))};
    s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(24)));
    s.background = Fill(palette.content);
    s.text.color = palette.text;

    const std::vector<Limit> limits = sample_limits();
    Div tiles = strip(8);
    // Replaces the centring from `strip`, so that tiles of unequal height line up along their top
    // edges.
    tiles.style().align_items = AlignItems::FlexStart;
    // `child` is called on a temporary: `auto(std::move(tiles))` moves the strip out, and the
    // extended strip is then assigned back. The variable is thus never both source and target of
    // one move.
    for (const Limit& limit : limits)
      tiles = auto(std::move(tiles)).child(ai::usage::limit_tile(limit, palette));

    // The settings page's plan limits: a provider with rows, one whose
    // reading failed with nothing to show, one with nothing reported.
    std::vector<Limit> rows;
    // Positions in `sample_limits`: two windows with a use and a coming reset, the monthly one
    // whose reset has passed, and the one with no readings. Reordering that list changes these
    // rows, and it must keep at least seven entries.
    for (const std::size_t index : {0u, 1u, 3u, 6u})
      rows.push_back(limits[index]);
    std::vector<AnyElement> groups;
    groups.push_back(ai::usage::agent_group(engine::protocol::Provider::Claude, rows, std::nullopt, palette));
    groups.push_back(ai::usage::agent_group(engine::protocol::Provider::Codex, {},
                                            std::string("The usage service did not answer."), palette));
    groups.push_back(ai::usage::agent_group(engine::protocol::Provider::Cursor, {}, std::nullopt, palette));
    Div group = ai::settings_page::list(std::move(groups), palette);
    group.style().max_size.width = Length(px(560));
    // The page is a column, so without this the list would be the part squeezed in height when the
    // window is too short for everything.
    group.style().flex_shrink = 0.0f;

    Div small = strip(14);
    // The range runs from empty to past full: 1.2 stands for 120 % and shows what ring and battery
    // do beyond a whole. Each share adds the two side by side, ten elements in all.
    for (const float share : {0.0f, 0.3f, 0.8f, 0.95f, 1.2f})
      small = auto(std::move(small)).child(ai::usage::ring(palette, share)).child(ai::usage::battery(palette, share));
    // The order of these calls is the order down the page, which differs from the order the parts
    // were built in.
    return std::move(page).child(std::move(tiles)).child(std::move(small)).child(std::move(group));
  }
};

// A footer row at the window's bottom right, as under the composer, with
// room above it for the two cards.
struct LimitChipsView {
  // A handle to the panel that `make_limit_chips_view` fills once. The open flags live in the
  // panel, so they last from one render to the next.
  Entity<ai::Ai> panel;

  Div render(Window& window, Context<LimitChipsView>& cx) {
    const tavrolith_ui::theme::Palette& palette = cx.app().global<tavrolith_ui::theme::Palette>();
    Div page = div();
    StyleRefinement& s = page.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.justify_content = AlignContent::FlexEnd;
    s.size = SizeRefinement<Length>{Length(relative(1.0f)), Length(relative(1.0f))};
    s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(16)));
    s.background = Fill(palette.content);
    s.text.color = palette.text;
    // The two far enough apart that both cards, each above its trigger's
    // end, show whole.
    Div footer = strip(320);
    // Acts along the row and moves the items right, while the same value on the page acts along
    // its column and moves the footer down.
    footer.style().justify_content = AlignContent::FlexEnd;
    const float width = window.viewport_size().width.value();
    // Chip and meter are built from the panel's own state, so they are asked for inside its
    // update. Either may return nothing, and the footer then simply goes without it.
    panel.update(cx.app(), [&](ai::Ai& ai, ai::Ai::Cx& acx) {
      if (std::optional<AnyElement> chip = ai.limits_chip(width, window, acx))
        footer = auto(std::move(footer)).child(std::move(*chip));
      if (std::optional<AnyElement> meter = ai.context_meter(width, window, acx))
        footer = auto(std::move(footer)).child(std::move(*meter));
    });
    return std::move(page).child(std::move(footer));
  }
};

}  // namespace

// The order is relied on by position: the tiles page picks 0, 1, 3 and 6 for its rows, and the
// chips view picks 0, 1, 2 and 4 for its thread. Add new samples at the end.
std::vector<Limit> sample_limits() {
  // The resets are chosen around edges. The seven-day window has 3 days and 30 minutes left, so
  // 95.5 of 168 hours are gone, about 57 %, against 80 % used. The opus reset is 61 * 60 - 30 =
  // 3630 seconds away, just over an hour, and the monthly one lies a minute in the past.
  return {
      // 40 % used an hour into a five-hour window: ahead of the even pace.
      limit_sample("five_hour", "five_hour", 300, 40, k_now + 4 * 3600),
      limit_sample("seven_day", "seven_day", 10080, 80, k_now + 3 * 86400 + 1800),
      limit_sample("seven_day_opus", "seven_day_opus", 10080, 92, k_now + 61 * 60 - 30),
      limit_sample("monthly", "Monthly", std::nullopt, 64, k_now - 60),
      limit_sample("rejected", "Go \u00b7 5-hour", std::nullopt, std::nullopt, k_now + 1440 * 60, "rejected"),
      limit_sample("warning", "Weekly \u00b7 Extra long detail name", std::nullopt, std::nullopt, std::nullopt,
             "allowed_warning"),
      limit_sample("primary", "primary", std::nullopt, std::nullopt, std::nullopt),
  };
}

AnyView make_limit_tiles_view(Window& window, App& app) {
  ai::thread_view::set_clock(&limits_clock);
  AnyView view(app.new_entity<LimitTilesView>([&](Context<LimitTilesView>&) { return LimitTilesView{}; }));
  // The callback moves the local `view` into the root and captures by reference, so it has to run
  // once and before this function returns.
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

AnyView make_limit_chips_view(Window& window, App& app) {
  ai::thread_view::set_clock(&limits_clock);
  const std::shared_ptr<ai::EngineLink> link = testing::FakeEngine::make();
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = ai::Ai::make("/home/ann/api-server", link, std::nullopt, window, cx);
    made.sidebar_visible = false;
    // Relies on `Ai::make` starting the panel with at least one thread.
    ai::Thread& thread = made.threads[0];
    thread.provider = engine::protocol::Provider::Claude;
    const std::vector<Limit> limits = sample_limits();
    thread.usage.limits = {limits[0], limits[1], limits[2], limits[4]};
    // 128,400 of a 200,000 window is 64.2 %.
    thread.usage.context = engine::usage::ContextUsage{128'400, false};
    thread.usage.window = 200'000;
    // The five parts add up to 128,400, the same figure as the context above, so change them
    // together or the card's parts will not match its total.
    thread.usage.breakdown = engine::usage::ContextBreakdown{
        {{"Messages", 71'200}, {"System tools", 24'900}, {"System prompt", 18'300}, {"Memory files", 9'800},
         {"Custom agents", 4'200}},
        155'000};
    // Set before the entity exists, so the first render already has both cards and the details
    // open.
    made.limits_open = true;
    made.context_meter_open = true;
    made.context_details_open = true;
    return made;
  });
  AnyView view(app.new_entity<LimitChipsView>([&](Context<LimitChipsView>&) { return LimitChipsView{panel}; }));
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace desktop::gallery
