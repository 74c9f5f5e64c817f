// Code blocks of rich text, agents' replies included, highlighted in their
// language: the code-block function for a highlight theme, and a per-thread
// cache that hands repeated layouts the same function for the same theme.
//
// Threading: the functions may be called on any thread. Each thread keeps
// its own highlighters (one per language name, reused block after block) and
// its own cache of functions, so nothing here takes a lock but the language
// registry's. Calling a code-block function from inside another call on the
// same thread is a broken invariant and stops the program ("already
// borrowed").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/text/document.h"
#include "fendrel_component/highlighter/theme.h"

namespace fendrel_component::text {

using fendrel_base::text::CodeHighlighter;

// A block longer than this is shown as one plain range: highlighting it
// would hold up the layout.
inline constexpr std::size_t k_code_block_highlight_limit = std::size_t{1} << 20;
// At most this many functions per thread in `shared_code_block_highlighter_at`.
inline constexpr std::size_t k_shared_code_block_highlighters = 4;

// The code-block function for `theme`: a new function object on every call,
// holding the theme and nothing else.
CodeHighlighter component_code_block_highlighter(std::shared_ptr<const highlighter::HighlightTheme> theme);

// The calling thread's function for `theme` (the very object, not equal
// contents) while the registry's generation stays `generation`; the oldest
// of four is evicted for a fifth theme, and a new generation empties the
// cache.
std::shared_ptr<const CodeHighlighter> shared_code_block_highlighter_at(
    std::uint64_t generation, std::shared_ptr<const highlighter::HighlightTheme> theme);

// What a code-block function gives for a block of `language` holding
// `code`, under `theme`: ranges covering the code in order, none without a
// language.
std::vector<fendrel::HighlightedRange> highlight_code_block(const std::shared_ptr<const highlighter::HighlightTheme>& theme,
                                                            const std::optional<fendrel::SharedString>& language,
                                                            const fendrel::SharedString& code);

// For tests: the calling thread's cached highlighters (one per language
// name that resolves to a language, plus the one plain-text highlighter
// shared by every name that resolves to none).
struct CodeBlockCacheCounts {
  std::size_t named = 0;
  bool plain = false;
  // Blocks highlighted as an append to the text the highlighter held.
  std::uint64_t appends = 0;
  // Blocks highlighted by replacing the whole text.
  std::uint64_t replacements = 0;
};
CodeBlockCacheCounts code_block_cache_counts();
// The language the thread's highlighter for `name` was built for; none
// when the thread has no entry for that name.
std::optional<fendrel::SharedString> code_block_highlighter_language(std::string_view name);

}  // namespace fendrel_component::text
