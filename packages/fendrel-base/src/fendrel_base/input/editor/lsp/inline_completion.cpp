// The ghost-text suggestion at the code editor's caret (lsp.h).
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::input {}  // namespace fendrel_base::input
