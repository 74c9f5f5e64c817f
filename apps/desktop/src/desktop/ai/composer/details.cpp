// The composer's details panel: the agent's tasks, the queue, the stash,
// the attachment preview, the mention picker's slot and the slash menu.
#include <algorithm>
#include <fstream>
#include <string>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/composer/slash.h"
#include "desktop/ai/work/work.h"
#include "fendrel/window/window.h"
#include "fendrel_base/selectable_text.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;

// A preview reads at most this much of a file.
constexpr std::size_t k_preview_bytes = 64 * 1024;

// A ring of 10 px with a 1 px border of `color`, holding a 4 px dot of the
// same colour when `dot`.
fendrel::Div details_task_ring(fendrel::Hsla color, bool dot) {
  // The ring is a square box rounded into a circle, and the flex settings are there only to centre
  // the dot. Without a dot they have no effect.
  fendrel::Div ring = fendrel::div();
  fendrel::StyleRefinement& s = ring.style();
  s.size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(10)), fendrel::Length(fendrel::px(10))};
  // A radius far beyond half the 10 px side asks for a full circle, so it need not change if the
  // size does.
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
  s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
  s.border_color = color;
  s.display = fendrel::Display::Flex;
  s.align_items = fendrel::AlignItems::Center;
  s.justify_content = fendrel::AlignContent::Center;
  // `details_task_row` asks for the dot only on a task in progress, so a plain ring marks every
  // other task that is not completed.
  if (!dot)
    return ring;
  fendrel::Div inner = fendrel::div();
  inner.style().size =
      fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(4)), fendrel::Length(fendrel::px(4))};
  inner.style().corner_radii =
      fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
  inner.style().background = fendrel::Fill(color);
  return std::move(ring).child(std::move(inner));
}

// Row `index` of the task list: its marker and the task, muted once
// completed.
fendrel::Stateful<fendrel::Div> details_task_row(std::size_t index, const protocol::TaskItem& task,
                                                 const tavrolith_ui::theme::Palette& palette) {
  // Only `Completed` gets the check and the muted text. A task in any other status keeps the
  // normal text colour and is marked by a ring.
  const bool done = task.status == protocol::TaskStatus::Completed;
  fendrel::Div marker = fendrel::div();
  // The slot is 12 px wide and does not shrink, whether it holds the 12 px check or the 10 px
  // ring, so the task texts line up and do not shift when a task completes.
  marker.style().size.width = fendrel::Length(fendrel::px(12));
  marker.style().flex_shrink = 0.0f;
  marker.style().display = fendrel::Display::Flex;
  marker.style().align_items = fendrel::AlignItems::Center;
  marker.style().justify_content = fendrel::AlignContent::Center;
  if (done) {
    tavrolith_ui::components::Icon check = tavrolith_ui::components::icon(Symbol::Check);
    check.style().size =
        fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(12)), fendrel::Length(fendrel::px(12))};
    check.style().text.color = palette.success;
    // `auto(std::move(marker))` moves the element into a temporary, so the chained call works on
    // that and its result is assigned back to the emptied variable. The same pattern is used
    // wherever an element is extended below.
    marker = auto(std::move(marker)).child(std::move(check));
  } else {
    const bool running = task.status == protocol::TaskStatus::InProgress;
    // The accent colour and the dot go together: both depend on `running`, and a task that has not
    // started gets a muted, empty ring.
    marker = auto(std::move(marker)).child(details_task_ring(running ? palette.accent : palette.muted, running));
  }
  fendrel::Div text = composer::line(work::one_line(task.text), 12, done ? palette.muted : palette.text);
  text.style().flex_grow = 1.0f;
  text.style().flex_shrink = 1.0f;
  fendrel::Div row = composer::flex(fendrel::FlexDirection::Row, 8);
  // The row must not shrink. In the height-limited list of `tasks_panel`, rows that gave way would
  // be squashed instead of making the list scroll.
  row.style().flex_shrink = 0.0f;
  row.style().size.height = fendrel::Length(fendrel::px(24));
  row.style().padding.left = row.style().padding.right = fendrel::DefiniteLength(fendrel::px(8));
  row = auto(std::move(row)).child(std::move(marker)).child(std::move(text));
  // The id comes from the position, not from the task, so it stays unique within the list even
  // when two tasks have the same text.
  return fendrel::Stateful<fendrel::Div>(
      std::move(row).id(fendrel::ElementId::named_integer(fendrel::SharedString::from_static("ai-task"), index)));
}

