// The details side panel: the work of a turn (every activity with its input
// and output, and its reasoning) or the files it changed, each file a block
// with its diff, its actions and the undo confirmation.
#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/pictures/pictures.h"
#include "desktop/ai/changes/changes.h"
#include "desktop/ai/events.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/timeline/timeline.h"
#include "desktop/ai/work/work.h"
#include "fendrel/window/window.h"
#include "fendrel/elements/list.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_component/text/compat.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
namespace kit = tavrolith_ui::components;
using engine::changes::ChangeKind;
using engine::changes::FileChange;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_base::selectable_text::SelectableText;
using fendrel_component::button::Button;
using Palette = tavrolith_ui::theme::Palette;

// A detail text longer than this many characters is cut until the user
// asks for all of it.
constexpr std::size_t k_detail_limit = 4000;
// A patch larger than this shows a summary row instead of its lines.
constexpr std::size_t k_large_patch = 1024 * 1024;
// The most diff rows one file block draws; the rest is one summary row.
constexpr std::size_t k_drawn_rows = 2000;

// Maps a float's bits to an unsigned number that sorts as the float does. A negative value has all
// its bits flipped, so a larger magnitude sorts lower; any other value gets the top bit set, which
// puts it above the negatives. 1.0f (0x3F800000) becomes 0xBF800000 and -1.0f (0xBF800000) becomes
// 0x407FFFFF. Since each bit pattern has a place, -0.0f sorts just below 0.0f and a NaN has a
// fixed position too.
std::uint32_t float_order(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}
// Both helpers compare by `float_order`, so a NaN does not make the result depend on the order of
// the arguments, as plain `<` would. A NaN without its sign bit sorts above infinity: `smaller`
// then gives the other value and `larger` the NaN.
float smaller(float a, float b) { return float_order(b) < float_order(a) ? b : a; }
float larger(float a, float b) { return float_order(b) > float_order(a) ? b : a; }

// The same gap is set for both axes, so it holds whichever way `direction` runs. Alignment, width
// and padding stay unset and are left to the caller.
fendrel::Div flex(fendrel::FlexDirection direction, float gap) {
  fendrel::Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = direction;
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  return made;
}

// Without `cut` the text keeps its natural width. With it the minimum width of zero has to go
// along with `truncate`: a flex item otherwise refuses to get narrower than its content, and a
// long path would push its neighbours out of the row instead of being shortened.
fendrel::Div label(std::string text, float size, fendrel::Hsla color, bool cut = false) {
  fendrel::Div line = fendrel::div();
  line.style().text.font_size = AbsoluteLength(px(size));
  line.style().text.color = color;
  if (cut) {
    line.style().min_size.width = Length(px(0));
    return std::move(line).truncate().child(fendrel::SharedString(std::move(text)));
  }
  return std::move(line).child(fendrel::SharedString(std::move(text)));
}

// Asks whether the theme global is set before reading it, so that the panel's text still has a
// fixed-width family in an app that set no theme.
fendrel::SharedString mono_family(const fendrel::App& app) {
  return app.has_global<fendrel_component::theme::Theme>()
             ? app.global<fendrel_component::theme::Theme>().mono_font_family
             : fendrel::SharedString::from_static("DejaVu Sans Mono");
}

// Width and height are fixed and shrinking is turned off, so a long path or title beside the
// button gives way before the button does.
Button small_icon(std::string id, const char* tip, kit::Symbol symbol, float width, float height) {
  Button button = kit::icon_button(fendrel::SharedString(std::move(id)), tip, symbol);
  button.style().size = fendrel::SizeRefinement<Length>{Length(px(width)), Length(px(height))};
  button.style().flex_shrink = 0.0f;
  return button;
}

// `size` is the font size and `height` the button's height. The 8 pixels of padding at each side
// matter to callers: the stop button of an activity shifts itself by the same amount to line up
// its words.
Button text_button(std::string id, std::string text, float size, float height) {
  Button button = Button(fendrel::ElementId::name(fendrel::SharedString(std::move(id)))).label(std::move(text));
  button.style().text.font_size = AbsoluteLength(px(size));
  button.style().size.height = Length(px(height));
  button.style().padding.left = button.style().padding.right = DefiniteLength(px(8));
  button.style().flex_shrink = 0.0f;
  return button;
}

// `Modified` leaves the switch and shares the final return with any value outside the enumerators,
// so the result is never null. Without a default label a compiler that checks enum switches can
// point at a newly added kind.
const char* kind_word(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added: return "Added";
    case ChangeKind::Deleted: return "Deleted";
    case ChangeKind::Modified: break;
  }
  return "Modified";
}

// The words go into the activity's status line and its accessibility label. `Unknown` shares the
// last return with values outside the enumerators, so a state this switch does not name still gets
// a text.
const char* state_label(protocol::ActivityState state) {
  switch (state) {
    case protocol::ActivityState::Running: return "Running";
    case protocol::ActivityState::Waiting: return "Waiting for approval";
    case protocol::ActivityState::Completed: return "Completed";
    case protocol::ActivityState::Failed: return "Failed";
    case protocol::ActivityState::Interrupted: return "Interrupted";
    case protocol::ActivityState::Unknown: break;
  }
  return "Result unavailable";
}

const char* kind_label(protocol::ActivityKind kind) {
  switch (kind) {
    case protocol::ActivityKind::Tool: return "Tool";
    case protocol::ActivityKind::Command: return "Command";
    case protocol::ActivityKind::File: return "File";
    case protocol::ActivityKind::Test: return "Test command";
    case protocol::ActivityKind::Skill: return "Skill";
    case protocol::ActivityKind::Mcp: return "MCP";
    case protocol::ActivityKind::Subagent: return "Subagent";
  }
  return "Tool";
}

// Tool, Subagent and any value outside the enumerators end at the wrench. A subagent's value is
// not drawn, as `activity_row` asks for a symbol just for the other kinds.
kit::Symbol kind_symbol(protocol::ActivityKind kind) {
  switch (kind) {
    case protocol::ActivityKind::Command: return kit::Symbol::SquareTerminal;
    case protocol::ActivityKind::File: return kit::Symbol::File;
    case protocol::ActivityKind::Test: return kit::Symbol::TestTube;
    case protocol::ActivityKind::Skill: return kit::Symbol::WandSparkles;
    case protocol::ActivityKind::Mcp: return kit::Symbol::McpServer;
    // A subagent's mark is its mascot, drawn by the row itself.
    case protocol::ActivityKind::Subagent:
    case protocol::ActivityKind::Tool: break;
  }
  return kit::Symbol::Wrench;
}

// Whether `text` has more than `limit` characters; walks at most one more.
bool longer_than(std::string_view text, std::size_t limit) {
  // `count` is compared before the next character is read, so a text of exactly `limit` characters
  // is not longer. With a limit of 3, "abc" ends the loop and gives false, while "abcd" reaches
  // the check with one byte left and gives true.
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    if (count == limit)
      return true;
    // A byte that does not decode counts as one character and moves on by one byte. Without that
    // step the loop would stand still on malformed input.
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(text, at);
    at += point ? point->length : 1;
  }
  return false;
}

// An entry without files is passed over, so null means that there is nothing to list, whether the
// turn has no entry or an empty one. The pointer leads into the thread's own list: use it before
// that list changes, and look it up again in a later callback.
const changes::ChangeEntry* changes_of(const Thread& thread, std::uint64_t turn) {
  for (const changes::ChangeEntry& entry : *thread.changes)
    if (entry.turn == turn && !entry.changes.files.empty())
      return &entry;
  return nullptr;
}

