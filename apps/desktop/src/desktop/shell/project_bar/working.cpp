// The working-threads list of a window: the threads of its own tabs that
// run or carry an outcome the user has not seen, most urgent first; its
// rows, and the popover's open change.
#include <algorithm>
#include <string>
#include <utility>

#include "desktop/ai/status.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/work/work.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/project_bar/project_bar.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/window/window.h"
#include "fendrel_component/root/window_state.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::shell {

using namespace fendrel;
namespace kit = tavrolith_ui::components;

// Walks the window's own tabs in order and pairs each thread that a tab's panel reports with that
// tab's path; working_list turns the pairs into rows. The path has to travel with the thread,
// since a click on the row needs both to open it. With no tabs or no panels the result is empty.
std::vector<std::pair<std::filesystem::path, ai::WorkingThread>> Desktop::working(const App& app) const {
  std::vector<std::pair<std::filesystem::path, ai::WorkingThread>> listed;
  if (projects.tabs.empty() || ais.empty())
    return listed;
  // One reading of the clock serves every tab, so all threads are judged against the same moment.
  const std::int64_t now = ai::thread_view::now();
  for (const projects::Project& tab : projects.tabs) {
    // A tab need not have a panel yet; such a tab adds nothing and the walk goes on.
    const auto panel = ais.find(tab.path);
    if (panel == ais.end())
      continue;
    for (ai::WorkingThread& thread : panel->second.read(app).working_threads(now))
      listed.emplace_back(tab.path, std::move(thread));
  }
  // Lower rank comes first, and the stable sort keeps equal ranks in tab order. Ranks 2 and 0 from
  // the first tab and 0 and 1 from the second come out as 0 (first tab), 0 (second tab), 1, 2.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const auto& a, const auto& b) { return a.second.rank < b.second.rank; });
  return listed;
}

AnyElement Desktop::working_row(std::size_t position, const std::filesystem::path& project,
                                const ai::WorkingThread& thread, Window& window, Cx& cx) {
  App& app = cx.app();
  const project_bar::Palettes p = project_bar::palettes(app);
  const std::string folder = shown_name(project);
  const std::string title = ai::work::one_line(thread.title.view());
  const std::string activity = ai::work::one_line(thread.activity);

  Div mark = div();
  view_style::width(mark.style(), 14);
  view_style::height(mark.style(), 14);
  // The mark and the age keep their size, so a long title or activity has to give way between
  // them.
  mark.style().flex_shrink = 0.0f;
  view_style::row(mark.style());
  mark.style().align_items = AlignItems::Center;
  mark.style().justify_content = AlignContent::Center;
  Div text = project_bar::two_lines(title, folder + " · " + activity, 12, p);
  Div age = div();
  view_style::text(age.style(), 11, 400, p.window.muted);
  age.style().flex_shrink = 0.0f;

  Div content = project_bar::menu_row();
  content = auto(std::move(content))
                .child(std::move(mark).child(ai::mark(thread.state, p.window, window, app)))
                .child(std::move(text))
                .child(std::move(age).child(SharedString(thread.age)));

  // The click comes after this call has returned, while project and thread refer into a vector
  // local to working_list. The handler therefore holds its own copies of the path and the key.
  const std::filesystem::path target = project;
  const std::uint64_t key = thread.thread;
  // The position makes the id unique within the list, but it names the place and not the thread:
  // after a change of order the same id can stand for another thread. What a click opens depends
  // on the captured key alone.
  kit::Button row = kit::Button(ElementId::named_integer(SharedString::from_static("working-thread"), position))
                        .ghost()
                        .accessibility_label(SharedString(title + " in " + folder + ": " +
                                                          std::string(ai::label(thread.state)) + ". " + activity))
                        .child(std::move(content))
                        .on_click(Window::listener_for<ClickEvent>(
                            cx.entity(), [target, key](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
                              d.working_open = false;
                              d.open_thread(target, key, w, dcx);
                              dcx.notify();
                            }));
  StyleRefinement& s = row.style();
  s.size.width = Length(relative(1));
  // Two lines of text and their gap, with room above and below.
  s.size.height = Length(px(52));
  // Without this the column would squeeze the rows into its 320 limit instead of letting them
  // overflow and scroll.
  s.flex_shrink = 0.0f;
  s.padding.left = s.padding.right = DefiniteLength(px(10));
  s.justify_content = AlignContent::FlexStart;
  return into_any_element(std::move(row));
}

AnyElement Desktop::working_list(Window& window, Cx& cx) {
  const App& app = cx.app();
  Div header = div();
  view_style::pad(header.style(), 8, 10, 8, 10);
  header.style().flex_shrink = 0.0f;
  header = auto(std::move(header)).child(kit::section_label(SharedString::from_static("Working"), app));

  Div rows = div();
  view_style::column(rows.style());
  // Six rows of 52 take 312 and fit whole; a seventh makes 364, and the list scrolls. The scroll
  // body below carries the same limit, so change both together.
  rows.style().max_size.height = Length(px(320));
  rows.style().min_size.height = Length(px(0));
  // The rows are built from references into this vector, which must outlive the loop. When it is
  // empty the popover shows only its header.
  const std::vector<std::pair<std::filesystem::path, ai::WorkingThread>> listed = working(app);
  for (std::size_t i = 0; i < listed.size(); ++i)
    rows = auto(std::move(rows)).child(working_row(i, listed[i].first, listed[i].second, window, cx));
  tavrolith_ui::soft::MenuScroll body(std::move(rows).id(ElementId(SharedString::from_static("working-rows"))));
  body = auto(std::move(body)).fade_color(tavrolith_ui::soft::floating_fade_color(app));
  body.style().max_size.height = Length(px(320));

  Div list = div();
  view_style::column(list.style());
  list.style().size.width = Length(relative(1));
  list = auto(std::move(list)).child(std::move(header)).child(std::move(body).render(window, cx.app()));
  return into_any_element(std::move(list).id(ElementId(SharedString::from_static("working-list"))));
}

// Takes the wanted state rather than flipping the present one, so a repeated call with the same
// value leaves the popover as it is. Closing leaves any attention notification in place.
void Desktop::working_menu(bool open, Window& window, Cx& cx) {
  working_open = open;
  // The user now looks at the threads that wanted attention.
  if (open)
    fendrel_component::root::WindowExt::remove_notification<ThreadAttention>(window, cx.app());
  window.refresh();
  cx.notify();
}

}  // namespace desktop::shell
