// The sources' destructors and the reset of the language-server record
// (lsp.h).
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::input {

// The destructor is the one virtual function of each source that is not pure; defined here, it
// gives the vtable a single home under ABIs with a key-function rule.
CompletionProvider::~CompletionProvider() = default;
CodeActionProvider::~CodeActionProvider() = default;
HoverProvider::~HoverProvider() = default;
DefinitionProvider::~DefinitionProvider() = default;
ShowDocumentHandler::~ShowDocumentHandler() = default;
DocumentColorProvider::~DocumentColorProvider() = default;
SemanticTokenProvider::~SemanticTokenProvider() = default;

// The installed sources, the menu limit and the refresh delay stay as they are.
void Lsp::reset() {
  document_colors.clear();
  semantic_tokens.clear();
  hover_task = finished_request();
  definition_task = finished_request();
  document_colors_task = fendrel::Task<void>::ready();
  semantic_tokens_task = fendrel::Task<void>::ready();
}

void InlineCompletion::clear() {
  text.reset();
  task = fendrel::Task<void>::ready();
}

void HoverDefinition::clear() {
  range = {};
  // A new empty list rather than null, because is_shown dereferences `links`.
  links = std::make_shared<const std::vector<LocationLink>>();
}

}  // namespace fendrel_base::input