// The exists-now rule of a file: after an undo it exists when it had a
// before; else unless the turn deleted it.
bool exists_now(const FileChange& file) {
  // A file the turn created has no `before`, so after its undo this gives false and the open
  // button is disabled. A deleted file that was undone has one and can be opened again.
  return file.undone ? file.before.has_value() : file.kind != ChangeKind::Deleted;
}

bool binary_patch(const FileChange& file) {
  // A NUL byte marks content that is no text. The prefix covers the sentence "Binary files a/x and
  // b/x differ", which git writes in place of hunks.
  return file.patch.find('\0') != std::string::npos || file.patch.starts_with("Binary file");
}

// The number of lines `base::unicode::lines` splits `text` into, without
// making them.
std::size_t line_count(std::string_view text) {
  // Counts the line feeds and adds one for a last line that has none: "a\nb" gives 1 + 1 = 2,
  // "a\nb\n" gives 2 + 0 = 2 and an empty text gives 0.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
         (!text.empty() && !text.ends_with('\n') ? 1 : 0);
}

// The turn's work groups, each as the transcript's work row lists it.
std::vector<std::vector<work::Item>> work_groups(const Thread& thread, std::uint64_t turn) {
  // Groups keep the order of the timeline's rows, and a group's place in this result is the number
  // `show_work` takes as `group`. `sync_details_rows` makes one list item per work item in the
  // same order, so a change to the order or the filtering here shifts the row that a reveal jumps
  // to.
  std::vector<std::vector<work::Item>> groups;
  for (const timeline::Row& row : thread.timeline.rows()) {
    const auto* group = std::get_if<timeline::Row::Work>(&row.kind);
    if (!group || group->turn != turn)
      continue;
    std::vector<work::Entry> entries;
    // A step is either a reasoning message, referred to by its index, or a run of activities,
    // referred to by turn and ids. `std::get` relies on there being no third alternative and
    // throws if one is met.
    for (const timeline::Step& step : group->steps) {
      if (const auto* reasoning = std::get_if<timeline::Reasoning>(&step))
        entries.emplace_back(work::MessageRef{reasoning->index});
      else
        entries.emplace_back(work::ActivityRun{std::get<timeline::Activities>(step).turn,
                                               std::get<timeline::Activities>(step).ids});
    }
    groups.push_back(work::items(thread, entries));
  }
  return groups;
}

// The fields not given here keep their defaults. `sync_details_rows` compares whole rows, so a
// value left over from another kind would make equal rows look changed.
changes::PanelRow panel_row(changes::PanelRow::Kind kind, std::size_t file) {
  changes::PanelRow row;
  row.kind = kind;
  row.file = file;
  return row;
}

// A box for one item of the panel's list, `top` pixels below the one before.
fendrel::Div item_box(float top) {
  fendrel::Div box = flex(fendrel::FlexDirection::Column, 0);
  box.style().size.width = Length(fendrel::relative(1));
  box.style().min_size.width = Length(px(0));
  box.style().padding.top = DefiniteLength(px(top));
  // The body's side margins: the list lays its items out at its full width.
  box.style().padding.left = box.style().padding.right = DefiniteLength(px(16));
  return box;
}

}  // namespace

// Gives the width the panel takes in a window of `width`, or 0 when there is nothing to show: no
// target, no valid selection, a target in another thread, a turn without changed files or a turn
// without work. `details_panel` relies on a positive result and then reads the selected thread and
// the change entry without checking them again.
float Ai::shown_details_width(float width) const {
  if (!details || selected >= threads.size())
    return 0.0f;
  const Thread& thread = threads[selected];
  if (details->thread != thread.id)
    return 0.0f;
  if (const auto* turn = std::get_if<std::uint64_t>(&details->shown)) {
    if (!changes_of(thread, *turn))
      return 0.0f;
  } else {
    // The turn alone is looked for, not the target's group number. A group number that no longer
    // fits therefore does not hide the panel, and the list shows all groups of the turn anyway.
    const auto& work = std::get<DetailsTarget::Work>(details->shown);
    bool found = false;
    for (const timeline::Row& row : thread.timeline.rows())
      if (const auto* group = std::get_if<timeline::Row::Work>(&row.kind); group && group->turn == work.turn)
        found = true;
    if (!found)
      return 0.0f;
  }
  // The room left after 64 pixels and, while it is visible, the sidebar. In a very narrow window
  // this can be negative; the result is then negative too, which `details_panel` treats as hidden.
  const float available = width - 64.0f - (sidebar_visible ? sidebar_width : 0.0f);
  // The panel may take all but 360 pixels of the room or half of it, whichever is more. With 1200
  // available the cap is max(840, 600) = 840; with 600 it is max(240, 300) = 300. The two rules
  // meet at 720. `details_width` itself is not changed, so the wanted width returns when the
  // window grows.
  const float cap = larger(available - 360.0f, available * 0.5f);
  return smaller(details_width, cap);
}

// Asking for the target already shown closes the panel. The rows are left alone in that case: the
// next `details_panel` call finds no target and its sync empties them.
void Ai::toggle_details(std::uint64_t thread, std::uint64_t turn, Cx& cx) {
  const DetailsTarget wanted{thread, turn};
  if (details == wanted) {
    details.reset();
  } else {
    // Another target starts at its top, with items of its own.
    details_rows.clear();
    // The row list and the scroll state are emptied together. `sync_details_rows` computes its
    // splice from the size of `details_rows`, so clearing one without the other would make it
    // address items the scroll state does not have.
    details_scroll.reset_items(0);
    details = wanted;
  }
  cx.notify();
}

// Opens the work of a turn and, unlike `toggle_details`, does not close it when asked for the same
// target again. With `reveal` the view jumps to item `step` of group `group`; without it to the
// end of the list.
void Ai::show_work(std::uint64_t thread, std::uint64_t turn, std::size_t group, bool reveal, std::size_t step, Cx& cx) {
  const DetailsTarget wanted{thread, DetailsTarget::Work{turn, group}};
  // For a target already shown the rows are kept, so the sync below splices in just what is new
  // and the measured heights survive. Another turn or group starts from an empty list.
  if (details != wanted) {
    details_rows.clear();
    details_scroll.reset_items(0);
  }
  details = wanted;
  cx.notify();
  // The rows have to be in the scroll state before either jump below. On a newly set target the
  // list was just emptied, and a jump would have no item to go to.
  sync_details_rows();
  if (!reveal) {
    details_scroll.jump_to_end();
    return;
  }
  // `step` counts within its group while the list runs through all groups, so the sizes of the
  // groups before it are added. With groups of 3, 5 and 2 items, step 1 of group 2 is item 1 + 3 +
  // 5 = 9. The work view has no rows besides its items, so this is the list index as it stands.
  std::size_t index = step;
  if (const std::optional<std::size_t> at = thread_index(thread)) {
    const std::vector<std::vector<work::Item>> groups = work_groups(threads[*at], turn);
    // The bound keeps a group number beyond the present groups from reading past the end; it then
    // adds the sizes of all of them.
    for (std::size_t g = 0; g < std::min(group, groups.size()); ++g)
      index += groups[g].size();
  }
  details_scroll.jump_to_item(index);
  // Tells the next `details_panel` call to leave the view here. Otherwise a running turn whose
  // view stood near the end could be scrolled back to the end at once, and the revealed step would
  // be lost.
  details_jumped = true;
}