// Content held in the attachment wins over the file at its path and is shown whole. The size limit
// applies only to what is read from disk. A file that cannot be opened yields a sentence shown in
// place of the text, so the caller has no error to handle.
std::string details_preview_text(const protocol::Attachment& attachment) {
  if (attachment.content)
    return base::unicode::lossy(*attachment.content);
  std::ifstream file(attachment.path, std::ios::binary);
  if (!file)
    return "Could not read " + base::unicode::lossy(attachment.path.string());
  // The buffer starts at the full limit, because `read` fills existing bytes and does not grow the
  // string.
  std::string bytes(k_preview_bytes, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the limit ends the read early, and `gcount` tells how many bytes arrived.
  // For a 100-byte file the string shrinks from 65536 to 100 bytes, which drops the zero padding.
  // An empty file gives an empty preview.
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  // The cut at the limit can fall inside a multi-byte character, so the bytes go through the lossy
  // conversion before they are used as text.
  return base::unicode::lossy(bytes);
}

}  // namespace

// Builds the header and, when opened, the list for the selected thread. Nothing is returned
// without a selected thread or without tasks, and `composer_details` then leaves the panel out.
// Past this guard the task count is at least one.
std::optional<fendrel::AnyElement> Ai::tasks_panel(Cx& cx) {
  if (selected >= threads.size() || threads[selected].tasks.empty())
    return std::nullopt;
  const Thread& thread = threads[selected];
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  const std::size_t total = thread.tasks.size();
  const std::size_t done = static_cast<std::size_t>(std::count_if(
      thread.tasks.begin(), thread.tasks.end(),
      [](const protocol::TaskItem& task) { return task.status == protocol::TaskStatus::Completed; }));
  // If several tasks are in progress, only the first one in list order can become the headline.
  const auto running = std::find_if(thread.tasks.begin(), thread.tasks.end(), [](const protocol::TaskItem& task) {
    return task.status == protocol::TaskStatus::InProgress;
  });
  // This search also matches a task in progress, but its result is used only when `running` found
  // none, so it then names the first task not yet started.
  const auto open = std::find_if(thread.tasks.begin(), thread.tasks.end(), [](const protocol::TaskItem& task) {
    return task.status != protocol::TaskStatus::Completed;
  });
  // The headline falls back in steps. With a completed, a running and a pending task, it names the
  // second one, as loading text while the thread is busy and as a plain line otherwise. With none
  // running it names the first open task, and with none open it says "All done".
  fendrel::AnyElement headline =
      running != thread.tasks.end() && thread.busy
          ? fendrel::into_any_element(
                tavrolith_ui::soft::loading_text(1, fendrel::SharedString(work::one_line(running->text)), cx.app()))
          : fendrel::into_any_element(composer::line(
                running != thread.tasks.end() ? work::one_line(running->text)
                : open != thread.tasks.end()  ? work::one_line(open->text)
                                              : std::string("All done"),
                12, palette.text));
  fendrel::Div header_content = composer::flex(fendrel::FlexDirection::Row, 8);
  header_content.style().size.width = fendrel::Length(fendrel::relative(1));
  header_content = auto(std::move(header_content))
                       .child(composer::line("Tasks " + std::to_string(done) + "/" + std::to_string(total), 12,
                                             palette.muted))
                       .child(std::move(headline));
  header_content.push_child(fendrel::into_any_element(tavrolith_ui::components::disclosure_chevron(
      "chevron", thread.tasks_open, tavrolith_ui::components::icon(Symbol::ChevronRight), cx.app())));
  // The whole header line is the button's content, so a click on the count, the headline or the
  // chevron toggles the list.
  Button toggle = Button(composer::named("ai-tasks-toggle"))
                      .ghost()
                      .tooltip(fendrel::SharedString::from_static(thread.tasks_open ? "Hide tasks" : "Show tasks"))
                      .accessibility_label(
                          fendrel::SharedString::from_static(thread.tasks_open ? "Hide tasks" : "Show tasks"))
                      .child(std::move(header_content))
                      .on_click(cx.template listener<fendrel::ClickEvent>(
                          [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                            // The handler runs later, when the selection or the thread list may
                            // have changed. It therefore looks the thread up again and checks the
                            // index instead of capturing the reference used for drawing.
                            if (ai.selected >= ai.threads.size())
                              return;
                            ai.threads[ai.selected].tasks_open = !ai.threads[ai.selected].tasks_open;
                            icx.notify();
                          }));
  toggle.style().flex_grow = 1.0f;
  // A flex item does not normally shrink below its content's width. The zero minimum lets a long
  // headline give way, so that the dismiss button keeps its place in the row.
  toggle.style().min_size.width = fendrel::Length(fendrel::px(0));
  fendrel::Div header = composer::flex(fendrel::FlexDirection::Row, 4);
  header = auto(std::move(header)).child(std::move(toggle));
  // Dismissing is offered only once every task is completed. Since the list is not empty here,
  // equal counts cannot mean zero of zero.
  if (done == total) {
    header = auto(std::move(header))
                 .child(composer::square(composer::named("ai-tasks-dismiss"), "Dismiss tasks", Symbol::Close,
                                         "Dismiss tasks", 24)
                            .on_click(cx.template listener<fendrel::ClickEvent>(
                                [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                  if (ai.selected >= ai.threads.size())
                                    return;
                                  // An empty task list is what hides the panel: on the next build
                                  // the guard at the top returns nothing.
                                  ai.threads[ai.selected].tasks.clear();
                                  // Closing the list as well keeps the old open state from
                                  // carrying over to tasks the thread gets later.
                                  ai.threads[ai.selected].tasks_open = false;
                                  // Removing the tasks changes the thread's contents, so a save is
                                  // queued here; the toggle above only asks for a redraw.
                                  ai.queue_save(icx);
                                  icx.notify();
                                })));
  }
  fendrel::Div region = composer::flex(fendrel::FlexDirection::Column, 2);
  region = auto(std::move(region)).child(std::move(header));
  if (thread.tasks_open) {
    fendrel::Div list = composer::flex(fendrel::FlexDirection::Column, 0);
    // Seven rows of 24 px fill the 168 px exactly, as the column has no gap. From the eighth task
    // on the list scrolls.
    list.style().max_size.height = fendrel::Length(fendrel::px(168));
    list.style().overflow.y = fendrel::Overflow::Scroll;
    for (std::size_t i = 0; i < thread.tasks.size(); ++i)
      list.push_child(fendrel::into_any_element(details_task_row(i, thread.tasks[i], palette)));
    region.push_child(fendrel::into_any_element(tavrolith_ui::soft::soft_scroll(
        fendrel::Stateful<fendrel::Div>(composer::region(std::move(list), "ai-tasks-list").id("ai-tasks-list")),
        palette.card)));
  }
  return fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(composer::region(std::move(region), "ai-tasks").id("ai-tasks")));
}

