// Strong and weak handles of entities: `AnyEntity` and `Entity<T>` count
// towards keeping an entity alive, `AnyWeakEntity` and `WeakEntity<T>` do not
// and must be upgraded; `Slot<T>` is the handle of a reserved entity whose
// state is not inserted yet.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fendrel/entity/entity_id.h"
#include "fendrel/entity/entity_ref_counts.h"
#include "fendrel/util/type_id.h"

namespace fendrel {

class App;
class AnyWeakEntity;
template <class T>
class Entity;

// A counted handle: copying adds one to the entity's count, destruction takes
// one away (queuing the entity for release at the next effect flush when it
// was the last), moving does neither. Once the application is gone, handles
// are inert values: copies and drops count nothing.
//
// Threading: thread-safe; may be copied, dropped and moved on any thread.
class AnyEntity {
 public:
  AnyEntity(const AnyEntity& other) : m_id(other.m_id), m_type(other.m_type), m_counts(other.m_counts) {
    if (auto counts = m_counts.lock())
      counts->increment(m_id);
  }
  AnyEntity(AnyEntity&& other) noexcept = default;
  AnyEntity& operator=(const AnyEntity& other) {
    if (this != &other)
      *this = AnyEntity(other);
    return *this;
  }
  AnyEntity& operator=(AnyEntity&& other) noexcept {
    if (this != &other) {
      release();
      m_id = other.m_id;
      m_type = other.m_type;
      m_counts = std::move(other.m_counts);
    }
    return *this;
  }
  ~AnyEntity() { release(); }

  EntityId entity_id() const { return m_id; }
  TypeId entity_type() const { return m_type; }
  AnyWeakEntity downgrade() const;

  // A record named AnyEntity with its id's 64-bit form:
  // "AnyEntity { entity_id: 4294967297 }".
  std::string debug_string() const;
  // The typed handle when the entity's state is a T.
  template <class T>
  std::optional<Entity<T>> downcast() const;

  friend bool operator==(const AnyEntity& a, const AnyEntity& b) { return a.m_id == b.m_id; }

 private:
  friend class AnyWeakEntity;
  friend class EntityMap;

  // Takes over a count unit that the caller already holds.
  AnyEntity(EntityId id, TypeId type, std::weak_ptr<EntityRefCounts> counts)
      : m_id(id), m_type(type), m_counts(std::move(counts)) {}

  void release() noexcept {
    // A moved-from handle holds no table and counts nothing. An over-release
    // is a broken invariant that a destructor cannot unwind from: fatal
    // reports it, then the program ends.
    if (auto counts = m_counts.lock())
      counts->decrement(m_id);
    m_counts.reset();
  }

  EntityId m_id;
  TypeId m_type;
  std::weak_ptr<EntityRefCounts> m_counts;
};

// An uncounted handle. Threading: thread-safe.
class AnyWeakEntity {
 public:
  EntityId entity_id() const { return m_id; }
  TypeId entity_type() const { return m_type; }

  // A counted handle while the entity's count is above 0; none once it was
  // dropped to 0 (even before the flush releases it) or the application is
  // gone.
  std::optional<AnyEntity> upgrade() const {
    auto counts = m_counts.lock();
    if (!counts || !counts->try_increment(m_id))
      return std::nullopt;
    return AnyEntity(m_id, m_type, m_counts);
  }

  friend bool operator==(const AnyWeakEntity& a, const AnyWeakEntity& b) { return a.m_id == b.m_id; }

 private:
  friend class AnyEntity;
  AnyWeakEntity(EntityId id, TypeId type, std::weak_ptr<EntityRefCounts> counts)
      : m_id(id), m_type(type), m_counts(std::move(counts)) {}

  EntityId m_id;
  TypeId m_type;
  std::weak_ptr<EntityRefCounts> m_counts;
};

inline AnyWeakEntity AnyEntity::downgrade() const { return AnyWeakEntity(m_id, m_type, m_counts); }

inline std::string AnyEntity::debug_string() const { return "AnyEntity { entity_id: " + to_string(m_id) + " }"; }

template <class T>
class WeakEntity;

// The typed strong handle of an entity whose state is a `T`.
// Threading: thread-safe, as `AnyEntity`.
template <class T>
class Entity {
 public:
  EntityId entity_id() const { return m_any.entity_id(); }
  WeakEntity<T> downgrade() const;
  const AnyEntity& any() const& { return m_any; }
  AnyEntity into_any() && { return std::move(m_any); }

  // The state, read through the application; the two are defined with
  // `Context` (fendrel/app/context.h, which app.h brings in).
  const T& read(const App& app) const;
  // Runs `f(T&, Context<T>&)` in an update of the entity and returns its
  // result.
  template <class F>
  decltype(auto) update(App& app, F&& f) const;

  friend bool operator==(const Entity& a, const Entity& b) { return a.m_any == b.m_any; }

 private:
  template <class U>
  friend class WeakEntity;
  friend class EntityMap;
  friend class AnyEntity;
  explicit Entity(AnyEntity any) : m_any(std::move(any)) {}

  AnyEntity m_any;
};

template <class T>
std::optional<Entity<T>> AnyEntity::downcast() const {
  if (m_type != TypeId::of<T>())
    return std::nullopt;
  return Entity<T>(*this);
}

// The typed weak handle. Threading: thread-safe, as `AnyWeakEntity`.
template <class T>
class WeakEntity {
 public:
  EntityId entity_id() const { return m_any.entity_id(); }
  const AnyWeakEntity& any() const { return m_any; }
  std::optional<Entity<T>> upgrade() const {
    std::optional<AnyEntity> strong = m_any.upgrade();
    if (!strong)
      return std::nullopt;
    return Entity<T>(std::move(*strong));
  }

  friend bool operator==(const WeakEntity& a, const WeakEntity& b) { return a.m_any == b.m_any; }

 private:
  template <class U>
  friend class Entity;
  explicit WeakEntity(AnyWeakEntity any) : m_any(std::move(any)) {}

  AnyWeakEntity m_any;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
  return WeakEntity<T>(m_any.downgrade());
}

// The handle of a reserved entity: it owns the count unit that
// `EntityMap::insert` passes on to the returned `Entity<T>`. Dropped before
// the insert, the id is freed at the next flush without any release step.
// Threading: thread-safe, as `AnyEntity`.
template <class T>
class Slot {
 public:
  EntityId entity_id() const { return m_entity.entity_id(); }
  WeakEntity<T> downgrade() const { return m_entity.downgrade(); }
  const Entity<T>& entity() const { return m_entity; }

 private:
  friend class EntityMap;
  explicit Slot(Entity<T> entity) : m_entity(std::move(entity)) {}

  Entity<T> m_entity;
};

}  // namespace fendrel
