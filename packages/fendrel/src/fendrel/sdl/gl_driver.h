// Keeps Mesa's GL driver mapped for the whole process, for the leak check.
#pragma once

namespace fendrel::sdl {

// Mesa loads its driver when a context is made and unloads it when the last
// display goes. Once unloaded, the driver's globals and its threads' blocks
// stop being roots for LeakSanitizer, and what they pointed to reads as
// leaked from an unknown module that no suppression can name. Loading the
// driver once more with RTLD_NODELETE keeps it mapped until exit. Does
// nothing where the driver is not found. SDL's video calls it at its start
// in sanitizer builds, so that every windowed program of the tree (a test's
// or the real one) keeps the leak check. Threading: any thread.
void keep_gl_driver_mapped();

}  // namespace fendrel::sdl
