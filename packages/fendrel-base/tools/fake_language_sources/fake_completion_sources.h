// Stand-ins for a language server's completion and code actions, for the
// galleries' code editors under `--fake-language-server`: a word list that
// completes after "." and suggests the rest of a word as ghost text after a
// pause, and two code actions for the selection.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "fendrel/executor/instant.h"

namespace fendrel_base::input {
struct Lsp;
}  // namespace fendrel_base::input

namespace fendrel_base::gallery {

// The words the fake source knows, in the order it offers them.
inline constexpr std::string_view k_fake_words[] = {"print",  "println", "private", "protected", "return",
                                                    "struct", "string",  "static",  "switch",    "while"};
// How long the completion list takes to arrive, and the pause after typing
// before a ghost-text suggestion is asked for.
inline constexpr fendrel::Duration k_fake_completion_delay = std::chrono::milliseconds(50);
inline constexpr fendrel::Duration k_fake_suggestion_pause = std::chrono::milliseconds(300);

// How the fake completion source behaves beyond its defaults (completion
// after "." with ghost text). Plain value.
struct FakeCompletionOptions {
  // Word characters open the list too, and then it holds only the words
  // that the typed start begins.
  bool complete_words = false;
  // Each word comes with a markdown documentation text.
  bool documentation = false;
  // Ghost-text suggestions after a pause.
  bool ghost_text = true;
};

// The markdown documentation that the source gives `word` when asked to.
std::string fake_word_documentation(std::string_view word);

// Installs the fake completion source and the code-action source in `lsp`,
// replacing any completion source it held.
void install_fake_completion_sources(input::Lsp& lsp, FakeCompletionOptions options = {});

}  // namespace fendrel_base::gallery