// Shows the rows that match the slash query, with a caption above them. A missing query means that
// no menu is open, whereas an empty row list still draws the box, so that the caption can say why
// it is empty.
std::optional<fendrel::AnyElement> Ai::slash_menu(Cx& cx) {
  const std::optional<std::string> query = slash_query(cx.app());
  if (!query || selected >= threads.size())
    return std::nullopt;
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  const protocol::Provider provider = threads[selected].provider;
  const std::vector<protocol::Capability> rows = slash_rows(*query, cx.app());
  // The cursor may point past the end once typing has narrowed the rows: a cursor of 5 with three
  // rows highlights row 2. The empty case is handled first because `size() - 1` would wrap around.
  // Only the drawn index is clamped here; `slash_cursor` keeps its value.
  const std::size_t shown_index = rows.empty() ? 0 : std::min(slash_cursor, rows.size() - 1);
  const bool live = live_commands() != nullptr;
  std::string caption;
  // The order of the cases matters. Without live commands, a provider other than Codex or Claude
  // gets the hint to send a message first, even when rows are listed. The loading text comes
  // before the "no matching" one, so an unfinished check is not reported as an empty result.
  if (!live && provider != protocol::Provider::Codex && provider != protocol::Provider::Claude)
    caption = std::string(protocol::display_name(provider)) + " lists its commands after you send a message. Esc to dismiss.";
  else if (!live && capabilities.checking)
    caption = "Loading commands and skills…";
  else if (rows.empty())
    caption = "No matching commands or skills. Esc to dismiss.";
  else
    caption = "Commands and skills · ↑↓ choose · Enter insert · Esc dismiss";
  fendrel::Div list = composer::flex(fendrel::FlexDirection::Column, 0);
  list.style().overflow.y = fendrel::Overflow::Scroll;
  // The zero minimum height together with shrinking lets the list become smaller than its rows
  // inside the limited box. Otherwise it would overflow the box instead of scrolling.
  list.style().min_size.height = fendrel::Length(fendrel::px(0));
  list.style().flex_shrink = 1.0f;
  // This empty element takes up no height, but it is the list's first child, so row `i` is child
  // `i + 1`. Code that scrolls to a row by child index has to count it.
  list.push_child(fendrel::into_any_element(fendrel::div()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const protocol::Capability& row = rows[i];
    const std::string name = work::one_line(row.name, 80);
    fendrel::Div content = composer::flex(fendrel::FlexDirection::Row, 8);
    content.style().size.width = fendrel::Length(fendrel::relative(1));
    tavrolith_ui::components::Icon mark = tavrolith_ui::components::icon(
        row.kind == protocol::CapabilityKind::Skill ? Symbol::WandSparkles : Symbol::SquareTerminal);
    mark.style().size =
        fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(14)), fendrel::Length(fendrel::px(14))};
    mark.style().flex_shrink = 0.0f;
    // The command's name stays whole; only its description gives way.
    fendrel::Div command = composer::line("/" + name, 12, palette.text);
    command.style().flex_shrink = 0.0f;
    content = auto(std::move(content)).child(std::move(mark)).child(std::move(command));
    fendrel::Div detail = composer::line(work::one_line(slash::detail(rows, i), 160), 12, palette.muted);
    detail.style().flex_grow = 1.0f;
    // With a basis of zero the description's width comes from the space left over, not from the
    // length of its text, so a long one cannot push the name aside.
    detail.style().flex_basis = fendrel::Length(fendrel::px(0));
    content = auto(std::move(content)).child(std::move(detail));
    Button button = Button(tavrolith_ui::components::convert::element_id(std::pair<const char*, std::size_t>{"ai-slash", i}))
                        .ghost()
                        .accessibility_label(fendrel::SharedString(name))
                        .child(std::move(content))
                        .on_click(cx.template listener<fendrel::ClickEvent>(
                            [row](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                              // The handler holds its own copy of the row, because `rows` is local
                              // to this build and is gone by the time of a click. It also means
                              // that the click inserts the row that was drawn, even if the query
                              // has changed since.
                              ai.choose_slash(row, w, icx);
                            }));
    fendrel::StyleRefinement& s = button.style();
    s.size.height = fendrel::Length(fendrel::px(28));
    // Fixed-height rows that do not shrink are what make the list overflow and scroll once there
    // are too many of them.
    s.flex_shrink = 0.0f;
    s.text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
    s.justify_content = fendrel::AlignContent::FlexStart;
    // The highlight uses the clamped index, so a non-empty list has exactly one highlighted row.
    if (i == shown_index)
      s.background = fendrel::Fill(palette.active);
    list.push_child(fendrel::into_any_element(std::move(button)));
  }
  fendrel::Div box = composer::flex(fendrel::FlexDirection::Column, 4);
  // Five rows of 28 px already come to 140 px, which leaves too little for the padding, the gap
  // and the caption. Longer lists therefore scroll, while the caption stays in view because it
  // sits outside the scroller.
  box.style().max_size.height = fendrel::Length(fendrel::px(150));
  box.style().padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(6)));
  box = auto(std::move(box))
            .child(composer::line(caption, 11, palette.muted))
            // The fades read the same handle that the keys scroll to reveal
            // the highlighted row: a scroller keeping a handle of its own
            // would leave that row out of sight.
            .child(tavrolith_ui::soft::soft_edges(
                fendrel::Stateful<fendrel::Div>(std::move(list).id("ai-slash-list").track_scroll(slash_scroll)),
                slash_scroll, palette.card));
  return fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(composer::region(std::move(box), "ai-slash-menu").id("ai-slash-menu")));
}

