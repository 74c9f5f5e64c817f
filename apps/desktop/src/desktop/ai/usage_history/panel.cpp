// The Usage section of the agent settings page: the last 30 days read from
// the agents' logs (totals, the heat map, the largest models and folders)
// and this conversation's context, tokens, cost and compaction.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <string>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/limits/live_limits.h"
#include "desktop/ai/settings_page/draw.h"
#include "desktop/ai/setup/setup.h"
#include "desktop/ai/usage/conversation.h"
#include "desktop/ai/usage/tiles.h"
#include "desktop/ai/usage/limit.h"
#include "desktop/ai/usage_history/compact.h"
#include "desktop/ai/usage_history/usage_history.h"
#include "fendrel_component/tooltip/tooltip.h"

namespace desktop::ai {

namespace usage_history {

namespace {

using std::chrono::sys_days;

// The date must be valid, because the fields returned here index the two name tables below. Months
// are shifted to count from 0 and years from 1900; c_encoding() gives 0 for Sunday. A Tuesday 5
// March gives tm_mon 2, tm_mday 5 and tm_wday 2. The fields not set here, such as tm_yday, stay 0
// and must not be relied on.
std::tm history_calendar(Date date) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(date.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  tm.tm_wday = static_cast<int>(std::chrono::weekday(sys_days(date)).c_encoding());
  return tm;
}

// Indexed by tm_wday, so Sunday has to stay first.
constexpr const char* k_history_weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* k_history_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Oldest first, with today at index 29; heat_map draws its cells in this order and takes its left
// label from the front.
std::array<Date, 30> window_dates(Date today) {
  std::array<Date, 30> dates;
  // Both ends count, so 30 days reach back 29. Going through sys_days makes the step cross month
  // ends correctly: from 10 March in a common year it lands on 9 February.
  const sys_days first = sys_days(today) - std::chrono::days(29);
  for (std::size_t i = 0; i < dates.size(); ++i)
    dates[i] = Date(first + std::chrono::days(static_cast<int>(i)));
  return dates;
}

// Turns a day's tokens into one of four strengths of the accent colour: 0.4, 0.6, 0.8 or 1.
// Nullopt marks a day without tokens, which heat_map paints in the muted colour instead.
std::optional<float> cell_alpha(std::uint64_t value, std::uint64_t largest) {
  if (value == 0)
    return std::nullopt;
  // The floor of 1 keeps the division defined when largest is 0.
  const float ratio = static_cast<float>(value) / static_cast<float>(std::max<std::uint64_t>(largest, 1));
  // The square root lifts small days so that one huge day doesn't flatten the others, and rounding
  // up gives any non-zero day at least the first step. For 100 of 1,000 the ratio is 0.1, its root
  // about 0.32, times 4 about 1.26, rounded up to 2, so the level is 0.5 and the alpha 0.6.
  const float level = std::ceil(std::sqrt(ratio) * 4.0f) / 4.0f;
  return std::clamp(level * 0.8f + 0.2f, 0.0f, 1.0f);
}

// English names whatever the locale, so the labels read the same for all.
std::string day_label(Date date, Date today) {
  if (date == today)
    return "Today";
  // The day is added on the sys_days count, so the last day of a month is still "Yesterday" on the
  // first of the next.
  if (sys_days(date) + std::chrono::days(1) == sys_days(today))
    return "Yesterday";
  const std::tm tm = history_calendar(date);
  // Gives "Tue, Mar 5". The year is left out, which is unambiguous within a 30-day window.
  return fmt::format("{}, {} {}", k_history_weekdays[tm.tm_wday], k_history_months[tm.tm_mon], tm.tm_mday);
}

// The text does double duty in heat_map: it is the hover tooltip and also the cell's accessibility
// label, so it has to make sense without the colour.
std::string cell_tooltip(Date date, Date today, std::uint64_t value) {
  const std::string label = day_label(date, today);
  if (value == 0)
    return label + " · No requests";
  return fmt::format("{} · {} tokens", label, usage::grouped(value));
}

std::string short_date(Date date) {
  const std::tm tm = history_calendar(date);
  return fmt::format("{} {}", k_history_months[tm.tm_mon], tm.tm_mday);
}

// Zero padding gives each day one fixed spelling; heat_map builds the cells' element ids from it,
// so they stay distinct and the same between renders.
std::string iso_date(Date date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

// Takes the list in the order given and doesn't sort it, so the caller must pass the largest
// entries first for the ten rows to be the top ones. `rule` turns a raw name into the label and
// the optional detail; model_label and folder_label are the two in use.
TopRows top_rows(std::string_view kind, const std::vector<std::pair<std::string, Tokens>>& list,
                 std::string_view rest_label,
                 const std::function<std::pair<std::string, std::optional<std::string>>(const std::string&)>& rule) {
  constexpr std::size_t k_shown = 10;
  TopRows out;
  std::uint64_t largest = 0;
  for (std::size_t i = 0; i < std::min(list.size(), k_shown); ++i) {
    auto [label, detail] = rule(list[i].first);
    const std::uint64_t sum = list[i].second.sum();
    largest = std::max(largest, sum);
    // The id comes from the position and not the label, since two folders with the same last
    // component would share a label.
    out.rows.push_back(ShareRow{fmt::format("ai-history-{}-{}", kind, i), std::move(label), std::move(detail), sum});
  }
  // Entries past the tenth are summed into one closing row: 13 models give ten rows and then "3
  // other models". With ten or fewer there is no such row.
  if (list.size() > k_shown) {
    Tokens rest;
    for (std::size_t i = k_shown; i < list.size(); ++i)
      rest.add(list[i].second);
    // The merged row can outweigh every single entry, so it takes part in the maximum; otherwise
    // its bar would be wider than its track.
    largest = std::max(largest, rest.sum());
    out.rows.push_back(ShareRow{fmt::format("ai-history-{}-rest", kind),
                                fmt::format("{} {}", usage::grouped(list.size() - k_shown), rest_label), std::nullopt,
                                rest.sum()});
  }
  // Never 0, because share_row divides by it. An empty list gives no rows and a largest of 1.
  out.largest = std::max<std::uint64_t>(largest, 1);
  return out;
}

std::pair<std::string, std::optional<std::string>> model_label(const std::string& name) {
  return {name.empty() ? std::string("Unknown model") : settings_page::draw::one_line(name), std::nullopt};
}

// Labels a folder by its last path component and keeps the whole path as the detail: "/work/app"
// reads "app" with "/work/app" beside it.
std::pair<std::string, std::optional<std::string>> folder_label(const std::string& folder) {
  const std::filesystem::path path(folder);
  const std::string last = path.filename().string();
  std::optional<std::string> detail;
  if (!folder.empty())
    detail = settings_page::draw::one_line(folder);
  // filename() is empty for a root or for a path that ends in a separator, and "." or ".." names
  // nothing useful. The detail still shows the path in these cases, and is absent only when the
  // folder itself is empty.
  if (last.empty() || last == "." || last == "..")
    return {"Unknown folder", detail};
  return {settings_page::draw::one_line(last), detail};
}

}  // namespace usage_history

namespace {

namespace draw = settings_page::draw;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using tavrolith_ui::theme::Palette;

// Scales the colour's own alpha rather than replacing it, so a palette colour that is already
// translucent stays in proportion: alpha 0.5 with a factor of 0.14 gives 0.07.
fendrel::Hsla faded(fendrel::Hsla color, float factor) {
  color.a = std::clamp(color.a * factor, 0.0f, 1.0f);
  return color;
}

// A row that pushes its first and last child to opposite edges. The heat map's header and footer,
// the share rows and the context row all build on it.
fendrel::Div spread() {
  fendrel::Div line = draw::stack(fendrel::FlexDirection::Row, 16);
  line.style().justify_content = fendrel::AlignContent::SpaceBetween;
  return line;
}

// Draws one cell per day of the window ending at `today`. The days are looked up by date, so
// history.days may leave out idle days and come in any order.
fendrel::AnyElement heat_map(const usage_history::History& history, usage_history::Date today, const Palette& palette) {
  std::map<std::chrono::sys_days, std::uint64_t> sums;
  std::uint64_t largest = 0;
  for (const auto& [date, tokens] : history.days) {
    // A plain assignment, not a sum: history.days is expected to hold each date once, and a
    // repeated date would keep only its last entry.
    sums[std::chrono::sys_days(date)] = tokens.sum();
    largest = std::max(largest, tokens.sum());
  }
  fendrel::Div header = spread();
  header.style().align_items = fendrel::AlignItems::End;
  fendrel::Div amount = draw::stack(fendrel::FlexDirection::Row, 6);
  amount.style().align_items = fendrel::AlignItems::End;
  fendrel::Div big = draw::words(usage_history::compact(history.total.sum()), 22, palette.text);
  big.style().text.line_height = DefiniteLength(px(26));
  fendrel::Div unit = draw::words("tokens", 12, palette.muted);
  unit.style().text.line_height = DefiniteLength(px(20));
  // `auto(std::move(header))` moves the element into a fresh temporary, the child() calls work on
  // that, and the result is assigned back. The same pattern recurs below wherever an element is
  // extended in place. The active-day count is the number of entries in history.days.
  header = auto(std::move(header))
               .child(std::move(amount).child(std::move(big)).child(std::move(unit)))
               .child(draw::words(fmt::format("Active on {} of {} days", history.days.size(), 30), 12, palette.muted));

  fendrel::Div cells = draw::stack(fendrel::FlexDirection::Row, 3);
  const std::array<usage_history::Date, 30> dates = usage_history::window_dates(today);
  for (const usage_history::Date& date : dates) {
    const auto found = sums.find(std::chrono::sys_days(date));
    // A date absent from the map counts as 0 and so gets the muted cell and the "No requests"
    // tooltip.
    const std::uint64_t value = found == sums.end() ? 0 : found->second;
    const std::optional<float> alpha = usage_history::cell_alpha(value, largest);
    fendrel::Div cell = fendrel::div();
    {
      fendrel::StyleRefinement& s = cell.style();
      // Growing from a basis of 0 shares the width equally, so all 30 cells are the same size at
      // any panel width.
      s.flex_grow = 1.0f;
      s.flex_basis = Length(px(0));
      s.size.height = Length(px(28));
      s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(4)));
      s.background = fendrel::Fill(alpha ? faded(palette.accent, *alpha) : faded(palette.muted, 0.14f));
    }
    const std::string tip = usage_history::cell_tooltip(date, today, value);
    // The tip is captured by value because the tooltip is built later, on hover, when this pass of
    // the loop is long over.
    cell = auto(std::move(cell)).tooltip([tip](fendrel::Window& window, fendrel::App& app) {
      return fendrel_component::tooltip::Tooltip(fendrel::SharedString(tip)).build(window, app);
    });
    cells = auto(std::move(cells))
                .child(draw::tagged(std::move(cell), "ai-history-day-" + usage_history::iso_date(date),
                                    fendrel::A11yRole::Cell, tip));
  }
  fendrel::Div footer = spread();
  footer = auto(std::move(footer))
               .child(draw::words(usage_history::short_date(dates.front()), 11, palette.muted))
               .child(draw::words("Today", 11, palette.muted));
  fendrel::Div map = draw::stack(fendrel::FlexDirection::Column, 10);
  map.style().padding = fendrel::EdgesRefinement<DefiniteLength>{DefiniteLength(px(14)), DefiniteLength(px(12)),
                                                                 DefiniteLength(px(12)), DefiniteLength(px(12))};
  return fendrel::into_any_element(
      std::move(map).child(std::move(header)).child(std::move(cells)).child(std::move(footer)).id("ai-history-heat-map"));
}

// One line of label, detail and token count over a thin bar. The bar compares the row with the
// largest row in its group, not with the group's total.
fendrel::AnyElement share_row(const usage_history::ShareRow& row, std::uint64_t largest, const Palette& palette) {
  fendrel::Div line = draw::stack(fendrel::FlexDirection::Column, 6);
  draw::pad(line.style(), 10, 12);
  line.style().text.font_size = AbsoluteLength(px(13));
  fendrel::Div top = spread();
  fendrel::Div names = draw::stack(fendrel::FlexDirection::Row, 8);
  names.style().flex_grow = 1.0f;
  names.style().flex_shrink = 1.0f;
  // Without a minimum of 0 a flex item won't shrink below its content, and a long path would push
  // the token count out of the row. The label and the count refuse to shrink, so the detail is
  // what gives way.
  names.style().min_size.width = Length(px(0));
  fendrel::Div label = draw::words(row.label, 13, palette.text);
  label.style().flex_shrink = 0.0f;
  names = auto(std::move(names)).child(std::move(label));
  if (row.detail)
    names = auto(std::move(names)).child(draw::words(*row.detail, 13, palette.muted, true));
  fendrel::Div value = draw::words(usage::grouped(row.value) + " tokens", 13, palette.muted);
  value.style().flex_shrink = 0.0f;
  top = auto(std::move(top)).child(std::move(names)).child(std::move(value));
  fendrel::Div track = fendrel::div();
  {
    fendrel::StyleRefinement& s = track.style();
    s.size.width = Length(fendrel::relative(1));
    s.size.height = Length(px(4));
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
    s.background = fendrel::Fill(faded(palette.muted, 0.25f));
  }
  fendrel::Div fill = fendrel::div();
  // The division is done in double and narrowed only afterwards, as token counts can exceed what a
  // float holds exactly. 250,000 tokens against a largest of 1,000,000 fill a quarter of the
  // track.
  fill.style().size.width =
      Length(fendrel::relative(static_cast<float>(static_cast<double>(row.value) / static_cast<double>(std::max<std::uint64_t>(largest, 1)))));
  fill.style().size.height = Length(px(4));
  fill.style().corner_radii = track.style().corner_radii;
  fill.style().background = fendrel::Fill(palette.accent);
  // The fill has to be a child of the track, since its relative width is measured against its
  // parent.
  return fendrel::into_any_element(
      std::move(line).child(std::move(top)).child(std::move(track).child(std::move(fill))).id(draw::named(row.id)));
}

// Every row gets the same `largest`, which is what makes the bars comparable with one another.
std::vector<fendrel::AnyElement> share_rows(const usage_history::TopRows& top, const Palette& palette) {
  std::vector<fendrel::AnyElement> out;
  for (const usage_history::ShareRow& row : top.rows)
    out.push_back(share_row(row, top.largest, palette));
  return out;
}

// The zero basis with equal growth keeps the four totals in columns of equal width, however long
// their numbers are.
fendrel::AnyElement token_cell(const char* label, std::uint64_t count, const Palette& palette) {
  fendrel::Div cell = draw::stack(fendrel::FlexDirection::Column, 2);
  cell.style().flex_grow = 1.0f;
  cell.style().flex_basis = Length(px(0));
  draw::pad(cell.style(), 10, 12);
  return fendrel::into_any_element(std::move(cell)
                                       .child(draw::words(label, 11, palette.muted))
                                       .child(draw::words(usage::grouped(count), 13, palette.text)));
}

// "Context" in the rows' title column, the usage text and its share of the
// window on one line, and the meter under them when the window is known.
fendrel::AnyElement context_row(const usage::ConversationTexts& texts, const Palette& palette) {
  fendrel::Div line = draw::stack(fendrel::FlexDirection::Row, 16);
  draw::pad(line.style(), 10, 12);
  fendrel::Div name = draw::words("Context", 13, palette.muted);
  // A fixed width that doesn't shrink keeps the value column from moving with the length of the
  // usage text.
  name.style().size.width = Length(px(140));
  name.style().flex_shrink = 0.0f;
  fendrel::Div shown = draw::stack(fendrel::FlexDirection::Column, 6);
  shown.style().flex_grow = 1.0f;
  shown.style().flex_basis = Length(px(0));
  shown.style().min_size.width = Length(px(0));
  fendrel::Div top = spread();
  fendrel::Div value = draw::words(texts.context, 13, palette.text, true);
  value.style().flex_shrink = 1.0f;
  value.style().min_size.width = Length(px(0));
  top = auto(std::move(top)).child(std::move(value));
  // The share is a percentage, while the meter takes a fraction: 42.5 reads "42.5%" here and fills
  // 0.425 of the meter below. Without a share, both are left out and only the text remains.
  if (texts.share) {
    fendrel::Div percent = draw::words(fmt::format("{:.1f}%", *texts.share), 13, palette.muted);
    percent.style().flex_shrink = 0.0f;
    top = auto(std::move(top)).child(std::move(percent));
  }
  shown = auto(std::move(shown)).child(std::move(top));
  if (texts.share)
    shown = auto(std::move(shown)).child(settings_page::meter(palette, static_cast<float>(*texts.share / 100.0)));
  return fendrel::into_any_element(
      draw::tagged(std::move(line).child(std::move(name)).child(std::move(shown)), "ai-usage-context",
                   fendrel::A11yRole::Group, "Context " + texts.context));
}

// All texts come from one usage::conversation call, so the rows and the description describe the
// same state of the thread.
fendrel::AnyElement conversation_block(const Thread& thread, const Palette& palette) {
  const usage::ConversationTexts texts = usage::conversation(
      thread.usage, draw::one_line(thread.title.view()), settings_page::provider_label(thread.provider));
  std::vector<fendrel::AnyElement> rows;
  rows.push_back(context_row(texts, palette));
  rows.push_back(fendrel::into_any_element(
      draw::tagged(settings_page::row("Tokens", texts.tokens, palette), "ai-usage-tokens", fendrel::A11yRole::Group,
                   "Tokens " + texts.tokens)));
  rows.push_back(fendrel::into_any_element(settings_page::row("Cost", texts.cost, palette)));
  rows.push_back(fendrel::into_any_element(settings_page::row("Compaction", draw::one_line(texts.compaction), palette)));
  return fendrel::into_any_element(
      draw::tagged(settings_page::group("This conversation", fendrel::SharedString(texts.description), std::move(rows),
                                        palette),
                   "ai-usage-conversation", fendrel::A11yRole::Group, "This conversation"));
}

}  // namespace

// Merges limits from three sources into one group per provider: the conversations, then the
// provider statuses, then the live readings. The feeding order matters, because it settles ties
// between reports of equal age.
std::vector<std::pair<engine::protocol::Provider, std::vector<engine::usage::Limit>>> Ai::agent_limits(
    const fendrel::App& app) const {
  using Group = std::pair<engine::protocol::Provider, std::vector<engine::usage::Limit>>;
  std::vector<Group> groups;
  // Finds the provider's group or appends an empty one. The reference is good only until the next
  // append, which may move the vector's storage, so callers use it at once and don't keep it.
  const auto group_of = [&](engine::protocol::Provider provider) -> Group& {
    for (Group& group : groups)
      if (group.first == provider)
        return group;
    return groups.emplace_back(provider, std::vector<engine::usage::Limit>{});
  };
  // Each id keeps its newest report; on equal times the earlier source wins.
  const auto feed = [&](engine::protocol::Provider provider, const std::vector<engine::usage::Limit>& limits) {
    // The group is requested inside the loop, so a source without limits creates none. If a
    // conversation reports an id at time 100 and a status reports it at 100 too, the
    // conversation's stays; a status at 120 replaces it in the same position, leaving the order of
    // the rows unchanged.
    for (const engine::usage::Limit& limit : limits) {
      std::vector<engine::usage::Limit>& kept = group_of(provider).second;
      auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& known) { return known.id == limit.id; });
      if (found == kept.end())
        kept.push_back(limit);
      else if (found->observed_at < limit.observed_at)
        *found = limit;
    }
  };
  for (const Thread& thread : threads)
    feed(thread.provider, thread.usage.limits);
  for (const engine::protocol::ProviderStatus& status : providers)
    feed(status.provider, status.limits);
  // The store is ordered by provider first, so this is the providers' order.
  if (app.has_global<LiveLimits>())
    for (const auto& [key, reading] : app.global<LiveLimits>().readings)
      feed(key.provider, reading.limits);
  // A provider whose setup checks have all passed gets a group even when nothing has reported a
  // limit for it; calling group_of for its side effect is enough.
  for (const engine::protocol::ProviderStatus& status : providers)
    if (setup::all_passed(status))
      group_of(status.provider);
  // Likewise the open conversation's provider is always listed. The bounds check covers the case
  // where no thread is selected or none exists.
  if (selected < threads.size())
    group_of(threads[selected].provider);
  // Up to here the groups stand in the order they were first met, which depends on the threads;
  // sorting last gives the page a fixed order.
  usage::order_by_provider(groups);
  return groups;
}

