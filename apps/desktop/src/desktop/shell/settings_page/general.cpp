// The General block's switches (reduced motion, alert sounds, asking
// before a hand-off) and its button that runs the first-run setup again;
// and the zoom stepper, which the setup's appearance step shows too.
#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/preferences.h"
#include "desktop/palette/palette.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/settings_page/rows.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/window/window.h"
#include "fendrel_base/reduce_motion/reduce_motion.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/switches.h"

namespace desktop::shell {

using namespace fendrel;
namespace settings_kit = settings_page;
namespace kit = tavrolith_ui::components;
using fendrel_component::button::Button;

namespace {

using GeneralCx = Context<Desktop>;
using Preferences = ai::preferences::Preferences;

// A switch whose toggle runs `body` in an update of the desktop.
template <class F>
AnyElement general_switch(const char* id, bool on, const char* label, GeneralCx& cx, F body) {
  return kit::setting_switch(
      settings_kit::element(id), on, SharedString::from_static(label),
      [weak = cx.weak_entity(), body](bool value, Window& window, App& app) {
        std::optional<Entity<Desktop>> self = weak.upgrade();
        if (!self)
          return;
        app.update_entity(*self, [&](Desktop& d, GeneralCx& dcx) { body(d, value, window, dcx); });
      },
      cx.app());
}

// One step of the stepper: its button, labelled with the keys that do the
// same.
AnyElement general_zoom_button(SharedString id, int step, std::uint16_t percent, Hsla border, GeneralCx& cx) {
  const bool out = step < 0;
  const char* name = out ? "Zoom out" : "Zoom in";
  const std::string keys = palette::key_hint(out ? "secondary--" : "secondary-=");
  // The tooltip shows the keys beside the name; a reader hears the name
  // and the keys apart, as the press's key binding.
  Button button = kit::icon_button(ElementId(std::move(id)), SharedString(name), out ? kit::Symbol::Minus : kit::Symbol::Plus)
                      .tooltip(SharedString(fmt::format("{} \u00b7 {}", name, keys)))
                      .keyboard_shortcut(SharedString(keys))
                      .disabled(out ? percent <= k_min_zoom_percent : percent >= k_max_zoom_percent);
  view_style::width(button.style(), 28);
  view_style::height(button.style(), 28);
  button.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  button.style().border_color = border;
  button.style().corner_radii =
      CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(settings_kit::k_pill_radius)));
  // The zoom the window has when clicked, which the keys may have moved
  // since this frame.
  button = auto(std::move(button))
               .on_click(Window::listener_for<ClickEvent>(cx.entity(), [step](Desktop& d, const ClickEvent&, Window& w,
                                                                              GeneralCx& dcx) {
                 const int next = std::clamp(static_cast<int>(d.settings.zoom_percent) + step, 0, 65535);
                 d.set_zoom(static_cast<std::uint16_t>(next), w, dcx);
               }));
  return into_any_element(std::move(button));
}

}  // namespace

AnyElement Desktop::zoom_stepper(std::uint16_t percent, SharedString minus_id, SharedString plus_id, Hsla border,
                                 Window&, GeneralCx& cx) {
  Div value = div();
  view_style::width(value.style(), 48);
  value.style().flex_shrink = 0.0f;
  value.style().text.font_size = AbsoluteLength(px(13));
  value.style().text.text_align = TextAlign::Center;
  Div row = div();
  view_style::row(row.style());
  row.style().align_items = AlignItems::Center;
  view_style::gap(row.style(), 4);
  return into_any_element(std::move(row)
                              .child(general_zoom_button(std::move(minus_id), -10, percent, border, cx))
                              .child(std::move(value)
                                         .role(A11yRole::Label)
                                         .aria_label(SharedString(fmt::format("{}%", percent)))
                                         .aria_text_from_content()
                                         .child(SharedString(fmt::format("{}%", percent)))
                                         .id(ElementId::name(SharedString::from_static("zoom-value"))))
                              .child(general_zoom_button(std::move(plus_id), 10, percent, border, cx)));
}

