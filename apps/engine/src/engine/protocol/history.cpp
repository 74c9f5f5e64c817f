// The history records have no out-of-line code; this unit checks that their
// header stands alone.
#include "engine/protocol/history.h"
