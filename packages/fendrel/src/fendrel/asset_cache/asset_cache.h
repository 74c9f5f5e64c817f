// The asset cache: each asset is loaded once, on a worker thread, and handed
// to every view that asks for it. The application keeps the entries
// (`App::asset_entry`); the window asks on behalf of the view it renders
// (`use_asset`), so that the view draws again when the load ends.
//
// An asset type A is a stateless struct naming:
//   - `Source`: what addresses the asset (copyable);
//   - `Output`: what loading gives (copyable), usually a result;
//   - `static std::uint64_t source_hash(const Source&)`: entries are keyed by
//     A and this hash alone, so two sources with one hash share an entry;
//   - `static Task<Output> load(const Source&, App&)`: takes what it needs
//     from the application on the main thread and returns a task that may
//     run on any thread.
//
// An entry, loaded or failed, stays for the application's lifetime: a
// failure is handed to everyone who asks, at once, and never loaded again,
// so an image that stays on screen is logged once, not on every redraw.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/entity/entity_id_set.h"
#include "fendrel/executor/task.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/util/fatal.h"
#include "fendrel/util/log.h"
#include "fendrel/util/type_id.h"

namespace fendrel {

template <class A>
concept Asset = std::copy_constructible<typename A::Source> && std::copy_constructible<typename A::Output> &&
                requires(const typename A::Source& source, App& app) {
                  { A::source_hash(source) } -> std::same_as<std::uint64_t>;
                  { A::load(source, app) } -> std::same_as<Task<typename A::Output>>;
                };

// The key of an entry: the asset type and the hash of the source. Plain value.
struct AssetKey {
  TypeId asset_type;
  std::uint64_t source_hash = 0;

  friend bool operator==(const AssetKey&, const AssetKey&) = default;
};

struct AssetKeyHash {
  std::size_t operator()(const AssetKey& key) const {
    return static_cast<std::size_t>(key.source_hash ^ (key.asset_type.hash() * 0x9E3779B97F4A7C15ull));
  }
};

// An entry's state: loading, with the views that asked meanwhile, or done.
// Plain value, kept in a shared single-thread cell.
template <class Output>
struct CachedLoadState {
  struct Pending {
    EntityIdSet waiting_views;
  };
  struct Done {
    Output output;
  };
  std::variant<Pending, Done> value;
};

// One entry of the cache, of any asset type: the task that completes it.
// Threading: main-thread-only.
class AnyCachedLoad {
 public:
  virtual ~AnyCachedLoad();
  AnyCachedLoad(const AnyCachedLoad&) = delete;
  AnyCachedLoad& operator=(const AnyCachedLoad&) = delete;

  TypeId asset_type() const { return m_asset_type; }
  // Whether the load has not ended yet.
  virtual bool loading() const = 0;

 protected:
  AnyCachedLoad(TypeId asset_type, Task<void> task) : m_asset_type(asset_type), m_task(std::move(task)) {}

 private:
  TypeId m_asset_type;
  // Dropping it cancels the completion task and, with it, the load.
  Task<void> m_task;
};

// The entry of asset type A. Threading: main-thread-only.
template <class A>
class CachedLoad final : public AnyCachedLoad {
 public:
  using Output = typename A::Output;
  using State = CheckedCell<CachedLoadState<Output>>;

  CachedLoad(Task<void> task, std::shared_ptr<State> state)
      : AnyCachedLoad(TypeId::of<A>(), std::move(task)), m_state(std::move(state)) {}

  const std::shared_ptr<State>& state() const { return m_state; }
  // The output once the load has ended.
  std::optional<Output> output() const {
    auto state = m_state->borrow();
    if (const auto* done = std::get_if<typename CachedLoadState<Output>::Done>(&state->value))
      return done->output;
    return std::nullopt;
  }
  bool loading() const override {
    return std::holds_alternative<typename CachedLoadState<Output>::Pending>(m_state->borrow()->value);
  }

 private:
  std::shared_ptr<State> m_state;
};

// The application's entries. Threading: main-thread-only.
class AssetLoads {
 public:
  AssetLoads();
  ~AssetLoads();
  AssetLoads(const AssetLoads&) = delete;
  AssetLoads& operator=(const AssetLoads&) = delete;

