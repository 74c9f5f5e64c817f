#include "fendrel_base/sheet/sheet.h"

#include "fendrel_base/actions/actions.h"
#include "fendrel_base/dialog/modal_host.h"
#include "fendrel_base/focus_trap/focus_trap.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel_base::sheet {

using namespace fendrel;

Sheet::Sheet(App& app)
    : m_focus_handle(app.focus_handles()),
      m_on_dismiss(std::make_shared<const DismissCallback>([](Window&, App&) {})),
      m_on_close(std::make_shared<const CloseCallback>([](const ClickEvent&, Window&, App&) {})) {}

Sheet&& Sheet::on_dismiss(DismissCallback f) && {
  m_on_dismiss = std::make_shared<const DismissCallback>(std::move(f));
  return std::move(*this);
}

Sheet&& Sheet::on_close(CloseCallback f) && {
  m_on_close = std::make_shared<const CloseCallback>(std::move(f));
  return std::move(*this);
}

Anchored Sheet::render(Window& window, App&) && {
  // One name for every sheet: two drawn at once share the host's id and the
  // trap's.
  Stateful<Div> host = std::move(m_base).id("sheet-host");
  dialog::cover_viewport(host.style(), window);
  std::move(host).key_context(KeyContext::parse("Sheet")).track_focus(m_focus_handle);

  // Nothing refuses, and the action goes on to the listeners further out.
  std::move(host).on_action<actions::Cancel>(
      [on_dismiss = m_on_dismiss, on_close = m_on_close](const actions::Cancel&, Window& window, App& app) {
        app.set_propagate_event(true);
        (*on_dismiss)(window, app);
        (*on_close)(ClickEvent{}, window, app);
      });

  if (m_backdrop) {
    host.push_child(std::move(*m_backdrop));
    if (m_capture_backdrop_presses) {
      const std::optional<Pixels> band = m_pass_through_height;
      host.push_child(into_any_element(dialog::press_catcher(
          band.value_or(px(0)), window,
          [band, closes = m_close_on_backdrop, on_dismiss = m_on_dismiss, on_close = m_on_close](
              const MouseDownEvent& event, Window& window, App& app) {
            if (band && event.position.y < *band)
              return;
            app.set_propagate_event(false);
            if (!closes || event.button != MouseButton::Left)
              return;
            (*on_dismiss)(window, app);
            (*on_close)(ClickEvent{}, window, app);
          })));
    } else {
      host.push_child(into_any_element(dialog::covering_layer()));
    }
  }
  if (m_content)
    host.push_child(std::move(*m_content));
  host.style().refine(m_style);

  return anchored().child(focus_trap::focus_trap(std::move(host), "sheet"_ss, m_focus_handle));
}

}  // namespace fendrel_base::sheet
