// The searchable list's rows as one flat sequence: a header, the item rows
// and a footer for every section that has items, with one size per row for
// the virtual list, rebuilt only when a section's count or a measured size
// changed. It also answers the keyboard's next and previous item.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "fendrel/geometry/size.h"
#include "fendrel_base/global_state/global_state.h"

namespace fendrel_component::list::cache {

using fendrel_base::IndexPath;

// One row. Plain value.
struct RowEntry {
  struct Entry {
    IndexPath ix;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  struct SectionHeader {
    std::size_t section = 0;
    friend bool operator==(const SectionHeader&, const SectionHeader&) = default;
  };
  struct SectionFooter {
    std::size_t section = 0;
    friend bool operator==(const SectionFooter&, const SectionFooter&) = default;
  };
  std::variant<Entry, SectionHeader, SectionFooter> row;

  // The item's index path for an item row, none for a header or footer.
  const IndexPath* item() const {
    const Entry* entry = std::get_if<Entry>(&row);
    return entry ? &entry->ix : nullptr;
  }
  friend bool operator==(const RowEntry&, const RowEntry&) = default;
};

// The sizes a cache was built with: item, section header, section footer.
// Plain value.
struct MeasuredSizes {
  fendrel::Size<fendrel::Pixels> item;
  fendrel::Size<fendrel::Pixels> section_header;
  fendrel::Size<fendrel::Pixels> section_footer;
  friend bool operator==(const MeasuredSizes&, const MeasuredSizes&) = default;
};

// Plain value; copies share the three lists, which are never changed once
// built (a rebuild replaces them), so a copy keeps the rows it was made with.
class RowsCache {
 public:
  using Entries = std::shared_ptr<const std::vector<RowEntry>>;
  using Sizes = std::shared_ptr<const std::vector<fendrel::Size<fendrel::Pixels>>>;
  using Sections = std::shared_ptr<const std::vector<std::size_t>>;

  RowsCache();

  // Rows, header and footer rows included.
  std::size_t len() const { return m_entries->size(); }
  std::size_t items_count() const { return m_items_count; }
  const Entries& entries() const { return m_entries; }
  const Sizes& entry_sizes() const { return m_entry_sizes; }
  const Sections& sections() const { return m_sections; }
  const MeasuredSizes& measured_sizes() const { return m_measured; }

  // The position of the first item row of `ix` (all three parts compared).
  std::optional<std::size_t> position_of(const IndexPath& ix) const;

  // Refreshes the rows from `sections_count` sections whose counts
  // `items_count(section)` gives; nothing is rebuilt when the counts and
  // the sizes equal those of the last build.
  void prepare_if_needed(std::size_t sections_count, MeasuredSizes sizes,
                         const std::function<std::size_t(std::size_t)>& items_count);

  // The item row to select after or before `selection`, skipping headers
  // and footers and wrapping at both ends; with nothing selected `next`
  // gives (0, 0, 0) and `prev` the last item (see cache.cpp).
  IndexPath next(const std::optional<IndexPath>& selection) const;
  IndexPath prev(const std::optional<IndexPath>& selection) const;
  // The first and last item rows; none without items.
  std::optional<IndexPath> first_item() const;
  std::optional<IndexPath> last_item() const;

 private:
  Entries m_entries;
  Sections m_sections;
  Sizes m_entry_sizes;
  std::size_t m_items_count = 0;
  MeasuredSizes m_measured;
};

}  // namespace fendrel_component::list::cache
