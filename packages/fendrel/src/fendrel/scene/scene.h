// The drawing primitives of one frame of one window, with their draw orders
// and the record of how they were painted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/scene/bounds_tree.h"
#include "fendrel/scene/draw_order_sort.h"
#include "fendrel/scene/primitives.h"
#include "fendrel/util/main_thread_checker.h"

namespace fendrel {

class BatchIterator;

// One step of painting as the scene recorded it: a primitive as it was stored
// (with its order and, for a path, its id), a layer start or a layer end.
// A primitive is recorded by where it lies in the list of its kind, not
// copied: the list holds it unchanged, and `finish` keeps the position
// current when it sorts the list. `Scene::recorded_primitive` gives it back.
// Plain value.
struct PaintOperation {
  enum class Kind : std::uint8_t { Primitive, StartLayer, EndLayer };
  Kind kind = Kind::EndLayer;
  // For a primitive: its kind and its position in that kind's list.
  PrimitiveKind primitive_kind = PrimitiveKind::Shadow;
  std::uint32_t index = 0;
  // For a layer start: the layer's bounds (scaled pixels, already clipped).
  Bounds<ScaledPixels> bounds;
};

// Painting inserts primitives in scaled pixels. Each is clipped against its
// content mask: what is clipped away entirely is dropped without a trace;
// the rest takes a draw order, is stored in the list of its kind and is
// recorded as a paint operation. A primitive's order is one more than the
// highest order of everything inserted earlier this frame that its clipped
// bounds overlap, so content that overlaps nothing drawn before it gets order
// 1 however late it is painted and batches with its kind; inside a layer
// every primitive takes the layer's order instead. `finish` sorts each list
// into drawing order; `batches` then yields the draw calls. The lists are
// what was painted once finished; before that, the paint operations name
// each record in the order painted.
//
// Per frame: `clear`, painting (inserts, layers, `replay` of unchanged views
// from the last drawn scene), `finish`, drawing. Lists, the bounds tree and
// the sort buffers keep their storage across frames, so a frame in steady
// state allocates nothing but path vertex lists.
//
// Threading: main-thread-only (owned by one window's frame).
class Scene {
 public:
  Scene() = default;
  Scene(Scene&&) noexcept = default;
  Scene& operator=(Scene&&) noexcept = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Empties the lists, the paint operations, the bounds tree and the layer
  // stack; the storage stays for the next frame. A list whose records this
  // frame places where the last sort put them keeps its length, and the
  // last frame's records, until they are overwritten or `finish` drops
  // them: read what was painted through the paint operations.
  void clear();

  // Clips, orders, stores and records one primitive; `order` (and a path's
  // `id`) are overwritten. A primitive clipped away entirely is dropped
  // without a trace. The typed forms skip the variant.
  void insert_primitive(Primitive primitive);
  void insert_primitive(const Shadow& shadow);
  void insert_primitive(const Quad& quad);
  void insert_primitive(Path<ScaledPixels> path);
  void insert_primitive(const Underline& underline);
  void insert_primitive(const MonochromeSprite& sprite);
  void insert_primitive(const SubpixelSprite& sprite);
  void insert_primitive(const PolychromeSprite& sprite);
  void insert_primitive(const PaintSurface& surface);
  void insert_primitive(const Backdrop& backdrop);

  // Opens a layer: it takes a fresh order from the bounds tree (also inside
  // another layer), and every primitive inserted until `pop_layer` takes it.
  void push_layer(const Bounds<ScaledPixels>& bounds);
  // Closes the innermost layer, if one is open.
  void pop_layer();

  // Sorts every list into drawing order, stably: by order, and sprites of one
  // order by tile id. The paint operations keep paint order. Call once after
  // painting; calling it again changes nothing.
  void finish();

  // The draw calls of a finished scene; the scene must not change while the
  // iterator lives.
  BatchIterator batches() const;

  // Appends what `other`'s paint operations [start, end) recorded, as if it
  // were painted again here: primitives are clipped again and take new
  // orders (and paths new ids) from this scene; layers open and close again.
  // Stops the program unless start ≤ end ≤ other's operation count.
  void replay(std::size_t start, std::size_t end, const Scene& other);

  std::span<const Shadow> shadows() const { return list<Shadow>(); }
  std::span<const Quad> quads() const { return list<Quad>(); }
  std::span<const Path<ScaledPixels>> paths() const { return list<Path<ScaledPixels>>(); }
  std::span<const Underline> underlines() const { return list<Underline>(); }
  std::span<const MonochromeSprite> monochrome_sprites() const { return list<MonochromeSprite>(); }
  std::span<const SubpixelSprite> subpixel_sprites() const { return list<SubpixelSprite>(); }
  std::span<const PolychromeSprite> polychrome_sprites() const { return list<PolychromeSprite>(); }
  std::span<const PaintSurface> surfaces() const { return list<PaintSurface>(); }
  std::span<const Backdrop> backdrops() const { return list<Backdrop>(); }

  std::span<const PaintOperation> paint_operations() const {
    return {m_paint_operations.data(), m_operation_count.value};
  }
  // A copy of the primitive that `operation`, one of this scene's paint
  // operations, recorded; none for a layer start or end.
  std::optional<Primitive> recorded_primitive(const PaintOperation& operation) const;
  std::span<const DrawOrder> layer_stack() const { return m_layer_stack; }
  std::size_t primitive_count() const;

