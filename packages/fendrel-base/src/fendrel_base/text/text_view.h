// The element that shows a rich-text view: it resolves the view's style,
// copies its settings into the view's state every frame, wraps the state's
// view in a focusable container (key context "TextView", copy and select-all
// handlers, an overlay scrollbar in list mode), and cuts the text at a line
// limit without showing a line in part.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/hitbox.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/line_span.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/style.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text::text_view {

using state::TextViewState;

// The application's defaults for text views without settings of their own;
// absent until set. The component library keeps it in step with its theme.
// Plain value; an application global.
struct TextViewDefaults {
  std::optional<TextViewStyle> style;
  std::shared_ptr<const CodeHighlighter> code_highlighter;

  TextViewDefaults&& with_code_block_highlighter(CodeHighlighter highlighter) && {
    code_highlighter = std::make_shared<const CodeHighlighter>(std::move(highlighter));
    return std::move(*this);
  }
};

// Where the bottom of an overflowing view is cut (window coordinates), given
// the lines laid out in it and its bottom edge `bottom`: at the last whole
// line boundary at or above it, moved up further to the end of a line that
// would otherwise show in part (when that is more than 1 px and less than
// one line above the first cut). `bottom` itself when no line is cut.
fendrel::Pixels text_view_clip_bottom(std::span<const LineSpan> spans, fendrel::Pixels bottom);

// What request layout hands to prepaint and paint. Move-only.
struct TextViewLayoutState {
  std::optional<fendrel::AnyElement> container;
  std::optional<fendrel::Entity<TextViewState>> state;
};

// What prepaint hands to paint. Plain value.
struct TextViewPrepaintState {
  // The hit areas of the selection's touch handles this view draws; empty
  // when it is not selectable.
  text_selection::TouchHandleList touch_handles;
  bool clamped = false;
  fendrel::Pixels clip_bottom;
  fendrel::Hitbox hitbox;
  // The view's place among the window's selectable texts, taken as the
  // frame lays it out (see GlobalState::text_paint_counter).
  std::uint64_t selection_order = 0;
};

// A value built afresh every frame; only the state outlives it.
//
// Threading: main-thread-only.
class TextView : public fendrel::Styled<TextView> {
 public:
  using RequestLayoutState = TextViewLayoutState;
  using PrepaintState = TextViewPrepaintState;
  using CodeBlockActions = decltype(NodeContext::code_block_actions)::element_type;
  using TableActions = decltype(NodeContext::table_actions)::element_type;
  using ImageSourceFor = decltype(NodeContext::image_source)::element_type;
  // Called after paint with where a pending reveal wants to be scrolled to.
  using OnReveal = std::function<void(fendrel::Bounds<fendrel::Pixels>, fendrel::Window&, fendrel::App&)>;

  // An element over `state`, selectable, with the default extensions; its id
  // is the decimal form of the entity's id.
  explicit TextView(fendrel::Entity<TextViewState> state);
  // An element that keeps a state of its own under `id`, made on first use
  // from `text` as markdown; `text` is handed to it every frame.
  static TextView markdown(fendrel::ElementId id, fendrel::SharedString text);

  // A copy copies the style and settings and shares the handlers, the
  // highlighter, the extensions and the state: the component library's text
  // view lays out a dressed copy and keeps the view it was given.
  TextView(const TextView&) = default;
  TextView& operator=(const TextView&) = default;
  TextView(TextView&&) noexcept = default;
  TextView& operator=(TextView&&) noexcept = default;

  fendrel::StyleRefinement& style() { return m_style; }

  TextView&& id(fendrel::ElementId id) && { return set(m_id, std::move(id)); }
  TextView&& text(fendrel::SharedString text) && { return set(m_text, std::optional(std::move(text))); }
  // Only read when the element makes its own state.
  TextView&& html(bool html) && { return set(m_html, std::optional(html)); }
  // Ignored in list mode.
  TextView&& max_lines(std::size_t lines) && { return set(m_max_lines, std::optional(lines)); }
  TextView&& text_view_style(TextViewStyle style) && { return set(m_text_view_style, std::optional(std::move(style))); }
  TextView&& markdown_extensions(std::shared_ptr<const MarkdownExtensions> extensions) && {
    return set(m_markdown_extensions, std::move(extensions));
  }
  TextView&& code_block_actions(CodeBlockActions actions) && {
    return set(m_callbacks.code_block_actions, std::make_shared<const CodeBlockActions>(std::move(actions)));
  }
  // A shared highlighter: the code blocks keep their highlights while the
  // same instance comes back every frame.
  TextView&& code_highlighter(std::shared_ptr<const CodeHighlighter> highlighter) && {
    return set(m_callbacks.code_highlighter, std::move(highlighter));
  }
  TextView&& table_actions(TableActions actions) && {
    return set(m_callbacks.table_actions, std::make_shared<const TableActions>(std::move(actions)));
  }
  TextView&& image_source(ImageSourceFor source) && {
    return set(m_callbacks.image_source, std::make_shared<const ImageSourceFor>(std::move(source)));
  }
  TextView&& on_link_click(LinkHandler handler) && {
    return set(m_callbacks.on_link_click, std::make_shared<const LinkHandler>(std::move(handler)));
  }
  TextView&& on_reveal(OnReveal handler) && { return set(m_on_reveal, std::move(handler)); }
  // New text fades in over `motion`; a view never given one does not fade.
  TextView&& motion(TextViewMotion motion) && { return set(m_motion, std::optional(std::move(motion))); }
  TextView&& selectable(bool selectable) && { return set(m_selectable, selectable); }
  // Copies the selection as markdown source instead of plain text.
  TextView&& copy_mode(bool markdown) && { return set(m_copy_mode, markdown); }
  TextView&& list_mode(bool list_mode) && { return set(m_list_mode, list_mode); }

  std::optional<fendrel::ElementId> id() const { return m_id; }
  // The caller's state; none for an element that keeps its own by id.
  const std::optional<fendrel::Entity<TextViewState>>& state_entity() const { return m_state; }
  const fendrel::ElementId* id_if() const { return &m_id; }

  std::pair<fendrel::LayoutId, TextViewLayoutState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                   fendrel::Window& window, fendrel::App& app);
  TextViewPrepaintState prepaint(const std::optional<fendrel::GlobalElementId>& id,
                                 fendrel::Bounds<fendrel::Pixels> bounds, TextViewLayoutState& state,
                                 fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             TextViewLayoutState& state, TextViewPrepaintState& prepainted, fendrel::Window& window, fendrel::App& app);

 private:
  TextView() = default;

  template <class T, class V>
  TextView&& set(T& field, V&& value) {
    field = std::forward<V>(value);
    return std::move(*this);
  }

  fendrel::StyleRefinement m_style;
  std::optional<std::size_t> m_max_lines;
  std::optional<TextViewStyle> m_text_view_style;
  fendrel::ElementId m_id = fendrel::ElementId::integer(0);
  std::optional<fendrel::SharedString> m_text;
  std::shared_ptr<const MarkdownExtensions> m_markdown_extensions = std::make_shared<const MarkdownExtensions>();
  std::optional<fendrel::Entity<TextViewState>> m_state;
  state::TextViewCallbacks m_callbacks;
  OnReveal m_on_reveal;
  std::optional<TextViewMotion> m_motion;
  bool m_selectable = true;
  bool m_copy_mode = false;
  bool m_list_mode = false;
  std::optional<bool> m_html;
};

}  // namespace fendrel_base::text::text_view
