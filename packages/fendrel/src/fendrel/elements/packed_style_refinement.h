// A state style's refinement as an element keeps it for one frame: only the
// parts that differ from an empty refinement.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "fendrel/style/style.h"
#include "fendrel/window/arena_ptr.h"

namespace fendrel {

// The 16-byte blocks of a refinement's plain values that builders wrote
// to, or `all` when they may have written anywhere (a field that owns
// memory, or the refinement itself handed out).
struct RefinementTouches {
  std::uint64_t blocks = 0;
  bool all = false;

  // `size` bytes at `field`, somewhere in `refinement`.
  void touch(const StyleRefinement& refinement, const void* field, std::size_t size) {
    constexpr std::size_t k_values = sizeof(StyleRefinementValueFields);
    static_assert(k_values <= 64 * 16, "a block's bit fits the mask");
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(field) -
                              reinterpret_cast<std::uintptr_t>(static_cast<const StyleRefinementValueFields*>(&refinement));
    if (at >= k_values || size > k_values - at || size == 0) {
      all = true;
      return;
    }
    const std::size_t first = at / 16;
    const std::size_t last = (at + size - 1) / 16;
    const std::uint64_t upto = last >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last + 1)) - 1;
    blocks |= upto & ~((std::uint64_t{1} << first) - 1);
  }
};

class StyleScratch;

// A refinement in the element arena, kept as the 16-byte blocks of its plain
// values that differ from an empty refinement's. A hover or press style
// usually sets a colour or two: a few blocks instead of a refinement of
// three quarters of a kilobyte, written for every such element of every
// frame and nearly never read. A refinement that sets a shadow list or a
// text field that owns memory, or that differs in more blocks than fit
// here, is kept whole instead.
//
// Unpacking gives a refinement equal to the packed one. Move-only, like the
// arena handle it may hold.
class PackedStyleRefinement {
 public:
  static constexpr std::size_t k_max_blocks = 4;

  // Packs `refinement` into the current element arena. When it is
  // `scratch`'s refinement, only the blocks its builders wrote are compared,
  // and the scratch learns which blocks to clear.
  static ArenaPtr<PackedStyleRefinement> place(StyleRefinement&& refinement, StyleScratch* scratch = nullptr);

  // Whether the refinement is kept whole.
  bool whole() const { return static_cast<bool>(m_whole); }
  // The blocks kept, when packed.
  std::size_t block_count() const { return m_count; }
  // The whole refinement, or null when packed.
  const StyleRefinement* whole_if() const { return m_whole.get(); }
  StyleRefinement unpack() const;
  // The refinement: the whole one, or this one unpacked into `scratch`.
  const StyleRefinement& get(std::optional<StyleRefinement>& scratch) const {
    if (m_whole)
      return *m_whole;
    return scratch.emplace(unpack());
  }
  // `style.refine(refinement)`.
  void refine(Style& style) const;

  PackedStyleRefinement(PackedStyleRefinement&&) noexcept = default;
  PackedStyleRefinement& operator=(PackedStyleRefinement&&) noexcept = default;

 private:
  // Keeps the blocks of `refinement` marked in `values` (of its plain
  // values) and `text` (of its text refinement's), at most k_max_blocks.
  PackedStyleRefinement(const StyleRefinement& refinement, std::uint64_t values, std::uint64_t text);
  explicit PackedStyleRefinement(ArenaPtr<StyleRefinement> whole) : m_whole(std::move(whole)) {}

  std::uint8_t m_count = 0;
  // Each block's number: the plain values' blocks first, then the text
  // refinement's.
  std::array<std::uint8_t, k_max_blocks> m_index{};
  std::array<std::array<std::byte, 16>, k_max_blocks> m_blocks{};
  ArenaPtr<StyleRefinement> m_whole;
};

// The refinement that a state style is built in: the thread's own, which
// stays empty between builds and so is in cache with every byte written long
// before. A fresh refinement costs hundreds of small stores, and copying or
// scanning it right after makes the reads wait for them. A build inside a
// build gets a refinement of its own. Leaving clears whatever the build set.
class StyleScratch {
 public:
  StyleScratch();
  ~StyleScratch();
  StyleScratch(const StyleScratch&) = delete;
  StyleScratch& operator=(const StyleScratch&) = delete;

  StyleRefinement& refinement() { return *m_refinement; }
  // What the builders of the scratch refinement wrote.
  RefinementTouches& touches() { return m_touches; }
  // The only blocks of the plain values (`values`) and of the text values
  // (`text`) that differ from an empty refinement's: all that leaving needs
  // to clear.
  void set_dirty(std::uint64_t values, std::uint64_t text) {
    m_dirty_values = values;
    m_dirty_text = text;
    m_dirty_known = true;
  }

 private:
  StyleRefinement* m_refinement;
  std::unique_ptr<StyleRefinement> m_own;
  RefinementTouches m_touches;
  std::uint64_t m_dirty_values = 0;
  std::uint64_t m_dirty_text = 0;
  bool m_dirty_known = false;
};

// A state style's refinement read on demand: a packed one is unpacked the
// first time it is read, and most fades never read it.
class LazyRefinement {
 public:
  LazyRefinement(const StyleRefinement& refinement)  // NOLINT(google-explicit-constructor)
      : m_refinement(&refinement) {}
  LazyRefinement(const PackedStyleRefinement& packed)  // NOLINT(google-explicit-constructor)
      : m_packed(&packed), m_refinement(packed.whole_if()) {}
  LazyRefinement(const LazyRefinement&) = delete;
  LazyRefinement& operator=(const LazyRefinement&) = delete;

  const StyleRefinement& operator*() {
    if (!m_refinement)
      m_refinement = &m_packed->get(m_scratch);
    return *m_refinement;
  }

 private:
  const PackedStyleRefinement* m_packed = nullptr;
  const StyleRefinement* m_refinement = nullptr;
  std::optional<StyleRefinement> m_scratch;
};

}  // namespace fendrel
