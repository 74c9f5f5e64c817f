// The usage records have no out-of-line code; this unit checks that their
// header stands alone.
#include "engine/usage/usage.h"
