// The accounts card and the footer's limits chip and context meter in a
// window of the test platform over the fake engine: read through their
// accessibility tree and driven by the pointer.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/commands/actions.h"
#include "desktop/shell/look.h"
#include "desktop_testing/a11y_tree.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/init.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace fs = std::filesystem;
using accounts::Account;
using accounts::Accounts;

// Draws one panel's accounts card alone, as the settings page will.
struct CardView {
  fendrel::Entity<Ai> panel;
  protocol::Provider provider = protocol::Provider::Claude;

  fendrel::Div render(fendrel::Window& window, fendrel::Context<CardView>& cx) {
    fendrel::Div root = fendrel::div();
    root.style().size.width = fendrel::Length(fendrel::px(700));
    std::optional<fendrel::AnyElement> card = panel.update(
        cx.app(), [&](Ai& ai, Ai::Cx& acx) { return ai.accounts_card(provider, window, acx); });
    if (card)
      root = auto(std::move(root)).child(std::move(*card));
    return root;
  }
};

// Draws the footer's limits chip and context meter, and counts the
// settings page's openings that reach the window.
struct FooterView {
  fendrel::Entity<Ai> panel;
  std::shared_ptr<int> settings_shown;

  fendrel::Div render(fendrel::Window& window, fendrel::Context<FooterView>& cx) {
    fendrel::Div root = fendrel::div();
    root.style().size.width = fendrel::Length(fendrel::px(700));
    root.style().display = fendrel::Display::Flex;
    root = auto(std::move(root)).on_action<commands::ShowAiSettings>(
        [shown = settings_shown](const commands::ShowAiSettings&, fendrel::Window&, fendrel::App&) { ++*shown; });
    panel.update(cx.app(), [&](Ai& ai, Ai::Cx& acx) {
      // The chips sit beside the composer: the keyboard that their cards
      // hand back to it stays inside this view.
      root = auto(std::move(root)).track_focus(ai.threads[ai.selected].composer.read(acx.app()).focus_handle());
      if (std::optional<fendrel::AnyElement> chip = ai.limits_chip(760, window, acx))
        root = auto(std::move(root)).child(std::move(*chip));
      if (std::optional<fendrel::AnyElement> meter = ai.context_meter(760, window, acx))
        root = auto(std::move(root)).child(std::move(*meter));
    });
    return root;
  }
};

struct AccountsCard : ::testing::Test {
  // Set by a fixture that draws the footer's chips instead of the card.
  bool footer = false;
  std::shared_ptr<int> settings_shown = std::make_shared<int>(0);
  desktop::testing::TempState state;
  testing::PanelHarness h;
  std::optional<fendrel::AnyWindowHandle> card;
  fs::path file = state.data() / "accounts.json";

  void SetUp() override {
    h.cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      if (footer)
        shell::apply_look(shell::built_in_look(), app);
      Accounts registry = Accounts::load(file);
      registry.list[0].identity = engine::accounts::Identity{"own", "me@example.com", std::string("Max")};
      Account work;
      work.provider = protocol::Provider::Claude;
      work.dir = state.data() / "accounts" / "claude" / "0123456789abcdef0123456789abcdef";
      work.label = "Work";
      work.identity = engine::accounts::Identity{"work", "work@example.com", std::nullopt};
      registry.list.push_back(work);
      app.set_global(std::move(registry));
    });
    h.open();
    h.cx.update([&](fendrel::App& app) {
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(760), fendrel::px(600)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window&, fendrel::App& app) {
        if (footer)
          return fendrel::AnyView(app.new_entity<FooterView>(
              [&](fendrel::Context<FooterView>&) { return FooterView{*h.panel, settings_shown}; }));
        return fendrel::AnyView(app.new_entity<CardView>([&](fendrel::Context<CardView>&) { return CardView{*h.panel}; }));
      });
      ASSERT_TRUE(opened);
      card = *opened;
    });
    window().simulate_a11y_activation();
  }

  fendrel::testing::TestWindow& window() { return fendrel::testing::test_window(h.cx, *card); }
  void frame() {
    h.cx.run_until_parked();
    window().simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  std::vector<fendrel::A11yNode> nodes() {
    frame();
    return desktop::testing::live_a11y_nodes(window());
  }
  std::optional<fendrel::A11yNode> node(std::string_view author) {
    for (const fendrel::A11yNode& each : nodes())
      if (each.author_id == author)
        return each;
    return std::nullopt;
  }
  // The buttons of that label, in tree order.
  std::vector<fendrel::A11yRect> buttons(std::string_view label) {
    std::vector<fendrel::A11yRect> found;
    for (const fendrel::A11yNode& each : nodes())
      if ((each.role == fendrel::A11yRole::Button || each.role == fendrel::A11yRole::CheckBox ||
           each.role == fendrel::A11yRole::Switch) &&
          each.label == label && each.bounds)
        found.push_back(*each.bounds);
    return found;
  }
  std::size_t count(std::string_view label) { return buttons(label).size(); }
  void click(std::string_view label, std::size_t which = 0) {
    const std::vector<fendrel::A11yRect> found = buttons(label);
    ASSERT_GT(found.size(), which) << label;
    const fendrel::A11yRect& r = found[which];
    const fendrel::Point<fendrel::Pixels> at{fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)),
                                             fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))};
    window().simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
    window().simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
    frame();
  }
  const Accounts& registry() {
    return h.cx.update([](fendrel::App& app) -> const Accounts& { return app.global<Accounts>(); });
  }
};