// Rebuilds the row list from the current target and state, then tells the scroll state which items
// differ. Calling it again without a change does nothing to the list, so `show_work` and
// `details_panel` can both call it freely. Whatever adds, removes or reorders items has to pass
// through here, since `details_row` finds its item by index in the result.
void Ai::sync_details_rows() {
  using Kind = changes::PanelRow::Kind;
  std::vector<changes::PanelRow> rows;
  // A target in a thread that is not the selected one counts as none, the same rule as in
  // `shown_details_width` and `details_row`.
  const Thread* thread = details && selected < threads.size() && details->thread == threads[selected].id
                             ? &threads[selected]
                             : nullptr;
  // Without a thread `rows` stays empty, and the splice at the end takes all old items out of the
  // scroll state.
  if (thread == nullptr) {
  } else if (const auto* turn = std::get_if<std::uint64_t>(&details->shown)) {
    if (const changes::ChangeEntry* entry = changes_of(*thread, *turn)) {
      if (!entry->changes.notice.empty())
        rows.push_back(panel_row(Kind::Notice, 0));
      for (std::size_t i = 0; i < entry->changes.files.size(); ++i) {
        // The header row stands for a collapsed file too. An expanded one is followed by Actions,
        // then Review while its undo is being confirmed, then one Summary or its lines.
        // `change_details` counts on Actions being first, as it rounds the top of the card there.
        rows.push_back(panel_row(Kind::File, i));
        // A collapsed block's lines and numbers are not computed.
        if (!thread->expanded_changes.contains({*turn, i}))
          continue;
        const FileChange& file = entry->changes.files[i];
        rows.push_back(panel_row(Kind::Actions, i));
        // The key holds thread, turn and file, so at most one file has the confirmation open, and
        // a pending undo of another thread or turn adds no row here.
        if (pending_undo == changes::ChangeFileKey{thread->id, *turn, i})
          rows.push_back(panel_row(Kind::Review, i));
        // Such a patch is not split at all: one Summary row stands for it. The size limit counts
        // bytes and is inclusive, so a patch of exactly 1024 * 1024 bytes still gets its lines.
        if (binary_patch(file) || file.patch.size() > k_large_patch) {
          rows.push_back(panel_row(Kind::Summary, i));
        } else {
          const std::vector<std::string_view> lines = base::unicode::lines(file.patch);
          const std::vector<std::optional<changes::NoteLine>> numbers = changes::note_lines(file.patch);
          for (std::size_t k = 0; k < lines.size(); ++k) {
            changes::PanelRow line = panel_row(Kind::Line, i);
            line.line = k;
            // Each line is a view into `file.patch`, so the distance between the two pointers is
            // its byte offset. In a patch that begins "@@\n+a" the second line begins at 3. The
            // row keeps numbers rather than the view because it outlives this call, and
            // `change_details` cuts the line out of the patch again.
            line.begin = static_cast<std::size_t>(lines[k].data() - file.patch.data());
            line.length = lines[k].size();
            // The numbers come from a second pass over the same patch. An index beyond them means
            // no file line, and so no note button.
            line.number = k < numbers.size() ? numbers[k] : std::nullopt;
            rows.push_back(line);
          }
        }
        // Marks whatever came last in the expanded body, so that its card gets its bottom padding
        // and rounding. For an empty patch that is the Actions or the Review row. Collapsed files
        // do not get here.
        rows.back().edge = true;
      }
    }
  } else {
    const auto& work = std::get<DetailsTarget::Work>(details->shown);
    const std::vector<std::vector<work::Item>> groups = work_groups(*thread, work.turn);
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (std::size_t k = 0; k < groups[g].size(); ++k) {
        // For reasoning `file` holds the message's position in the whole thread, for an activity
        // the index in the thread's list. `details_row` checks each against its own range.
        if (const auto* reasoning = std::get_if<work::MessageItem>(&groups[g][k]))
          rows.push_back(panel_row(Kind::Reasoning, static_cast<std::size_t>(reasoning->row)));
        else
          rows.push_back(panel_row(Kind::Activity, std::get<work::ActivityItem>(groups[g][k]).index));
        // True for the first item of each group but the first one, where `details_row` draws the
        // dividing rule.
        rows.back().edge = g > 0 && k == 0;
      }
  }
  // Only the items that changed are spliced, so the others keep their
  // measured heights and the view stays where it was.
  const std::size_t shorter = std::min(rows.size(), details_rows.size());
  // Counts the equal rows at the start. Old rows A, B, C against new rows A, X, Y, C give a front
  // of 1 and, below, a back of 1; the splice then replaces the old range from 1 to 2 with 4 - 1 -
  // 1 = 2 items.
  std::size_t front = 0;
  while (front < shorter && rows[front] == details_rows[front])
    ++front;
  // The equal rows at the end are counted just among those the front did not take. If A, A becomes
  // A, the front is 1 and the back has to stay 0; counting the same row twice would make the
  // number of new items, 1 - 1 - 1, wrap around.
  std::size_t back = 0;
  while (back < shorter - front && rows[rows.size() - 1 - back] == details_rows[details_rows.size() - 1 - back])
    ++back;
  // The front covers both lists just when they are equal, and then the scroll state is left
  // untouched. An old and a new list that are both empty fall under this as well.
  if (front != rows.size() || front != details_rows.size())
    details_scroll.splice(front, details_rows.size() - back, rows.size() - front - back);
  // Has to come after the splice, which needs the old size. References into the former rows end
  // here.
  details_rows = std::move(rows);
}

