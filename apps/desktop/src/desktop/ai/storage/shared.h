// The list wrappers through which a thread hands its long lists to the
// saver without copying them: an immutable list shared by reference count,
// and a live list that caches its saved form and forgets it on every
// mutable access.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/json/codec.h"

namespace desktop::ai::storage {

// One immutable list behind a reference count. Copies share the list; the
// count is atomic, so a background save may read it while the main thread
// goes on. Nothing changes a list once it is shared.
template <class E>
class Shared {
 public:
  using List = std::vector<E>;

  Shared() : m_list(empty_list()) {}
  explicit Shared(List list) : m_list(std::make_shared<const List>(std::move(list))) {}

  const List& operator*() const { return *m_list; }
  const List* operator->() const { return m_list.get(); }
  const List& get() const { return *m_list; }

  // The same list, not merely equal entries.
  bool same(const Shared& other) const { return m_list == other.m_list; }

  friend bool operator==(const Shared& a, const Shared& b) { return a.same(b) || *a.m_list == *b.m_list; }

 private:
  // One empty list for every default holder, so defaults cost no allocation.
  static const std::shared_ptr<const List>& empty_list() {
    static const std::shared_ptr<const List> empty = std::make_shared<const List>();
    return empty;
  }

  std::shared_ptr<const List> m_list;
};

// A new list holding `older` followed by the entries of `current`; `current`
// itself is left as it is.
template <class E>
Shared<E> prepend(std::span<const E> older, const Shared<E>& current) {
  std::vector<E> joined;
  joined.reserve(older.size() + current->size());
  joined.insert(joined.end(), older.begin(), older.end());
  joined.insert(joined.end(), current->begin(), current->end());
  return Shared<E>(std::move(joined));
}

// A live list with a cache of its saved form. Read access keeps the cache;
// mutable access drops it every time, whether or not the caller then changes
// anything, so the next save converts the list again.
template <class Live, class Saved = typename Live::value_type>
class Tracked {
 public:
  Tracked() = default;
  explicit Tracked(Live live) : m_live(std::move(live)) {}
  // A list rebuilt from saved data keeps that data as its saved form.
  Tracked(Live live, Shared<Saved> saved) : m_live(std::move(live)), m_saved(std::move(saved)) {}

  const Live& get() const { return m_live; }
  const Live& operator*() const { return m_live; }
  const Live* operator->() const { return &m_live; }

  Live& mut() {
    m_saved.reset();
    return m_live;
  }

  bool has_saved() const { return m_saved.has_value(); }

  // The saved form, converting the live list only when there is none.
  template <class Conversion>
  Shared<Saved> saved(Conversion&& conversion) {
    if (!m_saved)
      m_saved.emplace(std::vector<Saved>(std::forward<Conversion>(conversion)(std::as_const(m_live))));
    return *m_saved;
  }
  // The saved form of a list saved as it is.
  Shared<Saved> saved() {
    return saved([](const Live& live) { return std::vector<Saved>(live.begin(), live.end()); });
  }

 private:
  Live m_live{};
  std::optional<Shared<Saved>> m_saved;
};

}  // namespace desktop::ai::storage

// A shared list is written as the plain array of its entries and read by
// wrapping the array in a new holder.
template <class E>
struct base::json::Codec<desktop::ai::storage::Shared<E>> {
  static void write(Writer& w, const desktop::ai::storage::Shared<E>& value) { json::write(w, value.get()); }
  static bool read(Reader& r, desktop::ai::storage::Shared<E>& value) {
    std::vector<E> list;
    if (!json::read(r, list))
      return false;
    value = desktop::ai::storage::Shared<E>(std::move(list));
    return true;
  }
};