// Shown only while `previewed_attachment` is set; the close button ends the preview by resetting
// it. The text is fetched anew on each build, so for an attachment without held content the file
// is read again each time.
std::optional<fendrel::AnyElement> Ai::attachment_preview(float window_height, Cx& cx) {
  if (!previewed_attachment)
    return std::nullopt;
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  fendrel::Div header = composer::flex(fendrel::FlexDirection::Row, 8);
  header.style().justify_content = fendrel::AlignContent::SpaceBetween;
  header = auto(std::move(header))
               .child(composer::line(work::one_line(previewed_attachment->label()), 12, palette.text))
               .child(composer::square(composer::named("ai-context-preview-close"), "Close attachment preview",
                                       Symbol::Close, "Close attachment preview", 24)
                          .on_click(cx.template listener<fendrel::ClickEvent>(
                              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                ai.previewed_attachment.reset();
                                // The close button disappears along with the preview, so the focus
                                // is handed back to the thread.
                                ai.focus_thread(w, icx);
                                icx.notify();
                              })));
  fendrel::Div body = fendrel::div();
  // The preview gives up height in a low window: at 679 px the body may take 70 px, at 680 px it
  // may take 120 px. The header is outside the body and does not scroll away.
  body.style().max_size.height = fendrel::Length(fendrel::px(window_height < 680.0f ? 70.0f : 120.0f));
  body.style().overflow.y = fendrel::Overflow::Scroll;
  body.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  // Selectable, so that a part of the attachment can be copied from here.
  body.push_child(fendrel::into_any_element(fendrel_base::selectable_text::SelectableText(
      fendrel::ElementId::name(fendrel::SharedString::from_static("ai-context-preview-text")),
      fendrel::SharedString(details_preview_text(*previewed_attachment)))));
  fendrel::Div region = composer::flex(fendrel::FlexDirection::Column, 4);
  region = auto(std::move(region))
               .child(std::move(header))
               .child(tavrolith_ui::soft::soft_scroll(fendrel::Stateful<fendrel::Div>(std::move(body).id("ai-context-preview-body")), palette.card));
  return fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(composer::region(std::move(region), "ai-context-preview").id("ai-context-preview")));
}

