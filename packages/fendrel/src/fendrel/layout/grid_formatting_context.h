// Grid layout (CSS Grid 1): explicit tracks from the template, implicit auto
// tracks, row-major auto-placement, line and span placement, the track sizing
// algorithm with fr, min-content and max-content tracks, gaps and alignment.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fendrel/layout/box_model.h"
#include "fendrel/layout/formatting_context.h"

namespace fendrel::layout {

// One grid item during one run. Plain value, scratch of one run.
struct GridItem {
  NodeIndex node = no_node;
  BoxModel model;
  Edges<float> margin{};
  // Zero-based track ranges [start, end) along each axis, after placement.
  std::int32_t column_start = 0;
  std::int32_t column_end = 1;
  std::int32_t row_start = 0;
  std::int32_t row_end = 1;
  AlignItems align_self = AlignItems::Stretch;
  AlignItems justify_self = AlignItems::Stretch;
  // Cached contributions along the axis being sized.
  std::optional<float> min_content;
  std::optional<float> max_content;
  // Final border-box size and position inside the content box.
  Size<float> size{};
  Point<float> position{};
};

// One track during one run (CSS Grid 1 §11.4). Plain value.
struct GridTrack {
  TrackSizing sizing;
  float base = 0;
  float limit = 0;  // infinity while unlimited
  float offset = 0;
  bool infinitely_growable = false;
};

// The buffers of one grid run, reused from frame to frame.
//
// Threading: main-thread-only.
struct GridScratch {
  std::vector<GridItem> items;
  std::vector<GridTrack> columns;
  std::vector<GridTrack> rows;
  std::vector<std::uint8_t> occupied;
};

// Threading: main-thread-only; one object per run, on the stack.
class GridFormattingContext final : public FormattingContext {
 public:
  using FormattingContext::FormattingContext;
  LayoutOutput run(NodeIndex box, const LayoutInput& input) override;

 private:
  void place_grid_items(NodeIndex box);
  void initialize_tracks(std::vector<GridTrack>& tracks, const std::vector<TrackSizing>& explicit_tracks,
                         std::int32_t count, std::int32_t first_explicit, std::optional<float> inner);
  void run_track_sizing(Axis axis, std::optional<float> inner, AvailableSpace available, float gap,
                        std::optional<AlignContent> content_alignment);
  float item_contribution(GridItem& item, Axis axis, bool max_content);
  void align_tracks(Axis axis, float inner, float gap, std::optional<AlignContent> mode);

  GridScratch* m_scratch = nullptr;
  OptionalSize m_inner{};
  Size<float> m_gap{};
  std::int32_t m_column_count = 0;
  std::int32_t m_row_count = 0;
  // Implicit tracks before the explicit grid, on each axis.
  std::int32_t m_column_offset = 0;
  std::int32_t m_row_offset = 0;
};

}  // namespace fendrel::layout