std::vector<AnyElement> Desktop::general_setting(Window&, GeneralCx& cx) {
  App& app = cx.app();
  const tavrolith_ui::theme::Palette& p = settings_kit::palette(app);
  std::vector<AnyElement> rows;

  // The switch shows the flag in force, so an unset choice shows the
  // desktop's own preference. The user's choice is recorded as the user's,
  // so that a later change of the desktop setting does not undo it.
  rows.push_back(into_any_element(
      settings_kit::setting(SharedString::from_static("Reduce motion"),
                            SharedString::from_static("Hovers, menus and disclosures change at once."), app)
          .child(general_switch("reduce-motion", app.reduced_motion(), "Reduce motion", cx,
                                [](Desktop& d, bool value, Window& w, GeneralCx& dcx) {
                                  d.settings.reduce_motion = value;
                                  if (dcx.app().reduced_motion() != value)
                                    fendrel_base::reduce_motion::set_user_reduce_motion(value, dcx.app());
                                  d.apply_settings(w, dcx);
                                }))));

  rows.push_back(into_any_element(
      settings_kit::setting(SharedString::from_static("Alert sounds"),
                            SharedString::from_static("When a thread finishes, fails or needs you in the background."),
                            app)
          .child(general_switch("alert-sounds", settings.alert_sounds, "Alert sounds", cx,
                                [](Desktop& d, bool value, Window& w, GeneralCx& dcx) {
                                  d.settings.alert_sounds = value;
                                  d.apply_settings(w, dcx);
                                }))));

  // The hand-off question lives in the agent preferences, not in the
  // window's settings.
  const bool confirm = !app.has_global<Preferences>() || app.global<Preferences>().confirm_handoff;
  rows.push_back(into_any_element(
      settings_kit::setting(SharedString::from_static("Ask before handing off"),
                            SharedString::from_static("Show what carries over before a thread moves to another agent."),
                            app)
          .child(general_switch("confirm-handoff", confirm, "Ask before handing off", cx,
                                [](Desktop& d, bool value, Window&, GeneralCx& dcx) {
                                  App& a = dcx.app();
                                  // A window made without the program's start holds no
                                  // preferences yet: read the file first, so the other
                                  // choices in it are kept and a file that cannot be
                                  // parsed is left alone.
                                  if (!a.has_global<Preferences>())
                                    a.set_global(d.projects_path ? Preferences::load(d.projects_path->parent_path() /
                                                                                     ai::preferences::k_file_name)
                                                                 : Preferences{});
                                  Preferences& preferences = a.global_mut<Preferences>();
                                  preferences.confirm_handoff = value;
                                  preferences.save();
                                  dcx.notify();
                                }))));

  Button again = settings_kit::page_button(settings_kit::element("run-setup-again"))
                     .label(SharedString::from_static("Run again"))
                     .rounded(fendrel_component::button::ButtonRounded::custom(px(6)));
  again.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  again.style().border_color = p.divider;
  again.style().padding.left = DefiniteLength(px(12));
  again.style().padding.right = DefiniteLength(px(12));
  again.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(settings_kit::k_pill_radius)));
  again = auto(std::move(again))
              .on_click(Window::listener_for<ClickEvent>(cx.entity(), [](Desktop& d, const ClickEvent&, Window& w,
                                                                         GeneralCx& dcx) {
                // The page closes before the setup screen takes the window.
                d.close_settings(w, dcx);
                d.open_setup(settings::SetupStep::Welcome, true, w, dcx);
              }));
  rows.push_back(into_any_element(settings_kit::setting(SharedString::from_static("Setup"),
                                                        SharedString::from_static("Agents, sign-in, look and projects."),
                                                        app)
                                      .child(std::move(again))));
  return rows;
}

}  // namespace desktop::shell
