// Code-block highlighting with per-thread highlighters. A block whose code
// goes on from the text its language's highlighter holds (a reply being
// streamed) is handed over as one append edit and parsed incrementally, so
// a long reply costs linear time; anything else replaces the whole text.
#include "fendrel_component/text/code_block.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/json/writer.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/util/log.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_component/highlighter/highlighter.h"
#include "fendrel_component/highlighter/registry.h"

namespace fendrel_component::text {

namespace {

using fendrel::SharedString;
using fendrel_base::input::InputEdit;
using fendrel_base::input::Rope;
using highlighter::HighlightTheme;
using highlighter::LanguageRegistry;
using highlighter::SyntaxHighlighter;

// Unknown language names are reported once each, up to this many a thread.
constexpr std::size_t k_reported_unknown_names = 256;
// A reported name is cut to this many bytes.
constexpr std::size_t k_reported_name_bytes = 64;

struct CodeBlockEntry {
  // The registry's name of the language the highlighter was built for.
  SharedString built_for;
  SyntaxHighlighter highlighter;
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

// HIGHLIGHTERS: by the name exactly as the block carries it; names that
// resolve to no language share `plain`, so a reply with countless fence
// names holds one entry for all of them.
struct CodeBlockHighlighters {
  std::unordered_map<SharedString, CodeBlockEntry, NameHash, std::equal_to<>> by_name;
  std::optional<SyntaxHighlighter> plain;
  std::unordered_set<std::string> reported;
  bool reporting_stopped = false;
  std::uint64_t appends = 0;
  std::uint64_t replacements = 0;
};

// SHARED: the generation it was filled at and (theme, function) pairs,
// oldest first.
struct SharedCodeBlockHighlighters {
  std::uint64_t generation = 0;
  std::vector<std::pair<std::shared_ptr<const HighlightTheme>, std::shared_ptr<const CodeHighlighter>>> list;
};

thread_local fendrel::CheckedCell<CodeBlockHighlighters> t_highlighters;
thread_local fendrel::CheckedCell<SharedCodeBlockHighlighters> t_shared;

void code_block_report_unknown(CodeBlockHighlighters& cache, std::string_view name) {
  if (cache.reporting_stopped)
    return;
  const std::string key(name.substr(0, k_reported_name_bytes));
  if (cache.reported.contains(key))
    return;
  if (cache.reported.size() >= k_reported_unknown_names) {
    cache.reporting_stopped = true;
    fendrel::log_warn(highlighter::k_highlighter_log_target,
                      "more than {} unknown code block languages; further ones are not reported",
                      k_reported_unknown_names);
    return;
  }
  std::string quoted;
  base::json::append_escaped(quoted, key);
  fendrel::log_warn(highlighter::k_highlighter_log_target,
                    "code block language {}{} is not registered; shown as plain text", quoted,
                    name.size() > key.size() ? " (cut)" : "");
  cache.reported.insert(key);
}

// Whether `code` begins with the whole of `text`.
bool code_block_extends(const Rope& text, std::string_view code) {
  if (code.size() <= text.len())
    return false;
  std::size_t at = 0;
  Rope::Chunks chunks = text.chunks_from(0);
  while (std::optional<std::string_view> piece = chunks.next()) {
    if (code.compare(at, piece->size(), *piece) != 0)
      return false;
    at += piece->size();
  }
  return true;
}

// Brings the highlighter to `code`: one append edit when the code goes on
// from its text, else one edit that replaces the whole text.
void code_block_update(CodeBlockHighlighters& cache, SyntaxHighlighter& highlighter, std::string_view code) {
  const Rope& old = highlighter.text();
  const std::size_t n = old.len();
  const fendrel_base::input::TextPoint p = fendrel_base::input::offset_to_point(old, n);
  if (n > 0 && code_block_extends(old, code)) {
    Rope text = old;
    text.insert(n, code.substr(n));
    InputEdit edit;
    edit.start_byte = n;
    edit.old_end_byte = n;
    edit.new_end_byte = code.size();
    edit.start_position = p;
    edit.old_end_position = p;
    edit.new_end_position = fendrel_base::input::offset_to_point(text, code.size());
    const InputEdit edits[] = {edit};
    highlighter.update_edits(edits, text);
    ++cache.appends;
    return;
  }
  const Rope text(code);
  InputEdit edit;
  edit.old_end_byte = n;
  edit.new_end_byte = code.size();
  edit.old_end_position = p;
  edit.new_end_position = fendrel_base::input::offset_to_point(text, code.size());
  const InputEdit edits[] = {edit};
  highlighter.update_edits(edits, text);
  ++cache.replacements;
}

}  // namespace

std::vector<fendrel::HighlightedRange> highlight_code_block(const std::shared_ptr<const HighlightTheme>& theme,
                                                            const std::optional<SharedString>& language,
                                                            const SharedString& code) {
  if (!language)
    return {};
  const SharedString name = *language;
  const std::string_view text = code.view();
  if (text.size() > k_code_block_highlight_limit)
    return {fendrel::HighlightedRange{{0, text.size()}, fendrel::HighlightStyle{}}};
  auto cache = t_highlighters.borrow_mut();
  const std::optional<highlighter::registry::LanguageConfig> config = LanguageRegistry::singleton().language(name.view());
  SyntaxHighlighter* chosen = nullptr;
  if (!config) {
    auto found = cache->by_name.find(name.view());
    if (found != cache->by_name.end()) {
      // Registered once and gone since: keep what was built.
      chosen = &found->second.highlighter;
    } else {
      code_block_report_unknown(*cache, name.view());
      if (!cache->plain)
        cache->plain.emplace(SyntaxHighlighter::create("text"));
      chosen = &*cache->plain;
    }
  } else {
    auto found = cache->by_name.find(name.view());
    if (found == cache->by_name.end()) {
      found = cache->by_name.emplace(name, CodeBlockEntry{config->name, SyntaxHighlighter::create(name.view())}).first;
    } else if (found->second.built_for != config->name) {
      found->second = CodeBlockEntry{config->name, SyntaxHighlighter::create(name.view())};
    }
    chosen = &found->second.highlighter;
  }
  code_block_update(*cache, *chosen, text);
  const highlighter::HighlightThemeResolver resolver(theme);
  return chosen->styles({0, text.size()}, resolver);
}

CodeHighlighter component_code_block_highlighter(std::shared_ptr<const HighlightTheme> theme) {
  return [theme = std::move(theme)](const fendrel_base::text::CodeBlock& block) {
    return highlight_code_block(theme, block.language, block.code());
  };
}

std::shared_ptr<const CodeHighlighter> shared_code_block_highlighter_at(std::uint64_t generation,
                                                                        std::shared_ptr<const HighlightTheme> theme) {
  auto shared = t_shared.borrow_mut();
  if (generation != shared->generation) {
    shared->generation = generation;
    shared->list.clear();
  }
  for (const auto& [known, function] : shared->list) {
    if (known == theme)
      return function;
  }
  auto function = std::make_shared<const CodeHighlighter>(component_code_block_highlighter(theme));
  if (shared->list.size() >= k_shared_code_block_highlighters)
    shared->list.erase(shared->list.begin());
  shared->list.emplace_back(std::move(theme), function);
  return function;
}

CodeBlockCacheCounts code_block_cache_counts() {
  auto cache = t_highlighters.borrow();
  return {cache->by_name.size(), cache->plain.has_value(), cache->appends, cache->replacements};
}

std::optional<SharedString> code_block_highlighter_language(std::string_view name) {
  auto cache = t_highlighters.borrow();
  auto found = cache->by_name.find(name);
  if (found == cache->by_name.end())
    return std::nullopt;
  return found->second.highlighter.language();
}

}  // namespace fendrel_component::text
