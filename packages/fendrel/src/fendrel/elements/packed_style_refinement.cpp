#include "fendrel/elements/packed_style_refinement.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fendrel {

namespace {

constexpr std::size_t k_block = 16;
constexpr std::size_t k_values_size = sizeof(StyleRefinementValueFields);
constexpr std::size_t k_text_size = sizeof(TextStyleRefinementValueFields);
static_assert(k_values_size >= k_block && k_text_size >= k_block);
// The last block of a region whose size is no multiple of 16 overlaps the one
// before it: it ends where the region ends.
constexpr std::size_t k_value_blocks = (k_values_size + k_block - 1) / k_block;
constexpr std::size_t k_text_blocks = (k_text_size + k_block - 1) / k_block;
static_assert(k_value_blocks <= 64 && k_text_blocks <= 64, "a region's blocks fit a mask");
static_assert(k_value_blocks + k_text_blocks <= 256, "a block's number fits a byte");

// The plain values of a refinement and of its text refinement: trivially
// copyable, so they are compared and copied as bytes.
const std::byte* values_of(const StyleRefinement& refinement) {
  return reinterpret_cast<const std::byte*>(static_cast<const StyleRefinementValueFields*>(&refinement));
}
const std::byte* text_values_of(const StyleRefinement& refinement) {
  return reinterpret_cast<const std::byte*>(static_cast<const TextStyleRefinementValueFields*>(&refinement.text));
}
std::byte* values_of(StyleRefinement& refinement) {
  return reinterpret_cast<std::byte*>(static_cast<StyleRefinementValueFields*>(&refinement));
}
std::byte* text_values_of(StyleRefinement& refinement) {
  return reinterpret_cast<std::byte*>(static_cast<TextStyleRefinementValueFields*>(&refinement.text));
}

std::size_t block_offset(std::size_t block, std::size_t region_size) {
  return std::min(block * k_block, region_size - k_block);
}

template <class R, class B>
B* block_of(R& refinement, std::size_t block) {
  if (block < k_value_blocks)
    return values_of(refinement) + block_offset(block, k_values_size);
  return text_values_of(refinement) + block_offset(block - k_value_blocks, k_text_size);
}

// The refinement every packed one is measured against and unpacked onto. Its
// bytes are fixed: a static is zero-filled before its constructor runs, so
// the payloads of its unset optionals are zeros too, not whatever a stack
// held. Blocks that equal its bytes are the refinement's own bytes exactly.
const StyleRefinement& empty_refinement() {
  static const StyleRefinement empty;
  return empty;
}

bool owns_memory(const TextStyleRefinement& text) {
  bool set = false;
#define FENDREL_TEXT_STYLE_FIELD(name, Type, default_value)
#define FENDREL_TEXT_STYLE_OWNED_FIELD(name, Type, default_value) set |= text.name.has_value();
#include "fendrel/style/text_style_fields.def"
#undef FENDREL_TEXT_STYLE_OWNED_FIELD
#undef FENDREL_TEXT_STYLE_FIELD
  return set;
}
template <class Field>
bool owns_memory(const Field& field) {
  return field.has_value();
}

// Whether a field that owns memory is set: the text refinement's plain values
// are packed like the others, its strings and lists are not.
bool sets_owned_field(const StyleRefinement& refinement) {
  bool set = false;
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge)
#define FENDREL_STYLE_OWNED_FIELD(name, Type, default_value, Merge) set |= owns_memory(refinement.name);
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_OWNED_FIELD
#undef FENDREL_STYLE_FIELD
  return set;
}

bool block_equal(const std::byte* a, const std::byte* b) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
#else
  return std::memcmp(a, b, k_block) == 0;
#endif
}

// Four blocks at once: nearly every group of a state style equals the empty
// refinement's.
bool group_equal(const std::byte* a, const std::byte* b) {
#if defined(__SSE2__)
  auto eq = [&](std::size_t at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
  };
  const __m128i all = _mm_and_si128(_mm_and_si128(eq(0), eq(16)), _mm_and_si128(eq(32), eq(48)));
  return _mm_movemask_epi8(all) == 0xFFFF;
#else
  return std::memcmp(a, b, 4 * k_block) == 0;
#endif
}

