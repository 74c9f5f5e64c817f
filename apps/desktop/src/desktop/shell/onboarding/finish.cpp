// The done step and the end of the setup: the background put in order,
// the outcome recorded, the ticked folders opened as tabs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/preferences.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop/shell/settings_page/page.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/elements/animation.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/loader/loader.h"

namespace desktop::shell {

using namespace commands;
using namespace fendrel;
namespace kit = tavrolith_ui::components;
namespace ob = onboarding;
using fendrel_component::button::Button;
namespace bg = background;
using settings::SetupOutcome;
using settings::SetupStep;

namespace onboarding {

// Shows the closing summary of the setup and then carries out its end. done_step builds the badge,
// the summary rows and the footer from the Setup and the settings, using small text functions for
// the wording and import_progress for chats still being copied. Its primary button calls
// finish_setup, which takes the Setup out of Desktop, restores the background, records the outcome
// and opens the chosen folders. That order matters: the later steps read the Setup that was moved
// aside, and it is released last.
float badge_size(float t) {
  // An ease-out curve plus a half sine that is zero at both ends, which gives a slight overshoot.
  // For t = 0 the side is 34, for 0.5 about 57.2, for 0.7 about 58.6, and at 1 it settles on 56,
  // the size of the box that done_step puts around the badge.
  const float grow = 1.0f - std::pow(1.0f - t, 3.0f) + 0.18f * std::sin(std::numbers::pi_v<float> * t);
  return std::min(34.0f + 22.0f * grow, 60.0f);
}

// No picks is tested first, as "0 ready" would say little. With 2 ready and 1 needing a sign-in
// the text is "2 ready · 1 still needs a sign-in"; with 2 needing it the verb turns to "need".
std::string agents_summary(std::size_t ready, std::size_t needing, std::size_t picked) {
  if (picked == 0)
    return "None chosen yet \u00b7 set them up in AI settings";
  if (needing > 0)
    return fmt::format("{} ready \u00b7 {} still {} a sign-in", ready, needing, needing == 1 ? "needs" : "need");
  return fmt::format("{} ready", ready);
}

// `dark` matters for one theme choice only, which is named "Dark" or "Light"; any other goes by
// its own name. The calm video wins over a background of the user's own, so with both true the
// text says "calm video".
std::string look_summary(settings::ThemeChoice theme, bool dark, bool calm, bool background) {
  const std::string name = theme == settings::ThemeChoice::Tavrolith
                               ? std::string(dark ? "Dark" : "Light")
                               : std::string(settings_page::theme_name(theme));
  return fmt::format("{} \u00b7 {}", name, calm ? "calm video" : background ? "your background" : "no background");
}

// Follows what finish_setup does on completion: nothing to open, one folder opened by name, or a
// count such as "Open 3 projects".
std::string finish_label(const std::vector<std::filesystem::path>& folders) {
  if (folders.empty())
    return "Start using Tavrolith";
  if (folders.size() == 1)
    return "Open " + projects::folder_name(folders.front());
  return fmt::format("Open {} projects", folders.size());
}

// While copying, the number shown is the chat being worked on, hence the + 1: with 3 of 10
// finished it reads "Copying 4 of 10". The test above it keeps that number from passing the total.
// `folders` affects nothing but singular or plural, and zero reads as singular.
std::string past_chats_summary(const ImportProgress& progress, std::size_t folders) {
  if (progress.finished < progress.total)
    return fmt::format("Copying {} of {}\u2026", progress.finished + 1, progress.total);
  // The chats copied, not the ones that failed.
  return fmt::format("{} copied into the Imported {}", progress.copied, folders < 2 ? "group" : "groups");
}

}  // namespace onboarding

namespace {

kit::Symbol done_mark(ob::Provider provider) {
  switch (provider) {
    case ob::Provider::Codex:
      return kit::Symbol::OpenaiMark;
    case ob::Provider::Claude:
      return kit::Symbol::ClaudeMark;
    case ob::Provider::Cursor:
      return kit::Symbol::CursorMark;
    case ob::Provider::Grok:
      return kit::Symbol::GrokMark;
    case ob::Provider::Antigravity:
      return kit::Symbol::AntigravityMark;
    case ob::Provider::Pi:
      return kit::Symbol::PiMark;
    case ob::Provider::Omp:
      return kit::Symbol::OmpMark;
    case ob::Provider::Opencode:
      return kit::Symbol::OpencodeMark;
    case ob::Provider::Muse:
      return kit::Symbol::MuseMark;
  }
  // Serves a value that matches none of the cases, so that the function always returns a mark.
  return kit::Symbol::OpenaiMark;
}

// `rule` draws a line along the top edge; the first row passes false, so lines appear between rows
// and not above the first.
Div done_summary_row(const ob::Palette& p, std::string label, AnyElement value, bool rule) {
  Div row = div();
  StyleRefinement& s = row.style();
  ob::style::flex(s, true, 12);
  s.align_items = AlignItems::Center;
  ob::style::pad(s, 10, 14);
  s.min_size.height = Length(px(42));
  ob::style::font(s, 13);
  if (rule) {
    s.border_widths.top = AbsoluteLength(px(1));
    s.border_color = ob::alpha(p.text, 0.08f);
  }
  Div name = ob::text(std::move(label), 13, p.muted);
  // A fixed label width that may not shrink keeps the values of all rows starting at the same
  // place.
  name.style().size.width = Length(px(110));
  name.style().flex_shrink = 0.0f;
  Div cell = div();
  ob::style::flex(cell.style(), true, 8);
  cell.style().align_items = AlignItems::Center;
  cell.style().flex_grow = 1.0f;
  cell.style().flex_shrink = 1.0f;
  cell.style().flex_basis = Length(px(0));
  cell.style().min_size.width = Length(px(0));
  return std::move(row).child(std::move(name)).child(std::move(cell).child(std::move(value)));
}

}  // namespace

// Shared by completing and skipping. Either way the setup state goes and the background is put
// right; adopting the default agent and opening folders happen on Completed alone.
void Desktop::finish_setup(SetupOutcome outcome, Window& window, Cx& cx) {
  // 1.
  if (!setup)
    return;
  // Taken out before anything else, so `setup` is already empty during the calls below and a
  // second call returns at once. `old` keeps the folders, picks and images available until the
  // end.
  std::optional<ob::Setup> old = std::exchange(setup, std::nullopt);
  App& app = cx.app();
  // 2.
  if (old->art) {
    app.drop_image(old->art->first, &window);
    app.drop_image(old->art->second, &window);
  }
  // 3.
  if (old->calm_playing) {
    const std::optional<std::filesystem::path>& saved = settings.background;
    const std::optional<std::filesystem::path>& video = old->welcome_video;
    // True when the video playing now is also what the settings ask for: neither has a path, or
    // both have and they name the same file. One path without the other counts as different.
    const bool kept = (!saved && !video) || (saved && video && bg::same_path(saved->string(), video->string()));
    if (kept) {
      // The right video is already running, so it is not loaded again; just its sound and pause
      // state go back to normal. With background_sound off it stays muted whatever mute_sound
      // says.
      video_covered = video_covered_at(window.visibility());
      send_video(bg::Mute{settings.background_sound ? mute_sound : true});
      send_video(bg::Pause{video_pause()});
    } else {
      // The setup's video has to go. A load still pending is dropped first, so it cannot be taken
      // for the one started below; then the wallpaper is emptied before its image is released,
      // leaving no reference to it there.
      pending_background.reset();
      if (std::optional<Wallpaper> shown = std::exchange(wallpaper, std::nullopt); shown && shown->image)
        app.drop_image(shown->image, &window);
      video_covered = video_covered_at(window.visibility());
      // With no saved background there is nothing to load, and the plain backdrop is applied
      // instead.
      if (saved)
        load_background(saved->string(), window, cx);
      else
        apply_backdrop(window, cx);
    }
  }
  // The agent the setup found for the first thread, so that thread never
  // starts with one the setup has just reported missing.
  if (outcome == SetupOutcome::Completed)
    static_cast<void>(ai::preferences::adopt_default(old->statuses, old->picked, app));
  // 4.
  if (!(outcome == SetupOutcome::Skipped && old->rerun)) {
    // Skipping a setup that was run again does not come here, so the record of the earlier run
    // stays. The step is stored as Done even for a first skip; `outcome` is what tells the two
    // apart.
    settings.onboarding = settings::Onboarding{ob::k_setup_version, SetupStep::Done, ob::now_seconds(), outcome};
    // Marked before save_state is called, so the new record is already flagged as a change when
    // saving starts.
    settings_dirty = true;
    save_state(window, cx);
  }
  // 5.
  window.focus(focus);
  window.refresh();
  // 6.
  if (outcome == SetupOutcome::Completed && !old->folders.empty()) {
    for (const std::filesystem::path& folder : old->folders)
      set_project(folder, window, cx);
    // Sets the first folder once more so that it is the last one set: for A, B and C the calls are
    // A, B, C, A. A single folder needs no second call.
    if (old->folders.size() >= 2)
      set_project(old->folders.front(), window, cx);
  }
  // 7.
  cx.notify();
  // The old state is let go only here, because the folder loop above still reads from it.
  old.reset();
}

// Adds up the imports of all panels that are still alive. Panels with 5 and 3 rows, of which 4 and
// 1 are finished, give 5 of 8. None is returned when there is no setup, no import, or no living
// panel with rows, and done_step then leaves out the row.
std::optional<ob::ImportProgress> Desktop::import_progress(const App& app) const {
  if (!setup || setup->importing.empty())
    return std::nullopt;
  ob::ImportProgress progress;
  bool any = false;
  for (const auto& [weak, subscription] : setup->importing) {
    // The references are weak, so a panel may be gone by now; its chats then drop out of the
    // totals.
    std::optional<Entity<ai::Ai>> panel = weak.upgrade();
    if (!panel)
      continue;
    const ai::Ai& ai = panel->read(app);
    if (ai.import.rows.empty())
      continue;
    any = true;
    progress.total += ai.import.rows.size();
    progress.finished += ai.import.finished();
    progress.copied += ai.import.copied();
  }
  if (!any)
    return std::nullopt;
  return progress;
}

// Needs `setup` to be set. It changes no state itself; the changes come from the handlers on its
// buttons.
AnyElement Desktop::done_step(Window& window, Cx& cx) {
  App& app = cx.app();
  const ob::Palette& p = ob::palette_of(app);
  const ob::Setup& s = *setup;

  // The badge.
  Div badge = div();
  ob::style::radius(badge.style(), 9999);
  ob::style::fill(badge.style(), ob::alpha(p.accent, 0.16f));
  ob::style::border(badge.style(), 1, ob::alpha(p.accent, 0.35f));
  ob::style::center(badge.style());
  badge = auto(std::move(badge)).child(ob::icon(kit::Symbol::Check, 26, p.accent));
  auto grown = with_animation(
      std::move(badge).id("setup-done-badge"),
      ElementId::named_integer(SharedString::from_static("setup-done-badge"), s.step_serial),
      Animation(std::chrono::duration_cast<Duration>(std::chrono::milliseconds(600))).with_easing(&easing::linear),
      [](Stateful<Div> shown, float t) {
        const float side = ob::badge_size(t);
        shown.style().size.width = Length(px(side));
        shown.style().size.height = Length(px(side));
        shown.style().opacity = std::min(t, 1.0f);
        return shown;
      });
  // The outer box keeps 56 by 56 throughout, so the growing badge does not move the heading and
  // text around it.
  Div box = div();
  ob::style::size(box.style(), 56, 56);
  ob::style::center(box.style());
  Div top = div();
  ob::style::flex(top.style(), true, 0);
  top.style().margin.bottom = Length(px(10));
  top = auto(std::move(top)).child(std::move(box).child(into_any_element(std::move(grown))));

  // The summary.
  std::vector<ob::Provider> ready;
  for (const ob::Provider provider : s.picked)
    if (ob::signed_in(s.statuses, provider))
      ready.push_back(provider);
  // `ready` is a subset of the picks, so this cannot go below zero, and ready plus needing is
  // always the number picked.
  const std::size_t needing = s.picked.size() - ready.size();
  Div agents = div();
  ob::style::flex(agents.style(), true, 8);
  agents.style().align_items = AlignItems::Center;
  if (!ready.empty()) {
    Div marks = div();
    ob::style::flex(marks.style(), true, 6);
    for (const ob::Provider provider : ready)
      marks = auto(std::move(marks)).child(ob::icon(done_mark(provider), 15, p.text));
    agents = auto(std::move(agents)).child(std::move(marks));
  }
  agents = auto(std::move(agents)).child(SharedString(ob::agents_summary(ready.size(), needing, s.picked.size())));
  // The separator goes before each name but the first, so two folders read "a, b" with nothing
  // trailing.
  std::string names;
  for (const std::filesystem::path& folder : s.folders)
    names += (names.empty() ? "" : ", ") + projects::folder_name(folder);
  Div folders = ob::text(s.folders.empty() ? std::string("None yet \u00b7 open one any time") : names, 13, std::nullopt);
  folders.style().min_size.width = Length(px(0));
  folders.style().overflow.x = Overflow::Hidden;
  folders.style().text.white_space = WhiteSpace::Nowrap;
  folders.style().text.text_overflow = TextOverflow::truncate(SharedString::from_static("\u2026"));
  Div summary = div();
  ob::style::flex(summary.style(), false, 0);
  ob::style::radius(summary.style(), 12);
  ob::style::border(summary.style(), 1, ob::alpha(p.text, 0.08f));
  ob::style::fill(summary.style(), ob::alpha(p.text, 0.035f));
  summary = std::move(summary)
                .child(done_summary_row(p, "Agents", into_any_element(std::move(agents)), false))
                .child(done_summary_row(
                    p, "Look",
                    into_any_element(ob::text(ob::look_summary(settings.theme, settings.dark, s.calm_playing,
                                                               settings.background.has_value()),
                                              13, std::nullopt)),
                    true))
                .child(done_summary_row(p, s.folders.size() < 2 ? "Project" : "Projects", into_any_element(std::move(folders)),
                                   true));
  // The row exists only if an import has rows. The spinner uses the same test as
  // past_chats_summary, so it shows exactly while the text says "Copying".
  if (std::optional<ob::ImportProgress> progress = import_progress(app)) {
    Div value = div();
    ob::style::flex(value.style(), true, 8);
    value.style().align_items = AlignItems::Center;
    if (progress->finished < progress->total)
      value = auto(std::move(value)).child(tavrolith_ui::loader::Loader{std::nullopt, px(13), 5});
    value = auto(std::move(value)).child(
        SharedString(ob::past_chats_summary(*progress, s.folders.size())));
    summary = auto(std::move(summary)).child(done_summary_row(p, "Past chats", into_any_element(std::move(value)), true));
  }

  // The key hints.
  Div hints = div();
  ob::style::flex(hints.style(), true, 18);
  hints.style().justify_content = AlignContent::Center;
  hints.style().align_items = AlignItems::Center;
  hints.style().margin.top = Length(px(18));
  ob::style::font(hints.style(), 12, p.muted);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> k_hints = {{
      {"new-thread", "New thread"}, {"search-threads", "Search"}, {"open-settings", "Settings"}}};
  for (const auto& [id, label] : k_hints) {
    // Looked up at drawing time; a command without a key text is left out rather than shown with
    // an empty keycap.
    std::optional<std::string> keys = shortcuts::keycap_text(id, app);
    if (!keys)
      continue;
    Div hint = div();
    ob::style::flex(hint.style(), true, 6);
    hint.style().align_items = AlignItems::Center;
    hint = auto(std::move(hint)).child(kit::keycap(std::move(*keys), app)).child(SharedString(std::string(label)));
    hint = auto(std::move(hint)).role(A11yRole::Paragraph).aria_label(SharedString(std::string(label)));
    const std::string name = "setup-hint-" + std::string(id);
    hints = auto(std::move(hints)).child(ob::authored(std::move(hint).id(ElementId(SharedString(name))), name));
  }
  Div content = div();
  ob::style::flex(content.style(), false, 0);
  content = auto(std::move(content)).child(std::move(summary).id("setup-summary")).child(std::move(hints));

  // The footer.
  const bool found = std::any_of(s.finders.begin(), s.finders.end(),
                                 [](const auto& entry) { return !entry.second.results.empty(); });
  Div footer = div();
  ob::style::flex(footer.style(), true, 8);
  footer.style().align_items = AlignItems::Center;
  footer.style().size.width = Length(relative(1));
  Div space = div();
  space.style().flex_grow = 1.0f;
  footer = std::move(footer)
               .child(back_button(found ? SetupStep::Import : SetupStep::Project, cx))
               .child(std::move(space))
               .child(ob::primary("setup-finish", ob::finish_label(s.folders), true, p)
                          .on_click(Window::listener_for<ClickEvent>(
                              cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
                                // Completed is what makes finish_setup adopt the default agent and
                                // open the folders named on this button.
                                d.finish_setup(SetupOutcome::Completed, w, dcx);
                              })));
  return step_frame("You're all set", "Here's what is ready. Anything missing shows up later, right where it matters.",
                    into_any_element(std::move(content)), into_any_element(std::move(footer)),
                    into_any_element(std::move(top)), window, cx);
}

}  // namespace desktop::shell
