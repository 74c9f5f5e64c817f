#include "fendrel_base/text/inline.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/color/background.h"
#include "fendrel/executor/task.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/text/state.h"

namespace fendrel_base::text {

using fendrel::Bounds;
using fendrel::Pixels;
using fendrel::px;

namespace {

fendrel::SharedString inline_state_text(const SharedInlineState& state) {
  if (!state)
    return {};
  return state->lock()->text;
}

bool inline_on_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80;
}

// The highlights that can become runs of `text`: in order, not overlapping,
// within the text and on character boundaries. A list that breaks the rule
// loses the offending entries instead of stopping the program when drawn.
std::vector<HighlightEntry> inline_usable_highlights(std::vector<HighlightEntry> highlights, std::string_view text) {
  std::size_t cursor = 0;
  std::erase_if(highlights, [&](const HighlightEntry& entry) {
    const fendrel::ByteRange range = entry.first;
    const bool usable = range.start >= cursor && range.start < range.end && range.end <= text.size() &&
                        inline_on_boundary(text, range.start) && inline_on_boundary(text, range.end);
    if (usable)
      cursor = range.end;
    return !usable;
  });
  return highlights;
}

// Where byte `offset` shows: its first span, else (with no span) the first
// glyph starting at or after it, else the last glyph; nothing laid out is the
// layout's origin.
struct RevealGlyph {
  std::size_t row = 0;
  Pixels left;
  Pixels right;
};
RevealGlyph inline_reveal_glyph(const std::vector<GlyphBox>& boxes, std::size_t offset) {
  const std::vector<RowSpan> spans = range_boxes(boxes, offset, offset + 1);
  if (!spans.empty())
    return {spans.front().row, spans.front().left, spans.front().right};
  if (boxes.empty())
    return {0, px(0), px(0)};
  for (const GlyphBox& box : boxes) {
    if (box.start >= offset)
      return {box.line, box.left, box.right};
  }
  return {boxes.back().line, boxes.back().left, boxes.back().right};
}

// The background shapings out for inline texts, by the address of their
// state: one at most for each, and none for a state that is gone.
struct PendingShaping {
  std::weak_ptr<const Locked<InlineState>> state;
  std::shared_ptr<fendrel::LineShapingJob> job;
  fendrel::Task<void> task;
};

std::unordered_map<std::uintptr_t, PendingShaping>& pending_shapings() {
  thread_local std::unordered_map<std::uintptr_t, PendingShaping> pending;
  return pending;
}

bool same_shaping(const fendrel::LineShapingJob& a, const fendrel::LineShapingJob& b) {
  if (a.font_size().value() != b.font_size().value() || a.font_generation() != b.font_generation() ||
      a.lines().size() != b.lines().size())
    return false;
  for (std::size_t i = 0; i < a.lines().size(); ++i)
    if (a.lines()[i].text.view() != b.lines()[i].text.view() || a.lines()[i].runs != b.lines()[i].runs)
      return false;
  return true;
}

fendrel::Task<void> run_shaping(std::shared_ptr<fendrel::LineShapingJob> job) {
  job->run();
  co_return;
}

// Shapes on a background thread, then hands the lines to the window's cache
// and draws the view again. A closed window has nothing left to draw.
fendrel::Task<void> shape_then_draw(fendrel::AsyncApp async, std::shared_ptr<fendrel::LineShapingJob> job,
                                    fendrel::AnyWindowHandle window, fendrel::EntityId view) {
  // Named: g++ 12 destroys a temporary of a co_await expression twice, and
  // the callable's share of the job with it.
  fendrel::Task<void> shaping = async.background_executor().spawn([job] { return run_shaping(job); });
  co_await std::move(shaping);
  static_cast<void>(async.update_window(window, [&](fendrel::AnyView&, fendrel::Window& drawn, fendrel::App& app) {
    drawn.expect_text_system().adopt(*job);
    app.notify(view);
  }));
}

// Whether `state`'s text waits for its long lines to be shaped; starts the
// shaping when no job for these very lines is out.
bool inline_waits_for_shaping(const SharedInlineState& state, const fendrel::SharedString& text,
                              const fendrel::TextStyle& style, std::span<const fendrel::TextRun> runs,
                              fendrel::Window& window, fendrel::App& app) {
  std::shared_ptr<fendrel::LineShapingJob> job = window.expect_text_system().long_line_shaping(
      text, style.font_size_in_pixels(window.rem_size()), runs, Inline::k_long_line_bytes);
  std::unordered_map<std::uintptr_t, PendingShaping>& pending = pending_shapings();
  const std::uintptr_t key = RetainedLayoutMap::key_of(state);
  const auto found = pending.find(key);
  if (!job) {
    if (found != pending.end())
      pending.erase(found);
    return false;
  }
  if (found != pending.end() && found->second.state.lock() == state && same_shaping(*found->second.job, *job))
    return true;
  std::erase_if(pending, [](const auto& entry) { return entry.second.state.expired(); });
  fendrel::Task<void> task =
      app.spawn([job, handle = window.handle(), view = window.expect_current_view()](fendrel::AsyncApp& async) {
        return shape_then_draw(async, job, handle, view);
      });
  pending.insert_or_assign(key, PendingShaping{state, std::move(job), std::move(task)});
  return true;
}

// A blank box as tall as the text about is at the width it gets: half an em
// a byte.
fendrel::LayoutId waiting_box(std::size_t bytes, Pixels font_size, Pixels line_height, fendrel::Window& window) {
  return window.request_measured_layout(
      fendrel::Style(),
      fendrel::MeasureFn([bytes, font_size, line_height](fendrel::Size<std::optional<Pixels>> known,
                                                          fendrel::Size<fendrel::AvailableSpace> available,
                                                          fendrel::Window&, fendrel::App&) {
        float width = 0;
        if (known.width)
          width = known.width->value();
        else if (available.width.is_definite())
          width = available.width.amount().value();
        const float rows =
            width > 0 ? std::ceil(static_cast<float>(bytes) * 0.5f * font_size.value() / width) : 1.0f;
        return fendrel::Size<Pixels>{Pixels(width), Pixels(std::max(rows, 1.0f) * line_height.value())};
      }));
}

}  // namespace

