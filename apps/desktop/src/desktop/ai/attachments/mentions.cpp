// The mention picker: the "@" token at the caret, the background search of
// the thread's working folder over the one ignore-aware walker, the keys
// and rows of the picker and the edit that puts a chosen entry in.
#include <algorithm>
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/attachments/attachments.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/files/fs/access.h"
#include "desktop/files/fs/text.h"
#include "engine/walk/walker.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/scroll_bar/scroll_bar.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace protocol = engine::protocol;

namespace attachments {

namespace {

// Tests the one character that ends at `at`. With `at` 0 no character ends there, so the length
// check below fails and the answer is false.
bool white_before(std::string_view text, std::size_t at) {
  // The character just before `at`: walk back over continuation bytes.
  std::size_t start = at;
  // Continuation bytes have 10 as their top two bits, so masking with 0xC0 leaves 0x80. U+3000,
  // stored as E3 80 80, is stepped back over twice and the walk stops at E3.
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
      break;
  }
  // The decoded length must reach exactly to `at`. Otherwise a space followed by a stray
  // continuation byte would count as white space right before the "@".
  const std::optional<base::unicode::CodePoint> c = base::unicode::decode(text, start);
  return c && start + c->length == at && base::unicode::is_white_space(c->value);
}

// The end of the text counts as a boundary and has to be tested first, since text[at] would be out
// of range there. `at` must not exceed the size, which token() checks before it calls this.
bool on_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

// Finds the mention being typed: an "@" with nothing or white space before it, and no white space
// between it and the cursor. For "see @src/ma" with the cursor at 11, the "@" is at 4 and the
// token is {4, 11, "src/ma"}. Text behind the cursor is not looked at, so in mid-word the token
// ends at the caret.
std::optional<MentionToken> token(std::string_view text, std::size_t cursor) {
  // An offset past the end or within a multi-byte character gives no token, so the slices below
  // hold whole characters.
  if (cursor > text.size() || (cursor != 0 && !on_boundary(text, cursor)))
    return std::nullopt;
  // Only the nearest "@" counts. In "@a@b" with the cursor at the end that is the one at 2; the
  // "a" before it rules it out, and the first "@" is not tried instead.
  const std::size_t at = text.substr(0, cursor).rfind('@');
  if (at == std::string_view::npos)
    return std::nullopt;
  if (at > 0 && !white_before(text, at))
    return std::nullopt;
  const std::string_view query = text.substr(at + 1, cursor - at - 1);
  if (has_white_space(query))
    return std::nullopt;
  return MentionToken{at, cursor, std::string(query)};
}

// Must fold text the way search() folds its keys, as the two are compared byte for byte:
// "Src\Main" becomes "src/main".
std::string normalized_query(std::string_view query) {
  // Either separator a user types finds the same entries, since every
  // name is written with "/".
  std::string normal = files::fs::lower(query);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  return normal;
}

// Gives nothing when the folder fails the check; mention_search() turns that into an empty result
// list.
std::optional<std::filesystem::path> search_root(const std::filesystem::path& folder) {
  // Resolved once here; the walk below never follows a link.
  base::Result<std::filesystem::path> root = files::fs::checked_path(folder, {});
  if (!root)
    return std::nullopt;
  return std::move(*root);
}

// Returns the files and folders whose path below `root` contains `query` anywhere, ordered by
// lower-cased path. `query` must have been through normalized_query() already. An empty query, as
// after a bare "@", matches every entry. The call blocks until the walk ends, so it belongs on the
// background executor.
std::vector<protocol::Attachment> search(const std::filesystem::path& root, std::string_view query,
                                         const std::atomic<std::uint64_t>& generation, std::uint64_t started) {
  engine::walk::WalkOptions options;
  options.ignore_files = engine::walk::IgnoreFiles::GitIgnore;
  options.skipped_names = {".git", ".hg", ".svn"};
  // One thread, each folder's entries in the order the file system lists
  // them: the first matches met are kept, and the final sort by name keeps
  // that order among names that differ only in case.
  options.threads = 1;
  options.sorted = false;
  std::vector<protocol::Attachment> found;
  // Folded paths, index for index with `found`; both must be pushed together, as the sort below
  // relies on it.
  std::vector<std::string> keys;
  std::size_t walked = 0;
  engine::walk::Walker walker(root, std::move(options));
  // The visitor changes `walked`, `found` and `keys` by reference and without a lock, which
  // depends on the walk having a single thread.
  walker.run([&]() -> engine::walk::Visitor {
    return [&](const engine::walk::Entry& entry) {
      // A changed generation means that the token changed or the picker closed, so the walk stops
      // at the next entry; mention_search() then drops the partial list. Relaxed order is enough,
      // as the number only tells whether the search is stale and guards no other data.
      if (generation.load(std::memory_order_relaxed) != started || walked >= k_max_walked)
        return engine::walk::Visit::Quit;
      // Counted before any filter, so k_max_walked bounds the work in a large tree even when
      // nothing matches.
      ++walked;
      if (entry.kind != engine::walk::Kind::File && entry.kind != engine::walk::Kind::Folder)
        return engine::walk::Visit::Continue;
      if (entry.relative.empty())
        return engine::walk::Visit::Continue;
      std::string name = files::fs::lossy(entry.relative);
      std::replace(name.begin(), name.end(), '\\', '/');
      // The folded copy serves matching and sorting only; `name` keeps its case for display.
      std::string key = files::fs::lower(name);
      if (key.find(query) == std::string::npos)
        return engine::walk::Visit::Continue;
      protocol::Attachment attachment;
      attachment.kind =
          entry.kind == engine::walk::Kind::Folder ? protocol::AttachmentKind::Folder : protocol::AttachmentKind::File;
      attachment.name = std::move(name);
      attachment.path = entry.path;
      found.push_back(std::move(attachment));
      keys.push_back(std::move(key));
      // The cap applies in walk order, before the sort. With more matches than k_max_matches, the
      // list holds the first ones met, not the first ones by name.
      return found.size() >= k_max_matches ? engine::walk::Visit::Quit : engine::walk::Visit::Continue;
    };
  });
  std::vector<std::size_t> order(found.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // Indices are sorted instead of entries, so that `keys` and `found` stay aligned during the
  // comparisons. Keys {"b", "a"} give the order {1, 0}, and found[1] is moved out first. Each
  // index occurs once, so no entry is moved twice.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<protocol::Attachment> sorted;
  sorted.reserve(found.size());
  for (std::size_t i : order)
    sorted.push_back(std::move(found[i]));
  return sorted;
}

}  // namespace attachments

// Raising the generation withdraws a search still under way: its walk quits and its results are
// not stored. The highlighted row is not reset here; update_mentions() does that when a new token
// opens.
void Mentions::close() {
  generation->fetch_add(1, std::memory_order_relaxed);
  token.reset();
  results.clear();
  loading = false;
}

namespace {

struct Caret {
  std::string text;
  std::size_t cursor = 0;
  // The "@" lies inside a placed inline token.
  bool in_token = false;
};

Caret read_caret(const Composer& input) {
  Caret caret;
  caret.text = input.text().to_string();
  // A selection counts by its `end`, limited to the text size so that the offset is valid for
  // slicing.
  caret.cursor = std::min(input.selections().primary().end, caret.text.size());
  return caret;
}

// The offsets count as well as the query, so the same word typed at another place is a new token
// with a search of its own.
bool same_token(const std::optional<MentionToken>& a, const std::optional<MentionToken>& b) {
  if (!a || !b)
    return !a && !b;
  return a->start == b->start && a->end == b->end && a->query == b->query;
}

// Spans are half open: a position equal to a span's end lies outside it, so an "@" typed right
// behind a placed token can start a mention.
bool inside_token(const Composer& input, std::size_t at) {
  const fendrel_base::input::InlineTokenStore* store = input.token_store();
  if (!store)
    return false;
  for (const fendrel_base::input::InlineTokenSpan& span : store->spans())
    if (span.range.start <= at && at < span.range.end)
      return true;
  return false;
}

// Walks in the background, then hands the list to the panel. The parameters are taken by value
// because the coroutine lives on after its caller returns, and a reference could dangle across the
// co_await.
fendrel::Task<void> mention_search(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, std::filesystem::path folder,
                                   std::string query, MentionGeneration generation, std::uint64_t started) {
  fendrel::Task<std::vector<protocol::Attachment>> job = async.background_executor().spawn(
      [folder = std::move(folder), query = std::move(query), generation,
       started]() -> fendrel::Task<std::vector<protocol::Attachment>> {
        const std::optional<std::filesystem::path> root = attachments::search_root(folder);
        // An empty list instead of an early exit lets the update below still run, so the picker
        // leaves its loading state.
        if (!root)
          co_return std::vector<protocol::Attachment>{};
        co_return attachments::search(*root, query, *generation, started);
      });
  std::vector<protocol::Attachment> found = co_await std::move(job);
  static_cast<void>(async.update_entity(panel, [&](Ai& ai, Ai::Cx& cx) {
    // A token changed or closed meanwhile leaves the picker to the newer one.
    if (ai.mentions.generation->load(std::memory_order_relaxed) != started)
      return;
    ai.mentions.results = std::move(found);
    ai.mentions.loading = false;
    ai.mentions.scroll.scroll_to_item(0);
    cx.notify();
  }));
}

}  // namespace

// Brings the picker in line with the selected thread's text and caret. An unchanged token returns
// early and so keeps the results and the highlighted row; a new one closes the old picker state
// and starts a search.
void Ai::update_mentions(fendrel::Window&, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.creating_worktree) {
    if (mentions.open())
      mentions.close();
    return;
  }
  const Composer& input = thread.composer.read(cx.app());
  const Caret caret = read_caret(input);
  std::optional<MentionToken> found = attachments::token(caret.text, caret.cursor);
  // The text of a placed token is part of the composer's text, so an "@" within it would otherwise
  // open the picker again.
  if (found && inside_token(input, found->start))
    found.reset();
  if (same_token(found, mentions.token))
    return;
  // Has to come before the new token is stored, because close() clears the token.
  mentions.close();
  mentions.token = found;
  if (!found) {
    cx.notify();
    return;
  }
  std::string query = attachments::normalized_query(found->query);
  previewed_attachment.reset();
  thread.details_scroll.scroll_to_bottom();
  // Read after close(), so this number belongs to the new search alone. If close() went from 4 to
  // 5, the search carries 5; the next token makes it 6, and the search with 5 gives up.
  const std::uint64_t started = mentions.generation->load(std::memory_order_relaxed);
  mentions.loading = true;
  mentions.selected = 0;
  // Only finished jobs are dropped. An outdated search may stay in the list until its own
  // generation check ends it.
  std::erase_if(mention_searches, [](const fendrel::Task<void>& job) { return job.is_ready(); });
  mention_searches.push_back(cx.spawn([folder = thread_directory(thread), query = std::move(query),
                                       generation = mentions.generation,
                                       started](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
    return mention_search(std::move(weak), std::move(async), std::move(folder), std::move(query),
                          std::move(generation), started);
  }));
  cx.notify();
}

