// The hover request of the code editor (lsp.h).
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::input {}  // namespace fendrel_base::input