Inline::Inline(SharedInlineState state, std::vector<LinkEntry> links, std::vector<HighlightEntry> highlights,
               std::shared_ptr<const LinkHandler> on_link_click)
    : m_text(inline_state_text(state)),
      m_links(std::make_shared<const std::vector<LinkEntry>>(std::move(links))),
      m_highlights(inline_usable_highlights(std::move(highlights), m_text.view())),
      m_styled_text(m_text),
      m_on_link_click(std::move(on_link_click)),
      m_state(state ? std::move(state) : new_inline_state()) {}

void Inline::retain_styled_text() {
  if (m_retained || !m_layout_inputs)
    return;
  RetainedLayoutMap& map = RETAINED_LAYOUTS();
  const std::uintptr_t key = RetainedLayoutMap::key_of(m_state);
  // Another element of the same state parked first: keep this layout here.
  if (map.contains(key))
    return;
  auto [runs, style] = std::move(*m_layout_inputs);
  m_layout_inputs.reset();
  RetainedLayout entry{m_state, std::exchange(m_styled_text, fendrel::StyledText(fendrel::SharedString{})), m_text,
                       std::move(runs), std::move(style), m_rem_size};
  map.insert(key, std::move(entry));
  m_retained = true;
}

std::pair<fendrel::LayoutId, fendrel::NoState> Inline::request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                       fendrel::Window& window, fendrel::App& app) {
  fendrel::TextStyle style = text_style ? *text_style : window.text_style();
  std::vector<fendrel::TextRun> runs = text_runs(m_text.size(), style, m_highlights);
  // The parked entry leaves the map whatever happens next.
  std::optional<RetainedLayout> parked = take_retained_layout(m_state);
  m_rem_size = window.rem_size();
  m_waiting = false;
  if (parked && parked->text == m_text && parked->runs == runs && parked->text_style == style &&
      parked->rem_size == m_rem_size) {
    m_styled_text = std::move(parked->styled_text).with_runs(runs);
  } else {
    if (shape_long_lines_apart && !style.line_clamp && !style.text_overflow &&
        inline_waits_for_shaping(m_state, m_text, style, runs, window, app)) {
      m_waiting = true;
      return {waiting_box(m_text.size(), style.font_size_in_pixels(m_rem_size),
                          style.line_height_in_pixels(m_rem_size), window),
              fendrel::NoState{}};
    }
    m_styled_text = fendrel::StyledText(m_text).with_runs(runs);
  }
  m_layout_inputs.emplace(std::move(runs), std::move(style));
  return m_styled_text.request_layout(id, window, app);
}