// Builds the page from top to bottom: plan limits, the 30-day history, then the selected
// conversation if there is one. It only reads state, and the history may not have arrived yet when
// it runs.
fendrel::AnyElement Ai::usage_section(fendrel::Window&, Cx& cx) {
  const Palette& palette = cx.app().global<Palette>();
  fendrel::Div section = draw::stack(fendrel::FlexDirection::Column, 24);
  fendrel::Div history = draw::stack(fendrel::FlexDirection::Column, 24);
  const std::string note =
      "Counted from the request logs Claude Code and Codex keep on this computer, including runs outside Tavrolith. "
      "Other providers aren't included.";
  std::vector<fendrel::AnyElement> agents;
  for (const auto& [provider, limits] : agent_limits(cx.app())) {
    // The error is looked up separately from the limits, so a provider can show older limits and
    // the failure of its latest reading together.
    std::optional<std::string> error;
    if (cx.app().has_global<LiveLimits>())
      error = cx.app().global<LiveLimits>().error(provider, std::nullopt);
    agents.push_back(usage::agent_group(provider, limits, error, palette));
  }
  section = auto(std::move(section))
                .child(settings_page::group(
                    "Plan limits",
                    fendrel::SharedString("Provider-reported. Each limit shows its newest report, from a conversation "
                                          "here or the last provider check. The tick marks where even use would be "
                                          "by now."),
                    std::move(agents), palette));
  std::vector<fendrel::AnyElement> days;
  // Three states: no history yet means the logs are still being read, a total of 0 means they held
  // nothing for the window, and otherwise the totals and the heat map are drawn. The null check
  // must come first, as the next branch dereferences the history.
  if (!usage_history) {
    days.push_back(fendrel::into_any_element(settings_page::note_row("Reading logs…", palette)));
  } else if (usage_history->total.sum() == 0) {
    days.push_back(
        fendrel::into_any_element(settings_page::note_row("No Claude Code or Codex requests in the last 30 days", palette)));
  } else {
    const usage_history::Tokens& total = usage_history->total;
    fendrel::Div cells = draw::stack(fendrel::FlexDirection::Row, 0);
    cells = auto(std::move(cells))
                .child(token_cell("Input", total.input, palette))
                .child(token_cell("Output", total.output, palette))
                .child(token_cell("Cache read", total.cache_read, palette))
                .child(token_cell("Cache write", total.cache_write, palette));
    days.push_back(fendrel::into_any_element(std::move(cells)));
    // The stored day is preferred over the clock; the local date serves only when none is set.
    days.push_back(heat_map(*usage_history, usage_today.value_or(usage_history::local_today()), palette));
  }
  history = auto(std::move(history)).child(settings_page::group("Last 30 days", fendrel::SharedString(note), std::move(days), palette));
  // The breakdowns appear only with a non-zero total, so while reading or with no requests the
  // note above stands alone.
  if (usage_history && usage_history->total.sum() != 0) {
    history = auto(std::move(history))
                  .child(settings_page::group("By model", std::nullopt,
                                     share_rows(usage_history::top_rows("model", usage_history->models, "other models",
                                                                        usage_history::model_label),
                                                palette),
                                     palette))
                  .child(settings_page::group("By project", fendrel::SharedString("By the folder each request ran in."),
                                     share_rows(usage_history::top_rows("project", usage_history->projects,
                                                                        "other folders", usage_history::folder_label),
                                                palette),
                                     palette));
  }
  section = auto(std::move(section)).child(std::move(history).id("ai-usage-history"));
  if (selected < threads.size())
    section = auto(std::move(section)).child(conversation_block(threads[selected], palette));
  return fendrel::into_any_element(
      draw::tagged(std::move(section), "ai-usage-panel", fendrel::A11yRole::Group, "Usage"));
}

}  // namespace desktop::ai
