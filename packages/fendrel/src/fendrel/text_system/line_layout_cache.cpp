// The two-frame cache of shaped lines and the grid snapping of forced cells.
#include "fendrel/text_system/line_layout_cache.h"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "fendrel/util/fatal.h"

namespace fendrel {

// ---------------------------------------------------------------------------
// Keys

bool operator==(const CacheKeyRef& a, const CacheKeyRef& b) {
  // Two absent widths are equal, and an absent one never equals a present one; the values are read
  // only when both sides have one.
  auto same_width = [](const std::optional<Pixels>& x, const std::optional<Pixels>& y) {
    return x.has_value() == y.has_value() && (!x || x->value() == y->value());
  };
  // The run counts must match before the loop below, which indexes `b.runs` by positions of
  // `a.runs`. A new key field that affects layout has to be compared here, or lines that differ
  // only in it would share one layout.
  if (a.text != b.text || a.font_size.value() != b.font_size.value() || a.runs.size() != b.runs.size())
    return false;
  for (std::size_t i = 0; i < a.runs.size(); ++i)
    if (a.runs[i].len != b.runs[i].len || a.runs[i].font_id != b.runs[i].font_id)
      return false;
  return same_width(a.wrap_width, b.wrap_width) && same_width(a.force_width, b.force_width);
}

// Folds `value` into the running hash. The step depends on the hash so far, so the order of calls
// matters; unsigned arithmetic wraps on overflow.
static std::size_t mix(std::size_t hash, std::uint64_t value) {
  hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  return hash;
}

std::size_t CacheKeyHash::operator()(const CacheKeyRef& key) const {
  std::size_t hash = std::hash<std::string_view>{}(key.text);
  hash = mix(hash, std::bit_cast<std::uint32_t>(key.font_size.value()));
  hash = mix(hash, key.runs.size());
  for (const FontRun& run : key.runs)
    hash = mix(mix(hash, run.len), run.font_id.value);
  for (const std::optional<Pixels>& width : {key.wrap_width, key.force_width}) {
    // Presence is mixed in before the value, so the two widths don't blur together: a wrap width
    // alone mixes 1, its bits, 0, and the same force width alone mixes 0, 1, its bits.
    hash = mix(hash, width.has_value());
    if (width)
      hash = mix(hash, std::bit_cast<std::uint32_t>(width->value()));
  }
  return hash;
}

// ---------------------------------------------------------------------------
// Frames

void LineLayoutCache::FrameCache::clear() {
  // Maps and use lists share their key objects and are emptied together. A layout that a caller
  // still holds lives on through its own pointer.
  lines.clear();
  wrapped_lines.clear();
  used_lines.clear();
  used_wrapped_lines.clear();
}

// The generation is read through the member, since the parameter has been moved from by then; this
// relies on `m_font_generation` being declared before `m_last_seen_generation`. The pointer must
// not be null.
LineLayoutCache::LineLayoutCache(std::shared_ptr<PlatformTextSystem> platform_text_system,
                                 std::shared_ptr<std::atomic<std::size_t>> font_generation)
    : m_platform_text_system(std::move(platform_text_system)),
      m_font_generation(std::move(font_generation)),
      m_last_seen_generation(m_font_generation->load()) {}

// Takes both frame locks itself, so callers run it before locking anything; calling it with either
// lock held would deadlock. The usual case, an unchanged generation, takes no lock at all.
std::size_t LineLayoutCache::clear_if_font_generation_changed() {
  std::size_t generation = m_font_generation->load();
  if (generation == m_last_seen_generation.load())
    return generation;
  std::unique_lock current(m_current_mutex);
  // Another thread may have emptied the frames while this one waited for the lock; without this
  // second look, lines shaped since then would be thrown away.
  if (generation == m_last_seen_generation.load())
    return generation;
  m_current = FrameCache{};
  {
    std::lock_guard previous(m_previous_mutex);
    m_previous = FrameCache{};
  }
  // Stored only after both frames are empty and while the current lock is still held, so a thread
  // that sees the new generation can't go on to find a line of the old fonts.
  m_last_seen_generation.store(generation);
  return generation;
}

std::shared_ptr<const LineLayout> LineLayoutCache::layout_line(std::string_view text, Pixels font_size,
                                                               std::span<const FontRun> runs,
                                                               std::optional<Pixels> force_width) {
  // With no shared string to hand on, the text is copied into a new one, but only if the line has
  // to be shaped and stored.
  return layout_line_impl({text, font_size, runs, std::nullopt, force_width}, nullptr);
}

std::shared_ptr<const LineLayout> LineLayoutCache::layout_line(const SharedString& text, Pixels font_size,
                                                               std::span<const FontRun> runs,
                                                               std::optional<Pixels> force_width) {
  return layout_line_impl({text.view(), font_size, runs, std::nullopt, force_width}, &text);
}

// Moves the entry under `key` from last frame's map into this frame's and
// records its use; null when last frame did not use it either. The caller
// holds both frames' locks.
template <class Map>
static typename Map::mapped_type reuse_from_previous(const CacheKeyRef& key, Map& previous, Map& current,
                                                     std::vector<typename Map::key_type>& used) {
  auto found = previous.find(key);
  if (found == previous.end())
    return nullptr;
  // Taking the node out moves the layout without shaping again. The previous frame's use list
  // keeps its key, so the indices in marks taken during that frame stay valid.
  auto node = previous.extract(found);
  typename Map::key_type stored = node.key();
  auto layout = node.mapped();
  current.insert_or_assign(stored, layout);
  used.push_back(std::move(stored));
  return layout;
}

std::shared_ptr<const LineLayout> LineLayoutCache::layout_line_impl(const CacheKeyRef& key,
                                                                    const SharedString* shared) {
  clear_if_font_generation_changed();
  {
    // Hits need only the shared lock, so readers don't block one another. The scope ends before
    // the exclusive lock below, because a shared lock can't be upgraded and locking the same mutex
    // twice would deadlock.
    std::shared_lock current(m_current_mutex);
    if (!m_current.lines.empty()) {
      auto found = m_current.lines.find(key);
      if (found != m_current.lines.end())
        return found->second;
    }
  }
  std::unique_lock current(m_current_mutex);
  // Looked up again because another thread may have stored the line between the two locks.
  if (auto found = m_current.lines.find(key); found != m_current.lines.end())
    return found->second;
  {
    std::lock_guard previous(m_previous_mutex);
    if (auto layout = reuse_from_previous(key, m_previous.lines, m_current.lines, m_current.used_lines))
      return layout;
  }
  // Shaped with the exclusive lock held, so two threads asking for the same new line don't both
  // shape it; other users of the current frame wait meanwhile.
  LineLayout shaped = m_platform_text_system->layout_line(key.text, key.font_size, key.runs);
  if (key.force_width)
    snap_to_cells(shaped, *key.force_width);
  // Comes after the snapping, which moves glyphs, so that the order is built from their final
  // positions.
  index_glyphs(shaped);
  auto layout = std::make_shared<const LineLayout>(std::move(shaped));
  // The stored key owns its text and runs, as `key` only borrows them from the caller.
  auto stored = std::make_shared<const CacheKey>(CacheKey{shared ? *shared : SharedString(key.text), key.font_size,
                                                          std::vector<FontRun>(key.runs.begin(), key.runs.end()),
                                                          std::nullopt, key.force_width});
  m_current.lines.insert_or_assign(stored, layout);
  m_current.used_lines.push_back(std::move(stored));
  return layout;
}

std::shared_ptr<const WrappedLineLayout> LineLayoutCache::layout_wrapped_line(const SharedString& text,
                                                                              Pixels font_size,
                                                                              std::span<const FontRun> runs,
                                                                              std::optional<Pixels> wrap_width,
                                                                              std::optional<std::size_t> max_lines) {
  clear_if_font_generation_changed();
  const CacheKeyRef key{text.view(), font_size, runs, wrap_width, std::nullopt};
  {
    std::shared_lock current(m_current_mutex);
    auto found = m_current.wrapped_lines.find(key);
    if (found != m_current.wrapped_lines.end())
      return found->second;
  }
  {
    // This scope drops both locks before `layout_line` is called below.
    std::unique_lock current(m_current_mutex);
    if (auto found = m_current.wrapped_lines.find(key); found != m_current.wrapped_lines.end())
      return found->second;
    std::lock_guard previous(m_previous_mutex);
    if (auto layout =
            reuse_from_previous(key, m_previous.wrapped_lines, m_current.wrapped_lines, m_current.used_wrapped_lines))
      return layout;
  }
  // Shaped with no lock held: the single-line lookup takes the same locks.
  auto unwrapped = layout_line(text, font_size, runs, std::nullopt);
  // Stays empty without a wrap width, which makes the whole line one row.
  WrapBoundaries boundaries;
  if (wrap_width)
    boundaries = find_wrap_boundaries(*unwrapped, text.view(), *wrap_width, max_lines);
  WrappedLineLayout wrapped{std::move(unwrapped), std::move(boundaries), wrap_width};
  // Must run before the layout becomes const and shared on the next line.
  wrapped.index_rows();
  auto layout = std::make_shared<const WrappedLineLayout>(std::move(wrapped));
  auto stored = std::make_shared<const CacheKey>(
      CacheKey{text, font_size, std::vector<FontRun>(runs.begin(), runs.end()), wrap_width, std::nullopt});
  // The locks were free during shaping, so another thread may have stored this key; its layout is
  // then replaced, and whoever holds the earlier one keeps it.
  std::unique_lock current(m_current_mutex);
  m_current.wrapped_lines.insert_or_assign(stored, layout);
  m_current.used_wrapped_lines.push_back(std::move(stored));
  return layout;
}

bool LineLayoutCache::holds_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs) {
  clear_if_font_generation_changed();
  const CacheKeyRef key{text, font_size, runs, std::nullopt, std::nullopt};
  std::shared_lock current(m_current_mutex);
  if (m_current.lines.contains(key))
    return true;
  // The current lock stays held while the previous frame is searched. Entries move between frames
  // only under the exclusive current lock, so a line can't slip past both lookups.
  std::lock_guard previous(m_previous_mutex);
  return m_previous.lines.contains(key);
}