  AnyCachedLoad* find(const AssetKey& key);
  AnyCachedLoad& insert(const AssetKey& key, std::unique_ptr<AnyCachedLoad> entry);
  std::size_t size() const { return m_entries.size(); }
  // Whether any load has not ended yet: what a picture taken now would miss.
  bool any_loading() const;

 private:
  std::unordered_map<AssetKey, std::unique_ptr<AnyCachedLoad>, AssetKeyHash> m_entries;
};

// Wraps an asset type whose output is a result: a failure is logged once,
// when the load ends, at error level under "fendrel::asset_cache" as "Failed
// to load asset: " and the error's debugging text. The output passes through.
template <class Inner>
struct AssetLogger {
  using Source = typename Inner::Source;
  using Output = typename Inner::Output;

  static std::uint64_t source_hash(const Source& source) { return Inner::source_hash(source); }
  static Task<Output> load(const Source& source, App& app) { return log_failure(Inner::load(source, app)); }

 private:
  static Task<Output> log_failure(Task<Output> inner) {
    Output output = co_await std::move(inner);
    if (!output)
      log_error("fendrel::asset_cache", "Failed to load asset: {}", output.error().debug_text());
    co_return output;
  }
};

namespace detail {

// The foreground task of an entry: waits for the load, stores its output
// once, and notifies the waiting views in one update.
template <class Output>
Task<void> complete_cached_load(Task<Output> load, std::weak_ptr<CheckedCell<CachedLoadState<Output>>> weak_state,
                                AsyncApp async) {
  using State = CachedLoadState<Output>;
  Output output = co_await std::move(load);
  std::shared_ptr<AppCell> cell = async.app();
  AppBorrow app = cell->borrow_mut();
  std::shared_ptr<CheckedCell<State>> state = weak_state.lock();
  if (!state)
    co_return;
  EntityIdSet waiting;
  {
    auto borrowed = state->borrow_mut();
    auto* pending = std::get_if<typename State::Pending>(&borrowed->value);
    if (!pending)
      fatal("internal error: entered unreachable code: a cached load completes only once");
    waiting = std::move(pending->waiting_views);
    borrowed->value.template emplace<typename State::Done>(std::move(output));
  }
  app->update([&](App& app) {
    for (EntityId view : waiting)
      app.notify(view);
  });
}

template <class A>
CachedLoad<A>& cached_load_cast(AnyCachedLoad& entry) {
  if (entry.asset_type() != TypeId::of<A>())
    fatal("asset cache entries are keyed by their asset type");
  return static_cast<CachedLoad<A>&>(entry);
}

}  // namespace detail

template <class A>
CachedLoad<A>& App::asset_entry(const typename A::Source& source) {
  static_assert(Asset<A>);
  using Output = typename A::Output;
  const AssetKey key{TypeId::of<A>(), A::source_hash(source)};
  if (AnyCachedLoad* found = m_asset_loads->find(key))
    return detail::cached_load_cast<A>(*found);

  auto state = std::make_shared<typename CachedLoad<A>::State>();
  Task<Output> load =
      m_background_executor.spawn([task = A::load(source, *this)]() mutable { return std::move(task); });
  Task<void> completion = m_foreground_executor.spawn(
      [load = std::move(load), weak = std::weak_ptr(state), async = prepare_spawn()]() mutable {
        return detail::complete_cached_load<Output>(std::move(load), std::move(weak), std::move(async));
      });
  return detail::cached_load_cast<A>(
      m_asset_loads->insert(key, std::make_unique<CachedLoad<A>>(std::move(completion), std::move(state))));
}

// The asset's output if its load has ended; otherwise nothing, with `view`
// recorded as waiting (once, however often it asks), so that it is notified
// when the load ends. The first ask starts the load. What the window does
// for the view it is rendering.
template <class A>
std::optional<typename A::Output> use_asset(App& app, const typename A::Source& source, EntityId view) {
  using State = CachedLoadState<typename A::Output>;
  CachedLoad<A>& entry = app.asset_entry<A>(source);
  auto state = entry.state()->borrow_mut();
  if (auto* pending = std::get_if<typename State::Pending>(&state->value)) {
    pending->waiting_views.insert(view);
    return std::nullopt;
  }
  return std::get<typename State::Done>(state->value).output;
}

}  // namespace fendrel
