// The list state of a thread's transcript, aligned to its bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fendrel/elements/list_state.h"

namespace desktop::ai::timeline {

class Timeline {
 public:
  static Timeline make();

  // Drops the measured height of a transcript row (row numbers count the
  // whole conversation) so that it is measured again.
  void invalidate(std::size_t row);
  // The same for the row that shows an activity of a turn.
  void invalidate_activity(std::uint64_t turn, std::string_view activity);
  void scroll_to_bottom();
  // Older rows came in front of the ones held: the list keeps its place on
  // the rows it showed. Nothing to do while the list tracks no rows.
  void prepend(std::size_t rows);
  // Whether the list keeps its end in view.
  bool following() const { return m_list.is_following_end(); }

  const fendrel::ListState& list() const { return m_list; }

 private:
  explicit Timeline(fendrel::ListState list) : m_list(std::move(list)) {}

  fendrel::ListState m_list;
};

}  // namespace desktop::ai::timeline