void LineLayoutCache::adopt_line(const SharedString& text, Pixels font_size, std::span<const FontRun> runs,
                                 std::shared_ptr<const LineLayout> layout, std::size_t font_generation) {
  // A line shaped with fonts of another generation is dropped, and the next request shapes it
  // anew.
  if (clear_if_font_generation_changed() != font_generation)
    return;
  const CacheKeyRef key{text.view(), font_size, runs, std::nullopt, std::nullopt};
  std::unique_lock current(m_current_mutex);
  if (m_current.lines.contains(key))
    return;
  {
    // A line found in the previous frame is left there; `layout_line` carries it over when it is
    // asked for.
    std::lock_guard previous(m_previous_mutex);
    if (m_previous.lines.contains(key))
      return;
  }
  auto stored = std::make_shared<const CacheKey>(
      CacheKey{text, font_size, std::vector<FontRun>(runs.begin(), runs.end()), std::nullopt, std::nullopt});
  m_current.lines.insert_or_assign(stored, std::move(layout));
  m_current.used_lines.push_back(std::move(stored));
}

LineLayoutMark LineLayoutCache::layout_mark() {
  std::size_t generation = clear_if_font_generation_changed();
  std::shared_lock current(m_current_mutex);
  // The list sizes serve as positions: with 3 lines recorded the mark is 3, the index the next one
  // will get. Two marks thus bound a half-open range.
  return {generation, m_current.used_lines.size(), m_current.used_wrapped_lines.size()};
}

