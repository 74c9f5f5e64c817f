// A type-erased handle of an entity that renders: the root of a window and,
// in time, every view in an element tree.
#pragma once

#include <utility>

#include "fendrel/entity/entity.h"

namespace fendrel {

// Threading: main-thread-only (its entity handle is thread-safe).
//
// FIXME: the render function that the element tree calls arrives with the
// elements; until then a view is only its entity.
class AnyView {
 public:
  explicit AnyView(AnyEntity entity) : m_entity(std::move(entity)) {}
  template <class V>
  explicit AnyView(const Entity<V>& entity) : m_entity(entity.any()) {}

  const AnyEntity& entity() const { return m_entity; }
  EntityId entity_id() const { return m_entity.entity_id(); }
  TypeId entity_type() const { return m_entity.entity_type(); }

 private:
  AnyEntity m_entity;
};

}  // namespace fendrel
