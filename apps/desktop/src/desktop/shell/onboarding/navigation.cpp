// Moving between the setup's steps, and the fill of a step's body.
#include <utility>

#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

using fendrel::Window;
namespace protocol = engine::protocol;
using settings::SetupStep;

void Desktop::setup_go(SetupStep target, Window& window, Cx& cx) {
  if (!setup)
    return;
  onboarding::Setup& s = *setup;
  // 1.
  if (target != SetupStep::Signin)
    s.signing.reset();
  // 2.
  const SetupStep old = s.step;
  s.previous_step = s.step_serial == 0 ? std::nullopt : std::optional<SetupStep>(old);
  s.step = target;
  ++s.step_serial;
  // Each step opens at its top.
  s.body_scroll.set_offset({});
  // 3.
  if (window.focused() != std::optional<fendrel::FocusId>(s.focus.id())) {
    window.focus(s.focus);
    window.clear_pending_keystrokes();
    window.refresh();
  }
  // 4. The folders the agents know, asked once per setup.
  if (target == SetupStep::Project && s.folders_check == 0) {
    ++s.request_serial;
    s.folders_check = s.request_serial;
    if (!s.page.send(protocol::command::ListFolders{s.page.id(), s.folders_check}))
      s.agent_folders.emplace();
  }
  // 5. Leaving the look step forward keeps the calm video as the
  // background.
  const bool past_look = static_cast<int>(target) > static_cast<int>(SetupStep::Look);
  if (old == SetupStep::Look && past_look && s.calm_playing && wallpaper && s.welcome_video) {
    const std::string video = s.welcome_video->string();
    if (!settings.background || !background::same_path(settings.background->string(), video)) {
      settings.background = *s.welcome_video;
      settings_dirty = true;
    }
  }
  // 6.
  if (!s.rerun) {
    settings.onboarding = settings::Onboarding{onboarding::k_setup_version, target, std::nullopt, std::nullopt};
    settings_dirty = true;
  }
  // 7.
  save_state(window, cx);
  // 8. The calm video stands still behind every step but the look step.
  if (setup && setup->calm_playing) {
    video_covered = video_covered_at(window.visibility());
    if (wallpaper && wallpaper->video)
      send_video(background::Pause{video_pause()});
  }
  // 9.
  cx.notify();
}

fendrel::Hsla Desktop::step_fill(SetupStep step, const onboarding::Palette& palette) const {
  const bool plain = !wallpaper || (setup && step != SetupStep::Look && setup->calm_playing);
  if (!plain)
    return palette.outer;
  const fendrel::Hsla ground = onboarding::plain_ground(palette);
  fendrel::Hsla over = palette.outer;
  over.a = step == SetupStep::Welcome ? 0.0f : step == SetupStep::Done ? 0.64f : 0.82f;
  return ground.blend(over);
}

}  // namespace desktop::shell
