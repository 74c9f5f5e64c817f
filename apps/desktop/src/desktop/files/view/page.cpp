// The Files page root: the tab reveal that a changed layout needs, the tree
// keys while the page itself holds the focus, the sidebar with its divider
// drag, the document canvas, and the palette drawn over the whole window
// while it is open; and the small builders the page's views share.
#include "desktop/files/view/page.h"

#include <optional>
#include <utility>

#include "base/text.h"
#include "desktop/files/fs/text.h"
#include "desktop/palette/palette.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/window/window.h"

namespace desktop::files {

namespace view {

namespace style = view_style;

tavrolith_ui::theme::Palette palette(const fendrel::App& app) {
  if (app.has_global<tavrolith_ui::theme::Palette>())
    return app.global<tavrolith_ui::theme::Palette>();
  return tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
}

fendrel::Div row(float gap) {
  fendrel::Div made = fendrel::div();
  style::row(made.style());
  made.style().align_items = fendrel::AlignItems::Center;
  if (gap > 0)
    style::gap(made.style(), gap);
  return made;
}

fendrel::Div column(float gap) {
  fendrel::Div made = fendrel::div();
  style::column(made.style());
  if (gap > 0)
    style::gap(made.style(), gap);
  return made;
}

fendrel::Div one_line_text(std::string text, float size, fendrel::Hsla color) {
  fendrel::Div line = fendrel::div().truncate();
  style::text(line.style(), size, 400, color);
  line.style().min_size.width = fendrel::Length(fendrel::px(0));
  return std::move(line).child(fendrel::SharedString(std::move(text)));
}

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      c = ' ';
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return base::unicode::show_hidden(fs::lossy(path)); }

std::string file_name(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  return name.empty() ? std::string() : path_text(name);
}

tavrolith_ui::components::Icon sized_icon(tavrolith_ui::components::Symbol symbol, float size, fendrel::Hsla color) {
  tavrolith_ui::components::Icon made = tavrolith_ui::components::icon(symbol);
  made.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(size)),
                                                               fendrel::Length(fendrel::px(size))};
  made.style().flex_shrink = 0.0f;
  return std::move(made).text_color(color);
}

}  // namespace view

fendrel::Stateful<fendrel::Div> Files::render(fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();

  // The active tab is scrolled into view once the layout it sits in moved:
  // the first frame, a resize, a sidebar toggle, a change of the strip.
  const float viewport = window.viewport_size().width.value();
  const float strip = tab_scroll.bounds().size.width.value();
  const RevealedSidebar sidebar_now = sidebar_shown ? RevealedSidebar::Shown : RevealedSidebar::Hidden;
  if (revealed_sidebar == RevealedSidebar::Never || revealed_sidebar != sidebar_now ||
      revealed_viewport_width != std::optional<float>(viewport) || revealed_tab_width != std::optional<float>(strip)) {
    revealed_viewport_width = viewport;
    revealed_tab_width = strip;
    revealed_sidebar = sidebar_now;
    reveal_document(window, cx);
  }

  fendrel::Div root = fendrel::div();
  {
    fendrel::StyleRefinement& s = root.style();
    view_style::full(s);
    view_style::row(s);
    s.min_size.width = fendrel::Length(fendrel::px(0));
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
    s.position = fendrel::Position::Relative;
  }
  // The page's handle is the tree's Tab stop while the sidebar shows it, and
  // the page's own otherwise.
  if (!sidebar_shown) {
    root = auto(std::move(root)).track_focus(focus_handle);
    first_control.on_render(window);
  } else if (loading_for_keys) {
    // A file opened with the keys (from the palette) takes them once read;
    // they wait here meanwhile, not in the tree, which a reader would
    // otherwise hear between the palette and the editor.
    root = auto(std::move(root)).track_focus(focus_handle);
  }
  root = auto(std::move(root))
             .on_key_down(cx.listener<fendrel::KeyDownEvent>(
                 [](Files& page, const fendrel::KeyDownEvent& event, fendrel::Window& window, Cx& cx) {
                   // Keys meant for the editor or the query pass on; every
                   // key that reaches the page itself ends here.
                   if (window.focused() != std::optional<fendrel::FocusId>(page.focus_handle.id()))
                     return;
                   page.tree_key(event.keystroke.key, window, cx);
                   cx.app().set_propagate_event(false);
                   cx.notify();
                 }))
             .on_drag_move<tavrolith_ui::components::SidebarDivider>(shell::sidebar_drag(cx, &Files::sidebar_width));

  if (sidebar_shown)
    root = auto(std::move(root)).child(view::sidebar(*this, window, cx));
  root = auto(std::move(root)).child(view::canvas(*this, window, cx));
  if (sidebar_shown)
    root = auto(std::move(root))
               .child(tavrolith_ui::components::column_divider<tavrolith_ui::components::SidebarDivider>(
                   "files-sidebar-divider", sidebar_width, app));
  if (search_mode != SearchMode::Closed && app.has_global<tavrolith_ui::theme::Palette>()) {
    palette::Dismiss dismiss = [self = cx.weak_entity()](fendrel::Window& window, fendrel::App& app) {
      app.set_propagate_event(false);
      if (std::optional<fendrel::Entity<Files>> page = self.upgrade())
        app.update_entity(*page, [&](Files& files, Cx& fcx) { files.dismiss_palette(window, fcx); });
    };
    root = auto(std::move(root))
               .child(palette::overlay("file-palette", std::move(dismiss),
                                       fendrel::into_any_element(search_palette(window, cx)), window, app));
  }
  return std::move(root).id(fendrel::ElementId(fendrel::SharedString::from_static("files-page")));
}

}  // namespace desktop::files
