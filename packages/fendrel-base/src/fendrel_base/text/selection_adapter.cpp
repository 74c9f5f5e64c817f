// The view's participant in the window selection and the view's selection
// operations: select-all, the multi-click selection, the block at a point,
// the selected text (plain or markdown) and the list's auto-scroll.
#include "fendrel_base/text/selection_adapter.h"

#include <algorithm>
#include <compare>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/state.h"

namespace fendrel_base::text::selection_adapter {

using fendrel::App;
using fendrel::Context;
using fendrel::Entity;
using fendrel::EntityId;
using fendrel::Pixels;
using fendrel::WeakEntity;
using state::TextViewState;
using text_selection::ParticipantCoverage;
using text_selection::SelectionSnapshot;
using text_selection::TextSelectionEvent;
using text_selection::TextSelectionHandle;

namespace {

BlockEndpoint adapter_endpoint(std::optional<std::uint64_t> key, std::optional<EntityId> participant,
                               fendrel::Point<Pixels> point) {
  return BlockEndpoint{key, participant, point};
}

// Stores `next` in `end` unless it is the same end, and its key in `key`
// when it lies in `own`.
void adapter_take_end(std::optional<BlockEndpoint>& end, std::optional<std::uint64_t>& key, BlockEndpoint next,
                      EntityId own) {
  if (end && *end == next)
    return;
  // An end in another participant carries a key that means nothing here, so the stored key is
  // emptied and block_range cannot mistake it for one of this view's blocks.
  key = next.participant == own ? next.key : std::nullopt;
  end = std::move(next);
}

}  // namespace

void VirtualBlockSelection::reset() {
  anchor.reset();
  anchor_key.reset();
  focus.reset();
  focus_key.reset();
  // With both ends empty, block_range answers none before it looks at the coverage, so this value
  // is only a neutral start.
  coverage = ParticipantCoverage::Within;
}

void VirtualBlockSelection::update(const std::optional<SelectionSnapshot>& snapshot, EntityId own) {
  if (!snapshot) {
    reset();
    return;
  }
  coverage = snapshot->coverage;
  adapter_take_end(anchor, anchor_key,
                   adapter_endpoint(snapshot->anchor_content_key, snapshot->anchor_participant,
                                    snapshot->anchor_position),
                   own);
  adapter_take_end(focus, focus_key,
                   adapter_endpoint(snapshot->head_content_key, snapshot->head_participant, snapshot->head_position),
                   own);
}

// The first and last block of the selection, both included, taken from keys that are block
// indexes. Keys are not checked against block_count, since they may come from a longer document;
// selected_text_in clamps them.
std::optional<std::pair<std::size_t, std::size_t>> VirtualBlockSelection::block_range(std::size_t block_count,
                                                                                      EntityId own) const {
  if (!anchor || !focus)
    return std::nullopt;
  // An empty document gives 0 instead of wrapping around; selected_text_in returns before it would
  // use that index.
  const std::size_t last = block_count == 0 ? 0 : block_count - 1;
  // For a selection that only starts or ends here, one of the two ends lies in this view, and
  // either the anchor or the focus may be that end, depending on the direction of the drag.
  const std::optional<std::uint64_t> mine = anchor_key ? anchor_key : focus_key;
  switch (coverage) {
    case ParticipantCoverage::Within:
      if (anchor->participant != own || focus->participant != own || !anchor_key || !focus_key)
        return std::nullopt;
      // A drag upwards has its anchor below its focus: anchor 5 and focus 2 give blocks 2 to 5.
      return std::pair(static_cast<std::size_t>(std::min(*anchor_key, *focus_key)),
                       static_cast<std::size_t>(std::max(*anchor_key, *focus_key)));
    case ParticipantCoverage::EndsHere:
      if (!mine)
        return std::nullopt;
      // The selection entered from before this view, so with key 3 it covers blocks 0 to 3. For
      // StartsHere, key 3 among 10 blocks gives 3 to 9.
      return std::pair(std::size_t{0}, static_cast<std::size_t>(*mine));
    case ParticipantCoverage::StartsHere:
      if (!mine)
        return std::nullopt;
      return std::pair(static_cast<std::size_t>(*mine), last);
    case ParticipantCoverage::Spans:
      return std::pair(std::size_t{0}, last);
  }
  return std::nullopt;
}

// Connects the view to the window selection through an empty selectable text that serves as its
// participant. The callbacks hold the view weakly and upgrade it on each call, so they do nothing
// to a view that is gone. They share the block selection record, which lets the copy callback read
// the ends that the Changed event stored.
TextViewSelectionAdapter::TextViewSelectionAdapter(WeakEntity<TextViewState> owner, App& app)
    : m_handle(app.new_entity<text_selection::SelectableTextState>(
          [](Context<text_selection::SelectableTextState>&) { return text_selection::SelectableTextState(""); })) {
  const EntityId own = m_handle.entity_id();
  m_handle
      .subscribe(app,
                 [owner, record = m_block_selection, own](const TextSelectionEvent& event, App& app) {
                   const std::optional<Entity<TextViewState>> view = owner.upgrade();
                   if (!view)
                     return;
                   switch (event.kind) {
                     case TextSelectionEvent::Kind::Changed:
                       view->update(app, [&](TextViewState& s, Context<TextViewState>& cx) {
                         // The record and the view's state change in the same update, before the
                         // notification, so whatever redraws or copies next sees both at the new
                         // snapshot.
                         record->update(event.snapshot, own);
                         s.apply_selection_snapshot(event.snapshot);
                         cx.notify();
                       });
                       break;
                     case TextSelectionEvent::Kind::AutoScrollRequest:
                       view->update(app, [&](TextViewState& s, Context<TextViewState>& cx) {
                         // Only a list scrolls itself. Outside list mode a requested speed is
                         // ignored, but an empty one still stops a scroll that began earlier.
                         if (s.list_mode())
                           s.set_auto_scroll(event.speed, cx);
                         else if (!event.speed)
                           s.stop_auto_scroll();
                       });
                       break;
                     case TextSelectionEvent::Kind::TouchChanged:
                       app.notify(view->entity_id());
                       break;
                     // Nothing to do for this event; the clear_with callback below does the
                     // clearing.
                     case TextSelectionEvent::Kind::Cleared:
                       break;
                   }
                 })
      .detach();

  m_handle.clear_with(
      [owner, record = m_block_selection](App& app) {
        // Emptied before the upgrade, so that no old ends remain even when the view is gone.
        record->reset();
        if (const std::optional<Entity<TextViewState>> view = owner.upgrade())
          view->update(app, [](TextViewState& s, Context<TextViewState>& cx) {
            s.clear_all_selections();
            cx.notify();
          });
      },
      app);
  m_handle.copy_with(
      [owner, record = m_block_selection, own](App& app) -> std::string {
        const std::optional<Entity<TextViewState>> view = owner.upgrade();
        if (!view)
          return {};
        const TextViewState& s = view->read(app);
        // The block count is taken from the current document at copy time, so a selection running
        // to the end of the view includes blocks added since the drag.
        return s.selected_text_in(record->block_range(s.content().document.blocks->size(), own));
      },
      app);
  m_handle.resolve_content_key_with(
      [owner](fendrel::Point<Pixels> point, App& app) -> std::optional<text_selection::TextSelectionContentKey> {
        const std::optional<Entity<TextViewState>> view = owner.upgrade();
        if (!view)
          return std::nullopt;
        // This index comes back as the content key in snapshots and is what block_range works
        // with. Outside list mode there is none.
        return view->read(app).block_ix_at(point.y);
      },
      app);
  m_handle.focus_with(
      [owner](fendrel::Window& window, App& app) {
        const std::optional<Entity<TextViewState>> view = owner.upgrade();
        if (!view)
          return;
        std::optional<fendrel::FocusHandle> focus;
        view->update(app, [&](TextViewState& s, Context<TextViewState>&) {
          s.set_window_selection(true);
          focus.emplace(s.focus_handle());
        });
        // The handle is carried out of the update, and the focus moves only once that update has
        // returned.
        window.focus(*focus);
      },
      app);
}

// Empties what is gathered per paint; the block selection record is left alone, because it has to
// outlive the frame.
void TextViewSelectionAdapter::begin_paint() {
  rows.clear();
  runs.clear();
  carets.reset();
}

}  // namespace fendrel_base::text::selection_adapter