TEST_F(AccountsCard, RowsButtonsAndTheirChangesReachTheFile) {
  EXPECT_TRUE(node("ai-accounts-claude"));
  EXPECT_TRUE(node("ai-account-claude-0-row"));
  EXPECT_TRUE(node("ai-account-claude-1-row"));
  EXPECT_TRUE(node("ai-account-claude-0-default-tag")) << "the login is the default while no folder is";
  EXPECT_FALSE(node("ai-account-claude-1-default-tag"));
  EXPECT_EQ(count("Remove"), 1u) << "the login is never removed";
  EXPECT_EQ(count("Sign in again"), 1u);
  EXPECT_EQ(count("In pool"), 2u);
  EXPECT_EQ(count("Make default"), 1u);
  EXPECT_EQ(count("Add account"), 1u);
  EXPECT_EQ(count("Switch accounts automatically"), 1u);

  click("Make default");
  EXPECT_TRUE(registry().list[2].is_default);
  EXPECT_FALSE(registry().list[0].is_default);
  EXPECT_TRUE(node("ai-account-claude-1-default-tag"));
  EXPECT_FALSE(node("ai-account-claude-0-default-tag"));
  EXPECT_EQ(count("Make default"), 1u) << "now on the login";
  EXPECT_TRUE(Accounts::load(file).list[2].is_default) << "written";

  click("In pool", 1);
  EXPECT_FALSE(registry().list[2].pooled);
  EXPECT_FALSE(Accounts::load(file).list[2].pooled);
  EXPECT_EQ(count("Not in pool"), 1u);

  // Removal takes two clicks; Keep withdraws the first.
  click("Remove");
  EXPECT_EQ(count("Remove account"), 1u);
  EXPECT_EQ(count("Keep"), 1u);
  EXPECT_EQ(count("Sign in again"), 0u) << "Keep stands in its place";
  click("Keep");
  EXPECT_EQ(count("Keep"), 0u);
  click("Remove");
  click("Remove account");
  EXPECT_EQ(registry().list.size(), 2u);
  EXPECT_EQ(Accounts::load(file).list.size(), 2u);
  EXPECT_EQ(count("Switch accounts automatically"), 0u) << "one account left: no switch";
  EXPECT_EQ(count("Make default"), 0u);
}

TEST_F(AccountsCard, TheSwitchRewritesTheManualList) {
  click("Switch accounts automatically");
  EXPECT_EQ(registry().manual, std::vector<protocol::Provider>{protocol::Provider::Claude});
  EXPECT_EQ(Accounts::load(file).manual.size(), 1u);
  click("Switch accounts automatically");
  EXPECT_TRUE(registry().manual.empty());
}

