// The agent settings page over the fake engine: opening and closing, what
// each section loads, the refresh buttons' jobs, provider checks and
// Antigravity actions, the capability catalogue and using its entries, and
// the Usage section's plan limits by provider and its pure parts (heat-map
// levels, day labels, top rows).
#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/capabilities/capabilities.h"
#include "desktop/ai/composer/composer.h"
#include "desktop/ai/limits/live_limits.h"
#include "desktop/ai/setup/setup.h"
#include "desktop/ai/usage/conversation.h"
#include "desktop/ai/usage/limit.h"
#include "desktop/ai/usage_history/usage_history.h"
#include "desktop_testing/temp_state.h"
#include "panel_fixture.h"
#include "support/environment.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace event = protocol::event;
namespace command = protocol::command;
using Cx = Ai::Cx;
using settings_page::Section;
using testing::PanelHarness;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

struct AgentSettings : ::testing::Test {
  // The panel finds its log folders in this HOME, which holds none.
  desktop::testing::TempState state;
  PanelHarness h;

  void SetUp() override {
    h.open();
    h.reset_counts();
    h.engine->clear_sent();
  }

  template <class C>
  std::vector<C> sent() {
    std::vector<C> out;
    for (const protocol::Command& sent : h.engine->sent_by(1))
      if (const C* found = std::get_if<C>(&sent))
        out.push_back(*found);
    return out;
  }
  template <class F>
  void change(F&& f) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { f(ai, window, cx); });
    h.cx.run_until_parked();
  }
  template <class F>
  decltype(auto) get(F&& f) {
    return h.read([&](const Ai& ai, const fendrel::App&) -> decltype(auto) { return f(ai); });
  }
  void show(Section section) {
    change([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.show_settings_section(section, window, cx);
    });
  }
  void open_page(bool open) {
    change([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.set_settings_page(open, window, cx); });
  }
  std::string draft() {
    return h.thread([](const Thread& thread, fendrel::App& app) { return thread.composer.read(app).text().to_string(); });
  }
  void set_draft(const std::string& text) {
    change([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads[ai.selected].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.set_value(text, window, icx);
      });
    });
  }
  // The catalogue answer to the latest capability check.
  void answer_capabilities(std::vector<protocol::Capability> entries) {
    const std::uint64_t check = get([](const Ai& ai) { return ai.capabilities.check; });
    protocol::CapabilityCatalog catalog;
    catalog.entries = std::move(entries);
    h.push(0, 0, event::CapabilitiesChecked{check, catalog});
  }
};

protocol::Capability capability(protocol::CapabilityKind kind, std::string name, std::string description = "",
                                std::optional<std::filesystem::path> path = std::nullopt, bool enabled = true) {
  protocol::Capability made;
  made.kind = kind;
  made.name = std::move(name);
  made.description = std::move(description);
  made.path = std::move(path);
  made.enabled = enabled;
  return made;
}

TEST_F(AgentSettings, OpeningShowsUsageAndReadsTheHistoryOnce) {
  open_page(true);
  EXPECT_TRUE(get([](const Ai& ai) { return ai.settings_open; }));
  EXPECT_EQ(get([](const Ai& ai) { return ai.settings_section; }), Section(settings_page::UsageSection{}));
  EXPECT_TRUE(get([](const Ai& ai) { return ai.usage_history.has_value(); }));
  EXPECT_FALSE(get([](const Ai& ai) { return ai.usage_task.has_value(); }));
  EXPECT_EQ(get([](const Ai& ai) { return ai.usage_history->total; }), usage_history::Tokens{});

  // Closing and reopening reads nothing again; opening twice is one opening.
  open_page(false);
  change([](Ai& ai, fendrel::Window&, Cx&) { ai.usage_history->total.input = 7; });
  open_page(true);
  open_page(true);
  EXPECT_EQ(get([](const Ai& ai) { return ai.usage_history->total.input; }), 7u);
  EXPECT_TRUE(sent<command::CheckProviders>().empty());

  // Refresh reads again and checks the providers.
  change([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.read_usage_history(cx);
    EXPECT_TRUE(ai.usage_refresh_busy());
    // A second reading drops the first: only one finishes.
    ai.read_usage_history(cx);
    ai.check_providers(cx);
  });
  EXPECT_EQ(get([](const Ai& ai) { return ai.usage_history->total.input; }), 0u);
  EXPECT_EQ(sent<command::CheckProviders>().size(), 1u);
}