// One bit per block of a region of `size` bytes that differs from the same
// region of the empty refinement.
std::uint64_t differing_blocks(const std::byte* ours, const std::byte* empty, std::size_t size) {
  const std::size_t blocks = (size + k_block - 1) / k_block;
  std::uint64_t mask = 0;
  std::size_t block = 0;
  for (; (block + 4) * k_block <= size; block += 4) {
    const std::size_t at = block * k_block;
    if (group_equal(ours + at, empty + at))
      continue;
    for (std::size_t k = 0; k < 4; ++k) {
      if (!block_equal(ours + at + k * k_block, empty + at + k * k_block))
        mask |= std::uint64_t{1} << (block + k);
    }
  }
  for (; block < blocks; ++block) {
    const std::size_t at = block_offset(block, size);
    if (!block_equal(ours + at, empty + at))
      mask |= std::uint64_t{1} << block;
  }
  return mask;
}

// The blocks of `refinement` that differ from the empty one. A text
// refinement that sets nothing is not scanned: its unset fields unpack as
// unset.
struct Differing {
  std::uint64_t values = 0;
  std::uint64_t text = 0;
  // Counted bit by bit: a state style differs in a few blocks, and the
  // baseline instruction set has no population count.
  std::size_t count() const {
    std::size_t bits = 0;
    for (std::uint64_t rest = values; rest != 0; rest &= rest - 1)
      ++bits;
    for (std::uint64_t rest = text; rest != 0; rest &= rest - 1)
      ++bits;
    return bits;
  }
};

Differing differing(const StyleRefinement& refinement) {
  const StyleRefinement& empty = empty_refinement();
  Differing found;
  found.values = differing_blocks(values_of(refinement), values_of(empty), k_values_size);
  if (!refinement.text.is_empty())
    found.text = differing_blocks(text_values_of(refinement), text_values_of(empty), k_text_size);
  return found;
}

// Those of the plain values' blocks in `candidates` that differ.
Differing differing_among(const StyleRefinement& refinement, std::uint64_t candidates) {
  const std::byte* ours = values_of(refinement);
  const std::byte* empty = values_of(empty_refinement());
  Differing found;
  for (std::uint64_t bits = candidates; bits != 0; bits &= bits - 1) {
    const auto block = static_cast<std::size_t>(std::countr_zero(bits));
    const std::size_t at = block_offset(block, k_values_size);
    if (!block_equal(ours + at, empty + at))
      found.values |= std::uint64_t{1} << block;
  }
  return found;
}

// Copies the empty refinement's bytes over the blocks of `mask` (all of them
// when null) in `refinement`.
void clear_blocks(StyleRefinement& refinement, const Differing* mask) {
  const StyleRefinement& empty = empty_refinement();
  if (!mask) {
    std::memcpy(values_of(refinement), values_of(empty), k_values_size);
    std::memcpy(text_values_of(refinement), text_values_of(empty), k_text_size);
    return;
  }
  for (std::uint64_t bits = mask->values; bits != 0; bits &= bits - 1) {
    const std::size_t at = block_offset(static_cast<std::size_t>(std::countr_zero(bits)), k_values_size);
    std::memcpy(values_of(refinement) + at, values_of(empty) + at, k_block);
  }
  for (std::uint64_t bits = mask->text; bits != 0; bits &= bits - 1) {
    const std::size_t at = block_offset(static_cast<std::size_t>(std::countr_zero(bits)), k_text_size);
    std::memcpy(text_values_of(refinement) + at, text_values_of(empty) + at, k_block);
  }
}

}  // namespace

