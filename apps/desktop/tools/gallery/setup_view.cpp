// The gallery view "setup".
#include "setup_view.h"

#include <variant>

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
    if (choice.step == settings::SetupStep::Signin) {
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
    return made;
  });
  AnyView view(std::move(desktop));
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace desktop::gallery
