// Reusable buffers of the formatting contexts, one set per nesting depth, so
// that steady-state layouts allocate nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "fendrel/layout/flex_formatting_context.h"
#include "fendrel/layout/grid_formatting_context.h"

namespace fendrel::layout {

// A stack of scratch objects: a run takes the next free one and gives it back
// when it ends, so nested runs (and nested computations) never share one.
// Objects are created on first use and kept.
//
// Threading: main-thread-only.
template <class T>
class ScratchPool {
 public:
  // Takes the next scratch object for one run and gives it back at the end.
  // Threading: main-thread-only.
  class Lease {
   public:
    explicit Lease(ScratchPool& pool) : m_pool(pool), m_object(pool.take()) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { --m_pool.m_depth; }
    T& operator*() const { return *m_object; }
    T* operator->() const { return m_object; }
    T* get() const { return m_object; }

   private:
    ScratchPool& m_pool;
    T* m_object;
  };

 private:
  T* take() {
    if (m_depth == m_objects.size())
      m_objects.push_back(std::make_unique<T>());
    return m_objects[m_depth++].get();
  }

  std::vector<std::unique_ptr<T>> m_objects;
  std::size_t m_depth = 0;
};

// Threading: main-thread-only.
class LayoutScratch {
 public:
  ScratchPool<FlexScratch> flex;
  ScratchPool<GridScratch> grid;
};

}  // namespace fendrel::layout
