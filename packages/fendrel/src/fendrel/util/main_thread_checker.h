// Checks that a main-thread-only object is used on the thread that made it;
// active in builds without NDEBUG (the test build), compiled out in release.
#pragma once

#include <source_location>

#ifndef NDEBUG
#include <string>
#include <thread>

#include "base/panic.h"
#include "fendrel/util/fatal.h"
#endif

namespace fendrel {

// A member of every main-thread-only class: it records the thread that
// constructed it, and `check()` is fatal on any other thread. Declare it
// [[no_unique_address]]: in release it is empty and `check()` does nothing.
//
// Threading: thread-safe (it only reads what construction wrote).
class MainThreadChecker {
 public:
#ifndef NDEBUG
  MainThreadChecker() : m_thread(std::this_thread::get_id()) {}

  void check(std::source_location location = std::source_location::current()) const {
    if (std::this_thread::get_id() != m_thread)
      fatal("main-thread-only object used on thread '" + base::thread_name() + "'", location);
  }

  bool is_current() const { return std::this_thread::get_id() == m_thread; }

 private:
  std::thread::id m_thread;
#else
  void check(std::source_location = std::source_location::current()) const {}
  bool is_current() const { return true; }
#endif
};

}  // namespace fendrel