// Checks that [start, end) lies within a use list of `size` keys.
static void check_range(std::size_t start, std::size_t end, std::size_t size) {
  // An empty range passes even at the very end, such as 5 to 5 of 5; 4 to 6 of 5 does not.
  if (start > end)
    fatal(fmt::format("slice index starts at {} but ends at {}", start, end));
  if (end > size)
    fatal(fmt::format("range end index {} out of range for slice of length {}", end, size));
}

void LineLayoutCache::reuse_layouts(LineLayoutMark start, LineLayoutMark end) {
  std::size_t generation = clear_if_font_generation_changed();
  // After a font change both frames have been emptied, so the marks' indices no longer refer to
  // anything.
  if (generation != start.font_generation || generation != end.font_generation)
    return;
  std::unique_lock current(m_current_mutex);
  std::lock_guard previous(m_previous_mutex);
  // Both ranges are checked before anything moves.
  check_range(start.line_layout_index, end.line_layout_index, m_previous.used_lines.size());
  check_range(start.wrapped_line_layout_index, end.wrapped_line_layout_index, m_previous.used_wrapped_lines.size());
  for (std::size_t i = start.line_layout_index; i < end.line_layout_index; ++i) {
    const KeyPtr& key = m_previous.used_lines[i];
    if (auto found = m_previous.lines.find(key); found != m_previous.lines.end()) {
      auto node = m_previous.lines.extract(found);
      m_current.lines.insert_or_assign(node.key(), node.mapped());
    }
    // Recorded even when the layout is no longer in the previous map, for instance because
    // `layout_line` already carried it over. The list thus grows by exactly the range's length:
    // reusing 2 to 5 with 7 lines recorded gives 7 to 10, which can be reused next frame.
    m_current.used_lines.push_back(key);
  }
  for (std::size_t i = start.wrapped_line_layout_index; i < end.wrapped_line_layout_index; ++i) {
    const KeyPtr& key = m_previous.used_wrapped_lines[i];
    if (auto found = m_previous.wrapped_lines.find(key); found != m_previous.wrapped_lines.end()) {
      auto node = m_previous.wrapped_lines.extract(found);
      m_current.wrapped_lines.insert_or_assign(node.key(), node.mapped());
    }
    m_current.used_wrapped_lines.push_back(key);
  }
}