// Builds one section of an open activity: a heading with a Copy button, the text in a scrolling
// box and, for a long text, a button that lifts the cut. `key` names the elements on screen and
// `field`, "input" or "output", selects what Copy takes. `text` is what is displayed and may be a
// substitute such as "No output.".
fendrel::AnyElement Ai::activity_detail(const Thread& thread, const ActivityEntry& entry, const std::string& key,
                                        std::string_view field, std::string_view name, std::string_view text,
                                        Cx& cx) {
  const Palette& palette = cx.app().global<Palette>();
  const std::string id = fmt::format("{}-{}", key, field);
  // The choice to see the full text is stored by turn and activity id rather than by list index,
  // so it stays with its activity. The field is part of the key, so input and output are expanded
  // separately.
  const std::string full_key = fmt::format("{}:{}:{}", entry.turn, entry.item.id, field);
  // The cheap lookup comes first: once the user has asked for all of it, the text is not walked to
  // measure it.
  const bool cut = !thread.full_details.contains(full_key) && longer_than(text, k_detail_limit);
  // Shown as text, never as markup: controls become visible symbols and
  // bytes that are not UTF-8 the replacement character.
  // A command's colours and cursor moves are left out of its output.
  const std::string plain = field == "output" ? work::terminal_text(text) : std::string(text);
  // A text has no more characters than bytes, so the byte count plus one is a limit that `plain`
  // cannot reach. It is passed where nothing should be cut.
  const std::string shown = work::shown_text(plain, cut ? k_detail_limit : plain.size() + 1, plain.size() + 1);

  fendrel::Div section = flex(fendrel::FlexDirection::Column, 6);
  section.style().min_size.width = Length(px(0));
  fendrel::Div top = flex(fendrel::FlexDirection::Row, 0);
  top.style().align_items = fendrel::AlignItems::Center;
  top.style().justify_content = fendrel::AlignContent::SpaceBetween;
  // The click happens after this call has returned, when `thread` and `entry` may no longer be
  // valid references. The listeners therefore hold ids by value and look the thread up again.
  const std::uint64_t thread_id = thread.id;
  const std::uint64_t turn = entry.turn;
  const std::string activity = entry.item.id;
  const bool input = field == "input";
  const std::string copied = fmt::format("{} copied", name);
  top = auto(std::move(top))
            .child(label(std::string(name), 12, palette.muted))
            .child(text_button(id + "-copy", "Copy", 11, 24)
                       .ghost()
                       .on_click(cx.template listener<fendrel::ClickEvent>(
                           [thread_id, turn, activity, input, copied](Ai& ai, const fendrel::ClickEvent&,
                                                                      fendrel::Window& window, Cx& icx) {
                             // A thread that has gone since the button was drawn makes the click
                             // do nothing.
                             const std::optional<std::size_t> at = ai.thread_index(thread_id);
                             if (!at)
                               return;
                             // Copy reads the activity's current text, not the one on screen: it
                             // is neither cut nor put through `terminal_text` or `shown_text`, and
                             // it includes output that arrived after the last draw. Without an
                             // output the copied text is empty.
                             for (const ActivityEntry& e : *ai.threads[*at].activities)
                               if (e.turn == turn && e.item.id == activity) {
                                 copy_text(input ? e.item.input : e.item.output.value_or(std::string()),
                                           fendrel::SharedString(copied), window, icx.app());
                                 return;
                               }
                           })));
  fendrel::TextStyleRefinement text_style;
  text_style.font_family = mono_family(cx.app());
  text_style.font_size = AbsoluteLength(px(12));
  text_style.color = palette.text;
  fendrel::Div box = fendrel::div();
  // The section grows up to 240 pixels and scrolls inside from there on, so one long output does
  // not take over the panel's own scrolling.
  box.style().max_size.height = Length(px(240));
  box.style().overflow.y = fendrel::Overflow::Scroll;
  box.style().min_size.width = Length(px(0));
  section = auto(std::move(section))
                .child(std::move(top))
                .child(tavrolith_ui::soft::soft_scroll(
                    fendrel::Stateful<fendrel::Div>(std::move(box)
                                                        .id(fendrel::SharedString(id + "-scroll"))
                                                        .child(SelectableText(fendrel::ElementId::name(fendrel::SharedString(id)),
                                                                              fendrel::SharedString(shown))
                                                                   .with_text_style(std::move(text_style)))),
                    palette.card));
  if (cut) {
    std::string lower(name);
    // The lambda takes an unsigned char because `std::tolower` is undefined for a negative value,
    // which a plain char can be for bytes beyond ASCII.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    section = auto(std::move(section))
                  .child(text_button(id + "-full", "Show full " + lower, 12, 24)
                             .ghost()
                             .on_click(cx.template listener<fendrel::ClickEvent>(
                                 [thread_id, full_key](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                   // With the key stored, the next build finds `cut` false, shows
                                   // the whole text and leaves this button out. Nothing in this
                                   // section removes the key again.
                                   if (const std::optional<std::size_t> at = ai.thread_index(thread_id))
                                     ai.threads[*at].full_details.insert(full_key);
                                   icx.notify();
                                 })));
  }
  return fendrel::into_any_element(std::move(section));
}