// Puts an "@" into the composer and opens the picker on it, as if the user had typed it there.
void Ai::start_mention(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size() || threads[selected].creating_worktree)
    return;
  const fendrel::Entity<Composer> composer = threads[selected].composer;
  composer.update(cx.app(), [&](Composer& input, fendrel::Context<Composer>& icx) {
    const std::string text = input.text().to_string();
    const fendrel_base::input::CursorSelection& first = input.selections().primary();
    const std::size_t start = std::min({first.start, first.end, text.size()});
    // Tries an "@" at the insertion point and lets token() judge it. After "fix" it would not open
    // a mention, so " @" goes in; after "fix " a plain "@" is enough.
    const bool fresh_word = start == 0 || attachments::token(text.substr(0, start) + "@", start + 1).has_value();
    input.replace(fresh_word ? "@" : " @", window, icx);
    input.focus(window, icx.app());
  });
  // Runs after the composer's update has ended, since it reads the new text and caret from the
  // composer.
  update_mentions(window, cx);
  cx.notify();
}

// Puts result `index` in place of the typed token. Both the keys and a click on a row end up here.
void Ai::choose_mention(std::size_t index, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  const fendrel::Entity<Composer> composer = threads[selected].composer;
  const Caret caret = read_caret(composer.read(cx.app()));
  const std::optional<MentionToken> now = attachments::token(caret.text, caret.cursor);
  // The text or caret may have moved since the results were found. They then belong to another
  // token, so the picker is refreshed and nothing is inserted.
  if (!same_token(now, mentions.token)) {
    update_mentions(window, cx);
    return;
  }
  // Two absent tokens also compare as the same, and the list may be shorter than when the row was
  // drawn.
  if (!now || index >= mentions.results.size())
    return;
  const fendrel_base::input::InlineToken made = attachments::mention_token(mentions.results[index]);
  // The offset right behind the inserted text. With the "@" at 4 and a token text of 12 bytes it
  // is 16, however long the typed query was.
  const std::size_t caret_at = now->start + made.text().size();
  composer.update(cx.app(), [&](Composer& input, fendrel::Context<Composer>& icx) {
    // A true result here means refusal. The plain text then covers the same range, so `caret_at`
    // fits both cases.
    if (input.replace_token(now->start, now->end, made, window, icx)) {
      // The input cannot hold the token there: its text goes in plain.
      std::string text = caret.text;
      text.replace(now->start, now->end - now->start, made.text().view());
      input.set_value(text, window, icx);
    }
    // One space after the token, whatever follows it.
    input.set_selected_range({caret_at, caret_at}, icx);
    // The space also ends the mention: token() now finds white space between any earlier "@" and
    // the caret, and the picker stays shut.
    input.insert(" ", window, icx);
    input.focus(window, icx.app());
  });
  mentions.close();
  cx.notify();
}

