// The gallery view "agent-settings": a panel over the fake engine whose
// settings page is drawn alone, on the section and with the sample data
// that the state picks. The Usage section draws a fixed 30 days, so its
// picture does not move with the clock.
#include "agent_settings_view.h"
#include "limits_view.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <utility>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/codec.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::gallery {

// The JSON form of a fixture history.
struct HistoryDay {
  // Kept as text while decoding; read_history_file turns it into a date through parse_date and
  // reports a bad one with the file's name.
  std::string date;
  ai::usage_history::Tokens tokens;
};
struct HistoryShare {
  std::string name;
  ai::usage_history::Tokens tokens;
};
// The decoded file before it becomes a History. `total` is optional so that a missing total, which
// is summed from the days, differs from a total given as zero.
struct HistoryFile {
  std::vector<HistoryDay> days;
  std::vector<HistoryShare> models;
  std::vector<HistoryShare> projects;
  std::optional<ai::usage_history::Tokens> total;
};

}  // namespace desktop::gallery

namespace gj = base::json;
namespace dg = desktop::gallery;

// A specialisation has to stand in a namespace that encloses its template, which is why
// desktop::gallery is closed above and opened again below. These records must also be seen before
// read_history_file decodes a HistoryFile, or the unspecialised template would be used.
template <>
struct base::json::Record<desktop::ai::usage_history::Tokens> {
  using T = desktop::ai::usage_history::Tokens;
  static constexpr std::string_view name = "Tokens";
  static constexpr auto fields =
      std::make_tuple(gj::defaulted("input", &T::input), gj::defaulted("output", &T::output),
                      gj::defaulted("cache_read", &T::cache_read), gj::defaulted("cache_write", &T::cache_write));
};
template <>
struct base::json::Record<dg::HistoryDay> {
  static constexpr std::string_view name = "HistoryDay";
  // Only the date is needed: a day without "tokens" still decodes and keeps the default counts.
  static constexpr auto fields =
      std::make_tuple(gj::field("date", &dg::HistoryDay::date), gj::defaulted("tokens", &dg::HistoryDay::tokens));
};
template <>
struct base::json::Record<dg::HistoryShare> {
  static constexpr std::string_view name = "HistoryShare";
  static constexpr auto fields =
      std::make_tuple(gj::field("name", &dg::HistoryShare::name), gj::defaulted("tokens", &dg::HistoryShare::tokens));
};
template <>
struct base::json::Record<dg::HistoryFile> {
  static constexpr std::string_view name = "HistoryFile";
  // The three lists may be left out and are then empty. `total` uses a plain field because its
  // optional type already stands for a missing key.
  static constexpr auto fields = std::make_tuple(
      gj::defaulted("days", &dg::HistoryFile::days), gj::defaulted("models", &dg::HistoryFile::models),
      gj::defaulted("projects", &dg::HistoryFile::projects), gj::field("total", &dg::HistoryFile::total));
};

