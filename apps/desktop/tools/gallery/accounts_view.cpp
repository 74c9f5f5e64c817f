// The gallery view "accounts-card": a panel over the fake engine whose card
// is drawn on the settings page's background, with the registry and the
// panel's accounts state of the chosen state.
#include "accounts_view.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::gallery {

using namespace fendrel;
namespace protocol = engine::protocol;

namespace {

constexpr const char* k_accounts_project = "/home/ann/api-server";
constexpr const char* k_accounts_folder = "/home/ann/.local/share/tavrolith/accounts/claude/";

engine::usage::Limit sample_limit(std::string id, std::string label, std::uint64_t minutes, double used) {
  engine::usage::Limit limit;
  limit.id = std::move(id);
  limit.label = std::move(label);
  limit.duration_mins = minutes;
  limit.used_percent = used;
  // A constant, so the sample does not depend on when the gallery runs.
  limit.observed_at = 1;
  return limit;
}

// Builds on the default entries: `cli_only` returns them untouched, otherwise the first one gets
// an identity and limits and two more accounts go in behind it. make_accounts_card_view finds the
// spare account by its index, 2, so the order here matters.
ai::accounts::Accounts sample_registry(bool cli_only) {
  ai::accounts::Accounts registry;
  registry.add_defaults();
  if (cli_only)
    return registry;
  // Needs add_defaults to have put in at least one entry. Writes through this reference come
  // before the inserts below, which can move the list's elements.
  ai::accounts::Account& login = registry.list[0];
  login.identity = engine::accounts::Identity{"ann", "ann@example.com", std::string("Max")};
  login.limits = {sample_limit("five_hour", "five_hour", 300, 42),
                  sample_limit("seven_day_opus", "Weekly · Opus", 10080, 91)};
  ai::accounts::Account work;
  work.provider = protocol::Provider::Claude;
  work.dir = std::filesystem::path(k_accounts_folder) / "3f6c2a9e0b7d4c18a5e2f9b1c7d3e4a6";
  work.label = "Account 2";
  work.identity = engine::accounts::Identity{"work", "ann@work.example.com", std::string("Pro")};
  work.is_default = true;
  work.limits = {sample_limit("five_hour", "five_hour", 300, 76)};
  // Has neither identity nor limits. Its folder is the one that the signing-in, needs-code and
  // removing states refer to.
  ai::accounts::Account spare;
  spare.provider = protocol::Provider::Claude;
  spare.dir = std::filesystem::path(k_accounts_folder) / "9a1b7c3d5e2f4a6b8c0d1e2f3a4b5c6d";
  spare.label = "Account 3";
  registry.list.insert(registry.list.begin() + 1, std::move(work));
  // The second insert counts with `work` already in place: the first default stays at 0, `work` is
  // at 1 and `spare` at 2, with any further defaults behind them.
  registry.list.insert(registry.list.begin() + 2, std::move(spare));
  return registry;
}

// The card alone, on the page's background with the page's margins.
struct AccountsCardView {
  Entity<ai::Ai> panel;

  Div render(Window& window, Context<AccountsCardView>& cx) {
    const tavrolith_ui::theme::Palette& palette = cx.app().global<tavrolith_ui::theme::Palette>();
    Div page = div();
    // Refers into `page`, so the styling is finished before the page is moved from below.
    StyleRefinement& s = page.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.size = SizeRefinement<Length>{Length(relative(1.0f)), Length(relative(1.0f))};
    s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(24)));
    s.background = Fill(palette.content);
    s.text.color = palette.text;
    std::optional<AnyElement> card =
        panel.update(cx.app(), [&](ai::Ai& ai, ai::Ai::Cx& acx) { return ai.accounts_card(protocol::Provider::Claude, window, acx); });
    // auto(...) moves the page into a temporary first, so the assignment does not have the same
    // object on both sides. Without a card the page stays an empty background.
    if (card)
      page = auto(std::move(page)).child(std::move(*card));
    return page;
  }
};

}  // namespace

bool is_accounts_card_state(std::string_view name) {
  return std::find(std::begin(k_accounts_card_states), std::end(k_accounts_card_states), name) !=
         std::end(k_accounts_card_states);
}

// Sets up the registry, a panel in the chosen state, the card view and the window's root, in that
// order. "three-accounts", like a name that matches no branch, gets the full registry and no extra
// panel state.
AnyView make_accounts_card_view(std::string_view state, Window& window, App& app) {
  const std::string chosen(state);
  // Must come before the panel is built, since the builder below reads this global back to find
  // the spare account's folder.
  app.set_global(sample_registry(chosen == "cli-only"));
  const std::shared_ptr<ai::EngineLink> link = testing::FakeEngine::make();
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = ai::Ai::make(k_accounts_project, link, std::nullopt, window, cx);
    const ai::accounts::Accounts& registry = app.global<ai::accounts::Accounts>();
    // The size and the optional folder are both checked, because the cli-only registry lacks the
    // added accounts; the path is then empty.
    const std::filesystem::path spare = registry.list.size() > 2 && registry.list[2].dir ? *registry.list[2].dir
                                                                                         : std::filesystem::path();
    if (chosen == "signing-in" || chosen == "needs-code") {
      ai::accounts::SignIn sign_in;
      sign_in.dir = spare;
      sign_in.provider = protocol::Provider::Claude;
      // needs-code is the signing-in state with a URL and the code request added, so both share
      // the same folder and provider.
      if (chosen == "needs-code") {
        sign_in.url = "https://claude.ai/oauth/authorize?code=true";
        sign_in.needs_code = true;
      }
      made.accounts.sign_in = std::move(sign_in);
    }
    if (chosen == "removing")
      made.accounts.removing = spare;
    if (chosen == "error")
      made.accounts.error = "Tavrolith only deletes account folders it made itself.";
    return made;
  });
  // The view keeps a handle to the panel and asks it for the card at each render, so it draws the
  // panel's current state.
  AnyView view(app.new_entity<AccountsCardView>([&](Context<AccountsCardView>&) { return AccountsCardView{panel}; }));
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace desktop::gallery
