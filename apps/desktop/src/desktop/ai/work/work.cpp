/*
 * Turns the steps of an agent's turn into the short texts and clickable rows of a work group.
 * Timeline steps become entries, and entries are resolved against the thread's loaded messages and
 * activities into items. Items hold pointers into those two vectors, so they must be used up
 * before the thread's vectors change. The summary, the counts and the step rows are all built from
 * items. Step titles and reasoning lines pass through one_line before they are drawn, since they
 * are agent text. A click on a row finds its thread again by id, marks the message or activity as
 * open, and then calls show_work.
 */
#include "desktop/ai/work/work.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/model.h"
#include "fendrel/elements/div.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/loader/loader.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

// The visible stand-in of a C0 control character: its Control Pictures
// symbol (U+2400 + code; DEL is U+2421).
std::string control_picture(unsigned char c) {
  // Takes a C0 code or DEL, so the result lies in U+2400 to U+2421 and always needs three UTF-8
  // bytes. Escape, 0x1B, gives U+241B, written as the bytes E2 90 9B.
  const char32_t code = c == 0x7F ? 0x2421 : 0x2400 + c;
  std::string out;
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
  return out;
}

}  // namespace

namespace messages {

// Walks the thread's activities once, so the result keeps their order and a listed id that is no
// longer there simply adds nothing. With ids a, b and the turn's entries a, x, b, the first and
// last match the running position `next`, while x goes to the set and is dropped.
std::vector<work::ActivityItem> run_entries(const Thread& thread, std::uint64_t turn, std::span<const std::string> ids) {
  std::vector<work::ActivityItem> found;
  if (ids.empty())
    return found;
  const std::vector<ActivityEntry>& entries = *thread.activities;
  // A run lists its ids in the order the turn added them, so the entries
  // usually match the list one after the other; only an entry that does
  // not (another run's, or one out of order or repeated) needs the set of
  // the run's ids, which is then built once.
  std::size_t next = 0;
  // The views point at the strings in `ids`, which outlive this call, so building the set copies
  // no id text.
  std::optional<std::unordered_set<std::string_view>> wanted;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Ids are compared only within the turn: an equal id in another turn must not be taken for a
    // step of this run.
    if (entries[i].turn != turn)
      continue;
    const std::string& id = entries[i].item.id;
    if (next < ids.size() && id == ids[next]) {
      ++next;
    } else {
      if (!wanted)
        wanted.emplace(ids.begin(), ids.end());
      if (!wanted->contains(id))
        continue;
    }
    // The index is the place in the whole activity vector, not in the turn, and the pointer
    // borrows the element: adding or removing activities can make both stale.
    found.push_back({i, &entries[i]});
  }
  return found;
}

// Message items and items without an entry are left out. The explicit span of kinds picks the
// overload that does the counting and wording, and the kinds reach it in item order.
std::string activity_counts(std::span<const work::Item> items) {
  std::vector<protocol::ActivityKind> kinds;
  kinds.reserve(items.size());
  for (const work::Item& item : items)
    if (const auto* activity = std::get_if<work::ActivityItem>(&item); activity && activity->entry)
      kinds.push_back(activity->entry->item.kind);
  return activity_counts(std::span<const protocol::ActivityKind>(kinds));
}

// Stops at the first changed line, so a long diff is seldom read to its end. The text is cut line
// by line without copying; the last line may lack a line feed, and then substr with npos takes the
// rest.
bool has_diff(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (const DiffLine kind = diff_line_kind(line); kind == DiffLine::Added || kind == DiffLine::Removed)
      return true;
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return false;
}

// Counts the whole text but keeps just its head: 250 lines give a head of 200 lines and a count of
// 250, from which the card can tell that 50 are left. Line feeds go between lines, so the head has
// none at its end.
Preview preview_head(std::string_view text) {
  const std::vector<std::string_view> all = base::unicode::lines(text);
  std::string head;
  for (std::size_t i = 0; i < all.size() && i < k_preview_lines; ++i) {
    if (i > 0)
      head += '\n';
    head.append(all[i]);
  }
  return Preview{fendrel::SharedString(std::move(head)), all.size()};
}

