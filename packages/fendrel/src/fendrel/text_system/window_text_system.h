// A window's entry to shaping: styled text in, shaped lines out. Splits the
// caller's style runs into font runs (the shaping input) and decoration runs
// (the painting input), and shapes through the window's line layout cache.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/text_system/line_layout_cache.h"
#include "fendrel/text_system/shaped_line.h"
#include "fendrel/text_system/text_system.h"

namespace fendrel {

// Threading: used on the thread that draws its window; shared by reference
// count with the window's drawing code.
class WindowTextSystem {
 public:
  explicit WindowTextSystem(std::shared_ptr<TextSystem> text_system);

  const std::shared_ptr<TextSystem>& text_system() const { return m_text_system; }
  LineLayoutCache& line_layout_cache() { return m_line_layout_cache; }

  // One line. Font runs break where the font, colour, underline or
  // strikethrough change (not the background). The runs are taken as given,
  // unchecked against the text.
  std::shared_ptr<const LineLayout> layout_line(std::string_view text, Pixels font_size,
                                                std::span<const TextRun> runs, std::optional<Pixels> force_width);
  // One line with its decoration runs.
  ShapedLine shape_line(SharedString text, Pixels font_size, std::span<const TextRun> runs,
                        std::optional<Pixels> force_width);
  // One wrapped line per "\n"-separated line of the text, at most
  // `line_clamp` rows in all when given. Runs that stop short of the text are
  // reported once per line that lacks them and never fail the call.
  base::Result<std::vector<WrappedLine>> shape_text(SharedString text, Pixels font_size, std::span<const TextRun> runs,
                                                    std::optional<Pixels> wrap_width,
                                                    std::optional<std::size_t> line_clamp);

 private:
  std::shared_ptr<TextSystem> m_text_system;
  LineLayoutCache m_line_layout_cache;
};

}  // namespace fendrel