TEST_F(AccountsCard, ASignInShowsItsStepsAndAFolderTheShellCannotTakeGetsNoCommand) {
  const fs::path dir = registry().list[2].dir.value();
  h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) { ai.sign_in_account(protocol::Provider::Claude, dir, false, cx); });
  EXPECT_EQ(count("Copy sign-in command"), 1u);
  EXPECT_EQ(count("Cancel"), 1u);
  EXPECT_EQ(count("Open sign-in page"), 0u) << "no address yet";
  EXPECT_EQ(count("Submit code"), 0u);
  EXPECT_EQ(count("Remove"), 0u) << "the row being signed in has no buttons";
  EXPECT_EQ(count("Add account"), 1u);
  h.push(0, 0, protocol::event::AccountSignIn{dir, protocol::sign_in::Link{"https://claude.ai/x", false}});
  h.push(0, 0, protocol::event::AccountSignIn{dir, protocol::sign_in::NeedsCode{}});
  EXPECT_EQ(count("Open sign-in page"), 1u);
  EXPECT_EQ(count("Submit code"), 1u);
  click("Open sign-in page");
  EXPECT_EQ(h.cx.platform()->opened_urls(), std::vector<std::string>{"https://claude.ai/x"});
  click("Cancel");
  EXPECT_EQ(count("Cancel"), 0u);
  EXPECT_EQ(registry().list.size(), 3u) << "an existing account stays";

  // A folder holding a line feed cannot be quoted: no command, no copy
  // button.
  h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    Account odd;
    odd.provider = protocol::Provider::Claude;
    odd.dir = fs::path("/tmp/odd\nfolder");
    odd.label = "Odd";
    accounts::registry_mut(cx.app()).list.push_back(odd);
    ai.sign_in_account(protocol::Provider::Claude, *odd.dir, false, cx);
  });
  EXPECT_EQ(count("Cancel"), 1u);
  EXPECT_EQ(count("Copy sign-in command"), 0u);
}

TEST_F(AccountsCard, AnUnreadableFileIsNamedOnTheCard) {
  h.cx.update([](fendrel::App& app) { app.global_mut<Accounts>().unreadable = true; });
  const std::optional<fendrel::A11yNode> notice = node("ai-accounts-unreadable");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->label, std::string(accounts::k_unreadable_notice));
}

struct FooterChips : AccountsCard {
  FooterChips() { footer = true; }

  engine::usage::Limit limit(std::string id, std::string label, double used) {
    engine::usage::Limit made;
    made.id = std::move(id);
    made.label = std::move(label);
    made.used_percent = used;
    made.observed_at = 1;
    return made;
  }
  template <class Command>
  std::vector<Command> sent() {
    std::vector<Command> found;
    for (const protocol::Command& command : h.engine->sent_by(1))
      if (const auto* one = std::get_if<Command>(&command))
        found.push_back(*one);
    return found;
  }
  template <class F>
  auto panel(F&& f) {
    return h.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) { return f(ai); });
  }
};

TEST_F(FooterChips, TheLimitsPopoverReadsAgainAndAllUsageOpensTheSettings) {
  panel([](Ai& ai) { ai.threads[0].provider = protocol::Provider::Claude; });
  EXPECT_EQ(count("Plan usage: 7 days 80% used"), 0u) << "no limits, no chip";
  panel([&](Ai& ai) {
    ai.threads[0].usage.limits = {limit("five_hour", "five_hour", 42), limit("seven_day", "seven_day", 80)};
  });
  ASSERT_EQ(count("Plan usage: 7 days 80% used"), 1u) << "the most used limit";
  h.engine->clear_sent();
  click("Plan usage: 7 days 80% used");
  EXPECT_TRUE(node("ai-limits-card"));
  EXPECT_TRUE(panel([](Ai& ai) { return ai.limits_open; }));
  const std::vector<protocol::command::ReadLimits> reads = sent<protocol::command::ReadLimits>();
  ASSERT_EQ(reads.size(), 1u) << "opening reads the limits, forced";
  EXPECT_EQ(reads[0].provider, protocol::Provider::Claude);
  EXPECT_EQ(reads[0].dir, std::nullopt);
  EXPECT_EQ(count("All usage"), 1u);
  click("All usage");
  EXPECT_EQ(*settings_shown, 1) << "the window's action opens the agent settings";
  EXPECT_FALSE(panel([](Ai& ai) { return ai.limits_open; }));
  EXPECT_FALSE(node("ai-limits-card"));
}

