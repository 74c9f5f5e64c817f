// Conversions of the language-server records (records.h).
#include "fendrel_base/input/editor/lsp/records.h"

#include <algorithm>
#include <utility>

namespace fendrel_base::input {

fendrel::ByteRange byte_range_in(const Rope& text, const LspRange& range) {
  const std::size_t start = clip_offset(text, position_to_offset(text, range.start), fendrel::Bias::Left);
  const std::size_t end = clip_offset(text, position_to_offset(text, range.end), fendrel::Bias::Left);
  // An end that falls before the start is raised to it: offsets 9 and 4 give {9, 9}, so the result
  // never has a negative length.
  return {start, std::max(start, end)};
}

std::vector<CompletionItem> completion_items(CompletionResponse response) {
  // The response is taken by value, so its items can be moved out rather than copied. The list's
  // is_incomplete flag is dropped here.
  if (auto* list = std::get_if<CompletionList>(&response))
    return std::move(list->items);
  return std::move(std::get<std::vector<CompletionItem>>(response));
}

std::vector<InlineCompletionItem> inline_completion_items(InlineCompletionResponse response) {
  if (auto* list = std::get_if<InlineCompletionList>(&response))
    return std::move(list->items);
  return std::move(std::get<std::vector<InlineCompletionItem>>(response));
}

}  // namespace fendrel_base::input
