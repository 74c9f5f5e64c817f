// The window's root view: the frame's hand-offs to the pages, the root
// element with the window's action listeners, the title bar, the settings
// page's container or the mode page (or its placeholder and empty state),
// the mode rail, the zoom label and the project tab menu.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/panel_ops.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/img.h"
#include "fendrel/key_dispatch/dispatch_tree.h"
#include "fendrel/window/frame.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::shell {

using namespace commands;
using namespace fendrel;
namespace kit = tavrolith_ui::components;
using Palette = tavrolith_ui::theme::Palette;

namespace {

using DesktopCx = Context<Desktop>;

// Attaches one action listener of the root element: `body` runs in an
// update of the desktop.
template <class A>
Div listen(Div root, const Entity<Desktop>& self, void (*body)(Desktop&, const A&, Window&, DesktopCx&)) {
  return std::move(root).template on_action<A>(
      [weak = self.downgrade(), body](const A& action, Window& window, App& app) {
        std::optional<Entity<Desktop>> desktop = weak.upgrade();
        if (!desktop)
          return;
        app.update_entity(*desktop, [&](Desktop& d, DesktopCx& cx) { body(d, action, window, cx); });
      });
}

const Palette* root_palette(const App& app) { return app.has_global<Palette>() ? &app.global<Palette>() : nullptr; }

// Whether the window's focus is on an element of its last drawn frame (or
// nowhere). A focus on an element that was not drawn gives the window's
// keys no path to any listener.
bool focus_drawn(const Window& window) {
  const std::optional<FocusId> focused = window.focused();
  return !focused || window.rendered_frame().dispatch_tree.node_for_focus(*focused).has_value();
}

// The root element with the window's 32 action listeners, in their order,
// and the pointer released outside it.
Div with_window_listeners(Div root, const Entity<Desktop>& self) {
  root = listen<ShowSettings>(std::move(root), self, [](Desktop& d, const ShowSettings&, Window& w, DesktopCx& cx) {
    d.show_settings(w, cx);
  });
  root = listen<ZoomIn>(std::move(root), self, [](Desktop& d, const ZoomIn&, Window& w, DesktopCx& cx) {
    d.set_zoom(static_cast<std::uint16_t>(std::min<unsigned>(d.settings.zoom_percent + 10u, 65535u)), w, cx);
  });
  root = listen<ZoomOut>(std::move(root), self, [](Desktop& d, const ZoomOut&, Window& w, DesktopCx& cx) {
    d.set_zoom(d.settings.zoom_percent < 10 ? 0 : static_cast<std::uint16_t>(d.settings.zoom_percent - 10), w, cx);
  });
  root = listen<ResetZoom>(std::move(root), self,
                           [](Desktop& d, const ResetZoom&, Window& w, DesktopCx& cx) { d.set_zoom(100, w, cx); });
  root = listen<OpenProject>(std::move(root), self,
                             [](Desktop& d, const OpenProject&, Window& w, DesktopCx& cx) { d.open_project(w, cx); });
  root = listen<CloseProject>(std::move(root), self,
                              [](Desktop& d, const CloseProject&, Window& w, DesktopCx& cx) { d.close_project(w, cx); });
  root = listen<NewWindow>(std::move(root), self,
                           [](Desktop& d, const NewWindow&, Window& w, DesktopCx& cx) { d.new_window(w, cx); });
  root = listen<MoveProject>(std::move(root), self,
                             [](Desktop& d, const MoveProject&, Window& w, DesktopCx& cx) { d.move_project(w, cx); });
  root = auto(std::move(root)).on_mouse_up_out(
      MouseButton::Left, Window::listener_for<MouseUpEvent>(self, [](Desktop& d, const MouseUpEvent& event, Window& w,
                                                                     DesktopCx& cx) { d.tab_released(event, w, cx); }));
  root = listen<ProjectMenu>(std::move(root), self, [](Desktop& d, const ProjectMenu&, Window& w, DesktopCx& cx) {
    d.show_project_menu(w, cx);
  });
  root = listen<NextProject>(std::move(root), self, [](Desktop& d, const NextProject&, Window& w, DesktopCx& cx) {
    d.next_project(true, w, cx);
  });
  root = listen<PreviousProject>(std::move(root), self,
                                 [](Desktop& d, const PreviousProject&, Window& w, DesktopCx& cx) {
                                   d.next_project(false, w, cx);
                                 });
  root = listen<ToggleSidebar>(std::move(root), self, [](Desktop& d, const ToggleSidebar&, Window& w, DesktopCx& cx) {
    d.toggle_sidebar(w, cx);
  });
  root = listen<FindFile>(std::move(root), self,
                          [](Desktop& d, const FindFile&, Window& w, DesktopCx& cx) { d.find_files(files::SearchMode::FileNames, w, cx); });
  root = listen<FindText>(std::move(root), self,
                          [](Desktop& d, const FindText&, Window& w, DesktopCx& cx) { d.find_files(files::SearchMode::Text, w, cx); });
  root = listen<SearchThreads>(std::move(root), self, [](Desktop& d, const SearchThreads&, Window& w, DesktopCx& cx) {
    d.search_threads(w, cx);
  });
  root = listen<NewThread>(std::move(root), self, [](Desktop& d, const NewThread&, Window& w, DesktopCx& cx) {
    d.thread_key(w, cx, [](ai::Ai& a, Window& aw, Context<ai::Ai>& acx) { a.new_thread(aw, acx); });
  });
  root = listen<PreviousThread>(std::move(root), self,
                                [](Desktop& d, const PreviousThread&, Window& w, DesktopCx& cx) {
                                  d.thread_key(w, cx, [](ai::Ai& a, Window& aw, Context<ai::Ai>& acx) {
                                    a.step_thread(false, aw, acx);
                                  });
                                });
  root = listen<NextThread>(std::move(root), self, [](Desktop& d, const NextThread&, Window& w, DesktopCx& cx) {
    d.thread_key(w, cx, [](ai::Ai& a, Window& aw, Context<ai::Ai>& acx) { a.step_thread(true, aw, acx); });
  });
  root = listen<ThreadBack>(std::move(root), self, [](Desktop& d, const ThreadBack&, Window& w, DesktopCx& cx) {
    d.thread_key(w, cx, [](ai::Ai& a, Window& aw, Context<ai::Ai>& acx) { a.revisit(true, aw, acx); });
  });
  root = listen<ThreadForward>(std::move(root), self, [](Desktop& d, const ThreadForward&, Window& w, DesktopCx& cx) {
    d.thread_key(w, cx, [](ai::Ai& a, Window& aw, Context<ai::Ai>& acx) { a.revisit(false, aw, acx); });
  });
  root = listen<JumpToThread>(std::move(root), self, [](Desktop& d, const JumpToThread& jump, Window& w, DesktopCx& cx) {
    const std::uint64_t index = jump.index;
    d.thread_key(w, cx, [index](ai::Ai& a, Window& aw, Context<ai::Ai>& acx) {
      const std::vector<std::size_t> shown = a.visible_threads();
      if (index < shown.size())
        a.select_thread(shown[static_cast<std::size_t>(index)], aw, acx);
    });
  });
  root = listen<FindInThread>(std::move(root), self, [](Desktop& d, const FindInThread&, Window& w, DesktopCx& cx) {
    d.find_in_thread(w, cx);
  });
  root = listen<RefreshFiles>(std::move(root), self,
                              [](Desktop& d, const RefreshFiles&, Window& w, DesktopCx& cx) { d.refresh_files(w, cx); });
  root = listen<SaveFile>(std::move(root), self,
                          [](Desktop& d, const SaveFile&, Window& w, DesktopCx& cx) { d.save_file(w, cx); });
  root = listen<CloseFile>(std::move(root), self,
                           [](Desktop& d, const CloseFile&, Window& w, DesktopCx& cx) { d.close_file(w, cx); });
  root = listen<ShowAi>(std::move(root), self,
                        [](Desktop& d, const ShowAi&, Window& w, DesktopCx& cx) { d.set_mode(Mode::Ai, w, cx); });
  root = listen<ShowFiles>(std::move(root), self, [](Desktop& d, const ShowFiles&, Window& w, DesktopCx& cx) {
    d.set_mode(Mode::Files, w, cx);
  });
  root = listen<ShowTerminal>(std::move(root), self, [](Desktop& d, const ShowTerminal&, Window& w, DesktopCx& cx) {
    d.set_mode(Mode::Terminal, w, cx);
  });
  root = listen<NewTerminal>(std::move(root), self,
                             [](Desktop& d, const NewTerminal&, Window& w, DesktopCx& cx) { d.new_terminal(w, cx); });
  root = listen<ShowGit>(std::move(root), self,
                         [](Desktop& d, const ShowGit&, Window& w, DesktopCx& cx) { d.set_mode(Mode::Git, w, cx); });
  root = listen<ShowAiSettings>(std::move(root), self,
                                [](Desktop& d, const ShowAiSettings&, Window& w, DesktopCx& cx) {
                                  d.set_mode(Mode::AiSettings, w, cx);
                                });
  root = listen<ToggleDarkMode>(std::move(root), self,
                                [](Desktop& d, const ToggleDarkMode&, Window& w, DesktopCx& cx) { d.toggle_dark(w, cx); });
  return root;
}

// The zoom label over the content.
AnyElement zoom_label(std::uint16_t percent, const App& app) {
  const Palette* palette = root_palette(app);
  Div label = tavrolith_ui::soft::floating(div(), 6, app);
  if (palette && !palette->glass) {
    label.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    label.style().border_color = palette->border;
  }
  view_style::pad(label.style(), 6, 12, 6, 12);
  label.style().text.font_size = AbsoluteLength(px(12));
  if (palette)
    label.style().text.color = palette->text;
  Div row = div();
  row.style().position = Position::Absolute;
  row.style().inset.top = Length(px(k_header_height));
  row.style().inset.left = Length(px(0));
  row.style().size.width = Length(relative(1));
  view_style::row(row.style());
  row.style().justify_content = AlignContent::Center;
  return into_any_element(std::move(row).child(
      std::move(label)
          .id(ElementId(SharedString::from_static("zoom-level")))
          .child(SharedString("Zoom " + std::to_string(percent) + "%"))));
}

// A picture covering the window grown by one picture pixel on every side.
Img cover_picture(const std::shared_ptr<const fendrel::RenderImage>& image, float width, float height, const char* id) {
  const Size<DevicePixels> size = image->size(0);
  const float iw = static_cast<float>(size.width.value());
  const float ih = static_cast<float>(size.height.value());
  const float grow = iw > 0 && ih > 0 ? std::max(width / iw, height / ih) : 0.0f;
  Img picture = img(ImageSource(image)).object_fit(ObjectFit::Cover);
  picture.style().position = Position::Absolute;
  picture.style().inset.left = Length(px(-grow));
  picture.style().inset.top = Length(px(-grow));
  picture.style().size.width = Length(px(width + 2 * grow));
  picture.style().size.height = Length(px(height + 2 * grow));
  return std::move(picture).id(ElementId(SharedString::from_static(id)));
}

}  // namespace