PackedStyleRefinement::PackedStyleRefinement(const StyleRefinement& refinement, std::uint64_t values,
                                             std::uint64_t text) {
  auto keep = [&](std::size_t block) {
    m_index[m_count] = static_cast<std::uint8_t>(block);
    std::memcpy(m_blocks[m_count].data(), block_of<const StyleRefinement, const std::byte>(refinement, block), k_block);
    ++m_count;
  };
  for (std::uint64_t bits = values; bits != 0; bits &= bits - 1)
    keep(static_cast<std::size_t>(std::countr_zero(bits)));
  for (std::uint64_t bits = text; bits != 0; bits &= bits - 1)
    keep(k_value_blocks + static_cast<std::size_t>(std::countr_zero(bits)));
}

ArenaPtr<PackedStyleRefinement> PackedStyleRefinement::place(StyleRefinement&& refinement, StyleScratch* scratch) {
  const bool in_scratch = scratch && &scratch->refinement() == &refinement;
  // The scratch refinement starts out equal to the empty one, byte for
  // byte, so only what its builders wrote can differ.
  const RefinementTouches* touched = in_scratch && !scratch->touches().all ? &scratch->touches() : nullptr;
  if (touched || !sets_owned_field(refinement)) {
    const Differing blocks = touched ? differing_among(refinement, touched->blocks) : differing(refinement);
    if (blocks.count() <= k_max_blocks) {
      if (in_scratch)
        scratch->set_dirty(blocks.values, blocks.text);
      return ArenaPtr<PackedStyleRefinement>::place(
          [&] { return PackedStyleRefinement(refinement, blocks.values, blocks.text); });
    }
  }
  ArenaPtr<StyleRefinement> whole = ArenaPtr<StyleRefinement>::place([&] { return std::move(refinement); });
  return ArenaPtr<PackedStyleRefinement>::place([&] { return PackedStyleRefinement(std::move(whole)); });
}

StyleRefinement PackedStyleRefinement::unpack() const {
  if (m_whole)
    return *m_whole;
  StyleRefinement refinement;
  const StyleRefinement& empty = empty_refinement();
  std::memcpy(values_of(refinement), values_of(empty), k_values_size);
  std::memcpy(text_values_of(refinement), text_values_of(empty), k_text_size);
  for (std::size_t i = 0; i < m_count; ++i)
    std::memcpy(block_of<StyleRefinement, std::byte>(refinement, m_index[i]), m_blocks[i].data(), k_block);
  return refinement;
}

void PackedStyleRefinement::refine(Style& style) const {
  if (m_whole)
    style.refine(*m_whole);
  else
    style.refine(unpack());
}

namespace {

// Each thread's scratch refinement, byte for byte the empty one while no
// build runs.
struct ThreadScratch {
  ThreadScratch() { clear_blocks(refinement, nullptr); }
  StyleRefinement refinement;
  bool in_use = false;
};

ThreadScratch& thread_scratch() {
  thread_local ThreadScratch scratch;
  return scratch;
}

}  // namespace

StyleScratch::StyleScratch() {
  ThreadScratch& shared = thread_scratch();
  if (!shared.in_use) {
    shared.in_use = true;
    m_refinement = &shared.refinement;
  } else {
    m_own = std::make_unique<StyleRefinement>();
    clear_blocks(*m_own, nullptr);
    m_refinement = m_own.get();
  }
}

StyleScratch::~StyleScratch() {
  if (m_own)
    return;
  StyleRefinement& refinement = *m_refinement;
  // A set owned field, or one moved from into a whole refinement, is
  // cleared with the text refinement that holds it; the text values then
  // take the empty bytes again.
  if (sets_owned_field(refinement)) {
    static_cast<StyleRefinementOwnedFields&>(refinement) = StyleRefinementOwnedFields{};
    m_dirty_known = false;
  }
  if (m_dirty_known) {
    const Differing dirty{m_dirty_values, m_dirty_text};
    clear_blocks(refinement, &dirty);
  } else {
    clear_blocks(refinement, nullptr);
  }
  thread_scratch().in_use = false;
}

}  // namespace fendrel
