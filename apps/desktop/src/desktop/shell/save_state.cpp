// Saving a window's state: one background job per window at a time, on
// copies of its records; what changes meanwhile goes into one further job.
#include <cmath>

#include "desktop/shell/desktop.h"
#include "desktop/shell/multi_window/close.h"
#include "desktop/shell/notices.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

namespace {

using namespace fendrel;

// What one job writes: copies taken when it starts. Plain value.
struct SaveJob {
  struct ProjectsPart {
    std::filesystem::path path;
    projects::Projects current;
    projects::Projects base;
  };
  struct SettingsPart {
    std::filesystem::path path;
    settings::Settings settings;
  };
  std::optional<ProjectsPart> projects;
  std::optional<SettingsPart> settings;
};

// What came of it. Plain value.
struct SaveOutcome {
  // The record written and the outcome, when the job had a projects part.
  std::optional<std::pair<projects::Projects, base::Result<void>>> projects;
  std::optional<base::Result<void>> settings;
};

SaveOutcome run_job(const SaveJob& job) {
  SaveOutcome outcome;
  if (job.projects) {
    // The window's own record is the base of its next merge: the file may
    // hold other windows' tabs, which this window must not count as its own.
    outcome.projects.emplace(job.projects->current,
                             projects::Projects::save(job.projects->current, job.projects->path, job.projects->base));
  }
  if (job.settings)
    outcome.settings = settings::Settings::save(job.settings->settings, job.settings->path);
  return outcome;
}

void apply_outcome(Desktop& desktop, SaveOutcome outcome, Window& window, Context<Desktop>& cx) {
  desktop.saving = false;
  if (outcome.projects) {
    auto& [written, result] = *outcome.projects;
    if (result) {
      desktop.projects_error.reset();
      desktop.saved_projects = std::move(written);
    } else {
      desktop.projects_error = result.error().message;
    }
  }
  for (const std::filesystem::path& folder : std::exchange(desktop.moved_out, {})) {
    std::erase_if(desktop.saved_projects.tabs,
                  [&](const projects::Project& tab) { return projects::same_folder(tab.path, folder); });
  }
  if (outcome.settings) {
    if (*outcome.settings)
      desktop.settings_error.reset();
    else
      desktop.settings_error = outcome.settings->error().message;
  }
  desktop.save_state(window, cx);
  if (!desktop.saving && desktop.closing) {
    desktop.closing = false;
    if (desktop.request_window_close(window, cx))
      window.remove_window();
  }
  cx.notify();
}

}  // namespace

void Desktop::save_state(Window& window, Context<Desktop>& cx) {
  if (projects_dirty || settings_dirty)
    share(settings_dirty, window, cx);
  if (saving)
    return;
  SaveJob job;
  if (std::exchange(projects_dirty, false) && projects_path)
    job.projects = SaveJob::ProjectsPart{*projects_path, projects, saved_projects};
  if (std::exchange(settings_dirty, false)) {
    if (settings_path)
      job.settings = SaveJob::SettingsPart{*settings_path, settings};
    // A settings file that could not be read is never written: each change
    // that is therefore not kept says so again, so that it never passes for
    // a saved one. Shown once the frame is done, as the window may still be
    // being built.
    else if (settings_error)
      show_start_notice(unreadable_settings_notice(), window, cx);
  }
  if (!job.projects && !job.settings)
    return;
  saving = true;
  ++save_jobs;
  // Quitting waits for the write, also when the window goes first.
  std::string what = job.projects && job.settings ? "projects.json and settings.json"
                     : job.projects               ? "projects.json"
                                                  : "settings.json";
  std::shared_ptr<pending_writes::Write> write = pending_writes::begin(std::move(what), cx.app());
  cx.spawn_in(window,
              [job = std::move(job), write](WeakEntity<Desktop> weak, AsyncWindowContext async) mutable -> Task<void> {
                Task<SaveOutcome> work = async.app().background_executor().spawn(
                    [job = std::move(job), write]() -> Task<SaveOutcome> {
                      SaveOutcome outcome = run_job(job);
                      write->finish();
                      co_return outcome;
                    });
                SaveOutcome outcome = co_await std::move(work);
                // A window that has gone drops the outcome; its files are written.
                static_cast<void>(async.update([&](AnyView&, Window& window, App& app) {
                  std::optional<Entity<Desktop>> self = weak.upgrade();
                  if (!self)
                    return;
                  app.update_entity(*self, [&](Desktop& desktop, Context<Desktop>& cx) {
                    apply_outcome(desktop, std::move(outcome), window, cx);
                  });
                }));
              })
      .detach();
}

void Desktop::take_settings(settings::Settings next, Window& window, Context<Desktop>& cx) {
  settings::Settings old = std::exchange(settings, std::move(next));
  const float zoom = static_cast<float>(settings.zoom_percent) / 100.0f;
  if (std::isfinite(zoom) && zoom > 0 && zoom != window.zoom())
    window.set_zoom(zoom, cx.app());
  // The settings page's sliders follow without writing anything back.
  move_sliders(cx);
  // The sound moved to the other window: this one's video goes quiet.
  if (settings.background_sound != old.background_sound) {
    mute_sound = true;
    send_video(background::Mute{true});
    send_video(background::Pause{video_pause()});
  }
  // The background follows the other window's choice.
  const bool same_background =
      settings.background && old.background
          ? background::same_path(settings.background->string(), old.background->string())
          : settings.background.has_value() == old.background.has_value();
  if (same_background) {
    if (settings.glass.blur != old.glass.blur)
      reblur(window, cx);
  } else if (settings.background) {
    load_background(settings.background->string(), window, cx);
  } else {
    pending_background.reset();
    drop_wallpaper(window, cx);
  }
  cx.notify();
}

}  // namespace desktop::shell