TEST_F(AgentSettings, SectionsLoadWhatTheyNeed) {
  open_page(true);
  h.engine->clear_sent();

  // A provider section without statuses checks them, once while it runs.
  show(settings_page::ProviderSection{protocol::Provider::Claude});
  show(settings_page::ProviderSection{protocol::Provider::Codex});
  const auto checks = sent<command::CheckProviders>();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].cwd, std::filesystem::path("/tmp/tavrolith-panel-project"));
  EXPECT_EQ(checks[0].check, get([](const Ai& ai) { return ai.provider_checks; }));
  EXPECT_TRUE(get([](const Ai& ai) { return ai.providers_checking; }));

  // Its answer stops the check; with statuses, showing checks nothing.
  protocol::ProviderStatus status;
  status.provider = protocol::Provider::Codex;
  h.push(0, 0, event::ProvidersChecked{checks[0].check, {status}});
  EXPECT_FALSE(get([](const Ai& ai) { return ai.providers_checking; }));
  h.engine->clear_sent();
  show(settings_page::ProviderSection{protocol::Provider::Codex});
  EXPECT_TRUE(sent<command::CheckProviders>().empty());

  // A capability section asks for the catalogue unless it is current.
  show(settings_page::CapabilitiesSection{protocol::CapabilityKind::Command});
  show(settings_page::CapabilitiesSection{protocol::CapabilityKind::Skill});
  const auto asked = sent<command::CheckCapabilities>();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].cwd, std::filesystem::path("/tmp/tavrolith-panel-project"));
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App& app) { return ai.capabilities_refresh_busy(app); }));
}

TEST_F(AgentSettings, ChoosingAnotherSectionClearsTheSearch) {
  show(settings_page::CapabilitiesSection{protocol::CapabilityKind::Command});
  change([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.capability_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
      input.set_value(std::string("rev"), window, icx);
    });
  });
  auto search = [&] {
    return h.read([](const Ai& ai, const fendrel::App& app) { return ai.capability_input.read(app).text().to_string(); });
  };
  // The same section again keeps it.
  show(settings_page::CapabilitiesSection{protocol::CapabilityKind::Command});
  EXPECT_EQ(search(), "rev");
  show(settings_page::CapabilitiesSection{protocol::CapabilityKind::Skill});
  EXPECT_EQ(search(), "");
}

TEST_F(AgentSettings, ProviderChecksAndActionsReportFailedSends) {
  h.engine->fail_sends("The local engine connection is closed.");
  change([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.check_providers(cx);
    ai.provider_action(protocol::ProviderAction::Install, cx);
  });
  EXPECT_FALSE(get([](const Ai& ai) { return ai.providers_checking; }));
  EXPECT_EQ(get([](const Ai& ai) { return ai.check_error; }),
            std::optional<std::string>("The local engine connection is closed."));
  EXPECT_FALSE(get([](const Ai& ai) { return ai.pending_action.has_value(); }));
  EXPECT_EQ(get([](const Ai& ai) { return ai.action_error; }),
            std::optional<std::string>("The local engine connection is closed."));

  h.engine->fail_sends(std::nullopt);
  change([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.provider_action(protocol::ProviderAction::Install, cx);
    // One action at a time.
    ai.provider_action(protocol::ProviderAction::SignIn, cx);
  });
  const auto actions = sent<command::ProviderAction>();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].provider, protocol::Provider::Antigravity);
  EXPECT_EQ(actions[0].action, protocol::ProviderAction::Install);
  EXPECT_FALSE(get([](const Ai& ai) { return ai.action_error.has_value(); }));
}