// Turns one row of the changes view into its element. Notice and File rows return early; all other
// kinds are slices of one card and leave through `finish`. The row has to match `entry`:
// `details_row` looks both up and checks the file index before it calls this.
fendrel::AnyElement Ai::change_details(const Thread& thread, const changes::ChangeEntry& entry,
                                       const changes::PanelRow& row, bool any_busy, fendrel::Window& window, Cx& cx) {
  using Kind = changes::PanelRow::Kind;
  const Palette& palette = cx.app().global<Palette>();
  const std::uint64_t thread_id = thread.id;
  const std::uint64_t turn = entry.turn;
  // Handled before the file is looked up, because the 0 in a notice's `file` refers to no file.
  if (row.kind == Kind::Notice)
    return fendrel::into_any_element(item_box(0).child(label(entry.changes.notice, 11, palette.muted)));
  const std::size_t index = row.file;
  const FileChange& file = entry.changes.files.at(index);
  const changes::ChangeFileKey key{thread_id, turn, index};
  // Thread, turn and file index together keep the element ids of two blocks apart, also between
  // turns that changed the same path. The ids of the parts below extend this one.
  const std::string block_id = fmt::format("ai-change-{}-{}-{}", thread_id, turn, index);
  // For display, with bytes that are not valid UTF-8 replaced. Opening the file uses `file.path`,
  // which is unchanged.
  const std::string path = base::unicode::lossy(file.path.generic_string());
  const char* kind = kind_word(file.kind);

  if (row.kind == Kind::File) {
    // The header: the toggle with the path, and the figures.
    const bool expanded = thread.expanded_changes.contains({turn, index});
    fendrel::Div header = flex(fendrel::FlexDirection::Row, 8);
    header.style().align_items = fendrel::AlignItems::Center;
    fendrel::Div title = flex(fendrel::FlexDirection::Row, 6);
    title.style().align_items = fendrel::AlignItems::Center;
    title.style().min_size.width = Length(px(0));
    title = auto(std::move(title))
                .child(kit::disclosure_chevron(fendrel::SharedString("chevron"), expanded,
                                               kit::icon(kit::Symbol::ChevronRight), cx.app()))
                .child(label(path, 12, palette.text, true));
    Button toggle = messages::flush_button(fendrel::SharedString(block_id + "-toggle"), 28, 8)
                        .accessibility_label(fmt::format("{} · {}", path, kind))
                        .tooltip(fmt::format("{} · {} · +{} \u2212{}{}", path, kind, file.additions, file.deletions,
                                             file.undone ? " · Undone" : ""))
                        .child(std::move(title))
                        .on_click(cx.template listener<fendrel::ClickEvent>(
                            [thread_id, turn, index](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                              if (const std::optional<std::size_t> at = ai.thread_index(thread_id)) {
                                auto& open = ai.threads[*at].expanded_changes;
                                // `erase` gives 0 when the file was not expanded, and then it is
                                // inserted: one lookup serves both directions of the toggle. The
                                // body's rows appear or go with the next `sync_details_rows`.
                                if (!open.erase({turn, index}))
                                  open.insert({turn, index});
                              }
                              icx.notify();
                            }));
    // The toggle drops its own width and grows into what the figures beside it leave free. The
    // minimum width of zero passes the shortage on to the path, which is then cut.
    toggle.style().size.width = std::nullopt;
    toggle.style().flex_grow = 1.0f;
    toggle.style().min_size.width = Length(px(0));
    header = auto(std::move(header))
                 .child(std::move(toggle))
                 .child(changes::line_counts(entry.changes.files, index, palette));
    // Blocks stand 8 pixels apart; `row` is one of `details_rows`.
    const bool first = !details_rows.empty() && &row == &details_rows.front();
    return fendrel::into_any_element(
        item_box(first ? 0 : 8)
            .child(std::move(header))
            .id(fendrel::SharedString(block_id)));
  }

  // The expanded block's body: one card over its items, rounded at its
  // first and last.
  const bool top = row.kind == Kind::Actions;
  // Each item paints its own strip of the card's background. The strips look like one card because
  // lines have no space between them, so vertical margins here would show as gaps.
  fendrel::Div body = flex(fendrel::FlexDirection::Column, 0);
  body.style().background = fendrel::Fill(palette.card);
  body.style().padding.left = body.style().padding.right = DefiniteLength(px(8));
  body.style().min_size.width = Length(px(0));
  if (top) {
    body.style().padding.top = DefiniteLength(px(8));
    body.style().corner_radii.top_left = body.style().corner_radii.top_right = AbsoluteLength(px(6));
  }
  // For a file with an empty patch the Actions row can be both first and last; it then gets all
  // four rounded corners. The test comes before the one for lines, so a last line has its bottom
  // padding too.
  if (row.edge) {
    body.style().padding.bottom = DefiniteLength(px(8));
    body.style().corner_radii.bottom_left = body.style().corner_radii.bottom_right = AbsoluteLength(px(6));
  } else if (row.kind != Kind::Line) {
    // Reached by Actions and Review rows with something below them. Lines are left out so that
    // their coloured backgrounds touch.
    body.style().padding.bottom = DefiniteLength(px(6));
  }
  // Moves `body` out, so it can be called once per row; each branch below returns its result right
  // away. The references it captures do not leave this call.
  const auto finish = [&](fendrel::Div content, std::string id) {
    return fendrel::into_any_element(
        item_box(top ? 4 : 0).child(std::move(body).child(std::move(content))).id(fendrel::SharedString(std::move(id))));
  };

  if (row.kind == Kind::Actions) {
    fendrel::Div actions = flex(fendrel::FlexDirection::Row, 2);
    actions.style().align_items = fendrel::AlignItems::Center;
    fendrel::Div word = label(kind, 11, palette.muted);
    word.style().flex_grow = 1.0f;
    // The path and the patch are copied for the listeners, which run later and must not depend on
    // `file` still being there. The copied diff is thus the one that was current when the row was
    // built.
    const std::filesystem::path opened = file.path;
    const std::string patch = file.patch;
    // Opening needs a file that exists now and no undo in progress. Undo also needs a file that is
    // undoable and not yet undone, no busy thread and a thread that is not archived. Copying the
    // diff has no condition.
    actions = auto(std::move(actions))
                  .child(std::move(word))
                  .child(small_icon(block_id + "-open", "Open file", kit::Symbol::ExternalLink, 26, 26)
                             .disabled(!exists_now(file) || undoing)
                             .on_click(cx.template listener<fendrel::ClickEvent>(
                                 [opened](Ai&, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                   icx.emit(changes::OpenFile{opened, std::nullopt});
                                 })))
                  .child(small_icon(block_id + "-copy", "Copy diff", kit::Symbol::Copy, 26, 26)
                             .on_click(cx.template listener<fendrel::ClickEvent>(
                                 [patch](Ai&, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                   copy_text(patch, fendrel::SharedString::from_static("Diff copied"), w, icx.app());
                                 })))
                  .child(small_icon(block_id + "-undo", "Undo file…", kit::Symbol::Undo, 26, 26)
                             .disabled(file.undone || !file.undoable || any_busy || undoing || thread.archived)
                             .on_click(cx.template listener<fendrel::ClickEvent>(
                                 [key](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                   // This just asks for confirmation: the next sync adds the
                                   // Review row under this file, or moves it here from another
                                   // one. The undo itself starts with `undo_change` from the
                                   // confirm button.
                                   ai.pending_undo = key;
                                   // A refusal shown for an earlier attempt would otherwise appear
                                   // in the new confirmation.
                                   ai.undo_message.reset();
                                   icx.notify();
                                 })));
    return finish(std::move(actions), block_id + "-actions");
  }

  if (row.kind == Kind::Review) {
    fendrel::Div review = flex(fendrel::FlexDirection::Column, 6);
    // A `before` means that undoing writes the earlier content back; without one the turn created
    // the file and undoing removes it. The question has to say which of the two will happen.
    review = auto(std::move(review))
                 .child(label(file.before ? "Restore this file to its state before this turn? The app checks for later "
                                            "disk edits and unsaved text first."
                                          : "Remove this newly created file? The app checks for later edits before "
                                            "removing it.",
                              12, palette.text))
                 .child(label("Conversation history stays intact. This includes any other edits made to this file "
                              "during the turn.",
                              12, palette.muted));
    // Present after an undo was refused. It is one message for the whole panel, which is why both
    // starting and cancelling an undo clear it.
    if (undo_message)
      review = auto(std::move(review)).child(label(*undo_message, 12, palette.danger));
    fendrel::Div buttons = flex(fendrel::FlexDirection::Row, 6);
    // A refused undo stays open with both buttons, to try again once what
    // refused it has passed, or to cancel.
    buttons = auto(std::move(buttons))
                  .child(text_button(block_id + "-confirm", undoing ? "Undoing…" : "Confirm undo", 12, 26)
                             .danger()
                             .disabled(undoing || any_busy)
                             .on_click(cx.template listener<fendrel::ClickEvent>(
                                 [key](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                   ai.undo_change(key, w, icx);
                                 })));
    // Cancel is blocked just while the undo runs. A busy thread blocks Confirm alone, so the user
    // can still close the question.
    buttons = auto(std::move(buttons))
                  .child(text_button(block_id + "-cancel", "Cancel", 12, 26)
                             .secondary()
                             .disabled(undoing)
                             .on_click(cx.template listener<fendrel::ClickEvent>(
                                 [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                   ai.pending_undo.reset();
                                   ai.undo_message.reset();
                                   icx.notify();
                                 })));
    return finish(std::move(review).child(std::move(buttons)), block_id + "-review");
  }

  // The diff: a summary for a binary file or a very large patch, else one
  // item per line, each that names a file line with its note button.
  fendrel::Div diff = flex(fendrel::FlexDirection::Column, 0);
  diff.style().text.font_family = mono_family(cx.app());
  diff.style().text.font_size = AbsoluteLength(px(12));
  diff.style().min_size.width = Length(px(0));
  if (row.kind == Kind::Summary) {
    const bool binary = binary_patch(file);
    // `line_count` gives the number without splitting the patch, which is what the Summary row is
    // there to avoid.
    diff = auto(std::move(diff)).child(label(binary ? "Binary file" : fmt::format("Large diff: {} lines", line_count(file.patch)),
                                             12, palette.muted));
    return finish(std::move(diff), block_id + "-diff");
  }
  const std::size_t k = row.line;
  // `substr` throws when it starts beyond the end, so an offset that no longer fits the patch
  // gives an empty line instead. A start exactly at the end is allowed and is empty as well; a
  // length that is too long is cut by `substr`.
  const std::string_view line =
      row.begin <= file.patch.size() ? std::string_view(file.patch).substr(row.begin, row.length) : std::string_view();
  // The file headers "--- a/x" and "+++ b/x" start with the same signs as changed lines. They are
  // left out here and keep the plain text colour.
  const bool added = line.starts_with('+') && !line.starts_with("+++");
  const bool removed = line.starts_with('-') && !line.starts_with("---");
  const bool hunk = !added && !removed && line.starts_with("@@");
  const fendrel::Hsla green = palette.terminal_colors()[2];
  const fendrel::Hsla color = added ? green : removed ? palette.danger : hunk ? palette.muted : palette.text;
  fendrel::Div line_row = flex(fendrel::FlexDirection::Row, 0);
  line_row.style().padding.left = line_row.style().padding.right = DefiniteLength(px(4));
  line_row.style().corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
  // Makes the row the frame of reference for the note button, which is placed absolutely at its
  // right edge and so takes no width from the text.
  line_row.style().position = fendrel::Position::Relative;
  if (added || removed) {
    fendrel::Hsla back = color;
    // The background is the line's text colour at 12 percent of its own opacity: an alpha of 1
    // becomes 0.12 and one of 0.5 becomes 0.06.
    back.a *= 0.12f;
    line_row.style().background = fendrel::Fill(back);
  }
  fendrel::TextStyleRefinement style;
  style.color = color;
  line_row = auto(std::move(line_row))
                 .child(SelectableText(fendrel::ElementId::name(fendrel::SharedString(fmt::format("{}-line-{}", block_id, k))),
                                       fendrel::SharedString(base::unicode::lossy(line)))
                            .with_text_style(std::move(style)));
  // Headers and other lines without a file line have no number and get no button, as a note could
  // not say which line it means. An archived thread gets none at all.
  if (row.number && !thread.archived) {
    const std::string context = changes::note_context(file.path, *row.number);
    fendrel::Div reveal = fendrel::div();
    reveal.style().position = fendrel::Position::Absolute;
    reveal.style().inset.top = Length(px(0));
    reveal.style().inset.right = Length(px(2));
    // The button is built with the row but hidden, and hovering over the group "ai-diff-line"
    // shows it. Because it is placed absolutely, showing it does not move the text.
    reveal.style().visibility = fendrel::Visibility::Hidden;
    reveal = auto(std::move(reveal)).group_hover("ai-diff-line", [](fendrel::StyleBuilder b) {
      return std::move(b).visibility(fendrel::Visibility::Visible);
    });
    reveal = auto(std::move(reveal))
                 .child(small_icon(fmt::format("{}-note-{}", block_id, k), "Add a note to the message", kit::Symbol::Chat,
                                   20, 18)
                            .on_click(cx.template listener<fendrel::ClickEvent>(
                                [key, k, context](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                  ai.open_line_note(key, k, context, w, icx);
                                })));
    line_row = auto(std::move(line_row))
                   .child(std::move(reveal).id(fendrel::SharedString(fmt::format("{}-note-reveal-{}", block_id, k))));
  }
  // The group name has to be the one `reveal` reacts to; with another name the button would stay
  // hidden.
  diff = auto(std::move(diff))
             .child(std::move(line_row).id(fendrel::SharedString(fmt::format("{}-row-{}", block_id, k))).group("ai-diff-line"));
  // The open editor is drawn inside the item of its line, not as a row of its own, so
  // `sync_details_rows` needs no knowledge of it. Comparing the whole key keeps it from showing
  // under the same line of another file.
  if (line_note && line_note->key == key && line_note->line == k)
    diff = auto(std::move(diff)).child(line_note_editor(*line_note, window, cx));
  return finish(std::move(diff), fmt::format("{}-item-{}", block_id, k));
}

