// Mesa's GL driver: kept mapped for the leak check, and loaded ahead of the
// first window on a thread of its own.
#pragma once

#include <memory>
#include <thread>

namespace fendrel::sdl {

// Mesa loads its driver when a context is made and unloads it when the last
// display goes. Once unloaded, the driver's globals and its threads' blocks
// stop being roots for LeakSanitizer, and what they pointed to reads as
// leaked from an unknown module that no suppression can name. Loading the
// driver once more with RTLD_NODELETE keeps it mapped until exit. Does
// nothing where the driver is not found. In sanitizer builds the driver's
// early load below calls it, so that every windowed program of the tree (a
// test's or the real one) keeps the leak check. Threading: any thread.
void keep_gl_driver_mapped();

// The GL driver that the first window will load, opened on a thread of its
// own while the main thread sets up the application. Binding the driver
// (Mesa's, with LLVM) against a process of a hundred libraries takes tens of
// milliseconds that the first frame otherwise waits for; the window's own
// load then finds it open. Only the dynamic loader's lock is shared: what
// loads a library on the main thread meanwhile waits for it, nothing else.
//
// Started only where the window's load is known to open the same file:
// Mesa is the only EGL vendor and nothing in the environment sends Mesa's
// loader to other drivers. Debian's Mesa builds every DRI driver into one
// file (each name a link to it), and the dynamic loader knows an open file
// by its inode, so the software driver's name stands for any of them.
//
// Threading: created, waited for and dropped on the main thread.
class GlDriverLoad {
 public:
  // The load, started; none where the window may load another driver.
  static std::unique_ptr<GlDriverLoad> start();

  GlDriverLoad(const GlDriverLoad&) = delete;
  GlDriverLoad& operator=(const GlDriverLoad&) = delete;
  // Waits for the load and lets go of the driver: it then stays only as
  // long as Mesa holds it, as without this load.
  ~GlDriverLoad();

  // Returns once the driver is open (or could not be opened: the window's
  // own load then fails or succeeds as it would have, and says why).
  void wait();

 private:
  GlDriverLoad() = default;

  std::thread m_thread;
  // Written by the thread, read only after it is joined.
  void* m_handle = nullptr;
};

}  // namespace fendrel::sdl
