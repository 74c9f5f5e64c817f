#include "fendrel_base/text/block_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/text/reveal.h"

namespace fendrel_base::text {

using namespace fendrel;

namespace {

// A guess is about this many characters of source to a line for each pixel
// of width per line height: body text runs some 0.35 line heights a
// character.
constexpr float k_character_width = 0.35f;

// Heights that differ by less than this are the same.
constexpr float k_tolerance = 0.5f;

// One empty box as tall as the children or rows just left out one after
// another; nothing when none were.
void close_gap(std::vector<AnyElement>& out, float& gap) {
  if (gap <= 0)
    return;
  Div spacer = div();
  spacer.style().size.height = Length(px(gap));
  out.push_back(into_any_element(std::move(spacer)));
  gap = 0;
}

// `drawn` in a box that hands its height to `report` at prepaint.
AnyElement reporting_box(AnyElement drawn, std::function<void(float)> report) {
  auto measure = canvas(
      [report = std::move(report)](Bounds<Pixels> bounds, Window&, App&) { report(bounds.size.height.value()); },
      [](Bounds<Pixels>, NoState&, Window&, App&) {});
  measure.style().position = Position::Absolute;
  measure.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  return into_any_element(div().child(std::move(drawn)).child(std::move(measure)));
}

}  // namespace

void BlockWindow::begin_frame(float line_height, float window_height) {
  if (line_height > 0)
    m_line_height = line_height;
  if (window_height > 0)
    m_window_height = window_height;
  m_drawn = wanted();
  m_surprised = false;
}

bool BlockWindow::end_frame(Bounds<Pixels> view, Bounds<Pixels> clip) {
  // Guesses kept from another width would stay wrong for good.
  if (view.size.width.value() > 0 && view.size.width.value() != m_width) {
    m_width = view.size.width.value();
    m_given.clear();
  }
  const float top = clip.origin.y.value() - view.origin.y.value();
  const float bottom = top + clip.size.height.value();
  m_visible = std::pair{top, bottom};
  // A clip that shows nothing of the view asks for nothing new.
  const bool shown = bottom > 0 && top < view.size.height.value();
  const bool moved = shown && (top < m_drawn.first || bottom > m_drawn.second);
  return std::exchange(m_surprised, false) || moved;
}

std::pair<float, float> BlockWindow::wanted() const {
  if (!m_visible) {
    // Before the first prepaint: the first two windows' height, and the
    // place a restored transcript opens at is found in the next frame.
    return {0.0f, 2 * m_window_height};
  }
  const float screen = std::max(m_visible->second - m_visible->first, 200.0f);
  return {m_visible->first - screen, m_visible->second + screen};
}

std::optional<BlockWindow::Key> BlockWindow::key_of(const BlockNode& block) {
  const std::optional<Span> span = block.span();
  if (!span)
    return std::nullopt;
  return Key{span->start, block.kind()};
}

float BlockWindow::lines(const BlockNode& block) const {
  const std::optional<Span> span = block.span();
  const float characters = span ? static_cast<float>(span->end - span->start) : 0.0f;
  const float per_line = std::max(m_width / (m_line_height * k_character_width), 1.0f);
  return std::max(1.0f, std::ceil(characters / per_line));
}

float BlockWindow::height(const BlockNode& block) const {
  const std::optional<Key> key = key_of(block);
  if (key)
    if (auto found = m_heights.find(*key); found != m_heights.end())
      return found->second.height;
  const float guessed = lines(block);
  if (auto seen = m_seen.find(static_cast<std::uint8_t>(block.kind())); seen != m_seen.end() && seen->second.lines > 0)
    return static_cast<float>(seen->second.height / seen->second.lines) * guessed;
  return m_line_height * guessed;
}

float BlockWindow::height_at(const BlockNode& block, float top) {
  const std::optional<Key> key = key_of(block);
  if (!key || m_heights.contains(*key))
    return height(block);
  if (m_visible) {
    const auto given = m_given.find(*key);
    if (given != m_given.end() && top + given->second <= m_visible->first)
      return given->second;
  }
  const float guessed = height(block);
  m_given[*key] = guessed;
  return guessed;
}

void BlockWindow::report(Key key, float lines, float height, float assumed, bool typical) {
  if (std::abs(height - assumed) >= k_tolerance)
    m_surprised = true;
  Reported& kept = m_heights[key];
  Seen& seen = m_seen[static_cast<std::uint8_t>(key.kind)];
  if (kept.typical) {
    seen.height -= kept.height;
    seen.lines -= kept.lines;
  }
  if (typical) {
    seen.height += height;
    seen.lines += lines;
  }
  kept = Reported{height, lines, typical};
}

std::vector<float> BlockWindow::row_heights(std::uint64_t table, std::size_t count) const {
  // Before any row was drawn: a line with a cell's padding above and below
  // it (a quarter rem each) and the rule under the row.
  float guess = m_line_height + 9;
  const Rows* rows = nullptr;
  if (const auto found = m_rows.find(table); found != m_rows.end()) {
    rows = &found->second;
    if (rows->count > 0)
      guess = static_cast<float>(rows->sum / static_cast<double>(rows->count));
  }
  std::vector<float> out(count, guess);
  if (rows)
    for (std::size_t r = 0; r < count && r < rows->heights.size(); ++r)
      if (rows->heights[r] >= 0)
        out[r] = rows->heights[r];
  return out;
}

void BlockWindow::report_row(std::uint64_t table, std::size_t row, float height, float assumed, bool typical) {
  if (std::abs(height - assumed) >= k_tolerance)
    m_surprised = true;
  Rows& rows = m_rows[table];
  if (rows.heights.size() <= row) {
    rows.heights.resize(row + 1, -1.0f);
    rows.typical.resize(row + 1, false);
  }
  float& kept = rows.heights[row];
  if (kept >= 0 && rows.typical[row]) {
    rows.sum -= kept;
    --rows.count;
  }
  kept = std::max(height, 0.0f);
  rows.typical[row] = typical;
  if (typical) {
    rows.sum += kept;
    ++rows.count;
  }
}

std::vector<AnyElement> windowed_rows(std::uint64_t table, std::size_t count, float top, const NodeContext& context,
                                      std::optional<std::size_t> revealed,
                                      const std::function<AnyElement(std::size_t)>& draw) {
  std::vector<AnyElement> out;
  const std::shared_ptr<BlockWindow>& window = context.block_window;
  if (!window) {
    out.reserve(count);
    for (std::size_t r = 0; r < count; ++r)
      out.push_back(draw(r));
    return out;
  }
  // The row drawn in a box that reports its height, as a block's is.
  const auto measured = [&](std::size_t r, float height) {
    return reporting_box(draw(r), [weak = std::weak_ptr<BlockWindow>(window), table, r, height,
                                   typical = r + 1 < count](float reported) {
      if (const std::shared_ptr<BlockWindow> held = weak.lock())
        held->report_row(table, r, reported, height, typical);
    });
  };
  const std::vector<float> heights = window->row_heights(table, count);
  const bool whole = count < BlockWindow::k_min_children;
  const auto [low, high] = window->wanted();
  // Rows left out one after another share one empty box.
  float gap = 0;
  float y = top;
  for (std::size_t r = 0; r < count; ++r) {
    const float height = heights[r];
    if (whole || (y + height >= low && y <= high) || revealed == r) {
      close_gap(out, gap);
      out.push_back(measured(r, height));
    } else {
      gap += height;
    }
    y += height;
  }
  close_gap(out, gap);
  return out;
}

std::vector<AnyElement> windowed_children(const std::vector<BlockNode>& children, float top,
                                          const NodeContext& context,
                                          const std::function<AnyElement(std::size_t, float)>& draw) {
  std::vector<AnyElement> out;
  out.reserve(children.size());
  const std::shared_ptr<BlockWindow>& window = context.block_window;
  if (!window) {
    for (std::size_t i = 0; i < children.size(); ++i)
      out.push_back(draw(i, top));
    return out;
  }
  // The child drawn in a box that reports its height, so that what follows
  // it learns where it starts.
  const auto measured = [&](std::size_t i, float y, float height, const BlockWindow::Key& key) {
    return reporting_box(draw(i, y), [weak = std::weak_ptr<BlockWindow>(window), key,
                                      lines = window->lines(children[i]), height,
                                      typical = i + 1 < children.size()](float reported) {
      if (const std::shared_ptr<BlockWindow> held = weak.lock())
        held->report(key, lines, reported, height, typical);
    });
  };
  if (children.size() < BlockWindow::k_min_children) {
    // Drawn whole, but measured all the same: a long list after a block
    // whose source is far longer than what it shows (ten thousand quote
    // markers drawn flat) must start where that block ends, not where its
    // source's length guesses, or it draws its items away from the part
    // of it on the screen.
    float y = top;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const float height = window->height(children[i]);
      if (const std::optional<BlockWindow::Key> key = BlockWindow::key_of(children[i]))
        out.push_back(measured(i, y, height, *key));
      else
        out.push_back(draw(i, y));
      y += height;
    }
    return out;
  }
  const auto [low, high] = window->wanted();
  const bool revealing = context.reveal != nullptr;
  const std::uint64_t revealed = revealing ? context.reveal->key.block_start : 0;
  // Children left out one after another share one empty box.
  float gap = 0;
  float y = top;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const BlockNode& child = children[i];
    const float height = window->height_at(child, y);
    const std::optional<Span> span = child.span();
    const bool near = y + height >= low && y <= high;
    const bool holds_reveal = revealing && span && span->start <= revealed && revealed < span->end;
    const std::optional<BlockWindow::Key> key = BlockWindow::key_of(child);
    if (key && !near && !holds_reveal) {
      gap += height;
    } else if (!key) {
      close_gap(out, gap);
      out.push_back(draw(i, y));
    } else {
      close_gap(out, gap);
      out.push_back(measured(i, y, height, *key));
    }
    y += height;
  }
  close_gap(out, gap);
  return out;
}

}  // namespace fendrel_base::text