namespace desktop::gallery {

using namespace fendrel;
namespace protocol = engine::protocol;
namespace usage_history = ai::usage_history;
using ai::settings_page::Section;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

namespace {

constexpr const char* k_settings_project = "/home/ann/api-server";
// Shared by the sample history and the panel's usage_today, so the last sample day is also the day
// the page treats as today. Changing just one of them would shift the data against the page's
// days.
constexpr usage_history::Date k_settings_today{year(2026), month(3), day(14)};

// Makes single requests and lets usage_history::summarize build the days, shares and totals, so
// these agree with one another without being written by hand.
usage_history::History sample_history() {
  std::vector<usage_history::Request> requests;
  const std::chrono::sys_days today(k_settings_today);
  // Busy weekdays, quiet weekends and a few days off.
  for (int back = 0; back < 30; ++back) {
    // Leaves out the days 5, 11, 12, 19 and 26 back from today, so 25 of the 30 have requests.
    if (back % 7 == 5 || back == 11 || back == 19)
      continue;
    // A repeatable spread from 1 to 11 instead of random numbers: 0 days back gives 1, 1 gives 1 +
    // 37 % 11 = 5, and 2 gives 1 + 74 % 11 = 9. The day before today therefore has 5 * 41'000 =
    // 205'000 input tokens for the first model.
    const std::uint64_t scale = static_cast<std::uint64_t>(1 + (back * 37) % 11);
    const usage_history::Date date(today - std::chrono::days(back));
    requests.push_back({"claude-opus-4-5", "/home/ann/api-server", {scale * 41'000, scale * 9'500, scale * 310'000, scale * 22'000}, date});
    // The other two models come in on different rhythms, so days differ in their mix: 9 days back
    // meets both conditions and has three requests, while 2 days back has only the first.
    if (back % 3 == 0)
      requests.push_back({"gpt-5.1-codex", "/home/ann/web-client", {scale * 60'000, scale * 7'000, scale * 120'000, 0}, date});
    // The empty string is the project here, so part of the usage belongs to no named folder.
    if (back % 4 == 1)
      requests.push_back({"claude-sonnet-4-5", "", {scale * 12'000, scale * 3'000, scale * 40'000, scale * 5'000}, date});
  }
  // Eleven small requests, each with its own model and project, lengthen both share lists: with
  // the three models above there are 14 different ones. They fall on the last day, with inputs
  // from 1'000 to 2'000.
  for (int i = 0; i < 11; ++i)
    requests.push_back({"model-" + std::to_string(i), "/srv/tools/t" + std::to_string(i), {1'000u + static_cast<unsigned>(i) * 100, 0, 0, 0},
                        k_settings_today});
  return usage_history::summarize(requests);
}

protocol::CheckResult passed(std::string detail = "") { return {protocol::CheckState::Passed, std::move(detail)}; }

// The common starting point of the samples: every check passed, with no path, version or limits.
// Callers then overwrite just what should differ.
protocol::ProviderStatus status_of(protocol::Provider provider) {
  protocol::ProviderStatus status;
  status.provider = provider;
  status.installation = passed();
  status.login = passed();
  status.compatibility = passed();
  status.connection = passed();
  return status;
}

// Codex and Claude are the same in every state; only Antigravity looks at `state`.
std::vector<protocol::ProviderStatus> sample_statuses(std::string_view state) {
  protocol::ProviderStatus codex = status_of(protocol::Provider::Codex);
  codex.path = "/home/ann/.local/bin/codex";
  codex.version = "codex-cli 0.58.0";
  protocol::ProviderStatus claude = status_of(protocol::Provider::Claude);
  // The apostrophe makes this a path that has to be quoted or escaped in a shell command.
  claude.path = "/opt/it's/claude";
  claude.version = "2.0.37 (Claude Code)";
  claude.login = {protocol::CheckState::Failed, "Not signed in. Run the sign-in command below in a terminal."};
  claude.connection = {protocol::CheckState::Unknown, "Checked when you send a message."};
  protocol::ProviderStatus antigravity = status_of(protocol::Provider::Antigravity);
  antigravity.login = {protocol::CheckState::Failed, "Not signed in."};
  // Only this state keeps the failed login set above and also fails the installation, leaving the
  // later checks unknown. Any other state, "codex-ready" included, takes the else branch and shows
  // Antigravity installed and signed in.
  if (state == "antigravity-installing") {
    antigravity.installation = {protocol::CheckState::Failed, "The ACP server is not installed."};
    antigravity.compatibility = {protocol::CheckState::Unknown, ""};
    antigravity.connection = {protocol::CheckState::Unknown, ""};
  } else {
    antigravity.path = "/home/ann/.local/share/tavrolith/antigravity/1.4.3/antigravity-acp";
    antigravity.version = "1.4.3";
    antigravity.login = passed("Signed in as ann@example.com.");
  }
  return {codex, claude, antigravity};
}

// A named function because set_clock takes a pointer to one. The value is the constant the sample
// limits also use, so both share one clock.
std::int64_t settings_clock() { return k_limits_now; }

// The Usage section's plan limits: Claude Code's from the conversation, and
// Codex's from its provider check, which reports the same window twice.
void add_sample_limits(ai::Ai& ai) {
  // Entries 0, 1 and 3 are used below, so sample_limits must give at least four.
  std::vector<engine::usage::Limit> limits = sample_limits();
  ai::Thread& thread = ai.threads[ai.selected];
  thread.provider = protocol::Provider::Claude;
  thread.usage.limits = {limits[0], limits[1]};
  protocol::ProviderStatus codex = status_of(protocol::Provider::Codex);
  // The same window as limits[0] but with 12 percent used and observed 600 earlier. It stands
  // after the newer entry in the list, so taking the last report of a window would show the stale
  // one.
  engine::usage::Limit older = limits[0];
  older.used_percent = 12;
  older.observed_at -= 600;
  codex.limits = {limits[0], older, limits[3]};
  // Replaces the whole provider list. The assignments of sample and fixture statuses in
  // make_agent_settings_view run later and win over it.
  ai.providers = {codex};
}

// Suits the search for "review" that make_agent_settings_view types in: two entries have it in
// their name, and the other three have it in neither name nor description. One of the two is
// disabled and has no description.
std::vector<protocol::Capability> sample_commands() {
  std::vector<protocol::Capability> entries;
  auto add = [&](const char* name, const char* description, std::optional<std::filesystem::path> path, bool enabled) {
    protocol::Capability entry;
    entry.kind = protocol::CapabilityKind::Command;
    entry.name = name;
    entry.description = description;
    entry.path = std::move(path);
    entry.enabled = enabled;
    entries.push_back(std::move(entry));
  };
  add("review", "Review the pending changes for bugs and style", std::filesystem::path("/home/ann/api-server/.claude/commands/review.md"), true);
  add("release-notes", "Draft release notes from the commits since the last tag", std::nullopt, true);
  add("compact", "Clear the history but keep a summary in context", std::nullopt, true);
  add("reviewer-onboarding", "", std::filesystem::path("/home/ann/.claude/commands/team/reviewer-onboarding.md"), false);
  add("migrate", "Plan a database migration", std::nullopt, true);
  return entries;
}

// The page alone, filling the window.
struct AgentSettingsView {
  Entity<ai::Ai> panel;

  Div render(Window& window, Context<AgentSettingsView>& cx) {
    Div page = div();
    StyleRefinement& s = page.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.size = SizeRefinement<Length>{Length(relative(1.0f)), Length(relative(1.0f))};
    // The page is moved only after its style is complete, as `s` refers into it.
    return std::move(page).child(
        panel.update(cx.app(), [&](ai::Ai& ai, ai::Ai::Cx& acx) { return ai.settings_page(window, acx); }));
  }
};

// Both antigravity states share one section through their prefix. What matches nothing, including
// "usage" and "usage-empty", opens the Usage section.
Section section_of(std::string_view state) {
  if (state == "commands-search")
    return ai::settings_page::CapabilitiesSection{protocol::CapabilityKind::Command};
  if (state == "codex-ready")
    return ai::settings_page::ProviderSection{protocol::Provider::Codex};
  if (state == "claude-attention")
    return ai::settings_page::ProviderSection{protocol::Provider::Claude};
  if (state.starts_with("antigravity"))
    return ai::settings_page::ProviderSection{protocol::Provider::Antigravity};
  return ai::settings_page::UsageSection{};
}

}  // namespace

namespace {

// Fixture files are small; a bigger one is a mistake, not a fixture.
constexpr std::uint64_t k_fixture_limit = std::uint64_t{16} << 20;

// Checks the shape first and the calendar second, so the two failures have their own messages.
base::Result<usage_history::Date> parse_date(std::string_view text) {
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  char tail = 0;
  // sscanf needs a terminating null, which a string_view does not promise.
  const std::string copy(text);
  // Exactly three conversions must succeed; a fourth means characters were left over. The length
  // alone would let "2026-3-014" through, but there the day reads as 01 and `tail` takes the 4.
  // "2026-3-14" fails on its 9 characters.
  if (copy.size() != 10 || std::sscanf(copy.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
    return base::failure(fmt::format("not a year-month-day date: {}", text));
  const usage_history::Date date{year(y), month(m), day(d)};
  // Refuses dates of the right shape that do not exist, such as 2026-02-30.
  if (!date.ok())
    return base::failure(fmt::format("no such date: {}", text));
  return date;
}

}  // namespace

// Asks the page's own section list, the same one that make_agent_settings_view searches, so a name
// accepted here is found there.
bool is_agent_settings_section(std::string_view name) {
  for (const ai::settings_page::SectionEntry& entry : ai::settings_page::sections())
    if (entry.id == name)
      return true;
  return false;
}

// Reads, decodes and converts in turn, and stops at the first failure with a message that names
// the option and the file. One bad date refuses the whole history; no partial one is returned.
base::Result<usage_history::History> read_history_file(const std::filesystem::path& file) {
  const base::Result<std::string> text = base::read_whole_file(file, k_fixture_limit);
  if (!text)
    return base::failure(fmt::format("--history cannot read {}: {}", file.string(), text.error().message));
  const base::Result<HistoryFile> read = base::json::decode<HistoryFile>(*text);
  if (!read)
    return base::failure(fmt::format("--history {}: {}", file.string(), read.error().message));
  usage_history::History history;
  for (const HistoryDay& row : read->days) {
    const base::Result<usage_history::Date> date = parse_date(row.date);
    if (!date)
      return base::failure(fmt::format("--history {}: {}", file.string(), date.error().message));
    // Rows with the same date are not merged. They stay separate entries, and the stable sort
    // below keeps them in file order.
    history.days.emplace_back(*date, row.tokens);
    // Summed only when the file gives no total: days with inputs 1 and 2 then make 3. A given
    // total is taken as it is, even if it differs from that sum.
    if (!read->total)
      history.total.add(row.tokens);
  }
  // Newest first, as the reader gives them.
  std::stable_sort(history.days.begin(), history.days.end(),
                   [](const auto& a, const auto& b) { return std::chrono::sys_days(a.first) > std::chrono::sys_days(b.first); });
  // Models and projects keep the order of the file; only the days are sorted.
  for (const HistoryShare& row : read->models)
    history.models.emplace_back(row.name, row.tokens);
  for (const HistoryShare& row : read->projects)
    history.projects.emplace_back(row.name, row.tokens);
  if (read->total)
    history.total = *read->total;
  return history;
}

base::Result<std::vector<protocol::ProviderStatus>> read_statuses_file(const std::filesystem::path& file) {
  const base::Result<std::string> text = base::read_whole_file(file, k_fixture_limit);
  if (!text)
    return base::failure(fmt::format("--statuses cannot read {}: {}", file.string(), text.error().message));
  // Not const, unlike the decoded history above, so that the list can be moved out at the end.
  base::Result<std::vector<protocol::ProviderStatus>> read = base::json::decode<std::vector<protocol::ProviderStatus>>(*text);
  if (!read)
    return base::failure(fmt::format("--statuses {}: {}", file.string(), read.error().message));
  return std::move(*read);
}

bool is_agent_settings_state(std::string_view name) {
  return std::find(std::begin(k_agent_settings_states), std::end(k_agent_settings_states), name) !=
         std::end(k_agent_settings_states);
}

// Applies the state first and the files' contents after it, so a given section, history or status
// list replaces the state's own choice. Keep that order when adding a state.
AnyView make_agent_settings_view(std::string_view state, const AgentSettingsFiles& files, Window& window, App& app) {
  const std::string chosen(state);
  // Limit rows mark their pace against the clock: a fixed one keeps the
  // picture still.
  ai::thread_view::set_clock(&settings_clock);
  const std::shared_ptr<ai::EngineLink> link = testing::FakeEngine::make();
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = ai::Ai::make(k_settings_project, link, std::nullopt, window, cx);
    // Nothing of this computer is read: the view draws its own samples.
    made.usage_roots = {};
    made.usage_today = k_settings_today;
    const Section section = section_of(chosen);
    made.settings_open = true;
    made.settings_section = section;
    // Only the "usage" state hides the sidebar.
    made.sidebar_visible = chosen != "usage";
    if (chosen == "usage") {
      made.usage_history = sample_history();
      add_sample_limits(made);
    }
    if (chosen == "usage-empty")
      made.usage_history = usage_history::History{};
    // Goes with the failed installation that sample_statuses gives for this state, so the page
    // shows an install under way.
    if (chosen == "antigravity-installing")
      made.pending_action = ai::PendingAction{protocol::Provider::Antigravity, protocol::ProviderAction::Install};
    // An id that is not in the list changes nothing and leaves the state's section open.
    if (files.section)
      for (const ai::settings_page::SectionEntry& entry : ai::settings_page::sections())
        if (entry.id == *files.section)
          made.settings_section = entry.section;
    // Tests the panel's section, not the local `section`, so a provider page opened through
    // files.section gets sample statuses too. With the "usage" state this replaces the single
    // Codex status from add_sample_limits.
    if (std::holds_alternative<ai::settings_page::ProviderSection>(made.settings_section))
      made.providers = sample_statuses(chosen);
    if (files.history) {
      made.usage_history = *files.history;
      // The conversation under the fixture history reports all it can.
      ai::Thread& thread = made.threads[made.selected];
      thread.title = fendrel::SharedString::from_static("Fix the login redirect");
      thread.usage.window = 200'000;
      thread.usage.context = engine::usage::ContextUsage{50'000, true};
      // The total is the sum of the four counts: 42'000 + 1'200 + 310'000 + 9'000 = 362'200. Keep
      // it in step when changing one. The context above fills 50'000 of the 200'000 window, a
      // quarter.
      thread.usage.totals = engine::usage::TokenTotals{42'000, 1'200, 310'000, 9'000, 362'200, "Whole conversation"};
      thread.usage.cost_usd = 0.01234;
      thread.usage.compaction = engine::usage::Compaction{"auto", 180'000, std::nullopt};
    }
    // Comes after the other assignments to `providers`, so the given statuses win in any section.
    if (files.statuses)
      made.providers = *files.statuses;
    if (chosen == "commands-search") {
      // The thread and the capabilities name the same provider, and the folder is the panel's
      // project, so the sample catalogue belongs to what is selected.
      made.threads[made.selected].provider = protocol::Provider::Claude;
      made.capabilities.provider = protocol::Provider::Claude;
      made.capabilities.folder = std::filesystem::path(k_settings_project);
      made.capabilities.catalog.entries = sample_commands();
    }
    return made;
  });
  if (chosen == "commands-search")
    panel.update(app, [&](ai::Ai& ai, ai::Ai::Cx& cx) {
      // The text goes in once the panel exists: set_value wants the input's own context, which is
      // reached by an update inside the panel's update.
      ai.capability_input.update(cx.app(), [&](ai::Ai::TextInput& input, Context<ai::Ai::TextInput>& icx) {
        input.set_value(std::string("review"), window, icx);
      });
    });
  AnyView view(app.new_entity<AgentSettingsView>([&](Context<AgentSettingsView>&) { return AgentSettingsView{panel}; }));
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace desktop::gallery