void LineLayoutCache::truncate_layouts(LineLayoutMark mark) {
  std::size_t generation = clear_if_font_generation_changed();
  if (generation != mark.font_generation)
    return;
  std::unique_lock current(m_current_mutex);
  // The guard keeps this to shrinking; `resize` to a larger mark would append null keys.
  if (m_current.used_lines.size() > mark.line_layout_index)
    m_current.used_lines.resize(mark.line_layout_index);
  if (m_current.used_wrapped_lines.size() > mark.wrapped_line_layout_index)
    m_current.used_wrapped_lines.resize(mark.wrapped_line_layout_index);
}

void LineLayoutCache::finish_frame() {
  clear_if_font_generation_changed();
  std::unique_lock current(m_current_mutex);
  std::lock_guard previous(m_previous_mutex);
  // After the swap `m_current` holds the frame before last, and clearing it lets go of whatever
  // was not carried over.
  std::swap(m_current, m_previous);
  m_current.clear();
}

// ---------------------------------------------------------------------------
// Grid snapping

void snap_to_cells(LineLayout& layout, Pixels cell_width) {
  float width = cell_width.value();
  float cells = 0;
  // Minus infinity makes the first glyph open cell 0 wherever it lies. `previous` is the shaped x
  // of the cell's first glyph and `placed` its final x; they and the cell count run on across
  // runs, so the line has one grid.
  float previous = -std::numeric_limits<float>::infinity();
  float placed = 0;
  for (ShapedRun& run : layout.runs) {
    for (ShapedGlyph& glyph : run.glyphs) {
      float x = glyph.position.x.value();
      // With 10-pixel cells, glyphs at 0, 12, 14 and 20.5 end at 0, 10, 12 and 20.5: 12 is 2 off
      // its cell and moves, 14 is within 5 of 12 and follows it, and 20.5 is only half a pixel off
      // and stays.
      if (total_cmp(x, previous + 0.5f * width) > 0) {
        float expected = cells * width;
        if (total_cmp(std::abs(x - expected), 1.0f) > 0) {
          glyph.position.x = Pixels(expected);
          glyph.x_rest = 0;
        }
        placed = glyph.position.x.value();
        // Keeps the shaped x, not the snapped one, because the glyphs that follow are still in
        // shaped coordinates.
        previous = x;
        cells += 1;
      } else {
        // Keeps the glyph's shaped distance from the first glyph of its cell, so a combining mark
        // stays over its base.
        glyph.position.x = Pixels(x - previous + placed);
        glyph.x_rest = 0;
      }
    }
  }
}

}  // namespace fendrel
