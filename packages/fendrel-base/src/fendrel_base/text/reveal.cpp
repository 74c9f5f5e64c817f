/*
 * Drives a scroll into view as a loop over frames through one shared slot. PendingReveal::request
 * empties the slot's answer, RevealRequest::at picks the element that holds the offset, that
 * element's RevealAt::report fills the slot, and PendingReveal::progress turns the answer into a
 * scroll or an end. Progress therefore has to be read after the frame's reports and before the
 * next request.
 */
#include "fendrel_base/text/reveal.h"

#include <utility>

#include "fendrel_base/text/range_highlight.h"

namespace fendrel_base::text {

RevealSlot::Report RevealSlot::get() const {
  std::lock_guard lock(m_mutex);
  return m_report;
}

void RevealSlot::set(Report report) const {
  std::lock_guard lock(m_mutex);
  m_report = report;
}

void RevealSlot::reset() const {
  std::lock_guard lock(m_mutex);
  // The bounds of the last report stay behind; progress does not hand them out while the state is
  // Waiting.
  m_report.state = State::Waiting;
}

void RevealAt::report(fendrel::Bounds<fendrel::Pixels> bounds, bool wholly_visible) const {
  if (slot)
    slot->set({bounds, wholly_visible ? RevealSlot::State::Visible : RevealSlot::State::Partial});
}

std::optional<RevealAt> RevealRequest::at(const std::optional<TextLeafKey>& leaf_key, std::size_t start,
                                          std::size_t end) const {
  if (!leaf_key || *leaf_key != key || offset < start || offset >= end)
    return std::nullopt;
  // An offset of 12 in an element covering [10, 20) becomes 2, counted from that element's own
  // start.
  return RevealAt{slot, offset - start};
}

std::optional<RevealRequest> PendingReveal::request() const {
  slot->reset();
  if (const auto* leaf = std::get_if<RevealLeafTarget>(&target))
    return RevealRequest{slot, leaf->key, leaf->offset};
  return std::nullopt;
}

bool PendingReveal::was_laid_out() const { return slot->get().state != RevealSlot::State::Waiting; }

std::optional<RevealProgress> PendingReveal::progress() {
  const RevealSlot::Report report = slot->get();
  switch (report.state) {
    case RevealSlot::State::Partial:
      ++reports;
      return RevealProgress{RevealProgress::Kind::ScrollTo, report.bounds};
    case RevealSlot::State::Visible:
      return RevealProgress{RevealProgress::Kind::Revealed, {}};
    case RevealSlot::State::Waiting:
      return std::nullopt;
  }
  std::unreachable();
}

std::optional<PendingReveal> PendingReveal::remap(const LeafRemap& remap) && {
  auto* leaf = std::get_if<RevealLeafTarget>(&target);
  if (!leaf)
    return std::nullopt;
  const std::optional<std::pair<TextLeafKey, std::size_t>> moved = remap.leaf(leaf->key);
  // With 8 unchanged leading bytes, offset 7 is kept and offset 8 is dropped.
  if (!moved || leaf->offset >= moved->second)
    return std::nullopt;
  leaf->key = moved->first;
  return std::move(*this);
}

}  // namespace fendrel_base::text
