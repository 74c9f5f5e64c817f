// Eight threads use the language registry at once, looking languages up,
// asking for parsers and parsing with them, and registering: built with
// ThreadSanitizer, a clean run shows the registry's lock and its counter
// guard everything the threads share. No GoogleTest: the program is built
// apart from the AddressSanitizer build and links only the registry, the
// catalogue and the grammars. Exits 1 with a message on a wrong answer.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fendrel_component/highlighter/language_name.h"
#include "fendrel_component/highlighter/languages.h"
#include "fendrel_component/highlighter/registry.h"

namespace fendrel_component::highlighter {
// The editor highlighter's background parse on worker threads
// (adapter_threads_tsan.cpp); the number of wrong answers.
int adapter_threads_main();
}  // namespace fendrel_component::highlighter

namespace {

using fendrel_component::highlighter::Language;
using fendrel_component::highlighter::LanguageRegistry;

std::atomic<int> g_threads_failures{0};

void threads_expect(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "registry_threads: %s\n", what);
    g_threads_failures.fetch_add(1);
  }
}

void threads_work(int index) {
  constexpr std::string_view names[] = {"rust", "rs", "json", "md", "text", "nothing", "ts", "py"};
  const std::string own = "threads-" + std::to_string(index % 3);
  for (int round = 0; round < 40; ++round) {
    LanguageRegistry& registry = LanguageRegistry::singleton();
    const std::string_view name = names[(index + round) % std::size(names)];
    const auto config = registry.language(name);
    threads_expect(config.has_value() == (name != "nothing"), "a lookup");
    (void)registry.has_parser(name);
    (void)registry.editing_language_name(name);
    if (round % 4 == 0) {
      auto made = registry.parser("json");
      threads_expect(made.has_value(), "a json parser");
      if (made) {
        ts_parser_set_language(made->parser.get(), made->grammar.get());
        const std::string text = "{\"round\": " + std::to_string(round) + "}";
        TSTree* tree = ts_parser_parse_string(made->parser.get(), nullptr, text.data(), text.size());
        threads_expect(tree && !ts_node_has_error(ts_tree_root_node(tree)), "a json parse");
        ts_tree_delete(tree);
      }
    }
    if (round % 5 == index % 5) {
      const std::uint64_t before = registry.generation();
      registry.register_language(own, Language{Language::Python}.config());
      threads_expect(registry.generation() > before, "the generation rises");
      threads_expect(registry.language(own).has_value(), "a registered name");
    }
  }
}

}  // namespace

int main() {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back(threads_work, i);
  for (std::thread& thread : threads)
    thread.join();
  // Every thread registered 8 times (one round in five of 40).
  threads_expect(LanguageRegistry::singleton().generation() == 64, "64 registrations counted");
  if (g_threads_failures.load() == 0)
    std::puts("registry_threads: clean");
  const int adapter_failures = fendrel_component::highlighter::adapter_threads_main();
  return g_threads_failures.load() == 0 && adapter_failures == 0 ? 0 : 1;
}