TEST_F(AgentSettings, OneCapabilityRequestPerProviderAndFolder) {
  change([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.check_capabilities(cx);
    ai.check_capabilities(cx);
  });
  ASSERT_EQ(sent<command::CheckCapabilities>().size(), 1u);
  const std::uint64_t first = get([](const Ai& ai) { return ai.capabilities.check; });

  // Another provider's thread asks again; the first answer then comes late.
  change([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[ai.selected].provider = protocol::Provider::Claude;
    ai.check_capabilities(cx);
  });
  ASSERT_EQ(sent<command::CheckCapabilities>().size(), 2u);
  protocol::CapabilityCatalog late;
  late.entries.push_back(capability(protocol::CapabilityKind::Skill, "late"));
  h.push(0, 0, event::CapabilitiesChecked{first, late});
  EXPECT_TRUE(get([](const Ai& ai) { return ai.capabilities.checking && ai.capabilities.catalog.entries.empty(); }));
  answer_capabilities({capability(protocol::CapabilityKind::Command, "review")});
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App& app) { return ai.capabilities_current(app); }));
  EXPECT_FALSE(get([](const Ai& ai) { return ai.capabilities.checking; }));

  // A failed send notes why and counts as current until refreshed.
  h.engine->fail_sends("send failed");
  change([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[ai.selected].provider = protocol::Provider::Codex;
    ai.check_capabilities(cx);
  });
  EXPECT_EQ(get([](const Ai& ai) { return ai.capabilities.catalog.notes; }), std::vector<std::string>{"send failed"});
  EXPECT_FALSE(get([](const Ai& ai) { return ai.capabilities.checking; }));
}

TEST_F(AgentSettings, UsingACommandPutsItAtTheStartOfTheDraft) {
  change([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[ai.selected].provider = protocol::Provider::Claude;
    ai.check_capabilities(cx);
  });
  const protocol::Capability review = capability(protocol::CapabilityKind::Command, "review");
  answer_capabilities({review});
  struct Case {
    const char* before;
    const char* after;
  };
  for (const Case& item : {Case{"", "/review "}, Case{"explain this file", "/review explain this file"},
                           Case{"/review explain this file", "/review explain this file"}}) {
    SCOPED_TRACE(item.before);
    set_draft(item.before);
    change([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.use_capability(review, window, cx); });
    EXPECT_EQ(draft(), item.after);
  }
  // A disabled entry does nothing.
  set_draft("");
  protocol::Capability off = review;
  off.enabled = false;
  change([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.use_capability(off, window, cx); });
  EXPECT_EQ(draft(), "");
}

TEST_F(AgentSettings, ACommandInACodexThreadDoesNothingAndASkillIsAttached) {
  change([](Ai& ai, fendrel::Window&, Cx& cx) { ai.check_capabilities(cx); });
  const protocol::Capability review = capability(protocol::CapabilityKind::Command, "review");
  const protocol::Capability skill =
      capability(protocol::CapabilityKind::Skill, "pdf", "Reads PDFs", std::filesystem::path("/skills/pdf/SKILL.md"));
  const protocol::Capability bare = capability(protocol::CapabilityKind::Skill, "bare");
  answer_capabilities({review, skill, bare});
  change([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.use_capability(review, window, cx);
    ai.use_capability(bare, window, cx);
  });
  EXPECT_EQ(draft(), "");
  EXPECT_TRUE(h.thread([](const Thread& thread, fendrel::App&) { return thread.attachments.empty(); }));
  change([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.use_capability(skill, window, cx); });
  const auto attached = h.thread([](const Thread& thread, fendrel::App&) { return thread.attachments; });
  ASSERT_EQ(attached.size(), 1u);
  EXPECT_EQ(attached[0].kind, protocol::AttachmentKind::Skill);
  EXPECT_EQ(attached[0].name, "pdf");
  EXPECT_EQ(attached[0].path, std::filesystem::path("/skills/pdf/SKILL.md"));
}

