// The effects an update queues, applied in order by the flush that ends the
// outermost update.
#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "fendrel/entity/entity.h"
#include "fendrel/platform/window_id.h"
#include "fendrel/util/move_only.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/arena.h"

namespace fendrel {

class App;

// An emitted event as the queue carries it: its address in the event arena,
// checked against the arena's clears. Threading: main-thread-only.
using EventBox = ArenaBox<const void>;

// Tag 0: the entity's observers run. Merged: one pending per entity.
struct NotifyEffect {
  EntityId emitter;
};
// Tag 1: the subscribers of the event's type run with the event. Never merged.
struct EmitEffect {
  EntityId emitter;
  TypeId event_type;
  EventBox event;
};
// Tag 2: every window is marked for redrawing.
struct RefreshWindowsEffect {};
// Tag 3: the observers of a global run. Merged: one pending per global type.
struct NotifyGlobalObserversEffect {
  TypeId global_type;
};
// Tag 4: a callback runs once with the application.
struct DeferEffect {
  MoveOnlyFunction<void(App&)> callback;
};
// Tag 5: the observers of the entity's type hear of its creation.
struct EntityCreatedEffect {
  AnyEntity entity;
  TypeId entity_type;
  std::optional<WindowId> window;
};

// Owns what it holds: dropped unapplied, it drops the event's validity share,
// the callback uncalled, the entity handle.
using Effect = std::variant<NotifyEffect, EmitEffect, RefreshWindowsEffect, NotifyGlobalObserversEffect,
                            DeferEffect, EntityCreatedEffect>;

}  // namespace fendrel
