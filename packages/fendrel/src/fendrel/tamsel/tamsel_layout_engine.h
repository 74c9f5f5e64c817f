// A window's layout engine: elements request layout nodes from their styles,
// the window computes each root's layout, and elements read back absolute
// bounds snapped to whole device pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendrel/forward.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/layout/layout_tree.h"
#include "fendrel/tamsel/available_space.h"
#include "fendrel/tamsel/layout_id.h"
#include "fendrel/tamsel/measure_fn.h"

namespace fendrel {

// Bridges elements and the layout engine. Everything inside the engine is in
// device pixels; everything callers hand in or read back is logical pixels.
// Lengths snap to whole device pixels on the way in, measured sizes round up
// to whole device pixels, and absolute edges snap on the way out, so that
// neighbours share exact device-pixel edges.
//
// A measure function may lay out another root while a layout runs (a nested
// computation, as virtual lists and inline flows need); touching any node
// below a root that is being computed stops the program.
//
// Threading: main-thread-only.
class TamselLayoutEngine {
 public:
  TamselLayoutEngine();
  TamselLayoutEngine(const TamselLayoutEngine&) = delete;
  TamselLayoutEngine& operator=(const TamselLayoutEngine&) = delete;
  ~TamselLayoutEngine();

  // A node from `style` with `children` in order (a leaf when there are
  // none). Children must be nodes of this frame without a parent.
  LayoutId request_layout(const Style& style, Pixels rem_size, float scale_factor,
                          std::span<const LayoutId> children);
  // A leaf whose content size `measure` answers.
  LayoutId request_measured_layout(const Style& style, Pixels rem_size, float scale_factor, MeasureFn measure);

  // Lays out the subtree under `root` for `available` at the window's scale
  // factor; measure functions get `window` and `app`. Laying out a root
  // again forgets the bounds cached for its subtree only. May run inside a
  // measure function of another root's computation.
  void compute_layout(LayoutId root, Size<AvailableSpace> available, float scale_factor, Window& window, App& app);

  // The node's absolute bounds in logical pixels, with both corners snapped
  // to the device-pixel grid at `scale_factor`. Computed once per node and
  // cached until the node's root is laid out again or the engine is cleared.
  Bounds<Pixels> layout_bounds(LayoutId id, float scale_factor);
  // Whether the node is placed absolutely, out of its parent's flow.
  bool is_absolute(LayoutId id) const;

  // Gives the node's auto width and/or height the definite size `size`
  // (snapped); a node with neither axis auto is left as it is.
  void stretch_auto_size_to_fill(LayoutId id, Size<Pixels> size, float scale_factor);

  // Ends every LayoutId of this frame, destroying every measure function;
  // keeps all storage for the next frame.
  void clear();

  // Diagnostics.
  std::size_t node_count() const { return m_tree.size(); }
  std::uint64_t measure_count() const { return m_tree.measure_count(); }
  // The node's unrounded layout in device pixels: location relative to its
  // parent and size.
  Bounds<float> unrounded_layout(LayoutId id) const;

 private:
  class MeasureAdapter;

  // Stops the program if `id` lies below a root being computed.
  void check_not_computing(LayoutId id, const char* operation) const {
    if (!m_computing.empty())
      check_not_in_computed_subtree(id, operation);
  }
  void check_not_in_computed_subtree(LayoutId id, const char* operation) const;
  // Records the absolute origin and the snapped bounds of `node`, whose
  // parent's absolute origin is `parent_origin` (null for a root).
  Bounds<Pixels> place(layout::NodeIndex node, const Point<float>* parent_origin, float scale_factor);

  // A table keyed by a node's slot (the id's low bits: a perfect hash of the
  // ids of one frame); entries of earlier frames are ignored through the
  // stamp, so clearing is one increment and keeps every buffer.
  // Threading: main-thread-only.
  template <class T>
  class SlotTable {
   public:
    T* find(std::uint32_t slot) {
      if (slot >= m_stamps.size() || m_stamps[slot] != m_epoch)
        return nullptr;
      return &m_values[slot];
    }
    bool contains(std::uint32_t slot) const { return slot < m_stamps.size() && m_stamps[slot] == m_epoch; }
    // Returns whether the slot was empty.
    bool insert(std::uint32_t slot, T value);
    void erase(std::uint32_t slot) {
      if (slot < m_stamps.size())
        m_stamps[slot] = 0;
    }
    void clear() {
      if (++m_epoch == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_epoch = 1;
      }
    }

   private:
    std::vector<T> m_values;
    std::vector<std::uint32_t> m_stamps;
    std::uint32_t m_epoch = 1;
  };

  layout::LayoutTree m_tree;
  std::vector<LayoutId> m_scratch_stack;
  std::vector<layout::NodeIndex> m_index_stack;
  std::vector<layout::NodeId> m_child_scratch;
  // A placed node's snapped bounds and its unsnapped absolute origin (what
  // its children's origins are relative to), found together and kept
  // together.
  struct Placement {
    Bounds<Pixels> bounds;
    Point<float> origin;
  };
  SlotTable<Placement> m_placements;
  SlotTable<bool> m_computed_roots;
  // Roots whose computation is running, innermost last.
  std::vector<LayoutId> m_computing;
};

}  // namespace fendrel
