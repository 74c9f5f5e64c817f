// Keeps Mesa's GL driver mapped for the whole test process.
#pragma once

namespace fendrel::testing {

// Mesa loads its driver when a context is made and unloads it when the last
// display goes. Once unloaded, the driver's globals stop being roots for
// LeakSanitizer, and what they pointed to reads as leaked from an unknown
// module that no suppression can name. Loading the driver once more with
// RTLD_NODELETE keeps it mapped until exit. Does nothing where the driver is
// not found. Threading: any thread.
void keep_gl_driver_mapped();

}  // namespace fendrel::testing
