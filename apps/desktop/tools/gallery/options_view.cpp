// The gallery views "options" and "branch-menu": the composer under an
// empty transcript with the options picker or the branch menu open, over
// a fixture catalogue and branch list, so that nothing waits for an agent
// or for git.
#include "options_view.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/options/options.h"
#include "desktop_testing/fake_engine.h"
#include "composer_view.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;
using ai::Ai;

// `efforts` may be empty and `fallback` absent, for a model that offers no choice of effort or
// names no default.
protocol::ModelOption options_model(std::string id, std::string label, std::string description,
                                    std::vector<std::string> efforts, std::optional<std::string> fallback) {
  protocol::ModelOption made;
  made.id = std::move(id);
  made.label = std::move(label);
  made.description = std::move(description);
  made.efforts = std::move(efforts);
  made.default_effort = std::move(fallback);
  return made;
}

// A panel whose project branch is fixed: its own reading of the folder
// is dropped, so the picture never depends on the machine's git.
Entity<Ai> options_panel(Window& window, App& app) {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  return app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make("/home/ann/web", engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    // No 64-bit number is greater than this one, so the panel's own reading of the branch cannot
    // count as newer than the fixed name set below.
    made.branch_stored = std::numeric_limits<std::uint64_t>::max();
    made.project_branch = "main";
    made.project_branch_read = true;
    protocol::ProviderStatus status;
    status.provider = protocol::Provider::Claude;
    status.installation.state = protocol::CheckState::Passed;
    // The four rows differ on purpose: two have efforts with a default, one has no efforts at all,
    // and the last has efforts but no default and an empty description.
    status.models = {
        options_model("claude-sonnet-4-5", "claude-sonnet-4-5", "Balanced speed and depth", {"low", "medium", "high"},
                      "medium"),
        options_model("claude-opus-4-1", "claude-opus-4-1", "Deepest reasoning for hard problems",
                      {"low", "medium", "high", "xhigh"}, "high"),
        options_model("claude-haiku-4-5", "claude-haiku-4-5", "Fastest answers", {}, std::nullopt),
        options_model("claude-sonnet-4-5-1m", "claude-sonnet-4-5 1m", "", {"low", "high"}, std::nullopt),
    };
    made.providers = {status};
    ai::Thread& thread = made.threads[0];
    thread.provider = protocol::Provider::Claude;
    // Must be an id from the catalogue above, and the effort must be one that model lists: "high"
    // is among the four of opus.
    thread.options.model = "claude-opus-4-1";
    thread.options.effort = "high";
    return made;
  });
}

}  // namespace

// The panel comes first, then the data a page needs, then the composer around it. A page name that
// is not matched below shows the overview.
AnyView make_options(std::string_view page, Window& window, App& app) {
  Entity<Ai> panel = options_panel(window, app);
  if (page == "account") {
    // The accounts belong to the app and not to the panel, so they are filled in here, outside the
    // panel's update and before the page is opened.
    ai::accounts::Accounts& registry = ai::accounts::registry_mut(app);
    ai::accounts::Account login;
    login.provider = protocol::Provider::Claude;
    login.label = "Claude Code login";
    login.identity = engine::accounts::Identity{"ann", "ann@example.com", std::string("Max")};
    ai::accounts::Account work;
    work.provider = protocol::Provider::Claude;
    work.dir = std::filesystem::path("/home/ann/.tavrolith/accounts/work");
    work.label = "Work";
    work.identity = engine::accounts::Identity{"work", "ann@work.example.com", std::string("Team")};
    // Replaces the whole list, so the page shows these two accounts whatever the registry held
    // before. The first has no folder set, the second has one of its own.
    registry.list = {login, work};
    registry.manual = {protocol::Provider::Claude};
  }
  panel.update(app, [&](Ai& ai, Ai::Cx& cx) {
    ai.options_open = true;
    using ai::options::OptionsPage;
    const OptionsPage shown = page == "model"        ? OptionsPage::Model
                              : page == "effort"     ? OptionsPage::Effort
                              : page == "mode"       ? OptionsPage::Mode
                              : page == "permission" ? OptionsPage::Permissions
                              : page == "recent"     ? OptionsPage::RecentModels
                              : page == "account"    ? OptionsPage::Account
                                                     : OptionsPage::Overview;
    // The panel keeps the page as a plain byte, hence the cast from the enum.
    ai.options_page = static_cast<std::uint8_t>(shown);
    // The search text "sonnet" occurs in two of the four catalogue ids, the plain one and the 1m
    // one, so the picture shows a narrowed list.
    if (shown == OptionsPage::Model) {
      ai.model_input.update(cx.app(), [&](Ai::TextInput& input, Context<Ai::TextInput>& icx) {
        input.set_value(std::string_view("sonnet"), window, icx);
      });
      // Comes after the text is set, because the cursor has to refer to the rows that text leaves.
      ai.reset_model_cursor(cx);
    }
    // Recent models come from threads, so this page needs a second one. Adding it also makes index
    // 1 valid for the lines below, which write by position: thread 0 gets a Codex model and the
    // lower activity, thread 1 the higher activity and the selection.
    if (shown == OptionsPage::RecentModels) {
      ai.add_thread(SharedString("Earlier"), window, cx);
      ai.threads[0].provider = protocol::Provider::Codex;
      ai.threads[0].options.model = "gpt-5-codex";
      ai.threads[0].activity = 10;
      ai.threads[1].activity = 20;
      ai.selected = 1;
    }
  });
  return composer_frame(panel, window, app);
}

// `branches` counts "main" too, so 0 and 1 both give that name alone. With 4 the list is main,
// feature/part-1, feature/part-2, fix/issue-3: every third index becomes a fix branch.
AnyView make_branch_menu(std::size_t branches, bool creating, Window& window, App& app) {
  Entity<Ai> panel = options_panel(window, app);
  panel.update(app, [&](Ai& ai, Ai::Cx& cx) {
    std::vector<std::string> names = {"main"};
    for (std::size_t i = 1; i < branches; ++i)
      names.push_back(i % 3 == 0 ? "fix/issue-" + std::to_string(i) : "feature/part-" + std::to_string(i));
    ai.branch_menu.branches = std::move(names);
    // Index 1 is the first branch after "main". With a single name there is no such row, so
    // nothing is selected.
    ai.branch_menu.selected = branches > 1 ? std::optional<std::size_t>(1) : std::nullopt;
    ai.branch_menu.creating = creating;
    // The name field gets its text only when the create form is shown; otherwise it stays as the
    // panel made it.
    if (creating)
      ai.branch_menu.name.update(cx.app(), [&](Ai::TextInput& input, Context<Ai::TextInput>& icx) {
        input.set_value(std::string_view("feature/new-picker"), window, icx);
      });
    // Set in the same update as the list and the selection, so the menu opens with its contents
    // already in place.
    ai.branch_menu_open = true;
  });
  return composer_frame(panel, window, app);
}

}  // namespace desktop::gallery