fendrel_component::button::Button flush_button(fendrel::SharedString id, float height, float inset) {
  fendrel_component::button::Button button =
      fendrel_component::button::Button(fendrel::ElementId(std::move(id))).ghost();
  // This reference points into `button`, so the style must be complete before the button is moved
  // in the return statement.
  fendrel::StyleRefinement& s = button.style();
  s.size.width = fendrel::Length(fendrel::relative(1));
  s.size.height = fendrel::Length(fendrel::px(height));
  s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(inset));
  // The negative margin cancels the left padding: with an inset of 6 the button starts 6 px left
  // of its column, and its content begins exactly at the column's edge.
  s.margin.left = fendrel::Length(fendrel::px(-inset));
  fendrel::StyleRefinement content;
  content.justify_content = fendrel::AlignContent::FlexStart;
  return auto(std::move(button)).content_style(std::move(content));
}

}  // namespace messages

namespace work {

// Gives one entry for one step, so positions match. A step that is not Reasoning has to be
// Activities, because std::get throws on anything else; a new kind of step needs its own branch
// here.
std::vector<Entry> entries(std::span<const timeline::Step> steps) {
  std::vector<Entry> out;
  out.reserve(steps.size());
  for (const timeline::Step& step : steps) {
    if (const auto* reasoning = std::get_if<timeline::Reasoning>(&step))
      out.emplace_back(MessageRef{reasoning->index});
    else
      out.emplace_back(ActivityRun{std::get<timeline::Activities>(step).turn, std::get<timeline::Activities>(step).ids});
  }
  return out;
}

// The result can be shorter or longer than `entries`: a message gives at most one item, a run as
// many as are still found. The items borrow from the thread and must not outlive its vectors.
std::vector<Item> items(const Thread& thread, std::span<const Entry> entries) {
  std::vector<Item> out;
  out.reserve(entries.size());
  const std::vector<Message>& loaded = *thread.messages;
  for (const Entry& entry : entries) {
    if (const auto* reference = std::get_if<MessageRef>(&entry)) {
      // Rows count from the start of the conversation, while `loaded` starts at history_start.
      // With history_start 100 and 20 messages loaded, row 105 is element 5, and rows 99 and 120
      // are skipped. The first test must come first: without it the unsigned subtraction would
      // wrap for earlier rows.
      if (reference->row >= thread.history_start && reference->row - thread.history_start < loaded.size())
        out.push_back(MessageItem{reference->row, &loaded[reference->row - thread.history_start]});
      continue;
    }
    const auto& run = std::get<ActivityRun>(entry);
    const std::vector<ActivityItem> found = messages::run_entries(thread, run.turn, run.ids);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

// A work row whose steps are all gone still adds an empty list, so the positions of later groups
// do not shift. Rows without a turn never equal `turn` and are passed over.
std::vector<std::vector<Item>> turn_groups(const Thread& thread, std::span<const Row> rows, std::uint64_t turn) {
  std::vector<std::vector<Item>> groups;
  for (const Row& row : rows) {
    if (row.turn == turn)
      groups.push_back(items(thread, row.entries));
  }
  return groups;
}

// Adds up the finished reasoning blocks and appends the activity counts. Blocks from 100 to 104
// and from 50 to 50 give 4 + 1 = 5 seconds. A block still running adds no time, and if no block
// has finished the text says just "Thought". Without reasoning the counts stand alone, and without
// either the result is empty.
std::string summary(std::span<const Item> items) {
  bool reasoning = false;
  bool finished = false;
  std::int64_t total = 0;
  for (const Item& item : items) {
    const auto* message = std::get_if<MessageItem>(&item);
    if (!message || !message->message)
      continue;
    reasoning = true;
    // An `ended` of zero or less marks a block that has not finished; subtracting its start time
    // would give a large negative span.
    if (message->message->ended > 0) {
      finished = true;
      // A clock that went back counts as one second, like any short block.
      const std::int64_t spent = message->message->ended - message->message->time;
      total += std::max<std::int64_t>(spent, 1);
    }
  }
  std::string text;
  if (finished)
    text = "Thought for " + messages::duration(total);
  else if (reasoning)
    text = "Thought";
  const std::string counts = messages::activity_counts(items);
  if (!counts.empty()) {
    if (!text.empty())
      text += " · ";
    text += counts;
  }
  return text;
}

// Reads the text from its end, one line at a time, and returns the first line that still has text
// once its marks are removed. For a text of "Plan", "- **Read** it" and a final line feed, the
// empty last line is skipped and "Read it" is returned. While a text is streaming in, this costs
// little, as the earlier lines are not touched.
std::optional<std::string> latest_line(std::string_view text) {
  std::size_t end = text.size();
  while (true) {
    // The test for zero matters when the text begins with a line feed: `end - 1` would wrap to
    // npos, and rfind would search the whole text again and not stop.
    const std::size_t start = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    std::string_view raw = text.substr(from, end - from);
    if (!raw.empty() && raw.back() == '\r')
      raw.remove_suffix(1);
    std::string line;
    line.reserve(raw.size());
    // Drops backticks and double asterisks wherever they stand. A single asterisk stays, because a
    // "* " at the start must still be recognised as a list mark below.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '`')
        continue;
      if (raw[i] == '*' && i + 1 < raw.size() && raw[i + 1] == '*') {
        ++i;
        continue;
      }
      line += raw[i];
    }
    std::string_view view = base::unicode::trim(line);
    std::size_t hashes = 0;
    while (hashes < view.size() && view[hashes] == '#')
      ++hashes;
    // Number signs count as a heading only with a blank after them, so "## Plan" becomes "Plan"
    // while "#12 is open" stays whole.
    if (hashes > 0 && hashes < view.size() && view[hashes] == ' ')
      view = base::unicode::trim(view.substr(hashes));
    // Heading, quote and list marks are removed once and in this order, so "> - note" becomes
    // "note", but "- > note" keeps its ">".
    if (!view.empty() && view.front() == '>')
      view = base::unicode::trim(view.substr(1));
    if (view.starts_with("- ") || view.starts_with("* "))
      view.remove_prefix(2);
    view = base::unicode::trim(view);
    if (!view.empty())
      return std::string(view);
    // The first line has been tried too, so the text holds nothing to show, as with an empty text
    // or one of backticks alone. Past this test `from` is at least 1, so the step back over the
    // line feed cannot wrap.
    if (from == 0)
      return std::nullopt;
    end = from - 1;
  }
}

namespace {

// Agent text made visible: one_line when `lines` is 0, else a block that
// keeps up to `lines` lines.
std::string safe_text(std::string_view text, std::size_t limit, std::size_t lines) {
  constexpr std::string_view k_replacement = "\xEF\xBF\xBD";
  std::string out;
  // A code point takes up to four bytes in UTF-8, and the closing "…" takes three.
  out.reserve(std::min(text.size(), limit * 4 + 3));
  std::size_t characters = 0;
  std::size_t line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    // Tested only while text is left, so a text of exactly `limit` characters is not marked as
    // cut: with a limit of 3, "abc" stays and "abcd" becomes "abc…". Characters are code points
    // here, and a line break counts as one.
    if (characters == limit)
      return out + "…";
    const std::optional<base::unicode::CodePoint> code = base::unicode::decode(text, i);
    if (!code) {
      // Moves on by a single byte, so the loop always advances and valid text after a bad byte is
      // found again. A run of bad bytes shows one mark for each failed decode.
      out += k_replacement;
      ++i;
      ++characters;
      continue;
    }
    const std::uint32_t c = code->value;
    if (c == '\n' || c == '\r') {
      // A carriage return would draw the next text over the line it ends:
      // it ends the line instead, once with a line feed after it.
      i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      if (lines == 0) {
        out += ' ';
      } else {
        // `i` is already past the break here, so a break that ends the text is not reported as a
        // cut. With two lines allowed, "a", "b" and a final line feed give two lines without "…",
        // while a third line "c" gives "b…".
        if (line == lines)
          return i < text.size() ? out + "…" : out;
        out += '\n';
        ++line;
      }
    } else if (c == '\t' || c == 0x2028 || c == 0x2029) {
      // U+2028 and U+2029 are Unicode's line and paragraph separators and could break a row that
      // must stay on one line; they become a blank in block mode too.
      out += ' ';
      i += code->length;
    } else if (c < 0x20 || c == 0x7F) {
      // Tab, line feed and carriage return were taken by the branches above, so what arrives here
      // has a visible symbol and is one byte long.
      out += control_picture(static_cast<unsigned char>(c));
      ++i;
    } else if ((c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      // C1 controls (CSI and the rest) are never passed on, and direction
      // overrides would show a command's text in another order than it
      // runs: both show as the replacement character.
      out += k_replacement;
      i += code->length;
    } else {
      out.append(text.substr(i, code->length));
      i += code->length;
    }
    ++characters;
  }
  return out;
}

}  // namespace

std::string one_line(std::string_view text, std::size_t limit) { return safe_text(text, limit, 0); }

std::string shown_text(std::string_view text, std::size_t limit, std::size_t lines) {
  // Zero lines would mean one-line mode to safe_text, so a caller asking for none still gets a
  // block of one line.
  return safe_text(text, limit, std::max<std::size_t>(lines, 1));
}

// Copies the text between escape characters and skips the sequence after each one: a red "ok"
// wrapped in ESC[31m and ESC[0m comes out as "ok". It has to run before shown_text, which turns
// the escape characters into visible symbols, after which the sequences could no longer be
// recognised.
std::string terminal_text(std::string_view text) {
  constexpr char k_escape = '\x1b';
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = text.find(k_escape, i);
    out.append(text.substr(i, at == std::string_view::npos ? std::string_view::npos : at - i));
    if (at == std::string_view::npos)
      break;
    i = at + 1;
    // An escape as the very last character is the start of a sequence cut off, and is dropped.
    if (i == text.size())
      break;
    const unsigned char kind = static_cast<unsigned char>(text[i]);
    if (kind == '[') {
      // Parameters and intermediates, then one final byte.
      ++i;
      while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) <= 0x3F)
        ++i;
      // If the byte here is not a valid final byte, it is not consumed: a line feed inside a
      // broken sequence is copied as text on the next pass.
      if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x40 && static_cast<unsigned char>(text[i]) <= 0x7E)
        ++i;
    } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
      // A string that runs to the string terminator (ESC \\), or for OSC
      // also to a bell.
      ++i;
      // Without a terminator the loop runs to the end, so everything after an unclosed string is
      // left out. A lone escape inside the string does not end it; a backslash has to follow.
      while (i < text.size()) {
        if (kind == ']' && text[i] == '\a') {
          ++i;
          break;
        }
        if (text[i] == k_escape && i + 1 < text.size() && text[i + 1] == '\\') {
          i += 2;
          break;
        }
        ++i;
      }
    } else if (kind >= 0x20 && kind <= 0x7E) {
      // Intermediates, then the final byte (charset choices, keypad modes).
      while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) <= 0x2F)
        ++i;
      // ESC ( B loses all three characters: "(" is an intermediate and "B" the final byte. ESC 7
      // has no intermediate, so "7" is taken here directly.
      if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x30 && static_cast<unsigned char>(text[i]) <= 0x7E)
        ++i;
    } else {
      // Not a sequence: the escape stays, to be shown as a control.
      out += k_escape;
    }
  }
  return out;
}

}  // namespace work