// Stacks the optional panels in one scrolling card. Each builder decides for itself whether it has
// something to show, and an empty result adds no child, so the order of the calls is the order on
// screen.
fendrel::AnyElement Ai::composer_details(float window_height, fendrel::Window& window, Cx& cx) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  fendrel::Div panel = composer::card(palette, 8);
  panel.style().overflow.y = fendrel::Overflow::Scroll;
  panel.style().flex_shrink = 1.0f;
  // Lets the card shrink below the height of its panels when the surrounding layout is short of
  // space; the panels then scroll inside it.
  panel.style().min_size.height = fendrel::Length(fendrel::px(0));
  if (std::optional<fendrel::AnyElement> tasks = tasks_panel(cx))
    panel.push_child(std::move(*tasks));
  if (std::optional<fendrel::AnyElement> queued = queue_panel(window, cx))
    panel.push_child(std::move(*queued));
  if (std::optional<fendrel::AnyElement> stashed = stash_panel(window, cx))
    panel.push_child(std::move(*stashed));
  // An open preview also keeps the mention picker out of the card, as the check below shows.
  if (std::optional<fendrel::AnyElement> preview = attachment_preview(window_height, cx))
    panel.push_child(std::move(*preview));
  // The mention picker sits last, where the details area scrolls to.
  if (!previewed_attachment)
    if (std::optional<fendrel::AnyElement> picker = mention_picker(cx))
      panel.push_child(std::move(*picker));
  // Unlike the mention picker, the slash menu does not depend on the preview. If both are present,
  // the menu comes below it.
  if (std::optional<fendrel::AnyElement> menu = slash_menu(cx))
    panel.push_child(std::move(*menu));
  // The thread's own handle, which the mention picker scrolls to: the
  // fades follow it rather than keep one of their own.
  const fendrel::ScrollHandle& scroll = threads[selected].details_scroll;
  return fendrel::into_any_element(tavrolith_ui::soft::soft_edges(
      fendrel::Stateful<fendrel::Div>(
          composer::region(std::move(panel), "ai-composer-details").id("ai-composer-details").track_scroll(scroll)),
      scroll, palette.card));
}

}  // namespace desktop::ai