// Keys handled here stop propagating at the end; the early returns let a key pass on untouched.
void Ai::mention_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  if (!mentions.open())
    return;
  const fendrel::Keystroke& key = event.keystroke;
  const fendrel::Modifiers& held = key.modifiers;
  if (held.control || held.alt || held.shift || held.platform || held.function)
    return;
  const std::size_t rows = mentions.results.size();
  if (key.key == "up") {
    // Stops at the first row; the test keeps the unsigned index from wrapping below 0.
    mentions.selected = mentions.selected > 0 ? mentions.selected - 1 : 0;
  } else if (key.key == "down") {
    // Stops at the last row. Without the test for no rows, `rows - 1` would wrap to a huge number.
    mentions.selected = rows == 0 ? 0 : std::min(mentions.selected + 1, rows - 1);
  } else if (key.key == "tab") {
    // With nothing to choose, Tab passes on, whereas Enter below is held back even then.
    if (rows == 0)
      return;
    choose_mention(mentions.selected, window, cx);
  } else if (key.key == "enter") {
    if (rows > 0)
      choose_mention(mentions.selected, window, cx);
  } else if (key.key == "escape") {
    mentions.close();
  } else {
    return;
  }
  // Keep the highlighted row in view; child 0 is the status line.
  const std::vector<fendrel::Bounds<fendrel::Pixels>>& laid = mentions.scroll.child_bounds();
  // Choosing or Escape may just have closed the picker, so it is asked again. Result i is child i
  // + 1: row 3 needs five children. The bounds come from an earlier layout and may not cover new
  // results yet.
  if (mentions.open() && laid.size() >= mentions.selected + 2) {
    const fendrel::Bounds<fendrel::Pixels>& row = laid[mentions.selected + 1];
    // Measured from the first child, the row's position stays the same however far the list is
    // scrolled.
    const fendrel::Pixels top = laid.front().origin.y;
    tavrolith_components::scroll_bar::reveal_past_edges(mentions.scroll, row.origin.y - top,
                                                        row.origin.y + row.size.height - top);
  }
  cx.app().set_propagate_event(false);
  cx.notify();
}

