// The gallery view "setup".
#include "setup_view.h"

#include <variant>

#include "desktop/ai/ai.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel_base/root/root.h"

namespace desktop::gallery {

using namespace fendrel;
namespace ob = shell::onboarding;
namespace protocol = engine::protocol;

namespace {

protocol::ProviderStatus signed_in(protocol::Provider provider) {
  protocol::ProviderStatus status;
  status.provider = provider;
  status.installation.state = protocol::CheckState::Passed;
  status.login.state = protocol::CheckState::Passed;
  status.compatibility.state = protocol::CheckState::Passed;
  return status;
}

}  // namespace

AnyView make_setup_view(const SetupChoice& choice, Window& window, App& app) {
  settings::Settings look = shell::built_in_look();
  look.dark = choice.dark;
  shell::apply_look(look, app);
  // Every entrance and glide at its end: the picture shows the step at rest.
  app.set_reduced_motion(true);
  // The setup's agent check goes to an engine that never answers.
  app.set_global(shell::PanelEngine{desktop::testing::FakeEngine::make()});
  Entity<shell::Desktop> desktop = app.new_entity<shell::Desktop>([&](Context<shell::Desktop>& cx) {
    shell::Desktop made = shell::Desktop::with_state(std::nullopt, window, cx);
    // A data folder, for the calm video's path and the gallery's pictures;
    // the view writes nothing there.
    made.projects_path = std::filesystem::path("/home/ann/.local/share/tavrolith/projects.json");
    made.settings.theme = look.theme;
    made.settings.dark = look.dark;
    made.settings.onboarding = settings::Onboarding{1, settings::SetupStep::Done, 1, settings::SetupOutcome::Existing};
    if (choice.wallpaper) {
      std::variant<shell::background::Wallpaper, std::string> loaded =
          shell::background::load(*choice.wallpaper, made.settings.glass.blur);
      if (auto* shown = std::get_if<shell::background::Wallpaper>(&loaded))
        made.show_wallpaper(choice.wallpaper->string(), std::move(*shown), window, cx);
    }
    made.open_setup(choice.step, choice.reopened, window, cx);
    // The pictures decoded here, so that the first frame has them.
    made.setup->art = std::pair{ob::decode_art(ob::horizon_picture(false)), ob::decode_art(ob::horizon_picture(true))};
    if (!made.setup->art->first || !made.setup->art->second)
      made.setup->art.reset();
    made.setup->checking = false;
    made.setup->statuses = {signed_in(protocol::Provider::Claude), signed_in(protocol::Provider::Codex)};
    made.setup->picked = {protocol::Provider::Claude, protocol::Provider::Codex};
    if (choice.step == settings::SetupStep::Agents) {
      // Every state a tile has: ready with a version, needing a sign-in,
      // needing an update, not installed (Antigravity with its Install),
      // and still being checked (no record for Pi, omp and Muse Code).
      made.setup->statuses.front().version = "2.1.4";
      protocol::ProviderStatus cursor = signed_in(protocol::Provider::Cursor);
      cursor.login.state = protocol::CheckState::Failed;
      protocol::ProviderStatus grok = signed_in(protocol::Provider::Grok);
      grok.compatibility.state = protocol::CheckState::Failed;
      protocol::ProviderStatus opencode = signed_in(protocol::Provider::Opencode);
      opencode.installation.state = protocol::CheckState::Failed;
      protocol::ProviderStatus antigravity = signed_in(protocol::Provider::Antigravity);
      antigravity.installation.state = protocol::CheckState::Failed;
      made.setup->statuses.insert(made.setup->statuses.end(), {cursor, grok, opencode, antigravity});
      // Cursor's tile left unticked: the footer reads "Continue", as the
      // real program's does before its first check.
    }
    if (choice.step == settings::SetupStep::Signin && choice.busy) {
      // Claude Code alone, waiting for its first sign-in, no panel open: the
      // step a first run with only Claude Code installed reaches.
      made.setup->statuses = {signed_in(protocol::Provider::Claude)};
      made.setup->statuses.front().login.state = protocol::CheckState::Failed;
      made.setup->picked = {protocol::Provider::Claude};
    } else if (choice.step == settings::SetupStep::Signin) {
      // Claude Code ready, Codex waiting for its sign-in, and Cursor's
      // panel open while the check its sign-in asked for runs.
      protocol::ProviderStatus codex = signed_in(protocol::Provider::Codex);
      codex.login.state = protocol::CheckState::Failed;
      protocol::ProviderStatus cursor = signed_in(protocol::Provider::Cursor);
      cursor.login.state = protocol::CheckState::Failed;
      made.setup->statuses = {signed_in(protocol::Provider::Claude), codex, cursor};
      made.setup->picked = {protocol::Provider::Claude, protocol::Provider::Codex, protocol::Provider::Cursor};
      made.setup->signing.emplace();
      made.setup->signing->provider = protocol::Provider::Cursor;
      made.setup->checking = true;
    }
    if (choice.step == settings::SetupStep::Done)
      made.setup->folders = {"/home/ann/src/site"};
    // Ages counted back from now, so that each reads the same whenever the
    // picture is drawn.
    const auto now = static_cast<std::int64_t>(ob::now_seconds());
    if (choice.step == settings::SetupStep::Project && !choice.busy) {
      // Four known folders, one of them ticked, and a picked folder the
      // agents do not know. (Busy: the engine is still scanning.)
      made.setup->agent_folders = std::vector<protocol::KnownFolder>{
          {"/home/ann/src/site", 12, now - 7'200, {protocol::Provider::Claude, protocol::Provider::Codex}},
          {"/home/ann/src/api", 1, now - 90'000, {protocol::Provider::Codex}},
          {"/home/ann/src/notes", 4, now - 5 * 86'400, {protocol::Provider::Claude}},
          {"/home/ann/work/design-system", 0, now - 300, {protocol::Provider::Cursor, protocol::Provider::Opencode}}};
      made.setup->folders = {"/home/ann/src/site", "/home/ann/src/sketches"};
    }
    if (choice.step == settings::SetupStep::Import) {
      // Two folders searched: four chats of the first, one of the second,
      // one of them unticked by the user.
      using Listed = desktop::ai::import::Listed;
      auto found = [&](std::filesystem::path folder, std::vector<Listed> results) {
        desktop::ai::import::Finder finder = desktop::ai::import::Finder::make(folder, {}, 2);
        finder.stage = 2;
        finder.results = std::move(results);
        made.setup->finders.emplace_back(std::move(folder), std::move(finder));
      };
      made.setup->folders = {"/home/ann/src/site", "/home/ann/src/api"};
      found("/home/ann/src/site",
            {{protocol::Provider::Claude, {"c1", "Fix the flaky sign-in test", now - 1'800}},
             {protocol::Provider::Codex, {"x1", "Move the build to the new runner", now - 20'000}},
             {protocol::Provider::Claude, {"c2", "Why does the cache miss on Mondays?", now - 2 * 86'400}},
             {protocol::Provider::Claude, {"c3", "Sketch the pricing page", now - 9 * 86'400}}});
      found("/home/ann/src/api", {{protocol::Provider::Codex, {"x2", "Rate limits for the public endpoints", now - 100'000}}});
      made.setup->chosen_chats = {"c1", "x1", "c3", "x2"};
      made.setup->chats_touched = true;
    }
    return made;
  });
  if (choice.step == settings::SetupStep::Import && choice.busy) {
    // The copying under way: the first chat copied, the next one being
    // copied (the engine never answers), the others queued.
    app.update_entity(desktop, [&](shell::Desktop& d, Context<shell::Desktop>& cx) {
      d.start_import(window, cx);
      if (!d.setup || d.setup->importing.empty())
        return;
      if (std::optional<Entity<desktop::ai::Ai>> panel = d.setup->importing.front().first.upgrade())
        panel->update(app, [](desktop::ai::Ai& shown, Context<desktop::ai::Ai>&) {
          if (auto row = shown.import.rows.find("c1"); row != shown.import.rows.end())
            row->second.state = desktop::ai::ImportRow::Imported;
          if (auto row = shown.import.rows.find("x1"); row != shown.import.rows.end())
            row->second.state = desktop::ai::ImportRow::Opening;
        });
    });
  }
  AnyView view(std::move(desktop));
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace desktop::gallery