namespace {

// A reasoning block of the work view: its fold header unless it streams,
// and its text as markdown without file links while open.
fendrel::AnyElement reasoning_row(Ai& ai, const Thread& thread, std::uint64_t position, const Message& message,
                                  Ai::Cx& cx) {
  const Palette& palette = cx.app().global<Palette>();
  // `position` counts over the whole thread while `messages` holds the part from `history_start`
  // on. With a start of 100 and 20 messages the last position is 119, as 119 + 1 = 100 + 20.
  const bool last = position + 1 == thread.history_start + thread.messages->size();
  // Streaming needs all three: a busy thread, a message without an end and the last place. An
  // unfinished message left behind by an earlier turn is thereby not taken for a live one.
  const bool live = thread.busy && message.ended == 0 && last;
  // A live block is open whatever the user chose before, and it has no fold header to close it.
  // Once it ends, the stored choice decides, so it folds unless its position is in
  // `open_messages`.
  const bool open = live || thread.open_messages.contains(position);
  fendrel::Div column = flex(fendrel::FlexDirection::Column, 4);
  column.style().padding.top = DefiniteLength(px(4));
  column.style().min_size.width = Length(px(0));
  if (!live) {
    // The difference is raised to at least 1, so reasoning that began and ended at the same time
    // value does not read as zero, and an end before the start gives no negative duration. Without
    // an end the heading has no duration.
    const std::string heading =
        message.ended >= 1 ? fmt::format("Thought for {}", messages::duration(std::max<std::int64_t>(message.ended - message.time, 1)))
                           : std::string("Thought");
    fendrel::Div inside = flex(fendrel::FlexDirection::Row, 6);
    inside.style().align_items = fendrel::AlignItems::Center;
    inside = auto(std::move(inside))
                 .child(label(heading, 13, palette.muted))
                 .child(kit::disclosure_chevron(fendrel::SharedString(fmt::format("ai-reasoning-chevron-{}", position)), open,
                                                kit::icon(kit::Symbol::ChevronRight), cx.app()));
    const std::uint64_t thread_id = thread.id;
    column = auto(std::move(column))
                 .child(messages::flush_button(fendrel::SharedString(fmt::format("ai-reasoning-fold-{}-{}", thread_id, position)),
                                               28, 8)
                            .tooltip(open ? "Hide reasoning" : "Show reasoning")
                            .child(std::move(inside))
                            .on_click(cx.template listener<fendrel::ClickEvent>(
                                [thread_id, position](Ai& panel, const fendrel::ClickEvent&, fendrel::Window&, Ai::Cx& icx) {
                                  panel.toggle_message(thread_id, position, icx);
                                })));
  }
  if (open) {
    auto [state, diagram] = ai.markdown_state(thread.id, position, message.body, live, false, cx);
    // The second value of the pair is not needed here; the cast keeps the compiler from warning
    // about an unused name.
    static_cast<void>(diagram);
    fendrel::Div text = fendrel::div();
    text.style().text.font_size = AbsoluteLength(px(13));
    text.style().text.color = palette.muted;
    text.style().min_size.width = Length(px(0));
    // Images are resolved against the worktree's directory if the thread has one, else against the
    // project. The root is copied into the callback, so it stays valid when images are asked for
    // later.
    column = auto(std::move(column))
                 .child(std::move(text)
                            .id(fendrel::SharedString(fmt::format("ai-reasoning-text-{}-{}", thread.id, position)))
                            .child(fendrel_base::text::text_view::TextView(state).selectable(true).image_source(
                                [root = thread.worktree ? thread.worktree->cwd : ai.project](
                                    const fendrel_base::text::ImageNode& image) { return pictures::pick(image, root); })));
  }
  return fendrel::into_any_element(
      std::move(column).id(fendrel::SharedString(fmt::format("ai-reasoning-{}-{}", thread.id, position))));
}

}  // namespace

