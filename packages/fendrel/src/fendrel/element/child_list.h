// The children of a parent element, kept in the frame's element arena as a
// list, so that a container with any number of children takes no heap
// memory per frame.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/window/arena.h"

namespace fendrel {

// Children in their order of arrival. Each link is placed in the thread's
// current element arena (where the children themselves are), and every step
// checks that the arena was not cleared meanwhile.
//
// Threading: main-thread-only, as its arena.
class ChildList {
 public:
  ChildList() = default;
  ChildList(ChildList&&) noexcept = default;
  ChildList& operator=(ChildList&&) noexcept = default;

  void push(AnyElement child) {
    ArenaBox<Node> node = with_element_arena([&](Arena& arena) {
      return arena.alloc([&] { return Node{std::move(child), std::nullopt}; });
    });
    if (m_tail)
      (*m_tail)->next = node;
    else
      m_head = node;
    m_tail = std::move(node);
    ++m_size;
  }

  // Calls `f(AnyElement&)` for each child in order.
  template <class F>
  void for_each(F&& f) {
    for (Node* node = m_head ? m_head->pointer() : nullptr; node != nullptr;
         node = node->next ? node->next->pointer() : nullptr)
      f(node->element);
  }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

 private:
  struct Node {
    AnyElement element;
    std::optional<ArenaBox<Node>> next;
  };

  std::optional<ArenaBox<Node>> m_head;
  std::optional<ArenaBox<Node>> m_tail;
  std::size_t m_size = 0;
};

}  // namespace fendrel
