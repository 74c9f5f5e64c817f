// The component text view: a dressed copy of its base view laid out in its
// place; and the label text.
#include "fendrel_component/text/compat.h"

#include <chrono>
#include <string>

#include "base/json/writer.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/text.h"
#include "fendrel/view/view.h"
#include "fendrel_base/text/text.h"
#include "fendrel_component/highlighter/registry.h"
#include "fendrel_component/highlighter/theme.h"
#include "fendrel_component/text/code_block.h"

namespace fendrel_component::text::compat {

using namespace fendrel;

// Draws a base text view with the component's look laid over it. Each layout pass copies the inner
// view, applies the style, highlighter and motion to the copy, and stores the type-erased result
// in the layout state; prepaint and paint then work on that same element, so they must follow
// request_layout with its state. The label type holds a string or a boxed view and turns either
// into an element, once, by moving it out.
TextViewMotion stream_fade_motion() {
  TextViewMotion motion;
  motion.easing = fendrel_base::motion::Easing::ease_out();
  motion.duration = std::chrono::milliseconds(280);
  motion.stagger = std::chrono::milliseconds(10);
  return motion;
}

// Sets the easing alone: duration and stagger keep the defaults of TextViewMotion, and the absence
// of a fade depends on them.
TextViewMotion no_fade_motion() {
  TextViewMotion motion;
  motion.easing = fendrel_base::motion::Easing::ease_out();
  return motion;
}

// m_id is declared before m_inner, so the entity id is read before `state` is moved from; swapping
// the two members would break that.
TextView::TextView(Entity<TextViewState> state)
    : m_id(ElementId::name(SharedString(std::to_string(state.entity_id().as_u64())))), m_inner(std::move(state)) {}

TextView TextView::markdown(SharedString id, SharedString text) {
  ElementId element_id = ElementId::name(std::move(id));
  // The id is passed on before it is moved below, so this element and its inner view are made with
  // the same id.
  BaseTextView inner = BaseTextView::markdown(element_id, std::move(text));
  return TextView(std::move(element_id), std::move(inner));
}

BaseTextView TextView::dressed_inner(const App& app) const {
  BaseTextView copy = m_inner;
  if (m_style) {
    std::move(copy).text_view_style(style::resolve_component_style(*m_style, app));
    // A style on the built-in light highlight theme (that very object) keeps
    // the inner view's hook, so the theme-wide hook of the text-view
    // defaults applies; another theme gets the thread's shared function for
    // it, the same one frame after frame.
    if (m_style->highlight_theme && m_style->highlight_theme != highlighter::HighlightTheme::default_light()) {
      std::move(copy).code_highlighter(shared_code_block_highlighter_at(
          highlighter::LanguageRegistry::singleton().generation(), m_style->highlight_theme));
    }
  }
  // m_stream_fade is tested twice on purpose: first whether it was set, then its value. An
  // explicit false thus installs no_fade_motion, while an unset one leaves the inner view's motion
  // alone.
  if (m_motion)
    std::move(copy).motion(*m_motion);
  else if (m_stream_fade)
    std::move(copy).motion(*m_stream_fade ? stream_fade_motion() : no_fade_motion());
  return copy;
}

std::pair<LayoutId, TextViewLayoutState> TextView::request_layout(const std::optional<GlobalElementId>&,
                                                                  Window& window, App& app) {
  AnyElement inner = into_any_element(dressed_inner(app));
  const LayoutId layout_id = inner.request_layout(window, app);
  return {layout_id, TextViewLayoutState{std::move(inner)}};
}

NoState TextView::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, TextViewLayoutState& state,
                           Window& window, App& app) {
  if (state.inner)
    state.inner->prepaint(window, app);
  return {};
}

void TextView::paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, TextViewLayoutState& state, NoState&,
                     Window& window, App& app) {
  if (state.inner)
    state.inner->paint(window, app);
}

TextViewPlugin::~TextViewPlugin() = default;

SharedString Text::get_text(App& app) const {
  if (const SharedString* string = plain())
    return *string;
  const TextView* shown = view();
  if (!shown)
    return SharedString();
  return fendrel_base::text::Text(shown->inner()).get_text(app);
}

AnyElement Text::render(Window&, App&) && {
  if (SharedString* string = std::get_if<SharedString>(&m_value)) {
    // Valid text is moved on as it is; a new string is built just for text with bad sequences.
    if (base::json::valid_utf8(string->view()))
      return into_any_element(std::move(*string));
    return into_any_element(SharedString(base::json::lossy_utf8(string->view())));
  }
  // Dereferences the box, so a label that held a view and was moved from must not be rendered.
  return into_any_element(std::move(*std::get<std::unique_ptr<TextView>>(m_value)));
}

}  // namespace fendrel_component::text::compat