TEST(AgentSettingsCapabilities, SearchAndRowHeights) {
  protocol::CapabilityCatalog catalog;
  catalog.entries = {
      capability(protocol::CapabilityKind::Skill, "commit", "Writes a Git message"),
      capability(protocol::CapabilityKind::Skill, "pdf", "", std::filesystem::path("/home/u/.codex/skills/git/pdf")),
      capability(protocol::CapabilityKind::Command, "git-log"),
      capability(protocol::CapabilityKind::Skill, "draw"),
  };
  EXPECT_EQ(capabilities::rows(catalog, protocol::CapabilityKind::Skill, "git"), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(capabilities::rows(catalog, protocol::CapabilityKind::Skill, ""), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(capabilities::rows(catalog, protocol::CapabilityKind::Command, "git"), (std::vector<std::size_t>{2}));
  EXPECT_TRUE(capabilities::rows(catalog, protocol::CapabilityKind::Skill, std::string(10'000, 'x')).empty());
  struct Height {
    std::size_t index;
    bool first;
    float height;
  };
  for (const Height& item : {Height{3, true, 38}, Height{3, false, 39}, Height{0, true, 56}, Height{1, false, 57}}) {
    const protocol::Capability& entry = catalog.entries[item.index];
    EXPECT_EQ(capabilities::row_height(entry, item.first), item.height) << item.index;
  }
  protocol::Capability both = capability(protocol::CapabilityKind::Agent, "a", "b", std::filesystem::path("/c"));
  EXPECT_EQ(capabilities::row_height(both, true), 74.0f);
}

TEST(AgentSettingsSetup, HeaderStatesAndWebAddresses) {
  protocol::ProviderStatus status;
  status.installation.state = protocol::CheckState::Passed;
  status.login.state = protocol::CheckState::Passed;
  status.compatibility.state = protocol::CheckState::Passed;
  status.connection.state = protocol::CheckState::Unknown;
  EXPECT_FALSE(setup::all_passed(status));
  status.connection.state = protocol::CheckState::Passed;
  EXPECT_TRUE(setup::all_passed(status));
  for (const char* url : {"https://a.b/", "http://a.b"})
    EXPECT_TRUE(setup::web_address(url)) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "HTTPS://upper", "ssh://host", ""})
    EXPECT_FALSE(setup::web_address(url)) << url;
  for (const protocol::Provider provider :
       {protocol::Provider::Codex, protocol::Provider::Claude, protocol::Provider::Cursor, protocol::Provider::Grok,
        protocol::Provider::Antigravity, protocol::Provider::Pi, protocol::Provider::Omp, protocol::Provider::Opencode,
        protocol::Provider::Muse}) {
    const std::string_view guide = setup::guide_address(provider);
    // Only addresses that could be confirmed are kept; the rest show no row.
    const bool unknown =
        provider == protocol::Provider::Grok || provider == protocol::Provider::Omp || provider == protocol::Provider::Muse;
    EXPECT_EQ(guide.empty(), unknown) << guide;
    if (!unknown) {
      EXPECT_TRUE(setup::web_address(guide) && guide.starts_with("https://")) << guide;
    }
    EXPECT_FALSE(setup::provider_note(provider).empty());
  }
  EXPECT_EQ(setup::guide_address(protocol::Provider::Pi), "https://github.com/badlogic/pi-mono");
  EXPECT_NE(setup::provider_note(protocol::Provider::Opencode).find("@opencode/cli"), std::string_view::npos);
}

engine::usage::Limit reported(std::string id, double used, std::uint64_t observed_at) {
  engine::usage::Limit limit;
  limit.id = std::move(id);
  limit.label = limit.id;
  limit.used_percent = used;
  limit.observed_at = observed_at;
  return limit;
}

protocol::ProviderStatus status_with(protocol::Provider provider, bool passed,
                                     std::vector<engine::usage::Limit> limits) {
  protocol::ProviderStatus status;
  status.provider = provider;
  for (protocol::CheckResult* check : {&status.installation, &status.login, &status.compatibility, &status.connection})
    check->state = protocol::CheckState::Passed;
  if (!passed)
    status.connection.state = protocol::CheckState::Unknown;
  status.limits = std::move(limits);
  return status;
}

TEST_F(AgentSettings, PlanLimitsKeepEachIdsNewestReportByProvider) {
  using Groups = std::vector<std::pair<protocol::Provider, std::vector<engine::usage::Limit>>>;
  const auto groups = [&] {
    return h.read([](const Ai& ai, const fendrel::App& app) { return ai.agent_limits(app); });
  };
  // A selected thread alone: its provider's group, empty.
  change([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[ai.selected].provider = protocol::Provider::Claude; });
  EXPECT_EQ(groups(), (Groups{{protocol::Provider::Claude, {}}}));

  change([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[ai.selected].usage.limits = {reported("five_hour", 20, 10), reported("weekly", 5, 10)};
    ai.providers = {
        // An equal time keeps the conversation's report; a newer one wins.
        status_with(protocol::Provider::Claude, false, {reported("five_hour", 90, 10), reported("weekly", 7, 11)}),
        // Passed without limits: a group; not passed and none: no group.
        status_with(protocol::Provider::Opencode, true, {}),
        status_with(protocol::Provider::Cursor, false, {}),
        status_with(protocol::Provider::Codex, false, {reported("primary", 30, 4), reported("primary", 60, 3)}),
    };
    LiveLimits& live = cx.app().default_global<LiveLimits>();
    const fendrel::Instant now = cx.app().background_executor().now();
    // A live reading of an extra account counts for its provider; an older
    // live report loses to the check's.
    live.store(LimitsKey{protocol::Provider::Grok, std::filesystem::path("/accounts/2")}, {reported("daily", 1, 2)},
               std::nullopt, 0, now);
    live.store(LimitsKey{protocol::Provider::Codex, std::nullopt}, {reported("primary", 99, 1)}, std::nullopt, 0, now);
    live.store(LimitsKey{protocol::Provider::Claude, std::nullopt}, {reported("five_hour", 50, 12)}, std::nullopt, 0,
               now);
  });
  EXPECT_EQ(groups(), (Groups{
                          {protocol::Provider::Codex, {reported("primary", 30, 4)}},
                          {protocol::Provider::Claude, {reported("five_hour", 50, 12), reported("weekly", 7, 11)}},
                          {protocol::Provider::Grok, {reported("daily", 1, 2)}},
                          {protocol::Provider::Opencode, {}},
                      }));
}

TEST(AgentSettingsSections, TheFifteenSectionsAndTheirIds) {
  const auto& sections = settings_page::sections();
  std::string ids;
  for (const settings_page::SectionEntry& item : sections)
    ids += std::string(item.id) + " ";
  EXPECT_EQ(ids, "usage skills commands instructions mcp agents codex claude cursor grok antigravity pi omp opencode muse ");
  EXPECT_EQ(sections[12].label, "omp");
  EXPECT_EQ(sections[4].section, Section(settings_page::CapabilitiesSection{protocol::CapabilityKind::Mcp}));
  EXPECT_EQ(sections[14].section, Section(settings_page::ProviderSection{protocol::Provider::Muse}));
  EXPECT_NE(Section(settings_page::ProviderSection{protocol::Provider::Pi}),
            Section(settings_page::ProviderSection{protocol::Provider::Omp}));
  EXPECT_NE(Section(settings_page::UsageSection{}), Section(settings_page::CapabilitiesSection{}));
}

TEST(AgentSettingsUsage, HeatMapLevels) {
  struct Case {
    std::uint64_t value;
    std::uint64_t largest;
    std::optional<float> alpha;
  };
  for (const Case& item : {Case{0, 10, std::nullopt}, Case{1000, 1000, 1.0f}, Case{100, 10'000, 0.4f},
                           Case{1, 16, 0.4f}, Case{2, 16, 0.6f}, Case{4, 16, 0.6f}, Case{5, 16, 0.8f},
                           Case{9, 16, 0.8f}, Case{10, 16, 1.0f}, Case{5, 0, 1.0f}}) {
    const std::optional<float> got = usage_history::cell_alpha(item.value, item.largest);
    ASSERT_EQ(got.has_value(), item.alpha.has_value()) << item.value;
    if (got) {
      EXPECT_NEAR(*got, *item.alpha, 1e-5) << item.value << "/" << item.largest;
    }
  }
}

TEST(AgentSettingsUsage, DayLabelsFollowTheLocalMidnight) {
  const usage_history::Date today{year(2026), month(3), day(3)};
  const auto dates = usage_history::window_dates(today);
  EXPECT_EQ(dates.front(), (usage_history::Date{year(2026), month(2), day(2)}));
  EXPECT_EQ(dates.back(), today);
  EXPECT_EQ(usage_history::day_label(dates[29], today), "Today");
  EXPECT_EQ(usage_history::day_label(dates[28], today), "Yesterday");
  EXPECT_EQ(usage_history::day_label(dates[27], today), "Sun, Mar 1");
  EXPECT_EQ(usage_history::short_date(dates.front()), "Feb 2");
  EXPECT_EQ(usage_history::iso_date(dates[27]), "2026-03-01");
  EXPECT_EQ(usage_history::cell_tooltip(dates[29], today, 1234), "Today · 1,234 tokens");
  EXPECT_EQ(usage_history::cell_tooltip(dates[0], today, 0), "Mon, Feb 2 · No requests");

  // One moment, 23:30 UTC on Mar 2, is "Yesterday" in UTC and "Today" an
  // hour east.
  const std::int64_t moment = 1772494200;  // 2026-03-02T23:30:00Z
  engine::test::ScopedEnvironment environment;
  struct Zone {
    const char* tz;
    const char* label;
  };
  for (const Zone& zone : {Zone{"UTC", "Yesterday"}, Zone{"Etc/GMT-1", "Today"}}) {
    environment.set("TZ", zone.tz);
    ::tzset();
    const std::optional<usage_history::Date> local = usage_history::local_date(moment);
    ASSERT_TRUE(local);
    EXPECT_EQ(usage_history::day_label(*local, today), zone.label) << zone.tz;
  }
  environment.unset("TZ");
  ::tzset();
}

TEST(AgentSettingsUsage, TopRowsAndTheRest) {
  std::vector<std::pair<std::string, usage_history::Tokens>> models;
  for (int i = 0; i < 12; ++i)
    models.emplace_back(i == 0 ? "" : "m" + std::to_string(i), usage_history::Tokens{100u - static_cast<unsigned>(i), 0, 0, 0});
  const usage_history::TopRows twelve = usage_history::top_rows("model", models, "other models", usage_history::model_label);
  ASSERT_EQ(twelve.rows.size(), 11u);
  EXPECT_EQ(twelve.rows[0], (usage_history::ShareRow{"ai-history-model-0", "Unknown model", std::nullopt, 100}));
  EXPECT_EQ(twelve.rows[9].id, "ai-history-model-9");
  EXPECT_EQ(twelve.rows[10], (usage_history::ShareRow{"ai-history-model-rest", "2 other models", std::nullopt, 90 + 89}));
  EXPECT_EQ(twelve.largest, 179u);
  models.resize(10);
  const usage_history::TopRows ten = usage_history::top_rows("model", models, "other models", usage_history::model_label);
  EXPECT_EQ(ten.rows.size(), 10u);
  EXPECT_EQ(ten.largest, 100u);
  EXPECT_EQ(usage_history::top_rows("project", {}, "other folders", usage_history::folder_label).largest, 1u);

  using Label = std::pair<std::string, std::optional<std::string>>;
  EXPECT_EQ(usage_history::folder_label("/home/u/proj"), (Label{"proj", "/home/u/proj"}));
  EXPECT_EQ(usage_history::folder_label(""), (Label{"Unknown folder", std::nullopt}));
  EXPECT_EQ(usage_history::folder_label("/"), (Label{"Unknown folder", "/"}));
  EXPECT_EQ(usage_history::folder_label("/a/.."), (Label{"Unknown folder", "/a/.."}));
  EXPECT_EQ(usage_history::folder_label("/a/b\nc\xff"), (Label{"b c\xEF\xBF\xBD", "/a/b c\xEF\xBF\xBD"}));
}

TEST(AgentSettingsUsage, TheTokenLineKeepsOnlyPresentCounts) {
  EXPECT_TRUE(usage::token_line({{{"total", std::nullopt},
                                  {"input", std::nullopt},
                                  {"output", std::nullopt},
                                  {"cache read", std::nullopt},
                                  {"cache write", std::nullopt}}})
                  .empty());
  EXPECT_EQ(usage::token_line({{{"total", 1500},
                                {"input", std::nullopt},
                                {"output", 1200},
                                {"cache read", 0},
                                {"cache write", 18446744073709551615ull}}}),
            (std::vector<std::string>{"1,500 total", "1,200 output", "0 cache read",
                                      "18,446,744,073,709,551,615 cache write"}));
}

TEST(AgentSettingsUsage, ThisConversationRows) {
  using engine::usage::Compaction;
  using engine::usage::ContextUsage;
  using engine::usage::TokenTotals;
  using engine::usage::Usage;
  struct Case {
    const char* name;
    Usage usage;
    usage::ConversationTexts want;
  };
  const auto with = [](auto change) {
    Usage usage;
    change(usage);
    return usage;
  };
  const std::string snapshot = " Context is the provider's latest snapshot.";
  const Case cases[] = {
      {"nothing reported",
       Usage{},
       {"Not reported", std::nullopt, "Not reported", "Not reported by this provider", "None reported",
        "Fix login · Claude Code. Nothing reported yet." + snapshot}},
      {"a quarter of the window, counted from the input",
       with([](Usage& u) {
         u.window = 200000;
         u.context = ContextUsage{50000, true};
       }),
       {"50,000 of 200,000 tokens", 25.0, "Not reported", "Not reported by this provider", "None reported",
        "Fix login · Claude Code. Nothing reported yet. Context counts the latest model input, cache included."}},
      {"a window of 0 has no share",
       with([](Usage& u) {
         u.window = 0;
         u.context = ContextUsage{50000, false};
       }),
       {"50,000 tokens · capacity not reported", std::nullopt, "Not reported", "Not reported by this provider",
        "None reported", "Fix login · Claude Code. Nothing reported yet." + snapshot}},
      {"totals, a cost and a compaction before and after",
       with([](Usage& u) {
         u.totals = TokenTotals{std::nullopt, 1200, std::nullopt, std::nullopt, 1500, "Whole conversation"};
         u.cost_usd = 0.01234;
         u.compaction = Compaction{"auto", 180000, 40000};
       }),
       {"Not reported", std::nullopt, "1,500 total · 1,200 output", "$0.0123 USD, provider estimate",
        "auto · 180,000 → 40,000 tokens",
        "Fix login · Claude Code. Nothing reported yet." + snapshot + " Tokens: Whole conversation."}},
      {"every count, a compaction without its size after",
       with([](Usage& u) {
         u.totals = TokenTotals{1, 2, 3, 4, 10, ""};
         u.compaction = Compaction{"auto", 180000, std::nullopt};
       }),
       {"Not reported", std::nullopt, "10 total · 1 input · 2 output · 3 cache read · 4 cache write",
        "Not reported by this provider", "auto · 180,000 tokens before; the size after waits for a new report",
        "Fix login · Claude Code. Nothing reported yet." + snapshot}},
      {"totals with no count, a compaction with its state alone",
       with([](Usage& u) {
         u.totals = TokenTotals{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Last turn"};
         u.compaction = Compaction{"Compacting", std::nullopt, std::nullopt};
       }),
       {"Not reported", std::nullopt, "Not reported", "Not reported by this provider", "Compacting",
        "Fix login · Claude Code. Nothing reported yet." + snapshot + " Tokens: Last turn."}},
  };
  for (const Case& item : cases)
    EXPECT_EQ(usage::conversation(item.usage, "Fix login", "Claude Code"), item.want) << item.name;

  Usage reported;
  reported.observed_at = usage::now();
  EXPECT_EQ(usage::conversation(reported, "T", "Codex").description,
            "T · Codex. " + usage::age(reported.observed_at) + "." + snapshot);
}

}  // namespace
}  // namespace desktop::ai