std::optional<AnyElement> Desktop::wallpaper_picture(float width, float height) const {
  if (!wallpaper || !wallpaper->image)
    return std::nullopt;
  return into_any_element(cover_picture(wallpaper->image, width, height, "desktop-wallpaper"));
}

Div Desktop::render(Window& window, DesktopCx& cx) {
  const App& app = cx.app();
  const Palette* palette = root_palette(app);
  const Size<Pixels> viewport = window.viewport_size();
  const float width = viewport.width.value();

  // The window's appearance follows the glass preset while no wallpaper
  // shows.
  const bool blurred = palette && palette->choice == tavrolith_ui::theme::ThemeChoice::TavrolithGlass && !wallpaper &&
                       !pending_background;
  if (cached_dark != blurred) {
    cached_dark = blurred;
    window.platform_window().set_background_appearance(blurred ? WindowBackgroundAppearance::Blurred
                                             : WindowBackgroundAppearance::Opaque);
  }
  if (!(cached_scale == width)) {
    cached_scale = width;
    reveal_active_tab(window, cx);
  }
  if (setup) {
    Div screen = div();
    view_style::full(screen.style());
    return auto(std::move(screen)).child(setup_screen(window, cx));
  }

  // A page may focus an element it does not draw (or no longer draws): once
  // this frame is drawn, the root takes such a focus back, so that the
  // window's keys keep reaching it after a mode switch.
  if (!focus_drawn(window)) {
    cx.defer_in(window, [](Desktop& d, Window& w, DesktopCx&) {
      if (!focus_drawn(w))
        w.focus(d.focus);
    });
  }

  const bool wide = !(width < k_narrow_width);
  if (wide)
    narrow_sidebar = false;
  const bool sidebar_flag = wide ? sidebar : narrow_sidebar;
  cached_narrow = !wide;
  push_to_pages(sidebar_flag, window, cx);

  // The page of this frame, asked for before the title bar so that its
  // sidebar decides the title bar's alignment.
  std::optional<AnyElement> page;
  float sidebar_width = 0;
  if (settings_open) {
    sidebar_width = !wide ? 0.0f : (sidebar ? k_sidebar_width : 0.0f);
  } else {
    switch (mode) {
      case Mode::Ai:
      case Mode::AiSettings:
        if (std::optional<Entity<ai::Ai>> panel = ai(window, cx)) {
          const ai::Ai& a = panel->read(cx.app());
          // The bar lines up with the thread list only while the list
          // itself shows, not while the saved chats load or failed to.
          sidebar_width = a.sidebar_visible && !panel::busy(a) ? a.sidebar_width : 0.0f;
          page = into_any_element(*panel);
        }
        break;
      case Mode::Files:
        if (std::optional<Entity<files::Files>> files_of = files_page(window, cx)) {
          sidebar_width = files_of->read(cx.app()).shown_sidebar_width();
          page = into_any_element(*files_of);
        }
        break;
      case Mode::Terminal:
        if (std::optional<Entity<terminal::Terminals>> shown = terminals_page(window, cx)) {
          sidebar_width = shown->read(cx.app()).shown_sidebar_width();
          page = into_any_element(*shown);
        }
        break;
      case Mode::Git:
        if (std::optional<Entity<git::Git>> shown = git(window, cx)) {
          sidebar_width = shown->read(cx.app()).sidebar_space();
          page = into_any_element(*shown);
        }
        break;
    }
    if (!page)
      sidebar_width = sidebar_flag ? k_sidebar_width : 0.0f;
  }

  Div root = div().id(ElementId(SharedString::from_static("desktop-shell")));
  root = auto(std::move(root)).track_focus(focus).key_context(KeyContext::parse("Tavrolith"));
  view_style::full(root.style());
  view_style::column(root.style());
  root.style().overflow.x = Overflow::Hidden;
  root.style().overflow.y = Overflow::Hidden;
  if (app.has_global<fendrel_component::theme::Theme>()) {
    const fendrel_component::theme::Theme& theme = fendrel_component::theme::Theme::global(app);
    root.style().text.font_family = theme.font_family;
    root.style().text.font_size = AbsoluteLength(theme.font_size);
  }
  if (palette) {
    root.style().text.color = palette->text;
    // The glass look shows the desktop through the window's colour, which
    // stays opaque while a background is still loading.
    Hsla background = palette->outer;
    if (palette->glass && !wallpaper) {
      background = palette->tint;
      if (pending_background)
        background.a = 1;
    }
    root.style().background = Fill(background);
  }
  root = with_window_listeners(std::move(root), cx.entity());
  // The installed background behind everything, over the window grown by
  // one picture pixel on every side (so the frost's soft edge stays out of
  // sight), and the veil that keeps text readable above it.
  if (wallpaper && wallpaper->image && palette) {
    Div veil = div();
    veil.style().position = Position::Absolute;
    veil.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
    veil.style().background = Fill(palette->tint);
    root = auto(std::move(root))
               .child(std::move(*wallpaper_picture(width, viewport.height.value())))
               .child(std::move(veil));
  }
  root = auto(std::move(root)).child(title_bar(sidebar_width, window, cx));

  Div body = div();
  view_style::row(body.style());
  view_style::grow(body.style());
  body.style().min_size.height = Length(px(0));
  body.style().size.width = Length(relative(1));
  if (settings_open) {
    body = auto(std::move(body)).child(settings_page(window, cx));
  } else if (page) {
    // The page is a panel of its own, named by its page: a page key leaves
    // the keys on the window's root, and a reader then stands on the panel
    // of the page shown, as on a toolkit's container given the focus,
    // rather than on the control of the page it left. The agent page's
    // settings are that page's own (their page names itself).
    const Mode shown_page = mode == Mode::AiSettings ? Mode::Ai : mode;
    const ModeFacts& facts = mode_facts(shown_page);
    Div wrapper = div();
    view_style::grow(wrapper.style());
    wrapper.style().size.height = Length(relative(1));
    wrapper.style().min_size.width = Length(px(0));
    body = auto(std::move(body))
               .child(std::move(wrapper)
                          .id(ElementId::name(SharedString(std::string("page-") + facts.rail_id)))
                          .role(A11yRole::TabPanel)
                          .aria_label(SharedString::from_static(facts.label))
                          .a11y_focus(focus)
                          .child(std::move(*page)));
  } else {
    const projects::Project* tab = projects.active_tab();
    std::optional<std::filesystem::path> folder;
    if (tab)
      folder = tab->path;
    Div area = div();
    view_style::row(area.style());
    view_style::grow(area.style());
    area.style().size.height = Length(relative(1));
    area.style().min_size.width = Length(px(0));
    if (sidebar_flag)
      area = auto(std::move(area)).child(placeholder_sidebar(mode, folder, app));
    EmptyCanvas canvas;
    canvas.mode = mode;
    canvas.folder = folder;
    canvas.opening = opening;
    canvas.message = notice;
    canvas.open_keys = shortcuts::keycap_text("open-project", app);
    canvas.open_project = Window::listener_for<ClickEvent>(
        cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, DesktopCx& dcx) { d.open_project(w, dcx); });
    area = auto(std::move(area)).child(empty_canvas(std::move(canvas), app));
    body = auto(std::move(body)).child(std::move(area));
  }
  body = auto(std::move(body)).child(mode_rail(window, cx));
  root = auto(std::move(root)).child(std::move(body));

  if (zoom_task)
    root = auto(std::move(root)).child(zoom_label(settings.zoom_percent, app));
  if (tab_menu)
    root = auto(std::move(root)).child(tab_context_menu(window, cx));
  return root;
}

}  // namespace desktop::shell