namespace {

using tavrolith_ui::components::Symbol;

// The switch has no default, so a compiler that warns about missing cases can point here when a
// kind is added; the last return covers values outside the enum. work_step does not use the
// Subagent case, as it draws a mascot for that kind.
Symbol step_symbol(protocol::ActivityKind kind) {
  switch (kind) {
    case protocol::ActivityKind::Tool:
      return Symbol::Wrench;
    case protocol::ActivityKind::Command:
      return Symbol::SquareTerminal;
    case protocol::ActivityKind::File:
      return Symbol::File;
    case protocol::ActivityKind::Test:
      return Symbol::TestTube;
    case protocol::ActivityKind::Skill:
      return Symbol::WandSparkles;
    case protocol::ActivityKind::Mcp:
      return Symbol::McpServer;
    case protocol::ActivityKind::Subagent:
      return Symbol::Wrench;
  }
  return Symbol::Wrench;
}

// A holder that keeps its child's size.
fendrel::Div step_holder() {
  fendrel::Div holder = fendrel::div();
  holder.style().flex_shrink = 0.0f;
  holder.style().display = fendrel::Display::Flex;
  holder.style().align_items = fendrel::AlignItems::Center;
  return holder;
}

// The row inside a step's button: full width, 12 px text in `muted`.
fendrel::Div step_row(const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div row = fendrel::div();
  fendrel::StyleRefinement& s = row.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Row;
  s.align_items = fendrel::AlignItems::Center;
  s.size.width = fendrel::Length(fendrel::relative(1));
  // In a flex layout an item is not made narrower than its content by default. A minimum of zero
  // lifts that, so a long title is cut and does not widen the row.
  s.min_size.width = fendrel::Length(fendrel::px(0));
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(8)),
                                                           fendrel::DefiniteLength(fendrel::px(8))};
  s.text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  s.text.color = palette.muted;
  return row;
}

