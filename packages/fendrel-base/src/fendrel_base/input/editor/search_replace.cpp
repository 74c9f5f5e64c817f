// Replacing find matches in an input (state.h): the current match, or every
// match at once as one edit through the input's edit pipeline, so that the
// history, the tokens, the folds, the decorations and the cursors follow the
// replaced ranges instead of seeing the whole text swapped for a copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/base/state_helpers.h"
#include "fendrel_base/input/editor/search.h"

namespace fendrel_base::input {

using fendrel::ByteRange;
using fendrel::Utf16Range;
using fendrel::Window;
using state_detail::clipped;
using state_detail::has_real_mask;
using state_detail::repaired_utf8;

namespace {

// The ranges one replace-all rewrites, ascending and apart, with the sums
// that map a place of the old text to the new one.
struct SearchReplacePlan {
  std::vector<ByteRange> ranges;
  // removed[k]: the bytes the first k ranges cover.
  std::vector<std::size_t> removed;
  std::size_t inserted = 0;

  // Where `offset` of the old text lies after the replacements: after every
  // replacement that ends at or before it, and at the end of the one that
  // holds it.
  std::size_t map(std::size_t offset) const {
    const auto after = std::ranges::upper_bound(ranges, offset, {}, [](const ByteRange& r) { return r.end; });
    const auto k = static_cast<std::size_t>(after - ranges.begin());
    const std::size_t shifted = offset - removed[k] + k * inserted;
    if (k < ranges.size() && ranges[k].start < offset)
      return ranges[k].start - removed[k] + k * inserted + inserted;
    return shifted;
  }
};

// `text` with every range of the plan replaced by `replacement`.
std::string search_replace_spliced(const std::string& text, const SearchReplacePlan& plan,
                                   std::string_view replacement) {
  std::string out;
  out.reserve(text.size() - plan.removed.back() + plan.ranges.size() * replacement.size());
  std::size_t at = 0;
  for (const ByteRange& range : plan.ranges) {
    out.append(text, at, range.start - at);
    out.append(replacement);
    at = range.end;
  }
  out.append(text, at);
  return out;
}

}  // namespace

template <class M>
bool InputBaseState<M>::replace_current_search_match(std::string_view replacement, Window& window, Cx& cx) {
  if (!m_replace_enabled || m_disabled || m_readonly)
    return false;
  SearchMatcher& matcher = m_search.matcher();
  matcher.update(m_text);
  // Held for the call: the edit below makes a new list.
  const std::shared_ptr<const SearchMatcher::Matches> matches = matcher.matches();
  const std::size_t n = matches->size();
  const std::size_t i = matcher.current();
  if (i >= n)
    return false;

  const ByteRange match = (*matches)[i];
  const bool last = i + 1 == n;
  // The match that becomes current, in the text before the replacement.
  const std::size_t target = (*matches)[last ? 0 : i + 1].end;
  if (last)
    matcher.set_current(0);
  matcher.set_keep_current(true);
  const Utf16Range range = range_to_utf16(match);
  scroll_to_with_padding(target, last ? ScrollRule::Either : ScrollRule::TowardsEnd, is_editor_mode<M> && !last, cx);

  const std::uint64_t version = m_edit_version;
  replace_text_in_range_silent(range, replacement, window, cx);
  if (m_edit_version != version)
    return true;
  // A single-line input refused the value: the matches stand as they were.
  matcher.set_current(i);
  matcher.set_keep_current(false);
  return false;
}

template <class M>
std::size_t InputBaseState<M>::replace_all_search_matches(std::string_view replacement, Window& window, Cx& cx) {
  if (!m_replace_enabled || m_disabled || m_readonly)
    return 0;
  SearchMatcher& matcher = m_search.matcher();
  matcher.update(m_text);
  const std::shared_ptr<const SearchMatcher::Matches> matches = matcher.matches();
  if (matches->empty())
    return 0;

  std::string repaired;
  replacement = repaired_utf8(replacement, repaired);
  std::string normalized;
  if constexpr (std::is_same_v<M, InputMode>)
    replacement = normalize_input(replacement, normalized);

  // The ranges as the pipeline would widen them (never cutting a token),
  // joined where two meet, so that the cursors can follow them.
  SearchReplacePlan plan;
  plan.ranges.reserve(matches->size());
  plan.removed.reserve(matches->size() + 1);
  plan.inserted = replacement.size();
  for (const ByteRange& match : *matches) {
    const ByteRange clip = clipped(m_text, match);
    const ByteRange range = normalize_token_range(clip.start, clip.end);
    if (!plan.ranges.empty() && range.start < plan.ranges.back().end) {
      plan.ranges.back().end = std::max(plan.ranges.back().end, range.end);
      continue;
    }
    plan.ranges.push_back(range);
  }
  plan.removed.push_back(0);
  for (const ByteRange& range : plan.ranges)
    plan.removed.push_back(plan.removed.back() + (range.end - range.start));

  if constexpr (std::is_same_v<M, InputMode>) {
    // The single-line checks see the whole new value, as typing would.
    const std::string old = m_text.to_string();
    const std::string after = search_replace_spliced(old, plan, replacement);
    if (!after.empty() && !is_valid_input(after, cx) && (old.empty() || is_valid_input(old, cx)))
      return 0;
    if (has_real_mask(m_mask_pattern) && m_mask_pattern.mask(after).view() != after) {
      // The mask rewrites the value: one step over the whole of it, as the
      // single-line edit records any rewritten value.
      matcher.set_keep_current(true);
      m_history.set_kind_hint(EditKind::Other);
      replace_text_in_range_silent(Utf16Range{0, m_text.utf16_len()}, after, window, cx);
      scroll_to_with_padding(0, ScrollRule::TowardsEnd, false, cx);
      return matches->size();
    }
  }

  const std::vector<CursorSelection> before = m_selections.list();
  std::vector<CursorSelection> after = before;
  for (CursorSelection& selection : after) {
    const std::size_t start = plan.map(selection.start);
    const std::size_t end = plan.map(selection.end);
    if (start != selection.start || end != selection.end)
      selection.preferred_column.reset();
    selection.start = start;
    selection.end = std::max(start, end);
  }

  std::vector<Replacement> edits;
  edits.reserve(plan.ranges.size());
  for (const ByteRange& range : plan.ranges)
    edits.push_back({range, replacement});

  matcher.set_keep_current(true);
  m_history.begin_transaction(EditKind::Other);
  const bool programmatic = std::exchange(m_programmatic_input, true);
  replace_text_in_ranges(std::move(edits), window, cx);
  m_programmatic_input = programmatic;
  m_selections = Selections(std::move(after));
  m_selections.merge_overlapping();
  update_preferred_column();
  m_history.record_selections(before, m_selections.list());
  m_history.commit_transaction();

  scroll_to_with_padding(0, ScrollRule::TowardsEnd, is_editor_mode<M>, cx);
  return matches->size();
}

#define FENDREL_BASE_SEARCH_REPLACE_MEMBERS(M)                                                              \
  template bool InputBaseState<M>::replace_current_search_match(std::string_view, Window&,                  \
                                                                InputBaseState<M>::Cx&);                    \
  template std::size_t InputBaseState<M>::replace_all_search_matches(std::string_view, Window&,             \
                                                                     InputBaseState<M>::Cx&);

FENDREL_BASE_SEARCH_REPLACE_MEMBERS(InputMode)
FENDREL_BASE_SEARCH_REPLACE_MEMBERS(TextareaMode)
FENDREL_BASE_SEARCH_REPLACE_MEMBERS(EditorMode)

#undef FENDREL_BASE_SEARCH_REPLACE_MEMBERS

}  // namespace fendrel_base::input
