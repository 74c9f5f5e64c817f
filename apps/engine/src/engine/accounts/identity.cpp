// Identity has no out-of-line code; this unit checks that its header stands
// alone.
#include "engine/accounts/identity.h"