 private:
  // Copies (or, for a path given by value, moves) the primitive once into
  // its list and records it.
  template <class P>
  void insert(P&& primitive);

  // Appends the paint operation of the primitive just stored in the list of kind `P`.
  template <class P>
  void record(std::size_t index);
  // The slot of the next paint operation, holding whatever an earlier frame
  // left there: the caller assigns it whole.
  PaintOperation& append_operation() {
    if (m_operation_count.value == m_paint_operations.size()) [[unlikely]]
      grow_operations();
    return m_paint_operations[m_operation_count.value++];
  }
  void grow_operations();
  std::span<PaintOperation> operations() { return {m_paint_operations.data(), m_operation_count.value}; }

  template <class P>
  std::vector<P>& list() {
    return std::get<std::vector<P>>(m_lists);
  }
  template <class P>
  const std::vector<P>& list() const {
    return std::get<std::vector<P>>(m_lists);
  }

  // Kinds whose order alone decides their drawing order and whose records
  // copy as plain bytes: their records are counted per order as they are
  // inserted, so that `finish` places them all in one pass over the paint
  // operations, which also updates each operation's position.
  template <class P>
  static constexpr bool k_counted_at_insert = std::is_trivially_copyable_v<P> && !draw_order_detail::has_tile<P>;

  // One kind's records per order, counted at insert; `in_order` while no
  // record has a lower order than the one before it.
  //
  // A frame mostly paints what the frame before it painted. So when this
  // scene's last `finish` had to sort a kind, the next frame puts each of
  // its records straight where that sort put the record of the same order
  // and rank, and needs no sort when every position is filled exactly. The
  // first record that finds no position left for its order stops the
  // placing: it and the rest are appended and counted as usual, and
  // `finish` sorts the list, leaving out the positions never filled.
  struct InsertedOrders {
    std::vector<std::uint32_t> counts;
    DrawOrder last = 0;
    bool in_order = true;
    // Where the last finish that sorted put each order's first record, and
    // after the last order the number of records; empty when it did not
    // sort.
    std::vector<std::uint32_t> starts;
    // While placing: each order's next position, and how many positions
    // are still unfilled.
    std::vector<std::uint32_t> next;
    std::size_t unfilled = 0;
    // Whether records are placed at the predicted positions now.
    bool placing = false;
  };

  template <class P>
  void count_inserted(DrawOrder order);
  static void grow_counts(InsertedOrders& inserted, DrawOrder order);
  // Empties a list for a new frame, or, for a kind whose records the frame
  // places at predicted positions, sizes it for them.
  template <class P>
  void reset_list(std::vector<P>& items);
  // The position predicted for the next record of `order`, or
  // `k_no_position`, which stops the placing for the rest of the frame.
  static constexpr std::uint32_t k_no_position = UINT32_MAX;
  static std::uint32_t predicted_position(InsertedOrders& inserted, DrawOrder order);
  // Turns what was placed into counts, as if every record had been counted.
  static void stop_placing(InsertedOrders& inserted);
  // Sorts the counted kinds that are out of order; returns which kinds it
  // took care of (every counted kind), which need no further sort.
  std::array<bool, k_primitive_kind_count> sort_counted_kinds();

  // The first `m_operation_count` are this frame's; the rest is storage kept
  // from earlier frames. Recording an operation is then a store and a count
  // that stay inline, where the vector's own append became a call per
  // primitive.
  std::vector<PaintOperation> m_paint_operations;
  // A move leaves the count at zero, as it leaves the moved vector empty.
  struct OperationCount {
    std::size_t value = 0;
    OperationCount() = default;
    OperationCount(OperationCount&& other) noexcept : value(std::exchange(other.value, 0)) {}
    OperationCount& operator=(OperationCount&& other) noexcept {
      value = std::exchange(other.value, 0);
      return *this;
    }
  };
  OperationCount m_operation_count;
  std::array<InsertedOrders, k_primitive_kind_count> m_inserted_orders;
  // Until `finish` sorts, every record of the counted kinds is named by
  // exactly one paint operation, in the order painted, which the one-pass
  // sort relies on; after it, more inserts are sorted the general way.
  bool m_lists_in_paint_order = true;
  BoundsTree m_primitive_bounds;
  std::vector<DrawOrder> m_layer_stack;
  std::tuple<std::vector<Shadow>, std::vector<Quad>, std::vector<Path<ScaledPixels>>, std::vector<Underline>,
             std::vector<MonochromeSprite>, std::vector<SubpixelSprite>, std::vector<PolychromeSprite>,
             std::vector<PaintSurface>, std::vector<Backdrop>>
      m_lists;
  // Per plain kind, the list `finish` sorts into before swapping it in: the
  // storage of the last frame's list, kept so that sorting allocates nothing.
  std::tuple<std::vector<Shadow>, std::vector<Quad>, std::vector<Underline>, std::vector<MonochromeSprite>,
             std::vector<SubpixelSprite>, std::vector<PolychromeSprite>, std::vector<PaintSurface>,
             std::vector<Backdrop>>
      m_spare_lists;
  DrawOrderSortBuffer m_sort_buffer;
  // Per kind, where `finish` moved each record of its list, to keep the paint
  // operations pointing at their records.
  std::array<std::vector<std::uint32_t>, k_primitive_kind_count> m_moved;
  [[no_unique_address]] MainThreadChecker m_thread_checker;
};

}  // namespace fendrel