// The box of a one-line text that takes the rest of the row and ends in
// "…" when it does not fit.
fendrel::Div step_text_box() {
  fendrel::Div box = auto(fendrel::div()).truncate();
  box.style().flex_grow = 1.0f;
  box.style().flex_shrink = 1.0f;
  // As in step_row, the zero minimum lets the box become narrower than its text; without it the
  // "…" would not appear.
  box.style().min_size.width = fendrel::Length(fendrel::px(0));
  return box;
}

// A step's button: 26 high, its icons lined up with the text above.
fendrel_component::button::Button step_button(fendrel::SharedString id) {
  return messages::flush_button(std::move(id), 26, 6);
}

// A state word in its colour.
fendrel::Div step_label(const char* text, fendrel::Hsla color) {
  fendrel::Div label = fendrel::div();
  label.style().text.color = color;
  return std::move(label).child(fendrel::SharedString::from_static(text));
}

}  // namespace

// Builds the row in one of two ways: a reasoning message returns early with its latest line, and a
// tool step gets an icon, a title, a state and perhaps a diff preview. `turn`, `group` and `step`
// are not drawn; the click handlers hand them to show_work to say which step was chosen.
fendrel::AnyElement Ai::work_step(const Thread& thread, std::uint64_t turn, std::size_t group, std::size_t step,
                                  const work::Item& item, Cx& cx) {
  const tavrolith_ui::theme::Palette palette =
      cx.app().has_global<tavrolith_ui::theme::Palette>()
          ? cx.app().global<tavrolith_ui::theme::Palette>()
          : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  // The handlers run after this call has returned, so they capture the id and not the thread,
  // whose reference may no longer be valid by then.
  const std::uint64_t thread_id = thread.id;

  if (const auto* reasoning = std::get_if<work::MessageItem>(&item)) {
    const std::uint64_t row = reasoning->row;
    const std::optional<std::string> latest =
        reasoning->message ? work::latest_line(reasoning->message->body.view()) : std::nullopt;
    const std::string headline = latest ? work::one_line(*latest) : std::string("Thinking");
    fendrel::Div inside = step_row(palette);
    inside = auto(std::move(inside))
                 .child(auto(step_holder()).child(tavrolith_ui::loader::Loader{std::nullopt, fendrel::px(14), 3}))
                 .child(auto(step_text_box()).child(tavrolith_ui::components::working_text(headline, cx.app())));
    return fendrel::into_any_element(
        step_button(fendrel::SharedString(fmt::format("ai-work-thought-{}-{}", thread_id, row)))
            .tooltip("Show reasoning")
            .accessibility_label(fendrel::SharedString(fmt::format("Thinking · {}", headline)))
            .child(std::move(inside))
            .on_click(cx.template listener<fendrel::ClickEvent>(
                [thread_id, row, turn, group, step](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                  // The index is looked up at the time of the click because threads may have come
                  // or gone since the row was drawn. If the thread is gone, nothing is marked as
                  // open.
                  if (const std::optional<std::size_t> index = ai.thread_index(thread_id))
                    ai.threads[*index].open_messages.insert(row);
                  ai.show_work(thread_id, turn, group, true, step, icx);
                })));
  }

  const auto& tool = std::get<work::ActivityItem>(item);
  // An item without an entry still has to return an element, so it becomes an empty one.
  if (!tool.entry)
    return fendrel::into_any_element(fendrel::div());
  const protocol::Activity& activity = tool.entry->item;
  // The element id uses the step's index in the thread, while the key uses its turn and activity
  // id, such as "7:a1" for turn 7. The key goes into open_activities and so does not depend on the
  // step's place in the list.
  const std::string step_id = fmt::format("ai-activity-live-{}-{}", thread_id, tool.index);
  std::string key = fmt::format("{}:{}", tool.entry->turn, activity.id);

  fendrel::AnyElement icon =
      activity.kind == protocol::ActivityKind::Subagent
          ? fendrel::into_any_element(auto(tavrolith_ui::components::mascot(activity.id))
                                          .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(14)),
                                                                               fendrel::Length(fendrel::px(14))}))
          : fendrel::into_any_element(auto(tavrolith_ui::components::icon(step_symbol(activity.kind)))
                                          .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(14)),
                                                                               fendrel::Length(fendrel::px(14))})
                                          .text_color(palette.muted));
  // Stays empty for a completed or unknown state, so the row then ends with its title.
  // "Interrupted" sets no colour of its own and takes the row's muted one.
  std::optional<fendrel::AnyElement> state;
  switch (activity.state) {
    case protocol::ActivityState::Running:
      state = fendrel::into_any_element(
          tavrolith_ui::soft::loading_text(4, fendrel::SharedString::from_static("Running"), cx.app()));
      break;
    case protocol::ActivityState::Waiting:
      state = fendrel::into_any_element(step_label("Waiting", palette.accent));
      break;
    case protocol::ActivityState::Failed:
      state = fendrel::into_any_element(step_label("Failed", palette.danger));
      break;
    case protocol::ActivityState::Interrupted:
      state = fendrel::into_any_element(auto(fendrel::div()).child("Interrupted"));
      break;
    case protocol::ActivityState::Completed:
    case protocol::ActivityState::Unknown:
      break;
  }
  std::optional<messages::Preview> preview;
  // Both tests are needed: a command's input may have lines that look like a diff, and a file step
  // may carry no diff at all.
  if (activity.kind == protocol::ActivityKind::File && messages::has_diff(activity.input))
    preview = messages::preview_head(activity.input);

  // The title is agent text: one line, shown as text, cut at a character.
  const std::string title = work::one_line(activity.title);
  fendrel::Div inside = step_row(palette);
  inside = auto(std::move(inside))
               .child(auto(step_holder()).child(std::move(icon)))
               .child(auto(step_text_box()).child(fendrel::SharedString(title)));
  if (state)
    inside = auto(std::move(inside)).child(auto(step_holder()).child(std::move(*state)));
  fendrel_component::button::Button toggle =
      step_button(fendrel::SharedString(step_id + "-toggle"))
          .accessibility_label(fendrel::SharedString(
              fmt::format("{} · {} · {}", protocol::label(activity.kind), title, protocol::label(activity.state))))
          .child(std::move(inside))
          .on_click(cx.template listener<fendrel::ClickEvent>(
              [thread_id, key, turn, group, step](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                if (const std::optional<std::size_t> index = ai.thread_index(thread_id))
                  ai.threads[*index].open_activities.insert(key);
                ai.show_work(thread_id, turn, group, true, step, icx);
              }));
  // With a preview, hovering over the button already opens the card, so the tooltip is set just
  // for steps without one. This must be decided before `preview` is moved below.
  if (!preview)
    toggle = auto(std::move(toggle)).tooltip("Show details");
  fendrel::Div column = fendrel::div();
  fendrel::StyleRefinement& s = column.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Column;
  s.size.width = fendrel::Length(fendrel::relative(1));
  s.min_size.width = fendrel::Length(fendrel::px(0));
  // The column's id, the button's "-toggle" and the card's "-preview" share one stem but differ,
  // so the three keep separate element ids.
  return fendrel::into_any_element(
      std::move(column)
          .child(messages::edit_preview(fendrel::SharedString(step_id), std::move(preview), std::move(toggle)))
          .id(fendrel::ElementId(fendrel::SharedString(step_id))));
}

}  // namespace desktop::ai