fendrel::Hitbox Inline::prepaint(const std::optional<fendrel::GlobalElementId>& id, Bounds<Pixels> bounds,
                                 fendrel::NoState& state, fendrel::Window& window, fendrel::App& app) {
  const Bounds<Pixels> at = placed(bounds);
  if (m_waiting)
    return window.insert_hitbox(at, fendrel::HitboxMode::PassThrough);
  m_styled_text.prepaint(id, at, state, window, app);
  // A line-limited text view cuts its bottom at a whole line with these.
  const std::vector<fendrel::AnyEntity>& views = GlobalState::init(app).text_view_stack;
  if (!views.empty()) {
    if (const std::optional<fendrel::Entity<state::TextViewState>> view =
            views.back().downcast<state::TextViewState>()) {
      const state::TextViewState& shown = view->read(app);
      if (shown.max_lines())
        shown.line_spans()->lock()->push_back(LineSpan{at.origin.y, at.bottom(), window.line_height()});
    }
  }
  if (reveal) {
    const fendrel::TextLayout& layout = m_styled_text.text_layout();
    if (layout.inner()) {
      const Bounds<Pixels> laid = layout.bounds();
      const Pixels line_height = layout.line_height();
      const std::vector<GlyphBox> boxes = glyph_boxes(layout, window.text_style().text_align, laid.size.width);
      const RevealGlyph glyph = inline_reveal_glyph(boxes, reveal->offset);
      const Pixels left = glyph.left;
      const Pixels right = glyph.right.value() <= left.value() + 1.0f ? left + px(1) : glyph.right;
      const Bounds<Pixels> rect{{laid.origin.x + left, laid.origin.y + line_height * static_cast<float>(glyph.row)},
                                {right - left, line_height}};
      // The list that holds the text scrolls the glyph into view.
      window.request_autoscroll(rect);
      // Only the height counts: the view scrolls up and down, and a wide
      // line (code) may never fit across. Half a pixel of rounding either
      // way still counts as shown.
      const Bounds<Pixels> mask = window.content_mask();
      const bool visible = rect.origin.y.value() >= mask.origin.y.value() - 0.5f &&
                           rect.bottom().value() <= mask.bottom().value() + 0.5f;
      reveal->report(rect, visible);
    }
  }
  fendrel::Hitbox hitbox = window.insert_hitbox(at, fendrel::HitboxMode::PassThrough);
  retain_styled_text();
  return hitbox;
}

void Inline::paint(const std::optional<fendrel::GlobalElementId>& id, Bounds<Pixels> bounds, fendrel::NoState& state,
                   fendrel::Hitbox& hitbox, fendrel::Window& window, fendrel::App& app) {
  if (m_waiting)
    return;
  const Bounds<Pixels> at = placed(bounds);
  if (m_retained) {
    std::optional<RetainedLayout> parked = take_retained_layout(m_state);
    // Another element of the same state took the layout: nothing to draw.
    if (!parked)
      return;
    m_styled_text = std::move(parked->styled_text);
    m_layout_inputs.emplace(std::move(parked->runs), std::move(parked->text_style));
    m_rem_size = parked->rem_size;
    m_retained = false;
  }
  const fendrel::TextLayout& layout = m_styled_text.text_layout();
  if (!backgrounds.empty() && layout.inner()) {
    const Bounds<Pixels> laid = layout.bounds();
    const Pixels line_height = layout.line_height();
    const std::vector<GlyphBox> boxes = glyph_boxes(layout, window.text_style().text_align, laid.size.width);
    // One buffer for every range: a leaf may hold thousands (find marks).
    std::vector<RowSpan> spans;
    for (const auto& [range, color] : backgrounds) {
      spans.clear();
      append_range_boxes(boxes, range.start, range.end, spans);
      for (const RowSpan& span : spans) {
        fendrel::PaintQuad quad;
        quad.bounds = {{laid.origin.x + span.left, laid.origin.y + line_height * static_cast<float>(span.row)},
                       {span.right - span.left, line_height}};
        quad.background = fendrel::solid_background(color);
        window.paint_quad(quad);
      }
    }
  }
  fendrel::NoState none;
  m_styled_text.paint(id, at, state, none, window, app);
  paint_selection(at, hitbox, window, app);
  retain_styled_text();
}

}  // namespace fendrel_base::text