namespace fendrel_base::text::state {

using fendrel::Pixels;

namespace {

// Whether `at` can cut UTF-8 text without splitting a character: bytes of the form 10xxxxxx
// continue one. In a text made of the two bytes C3 A9, offsets 0 and 2 pass and 1 does not. The
// size is tested before the byte is read, so an offset past the end is refused without a read.
bool adapter_on_boundary_source(std::string_view text, std::size_t at) {
  return at == 0 || at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80);
}

}  // namespace

void TextViewState::set_multi_click_line_bounds(fendrel::Bounds<Pixels> bounds) {
  if (m_multi_click)
    m_multi_click->line_bounds = bounds;
}

// Select-all, a multi-click and a window drag are separate modes, so the leftovers of the other
// two are dropped here. selected_text_in then answers from m_all_selected without asking the
// blocks.
void TextViewState::select_all(fendrel::Context<TextViewState>& cx) {
  m_multi_click.reset();
  m_selected_text_override.reset();
  m_all_selected = true;
  m_window_selection = false;
  m_auto_scroll.stop();
  m_selection_adapter.handle().set_local_selection(true, cx.app());
  cx.notify();
}

void TextViewState::set_multi_click_selection(MultiClickSelection::Mode mode, std::string text,
                                              fendrel::Point<Pixels> point, fendrel::Context<TextViewState>& cx) {
  m_style_changed = false;
  // The point is kept relative to the content, not the window, so it stays on the same text when
  // the list scrolls. With a view origin of 100, a scroll offset of -300 and a press at 150, it
  // becomes 50 + 300 = 350.
  fendrel::Point<Pixels> relative = point - m_bounds.origin;
  if (m_list_mode)
    relative = relative - m_list_state.scroll_px_offset_for_scrollbar();
  m_multi_click = MultiClickSelection{relative, mode, std::nullopt};
  m_selected_text_override = std::move(text);
  m_all_selected = false;
  m_window_selection = false;
  m_auto_scroll.stop();
  m_selection_adapter.handle().set_local_selection(true, cx.app());
}

