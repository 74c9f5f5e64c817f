// A window's cache of shaped lines over two frames: what the current frame
// asked for, and what the previous one did. A layout nobody asked for during
// a whole frame goes at the next swap; adding fonts empties both frames.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/font.h"
#include "fendrel/platform/line_layout.h"
#include "fendrel/platform/platform.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/text_system/line_layout.h"

namespace fendrel {

// A borrowed cache key, built on the caller's stack for a lookup. Hashing and
// equality are defined on this view only, so a stored key and a borrowed key
// of the same content meet. Plain value; must not outlive what it borrows.
struct CacheKeyRef {
  std::string_view text;
  Pixels font_size;
  std::span<const FontRun> runs;
  std::optional<Pixels> wrap_width;
  std::optional<Pixels> force_width;

  // Text bytes equal; sizes and widths equal as floats (a NaN size equals
  // nothing); runs pairwise equal.
  friend bool operator==(const CacheKeyRef& a, const CacheKeyRef& b);
};

// The owned key stored in the maps and use lists. Plain value.
struct CacheKey {
  SharedString text;
  Pixels font_size;
  std::vector<FontRun> runs;
  std::optional<Pixels> wrap_width;
  std::optional<Pixels> force_width;

  CacheKeyRef as_cache_key_ref() const { return {text.view(), font_size, runs, wrap_width, force_width}; }
};

struct CacheKeyHash {
  using is_transparent = void;
  std::size_t operator()(const CacheKeyRef& key) const;
  std::size_t operator()(const std::shared_ptr<const CacheKey>& key) const { return (*this)(key->as_cache_key_ref()); }
};

struct CacheKeyEqual {
  using is_transparent = void;
  static CacheKeyRef view(const CacheKeyRef& key) { return key; }
  static CacheKeyRef view(const std::shared_ptr<const CacheKey>& key) { return key->as_cache_key_ref(); }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return view(a) == view(b);
  }
};

// A position in the current frame's use lists, recorded by the window.
// Plain value.
struct LineLayoutMark {
  std::size_t font_generation = 0;
  std::size_t line_layout_index = 0;
  std::size_t wrapped_line_layout_index = 0;

  friend bool operator==(const LineLayoutMark&, const LineLayoutMark&) = default;
};

// Threading: thread-safe (the current frame behind a reader-writer lock,
// then the previous frame behind a mutex, always taken in that order), though
// a window uses it from the thread that draws it.
class LineLayoutCache {
 public:
  LineLayoutCache(std::shared_ptr<PlatformTextSystem> platform_text_system,
                  std::shared_ptr<std::atomic<std::size_t>> font_generation);

  // The current font generation, after emptying both frames if it changed.
  std::size_t clear_if_font_generation_changed();

  // The line shaped as one row: from this frame, carried over from the last
  // one, or shaped now (and snapped to cells of `force_width` when given).
  std::shared_ptr<const LineLayout> layout_line(std::string_view text, Pixels font_size,
                                                std::span<const FontRun> runs, std::optional<Pixels> force_width);
  std::shared_ptr<const LineLayout> layout_line(const SharedString& text, Pixels font_size,
                                                std::span<const FontRun> runs, std::optional<Pixels> force_width);
  // The line with its wrap boundaries at `wrap_width` (none without one).
  // `max_lines` is not part of the key: a layout stored under another
  // maximum is returned as it is.
  std::shared_ptr<const WrappedLineLayout> layout_wrapped_line(const SharedString& text, Pixels font_size,
                                                               std::span<const FontRun> runs,
                                                               std::optional<Pixels> wrap_width,
                                                               std::optional<std::size_t> max_lines);

  // Whether this frame or the last holds the line shaped as one row (with no
  // cells), leaving both frames as they are.
  bool holds_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs);
  // Puts a line shaped as one row on another thread into this frame, as if
  // shaped here; nothing when a frame holds it already or the fonts changed
  // since `font_generation`.
  void adopt_line(const SharedString& text, Pixels font_size, std::span<const FontRun> runs,
                  std::shared_ptr<const LineLayout> layout, std::size_t font_generation);
  const std::shared_ptr<PlatformTextSystem>& platform_text_system() const { return m_platform_text_system; }

  LineLayoutMark layout_mark();
  // Carries the layouts that the previous frame used between the marks into
  // this frame. Marks of an older font generation are ignored; a range
  // outside the previous frame's use lists stops the program.
  void reuse_layouts(LineLayoutMark start, LineLayoutMark end);
  // Cuts this frame's use lists back to the mark (the layouts stay findable).
  void truncate_layouts(LineLayoutMark mark);
  // The current frame becomes the previous one; a new, empty one begins.
  void finish_frame();

 private:
  using KeyPtr = std::shared_ptr<const CacheKey>;

  struct FrameCache {
    std::unordered_map<KeyPtr, std::shared_ptr<const LineLayout>, CacheKeyHash, CacheKeyEqual> lines;
    std::unordered_map<KeyPtr, std::shared_ptr<const WrappedLineLayout>, CacheKeyHash, CacheKeyEqual> wrapped_lines;
    std::vector<KeyPtr> used_lines;
    std::vector<KeyPtr> used_wrapped_lines;

    void clear();
  };

  std::shared_ptr<const LineLayout> layout_line_impl(const CacheKeyRef& key, const SharedString* shared);

  std::shared_ptr<PlatformTextSystem> m_platform_text_system;
  std::shared_ptr<std::atomic<std::size_t>> m_font_generation;
  std::shared_mutex m_current_mutex;
  FrameCache m_current;
  std::mutex m_previous_mutex;
  FrameCache m_previous;
  std::atomic<std::size_t> m_last_seen_generation;
};

// Moves glyphs onto a grid of `cell_width`: a glyph more than half a cell
// past the current cell's start begins the next cell and, when more than a
// pixel off, moves to it; other glyphs of the cell move with its first one.
// Only x positions move: the line keeps its shaped width.
void snap_to_cells(LineLayout& layout, Pixels cell_width);

}  // namespace fendrel
