/*
 * Shows one diagnostic's message in a hover_popover::Popover anchored to the text range it covers.
 * The entity keeps a weak editor handle and a shared read-only entry; each render upgrades the
 * handle, looks up the severity's colours and builds a fresh popover. Measuring and placing happen
 * later, in the popover's own layout.
 */
#include "fendrel_component/input/diagnostic_popover.h"

#include <optional>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_component/highlighter/diagnostic_styles.h"
#include "fendrel_component/input/hover_popover.h"
#include "fendrel_component/input/popovers.h"

namespace fendrel_component::input::diagnostic_popover {

using namespace fendrel;
namespace styles = highlighter::diagnostic_styles;

Entity<DiagnosticPopover> DiagnosticPopover::make(const DiagnosticEntry& entry, const Entity<EditorState>& editor,
                                                  App& app) {
  auto copy = std::make_shared<const DiagnosticEntry>(entry);
  return app.new_entity<DiagnosticPopover>([&](Context<DiagnosticPopover>&) {
    return DiagnosticPopover(editor.downgrade(), std::move(copy));
  });
}

AnyElement DiagnosticPopover::render(Window&, Context<DiagnosticPopover>& cx) {
  std::optional<Entity<EditorState>> editor = m_editor.upgrade();
  if (!editor)
    return into_any_element(Empty{});
  const App& app = cx.app();
  const auto severity = m_diagnostic->diagnostic.severity;
  const Hsla border = styles::diagnostic_border(severity, app);
  const Hsla background = styles::diagnostic_background(severity, app);
  const Hsla foreground = styles::diagnostic_foreground(severity, app);

  // The message and colour are captured by value because the popover calls this builder during its
  // layout, after render has returned.
  hover_popover::Popover popover(
      ElementId::name(SharedString::from_static("diagnostic-popover")), std::move(*editor),
      m_diagnostic->range.start, m_diagnostic->range.end,
      [message = m_diagnostic->diagnostic.message, foreground](Window& window, App& app) {
        return into_any_element(
            popovers::render_markdown(SharedString::from_static("message"), message, window, app, foreground));
      });
  // Popover::request_layout refines its surface with this style last, so these values replace its
  // defaults: vertical padding drops from 0.25 to 0.125 rem, and the severity's background and
  // border win over the popup style.
  StyleRefinement& style = popover.style();
  style.padding.top = DefiniteLength(rems(0.125f));
  style.padding.bottom = DefiniteLength(rems(0.125f));
  style.padding.left = DefiniteLength(rems(0.25f));
  style.padding.right = DefiniteLength(rems(0.25f));
  style.background = Fill(background);
  style.text.color = foreground;
  style.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  style.border_color = border;
  return into_any_element(std::move(popover));
}

}  // namespace fendrel_component::input::diagnostic_popover
