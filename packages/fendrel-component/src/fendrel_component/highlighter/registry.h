// The one process-wide table of highlight languages: built on first use from
// the catalogue, extended or overridden at run time, and asked by every
// part that needs a grammar or a query text, on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <tree_sitter/api.h>

#include "base/result.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_component/highlighter/languages.h"

namespace fendrel_component::highlighter {

// Deletes a tree-sitter parser.
struct ParserDeleter {
  void operator()(TSParser* parser) const noexcept { ts_parser_delete(parser); }
};
using Parser = std::unique_ptr<TSParser, ParserDeleter>;

// A new parser with no language set, and the grammar to set on it.
struct ParserAndGrammar {
  Parser parser;
  registry::Grammar grammar;
};

// Sets `grammar` on `parser`. False, with the parser unchanged, when the
// grammar's ABI lies outside what the runtime accepts or tree-sitter refuses
// it for another reason.
bool set_language(TSParser* parser, const registry::Grammar& grammar);

// Threading: every operation may be called from any thread. One mutex
// guards the map and is held for one lookup (with the copy of the found
// config) or one insertion, and nothing is called out of the registry while
// it is held. `generation` is raised after the insertion's unlock and read
// without the lock, so a reader may see a new entry before the raised
// counter; consumers only compare it with the value they saw last.
class LanguageRegistry {
 public:
  // The registry, built on the first call with the 38 catalogue languages
  // under their canonical names and generation 0. Lives until the process
  // ends.
  static LanguageRegistry& singleton();

  // Stores a copy of `config` under exactly `name`, replacing any config
  // stored there, and then raises the generation by one. The config's own
  // name is kept as it is. Always succeeds.
  void register_language(std::string_view name, const registry::LanguageConfig& config);

  // A copy of the config registered under exactly `name`; otherwise of the
  // one registered under the canonical name of the catalogue language that
  // Language::from_name finds for `name` (so a registered alias shadows the
  // catalogue's, and a replaced entry is what its aliases reach). No
  // lower-casing. Otherwise nothing.
  std::optional<registry::LanguageConfig> language(std::string_view name) const;

  // True when language() finds a config with a grammar.
  bool has_parser(std::string_view name) const;

  // A new parser and the resolved config's grammar. Errors name the request
  // in double quotes, escaped as JSON strings are: "language \"x\" is not
  // registered", "language \"x\" has no grammar", and, for a grammar whose
  // ABI tree-sitter does not accept, "language \"x\" has a grammar of ABI N;
  // tree-sitter accepts 13 to 15". Never cached: each call makes a parser.
  base::Result<ParserAndGrammar> parser(std::string_view name) const;

  // `name` itself when a config is registered under exactly that name,
  // otherwise language_name of it, registered or not.
  fendrel::SharedString editing_language_name(std::string_view name) const;

  // The number of registrations so far.
  std::uint64_t generation() const noexcept { return m_generation.load(std::memory_order_acquire); }

  LanguageRegistry(const LanguageRegistry&) = delete;
  LanguageRegistry& operator=(const LanguageRegistry&) = delete;

 private:
  LanguageRegistry();

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
  };

  mutable std::mutex m_mutex;
  std::unordered_map<fendrel::SharedString, registry::LanguageConfig, NameHash, std::equal_to<>> m_languages;
  std::atomic<std::uint64_t> m_generation{0};
};

}  // namespace fendrel_component::highlighter