namespace {

// One activity of the work view: its header button and, while open, its
// Input and Output sections.
fendrel::AnyElement activity_row(Ai& ai, const Thread& thread, std::size_t index, Ai::Cx& cx) {
  using Cx = Ai::Cx;
  const Palette& palette = cx.app().global<Palette>();
  // The index is not checked here: `details_row` has compared it with the list's size before the
  // call.
  const ActivityEntry& entry = (*thread.activities)[index];
  const protocol::Activity& a = entry.item;
  const std::string key = fmt::format("ai-activity-{}-{}", thread.id, index);
  // Two keys with different uses: `key` holds the list index and names the elements, while
  // `open_key` holds turn and activity id and is what the thread stores. The open state thus stays
  // with the activity itself.
  const std::string open_key = fmt::format("{}:{}", entry.turn, a.id);
  const bool open = thread.open_activities.contains(open_key);
  // The exit code and the duration are added just when they are known. A completed command with
  // exit code 0 and 1500 ms reads "Completed · exit 0 · 1.5s"; the kind is put in front further
  // down.
  std::string status = state_label(a.state);
  if (a.exit_code)
    status += fmt::format(" · exit {}", *a.exit_code);
  if (a.duration_ms)
    status += fmt::format(" · {:.1f}s", static_cast<double>(*a.duration_ms) / 1000.0);
  fendrel::Div text = flex(fendrel::FlexDirection::Column, 2);
  text.style().flex_grow = 1.0f;
  text.style().min_size.width = Length(px(0));
  const std::string status_line = fmt::format("{} · {}", kind_label(a.kind), status);
  const fendrel::Hsla status_color = a.state == protocol::ActivityState::Failed ? palette.danger : palette.muted;
  fendrel::Div status_row = flex(fendrel::FlexDirection::Row, 4);
  status_row.style().text.font_size = AbsoluteLength(px(12));
  status_row.style().text.color = status_color;
  status_row.style().min_size.width = Length(px(0));
  // A running step says so with the kit's loader in front of its words.
  if (a.state == protocol::ActivityState::Running)
    status_row = auto(std::move(status_row))
                     .child(tavrolith_ui::soft::loading_text(4, fendrel::SharedString(status_line), cx.app()));
  else
    status_row = auto(std::move(status_row)).child(label(status_line, 12, status_color, true));
  text = auto(std::move(text)).child(label(work::one_line(a.title), 13, palette.text, true)).child(std::move(status_row));
  fendrel::Div inside = flex(fendrel::FlexDirection::Row, 8);
  inside.style().align_items = fendrel::AlignItems::Center;
  inside.style().size.width = Length(fendrel::relative(1));
  fendrel::Div mark = fendrel::div();
  // The mark is 22 pixels wide around an 18 pixel symbol and does not shrink, so the titles of all
  // activities start at the same place, whether a mascot or an icon is drawn.
  mark.style().size.width = Length(px(22));
  mark.style().flex_shrink = 0.0f;
  // A subagent shows the mascot its id picks, so that two of them in one
  // turn are told apart at a glance.
  if (a.kind == protocol::ActivityKind::Subagent)
    mark = auto(std::move(mark)).child(
        auto(tavrolith_ui::components::mascot(a.id)).size(fendrel::Size<Length>{Length(px(18)), Length(px(18))}));
  else
    mark = auto(std::move(mark)).child(auto(kit::icon(kind_symbol(a.kind)))
                                           .size(fendrel::Size<Length>{Length(px(18)), Length(px(18))})
                                           .text_color(palette.muted));
  inside = auto(std::move(inside))
               .child(std::move(mark))
               .child(std::move(text))
               .child(kit::disclosure_chevron(fendrel::SharedString(key + "-chevron"), open,
                                              auto(kit::icon(kit::Symbol::ChevronRight))
                                                  .size(fendrel::Size<Length>{Length(px(12)), Length(px(12))})
                                                  .text_color(palette.muted),
                                              cx.app()));
  const std::uint64_t thread_id = thread.id;
  // A closed file step that holds a diff previews it under the pointer
  // instead of a tooltip.
  std::optional<messages::Preview> preview;
  // An open step shows its input below the header already, so it gets no preview. The preview is
  // made here, before the header, because the tooltip depends on whether there is one.
  if (!open && a.kind == protocol::ActivityKind::File && messages::has_diff(a.input))
    preview = messages::preview_head(a.input);
  Button header = messages::flush_button(fendrel::SharedString(key + "-toggle"), 40, 8)
                      .accessibility_label(fmt::format("{} · {} · {}", kind_label(a.kind), work::one_line(a.title), status))
                      .child(std::move(inside))
                      .on_click(cx.template listener<fendrel::ClickEvent>(
                          [thread_id, open_key](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                            if (const std::optional<std::size_t> at = ai.thread_index(thread_id)) {
                              auto& opened = ai.threads[*at].open_activities;
                              if (!opened.erase(open_key))
                                opened.insert(open_key);
                            }
                            icx.notify();
                          }));
  fendrel::Div column = flex(fendrel::FlexDirection::Column, 6);
  column.style().size.width = Length(fendrel::relative(1));
  column.style().padding.top = DefiniteLength(px(4));
  // Has to be decided before the next statement, which moves `preview` away. A header with a
  // preview gets no tooltip, so that the two do not cover each other.
  if (!preview)
    header = auto(std::move(header)).tooltip(open ? "Collapse activity" : "Expand activity");
  column = auto(std::move(column)).child(messages::edit_preview(fendrel::SharedString(key), std::move(preview), std::move(header)));
  if (open) {
    fendrel::Div card = flex(fendrel::FlexDirection::Column, 12);
    // 30 pixels are the mark's 22 plus the header row's gap of 8, which indents the card as far as
    // the title is indented in that row.
    card.style().margin.left = Length(px(30));
    card.style().corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
    card.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(12)));
    card.style().background = fendrel::Fill(palette.card);
    card.style().min_size.width = Length(px(0));
    // Only Claude Code stops one subagent of a running turn on its own.
    if (a.state == protocol::ActivityState::Running && a.kind == protocol::ActivityKind::Subagent &&
        thread.provider == protocol::Provider::Claude && thread.busy && entry.turn == thread.turn) {
      // The click carries the thread's and the activity's id, and `stop_agent` does the rest. The
      // button is offered for the thread's current turn while it is busy, since an older turn has
      // no agent left to stop.
      Button stop = text_button(key + "-stop", "Stop agent", 12, 24)
                        .ghost()
                        .tooltip("Stop this agent. The rest of the turn goes on.")
                        .on_click(cx.template listener<fendrel::ClickEvent>(
                            [thread_id, activity = a.id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                              ai.stop_agent(thread_id, activity, icx);
                            }));
      // Takes back the 8 pixels of padding that `text_button` adds, so the words, not the
      // invisible edge of the ghost button, line up with the sections below.
      stop.style().margin.left = Length(px(-8));
      card = auto(std::move(card)).child(std::move(stop));
    }
    // A missing output and an empty one differ: with no input and no output at all the card says
    // that it is waiting, while an output that is present but empty leads to the section "No
    // output.".
    if (a.input.empty() && !a.output) {
      card = auto(std::move(card)).child(label("Waiting for activity details.", 12, palette.muted));
    } else {
      if (!a.input.empty())
        card = auto(std::move(card)).child(ai.activity_detail(thread, entry, key, "input", "Input", a.input, cx));
      // An empty output still gets its section, so that the card says where
      // the output would stand.
      if (a.output)
        card = auto(std::move(card))
                   .child(ai.activity_detail(thread, entry, key, "output", "Output",
                                             a.output->empty() ? std::string("No output.") : *a.output, cx));
    }
    column = auto(std::move(column)).child(std::move(card).id(fendrel::SharedString(key + "-details")));
  }
  return fendrel::into_any_element(std::move(column));
}

}  // namespace

// Builds the item at `index` when the list asks for it. That happens after `details_panel` has
// returned, so the target, the selection and the ranges are checked anew. Each failed check still
// gives an element, an empty one, because the list expects one for each index.
fendrel::AnyElement Ai::details_row(std::size_t index, fendrel::Window& window, Cx& cx) {
  using Kind = changes::PanelRow::Kind;
  if (index >= details_rows.size() || !details || selected >= threads.size() || details->thread != threads[selected].id)
    return fendrel::into_any_element(fendrel::div());
  const Thread& thread = threads[selected];
  const changes::PanelRow& row = details_rows[index];
  if (row.kind == Kind::Activity || row.kind == Kind::Reasoning) {
    fendrel::Div box = item_box(4);
    if (row.edge) {
      // A later work group of the turn starts under a rule.
      box.style().margin.top = Length(px(8));
      // Replaces the 4 pixels that `item_box` set, so the later group has 8 pixels above the rule
      // and 12 below it.
      box.style().padding.top = DefiniteLength(px(12));
      box.style().border_widths.top = AbsoluteLength(px(1));
      box.style().border_color = cx.app().global<Palette>().border;
    }
    if (row.kind == Kind::Activity) {
      if (row.file >= thread.activities->size())
        return fendrel::into_any_element(std::move(box));
      return fendrel::into_any_element(std::move(box).child(activity_row(*this, thread, row.file, cx)));
    }
    // The comparison with `history_start` has to come first: both numbers are unsigned, and a
    // position of 5 with a start of 8 would wrap to a huge index in the subtraction.
    if (row.file < thread.history_start || row.file - thread.history_start >= thread.messages->size())
      return fendrel::into_any_element(std::move(box));
    const Message& message = (*thread.messages)[row.file - thread.history_start];
    return fendrel::into_any_element(std::move(box).child(reasoning_row(*this, thread, row.file, message, cx)));
  }
  // Null when the target is a turn's work. Rows of the changes view then have no entry and end in
  // the empty element below.
  const auto* turn = std::get_if<std::uint64_t>(&details->shown);
  const changes::ChangeEntry* entry = turn ? changes_of(thread, *turn) : nullptr;
  if (!entry || (row.kind != Kind::Notice && row.file >= entry->changes.files.size()))
    return fendrel::into_any_element(fendrel::div());
  // Asks all threads, not just the selected one: a turn running in another thread also disables
  // the undo buttons.
  const bool any_busy = std::any_of(threads.begin(), threads.end(), [](const Thread& t) { return t.busy; });
  return change_details(thread, *entry, row, any_busy, window, cx);
}