TEST_F(FooterChips, TheContextMeterAsksForPartsAndShowsThem) {
  panel([](Ai& ai) { ai.threads[0].provider = protocol::Provider::Claude; });
  EXPECT_EQ(count("Context usage"), 0u) << "no context, no meter";
  panel([](Ai& ai) {
    ai.threads[0].usage.context = engine::usage::ContextUsage{150'000, false};
    ai.threads[0].usage.window = 200'000;
    ai.threads[0].usage.breakdown = engine::usage::ContextBreakdown{{{"Messages", 120'000}, {"Tools", 30'000}}, 190'000};
  });
  ASSERT_EQ(count("Context 75% used"), 1u);
  h.engine->clear_sent();
  click("Context 75% used");
  EXPECT_TRUE(node("ai-context-card"));
  ASSERT_EQ(sent<protocol::command::ContextUsage>().size(), 1u) << "a Claude Code thread asks for its parts";
  EXPECT_FALSE(node("ai-context-categories"));
  // The bar: one pill per part, the free space included
  // (Messages, Tools, the autocompact buffer, the free space), each as wide
  // as its share of the window.
  {
    const std::optional<fendrel::A11yNode> shown = node("ai-context-card");
    ASSERT_TRUE(shown && shown->bounds);
    const fendrel::A11yRect& card_box = *shown->bounds;
    const float scale = fendrel::testing::in_window(h.cx, *card, [](fendrel::Window& w, fendrel::App&) { return w.scale_factor(); });
    frame();
    const fendrel::Scene* scene = window().last_drawn_scene();
    ASSERT_NE(scene, nullptr);
    std::vector<fendrel::Quad> six;
    for (const fendrel::Quad& quad : scene->quads()) {
      const fendrel::Bounds<fendrel::ScaledPixels>& b = quad.bounds;
      if (std::abs(b.size.height.value() - 6 * scale) < 0.5f && b.origin.x.value() >= card_box.x0 * scale - 0.5 &&
          b.origin.y.value() >= card_box.y0 * scale - 0.5 && b.origin.y.value() <= card_box.y1 * scale)
        six.push_back(quad);
    }
    ASSERT_FALSE(six.empty());
    // The bar: 6 pixels high, no wider than the card, the parts' pills on
    // one row from its left, each where the one before ends: the two
    // largest categories, the autocompact buffer, the free space.
    const fendrel::Quad track_quad = *std::min_element(six.begin(), six.end(), [](const fendrel::Quad& a, const fendrel::Quad& b) {
      return a.bounds.origin.x.value() < b.bounds.origin.x.value();
    });
    const float shares[] = {120'000.0f / 200'000, 30'000.0f / 200'000, 10'000.0f / 200'000, 40'000.0f / 200'000};
    // The bar's width, from the first pill's share.
    const float track = track_quad.bounds.size.width.value() / shares[0];
    float left = track_quad.bounds.origin.x.value();
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      std::optional<fendrel::Quad> pill;
      for (const fendrel::Quad& quad : six)
        if (std::abs(quad.bounds.origin.y.value() - track_quad.bounds.origin.y.value()) < 0.5f &&
            std::abs(quad.bounds.size.width.value() - track * shares[i]) < 1.0f &&
            std::abs(quad.bounds.origin.x.value() - left) < 1.0f)
          pill = quad;
      ASSERT_TRUE(pill) << "a pill of its share where the one before ends";
      EXPECT_NEAR(pill->bounds.size.width.value(), track * shares[i], 1.0f);
      EXPECT_GE(pill->corner_radii.top_left.value(), 3 * scale - 0.5f) << "fully rounded";
      EXPECT_GE(pill->corner_radii.bottom_right.value(), 3 * scale - 0.5f);
      left += pill->bounds.size.width.value();
    }
  }
  click("Context window parts");
  EXPECT_TRUE(node("ai-context-categories"));
  EXPECT_TRUE(panel([](Ai& ai) { return ai.context_details_open; }));
  // Without the agent's own breakdown (a Codex thread has none) the bar of
  // a known window shows, but no parts are listed and there is no toggle.
  panel([](Ai& ai) { ai.threads[0].usage.breakdown.reset(); });
  EXPECT_TRUE(node("ai-context-card"));
  EXPECT_FALSE(node("ai-context-categories"));
  EXPECT_EQ(count("Context window parts"), 0u);
  EXPECT_TRUE(panel([](Ai& ai) { return ai.context_details_open; })) << "the flag itself stays";

  panel([](Ai& ai) {
    ai.context_meter_open = false;
    ai.threads[0].provider = protocol::Provider::Codex;
    ai.threads[0].usage.window.reset();
    ai.threads[0].usage.context = engine::usage::ContextUsage{1'050, false};
  });
  h.engine->clear_sent();
  ASSERT_EQ(count("Context usage"), 1u) << "without a window the meter shows the tokens";
  click("Context usage");
  EXPECT_TRUE(node("ai-context-card"));
  EXPECT_TRUE(sent<protocol::command::ContextUsage>().empty()) << "a Codex thread asks nothing";
}

}  // namespace
}  // namespace desktop::ai