// Builds the picker from `mentions`, or nothing while no token is open. The status line must stay
// the first child, with the results after it in order, as mention_keys() finds rows by that
// position.
std::optional<fendrel::AnyElement> Ai::mention_picker(Cx& cx) {
  if (!mentions.open())
    return std::nullopt;
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  // Loading is tested first: the results are empty during a search too, and would read as no
  // matches.
  const char* status = mentions.loading             ? "Finding project files and folders…"
                       : mentions.results.empty()  ? "No matches. Esc to dismiss."
                                                   : "Project files · ↑↓ choose · Enter mention · Esc dismiss";
  fendrel::Div list = composer::flex(fendrel::FlexDirection::Column, 0);
  {
    fendrel::StyleRefinement& s = list.style();
    s.max_size.height = fendrel::Length(fendrel::px(150));
    s.padding.top = s.padding.bottom = fendrel::DefiniteLength(fendrel::px(6));
    s.overflow.y = fendrel::Overflow::Scroll;
  }
  fendrel::Div line = composer::line(status, 11, palette.muted);
  line.style().padding.top = line.style().padding.bottom = fendrel::DefiniteLength(fendrel::px(4));
  line.style().padding.left = line.style().padding.right = fendrel::DefiniteLength(fendrel::px(8));
  // Neither this line nor the rows may shrink, or the column would squeeze them into its 150
  // pixels instead of scrolling.
  line.style().flex_shrink = 0.0f;
  list.push_child(fendrel::into_any_element(std::move(line)));
  for (std::size_t i = 0; i < mentions.results.size(); ++i) {
    const protocol::Attachment& result = mentions.results[i];
    const std::string label = result.label();
    fendrel::Div content = composer::flex(fendrel::FlexDirection::Row, 8);
    content.style().size.width = fendrel::Length(fendrel::relative(1));
    fendrel::Div name = composer::line(label, 12, palette.text);
    name.style().flex_grow = 1.0f;
    name.style().flex_shrink = 1.0f;
    content = auto(std::move(content))
                  .child(tavrolith_ui::components::icon(result.kind == protocol::AttachmentKind::Folder
                                                            ? tavrolith_ui::components::Symbol::Folder
                                                            : tavrolith_ui::components::Symbol::File)
                             .with_size(fendrel_component::styled::ComponentSize::custom(fendrel::px(14))))
                  .child(std::move(name));
    // The click handler keeps the index, not the entry; choose_mention() checks token and index
    // again in case the list has changed since it was drawn. The tooltip gives the path below the
    // searched folder.
    fendrel_component::button::Button row =
        fendrel_component::button::Button(
            tavrolith_ui::components::convert::element_id(std::pair<const char*, std::size_t>{"ai-mention", i}))
            .ghost()
            .accessibility_label(fendrel::SharedString(label))
            .tooltip(fendrel::SharedString(base::unicode::lossy(result.name)))
            .child(std::move(content))
            .on_click(cx.template listener<fendrel::ClickEvent>(
                [i](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) { ai.choose_mention(i, w, icx); }));
    fendrel::StyleRefinement& s = row.style();
    s.size.height = fendrel::Length(fendrel::px(28));
    s.flex_shrink = 0.0f;
    s.text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
    s.justify_content = fendrel::AlignContent::FlexStart;
    if (i == mentions.selected)
      s.background = fendrel::Fill(palette.active);
    list.push_child(fendrel::into_any_element(std::move(row)));
  }
  fendrel::Div box = fendrel::div();
  {
    fendrel::StyleRefinement& s = box.style();
    s.flex_shrink = 0.0f;
    s.background = fendrel::Fill(palette.card);
    s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
    s.border_color = palette.divider;
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(12)));
  }
  // Tracking ties the list to `mentions.scroll`, whose child bounds mention_keys() reads and which
  // a finished search sets back to the top.
  box = auto(std::move(box))
            .child(tavrolith_ui::soft::soft_scroll(
                fendrel::Stateful<fendrel::Div>(std::move(list).id("ai-mentions").track_scroll(mentions.scroll)),
                palette.card));
  return fendrel::into_any_element(
      fendrel::Stateful<fendrel::Div>(composer::region(std::move(box), "ai-mention-picker").id("ai-mention-picker")));
}

}  // namespace desktop::ai