// Builds the whole panel, or nothing when it has no width. The order matters: the width check
// proves that the target is valid, the sync then brings the rows up to date, and the list made
// last reads them by index.
std::optional<fendrel::AnyElement> Ai::details_panel(fendrel::Window& window, Cx& cx) {
  const float width = shown_details_width(window.viewport_size().width.value());
  if (width <= 0.0f) {
    // The rows are synced for a hidden panel too. After closing, or after a switch to another
    // thread, this empties the list instead of leaving old items in the scroll state.
    sync_details_rows();
    return std::nullopt;
  }
  const Palette& palette = cx.app().global<Palette>();
  const Thread& thread = threads[selected];

  std::string title;
  std::uint64_t turn = 0;
  std::optional<fendrel::AnyElement> counts;
  if (const auto* changes_turn = std::get_if<std::uint64_t>(&details->shown)) {
    turn = *changes_turn;
    // Dereferenced without a check, because `shown_details_width` gives 0 for a turn without
    // changed files and this point is then not reached.
    const changes::ChangeEntry& entry = *changes_of(thread, turn);
    title = changes::files_changed(entry.changes.files.size());
    counts = changes::line_counts(entry.changes.files, std::nullopt, palette);
  } else {
    turn = std::get<DetailsTarget::Work>(details->shown).turn;
    // The title sums up all work groups of the turn, not just the one that was clicked, as the
    // list below shows all of them.
    std::vector<work::Item> all;
    for (const std::vector<work::Item>& group : work_groups(thread, turn))
      all.insert(all.end(), group.begin(), group.end());
    title = work::summary(all);
  }
  sync_details_rows();
  // The running turn's work stays in view while the user keeps the view at
  // its end; a reveal just asked for wins.
  const bool jumped = std::exchange(details_jumped, false);
  // The offset is negative once scrolled down, so its negation is the distance from the top.
  // Within 4 pixels of the maximum counts as the end: with a maximum of 500, a distance of 497
  // follows the new items and 490 leaves the view alone. A user who scrolled up to read is thus
  // not pulled down.
  if (!jumped && std::holds_alternative<DetailsTarget::Work>(details->shown) && thread.busy && thread.turn == turn &&
      -details_scroll.scroll_px_offset_for_scrollbar().y.value() >= details_scroll.max_scroll_offset().value() - 4.0f)
    details_scroll.jump_to_end();
  // The frame: header, scrolling body and the divider.
  fendrel::Div heading = flex(fendrel::FlexDirection::Column, 2);
  heading.style().flex_grow = 1.0f;
  heading.style().min_size.width = Length(px(0));
  fendrel::Div subtitle = flex(fendrel::FlexDirection::Row, 6);
  subtitle.style().align_items = fendrel::AlignItems::Center;
  subtitle = auto(std::move(subtitle)).child(label(fmt::format("Turn {}", turn), 12, palette.muted));
  if (counts)
    subtitle = auto(std::move(subtitle)).child(std::move(*counts));
  fendrel::Div name = label(title, 13, palette.text, true);
  name.style().text.font_weight = fendrel::FontWeight(500);
  heading = auto(std::move(heading)).child(std::move(name)).child(std::move(subtitle));
  fendrel::Div header = flex(fendrel::FlexDirection::Row, 8);
  header.style().size.height = Length(px(60));
  header.style().flex_shrink = 0.0f;
  header.style().align_items = fendrel::AlignItems::Center;
  header.style().padding.top = DefiniteLength(px(8));
  header.style().padding.right = DefiniteLength(px(8));
  header.style().padding.left = DefiniteLength(px(16));
  header = auto(std::move(header))
               .child(std::move(heading))
               .child(small_icon("ai-details-close", "Close details", kit::Symbol::Close, 28, 28)
                          .on_click(cx.template listener<fendrel::ClickEvent>(
                              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                // Closing drops the target alone; the next build empties the rows.
                                // The focus goes back to the thread, as the button that had it
                                // disappears with the panel.
                                ai.details.reset();
                                ai.focus_thread(w, icx);
                                icx.notify();
                              })));

  // Only the items in view are built, however many the turn has.
  const fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  fendrel::List rows = fendrel::list(details_scroll, [weak](std::size_t ix, fendrel::Window& w, fendrel::App& app) {
    const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
    if (!panel)
      return fendrel::into_any_element(fendrel::div());
    return panel->update(app, [&](Ai& ai, Cx& icx) { return ai.details_row(ix, w, icx); });
  });
  rows.style().size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(fendrel::relative(1))};
  rows.style().padding.bottom = DefiniteLength(px(16));
  fendrel::Div body = fendrel::div();
  body.style().flex_grow = 1.0f;
  // Lets the body get shorter than its content. With the default minimum a long list would stretch
  // the column beyond the panel instead of scrolling inside it.
  body.style().min_size.height = Length(px(0));
  body.style().position = fendrel::Position::Relative;
  fendrel::Stateful<fendrel::Div> scrolled =
      std::move(body)
          .child(std::move(rows))
          .child(fendrel_base::scrollbar::Scrollbar(details_scroll).axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical))
          .id("ai-details-body");

  fendrel::Div panel = flex(fendrel::FlexDirection::Column, 0);
  // The capped width from `shown_details_width`, not the stored `details_width`, so a wide setting
  // does not crowd out the rest of a small window.
  panel.style().size.width = Length(px(width));
  panel.style().size.height = Length(fendrel::relative(1));
  panel.style().flex_shrink = 0.0f;
  panel.style().position = fendrel::Position::Relative;
  panel.style().border_widths.left = AbsoluteLength(px(1));
  panel.style().border_color = palette.border;
  panel = auto(std::move(panel))
              .child(std::move(header))
              .child(std::move(scrolled))
              .child(fendrel::Stateful<fendrel::Div>(kit::divider_zone("ai-details-divider", 0.0f, cx.app())
                                                         .on_drag(Divider{Divider::k_details},
                                                                  [](const Divider& payload, fendrel::Point<fendrel::Pixels>,
                                                                     fendrel::Window&, fendrel::App& app) {
                                                                    // The view shown during a drag is a new entity with
                                                                    // a copy of the payload. The inner lambda refers to
                                                                    // `payload` by reference, so it has to run before
                                                                    // the outer one returns.
                                                                    return fendrel::AnyView(app.new_entity<Divider>(
                                                                        [&](fendrel::Context<Divider>&) { return payload; }));
                                                                  })));
  return fendrel::into_any_element(std::move(panel).id("ai-details"));
}

}  // namespace desktop::ai