// The list block at height `y` of the scrolled content, or none outside list mode. The search
// begins at the topmost scrolled item, so a `y` above it still gives that item, and a `y` below
// every measured block gives the last one.
std::optional<std::size_t> TextViewState::block_ix_at(Pixels y) const {
  if (!m_list_mode)
    return std::nullopt;
  const Pixels origin = m_bounds.origin.y + m_list_state.scroll_px_offset_for_scrollbar().y;
  const std::size_t n = m_list_state.len();
  // The scroll position may point past the last item, hence the limit to n.
  for (std::size_t ix = std::min(m_list_state.scroll_position().item_ix, n); ix < n; ++ix) {
    // An item without bounds ends the search with none, as the blocks after it cannot be placed
    // either.
    const std::optional<fendrel::Bounds<Pixels>> item = m_list_state.bounds_for_item(ix);
    if (!item)
      return std::nullopt;
    // Item bottoms are shifted into the space of `y`. With an origin of -200, a bottom of 180
    // becomes 380, so 350 falls in this block; a `y` exactly on the bottom goes to the next.
    if (fendrel::total_cmp(y, item->bottom() - origin) == std::strong_ordering::less)
      return ix;
  }
  if (n == 0)
    return std::nullopt;
  return n - 1;
}

// Picks the cheapest source of the copied text first: the whole document, then the text stored by
// a multi-click, and only then the blocks. `range` holds inclusive block indexes; without it the
// first and last block with a selection of their own are the limits.
std::string TextViewState::selected_text_in(std::optional<std::pair<std::size_t, std::size_t>> range) const {
  const std::vector<BlockNode>& blocks = *m_content.document.blocks;
  const auto all_text = [&] {
    // The plain text is about as long as the source, which is reserved once.
    std::string out;
    out.reserve(m_content.document.source.size());
    for (const BlockNode& block : blocks)
      block.append_text_by_kind(out, TextKind::All);
    return out;
  };
  bool markdown = false;
  // The copy mode is not consulted for HTML, so such a view yields plain text and never markdown.
  if (m_is_html) {
    if (m_all_selected)
      return all_text();
    if (m_selected_text_override)
      return *m_selected_text_override;
  } else if (m_all_selected) {
    return m_copy_mode ? std::string(m_content.document.source.view()) : all_text();
  } else if (!m_copy_mode) {
    if (m_selected_text_override)
      return *m_selected_text_override;
  } else {
    // The stored multi-click text is passed over here, because the markdown has to be gathered
    // from the blocks' source.
    markdown = true;
  }

  std::vector<bool> selected(blocks.size());
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;
  for (std::size_t ix = 0; ix < blocks.size(); ++ix) {
    selected[ix] = blocks[ix].has_selection();
    if (selected[ix]) {
      first = first.value_or(ix);
      last = ix;
    }
  }
  // A range alone is not enough: some block must hold a selection. This also proves that there is
  // a block, so `blocks.size() - 1` below cannot wrap.
  if (!first)
    return {};
  std::size_t start = *first;
  std::size_t end = *last;
  if (range) {
    // The range may stem from a longer version of the document: 2 to 9 over 6 blocks becomes 2 to
    // 5.
    start = std::min(range->first, blocks.size() - 1);
    end = std::min(range->second, blocks.size() - 1);
  }
  if (start > end)
    return {};

  std::string out;
  if (!markdown) {
    for (std::size_t ix = start; ix <= end; ++ix) {
      const BlockNode& block = blocks[ix];
      // Blocks strictly inside the range are taken whole, whatever selection they hold themselves.
      // For 2 to 5, blocks 3 and 4 are whole while 2 and 5 give their selected part.
      if (range && ix > start && ix < end) {
        block.append_text_by_kind(out, TextKind::All);
        continue;
      }
      const std::size_t before = out.size();
      block.append_text_by_kind(out, TextKind::Selected);
      // A block that wrote nothing and has no selection of its own is still covered, so its whole
      // text is taken. One that has a selection but no text for it stays empty.
      if (out.size() == before && !selected[ix])
        block.append_text_by_kind(out, TextKind::All);
    }
    return out;
  }

  const std::string_view source = m_content.document.source.view();
  bool any = false;
  for (std::size_t ix = start; ix <= end; ++ix) {
    const BlockNode& block = blocks[ix];
    std::string piece;
    const std::optional<Span> span = block.span();
    // Only the two end blocks can be partly selected, so only they ask for the selected source;
    // other blocks are copied verbatim from the document by their span.
    if ((ix == start || ix == end) && selected[ix]) {
      // The checks on the span keep substr from throwing on a start past the end and from cutting
      // a character in half. A span that fails them falls back to the block's own source text.
      piece = block.text_by_kind(TextKind::SelectedSource);
    } else if (span && span->start <= span->end && span->end <= source.size() &&
               adapter_on_boundary_source(source, span->start) && adapter_on_boundary_source(source, span->end)) {
      piece = std::string(source.substr(span->start, span->end - span->start));
    } else {
      piece = block.text_by_kind(TextKind::SelectedSource);
    }
    // Blocks may bring their own trailing line feeds, so these are cut before a single blank line
    // is put between pieces: "a\n", an empty piece and "b\n\n" join to "a\n\nb".
    while (!piece.empty() && piece.back() == '\n')
      piece.pop_back();
    if (piece.empty())
      continue;
    if (any)
      out += "\n\n";
    out += piece;
    any = true;
  }
  return out;
}

void TextViewState::set_auto_scroll(std::optional<float> speed, fendrel::Context<TextViewState>& cx) {
  m_auto_scroll.set(speed, cx, [](TextViewState& s, float delta, fendrel::Context<TextViewState>& tick) {
    s.m_list_state.scroll_by(fendrel::px(delta));
    tick.notify();
    return true;
  });
}

// Drops each kind of selection, including the one held in the blocks themselves. It does not
// notify; the clear_with callback does so after the call.
void TextViewState::clear_all_selections() {
  m_style_changed = false;
  m_multi_click.reset();
  m_selected_text_override.reset();
  m_all_selected = false;
  m_window_selection = false;
  m_auto_scroll.stop();
  for (const BlockNode& block : *m_content.document.blocks)
    block.clear_selection();
}

void TextViewState::apply_selection_snapshot(const std::optional<text_selection::SelectionSnapshot>& snapshot) {
  m_style_changed = false;
  // Active while a drag is selecting: a selection that has come to rest no
  // longer holds back the clears of a content change or a resize.
  m_window_selection = snapshot && snapshot->selecting;
}

}  // namespace fendrel_base::text::state
