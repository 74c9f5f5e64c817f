// The phases of views and components.
#include "fendrel/view/view.h"

#include <fmt/format.h>

namespace fendrel {

namespace {

// Pushes the view on the window's stack of views being rendered for a scope.
struct RenderingView {
  RenderingView(Window& window, EntityId view) : window(window) { window.push_rendered_view(view); }
  ~RenderingView() { window.pop_rendered_view(); }
  Window& window;
};

// The element a phase carries over; fatal when an earlier phase lost it.
AnyElement& expect_element(std::optional<AnyElement>& element, std::string_view what) {
  if (!element)
    fatal(fmt::format("the {} has no element to draw", what));
  return *element;
}

// The name lives as long as the program (`type_name` keeps one per type), so
// the scope shares it instead of copying it at each phase of every
// component of every frame.
ElementId component_scope(const std::string& type_name) { return ElementId::name(SharedString::from_static(type_name)); }

}  // namespace

LayoutId request_layout_view(EntityId view, Window& window, App& app, FunctionRef<AnyElement()> render,
                             std::optional<AnyElement>& state) {
  RenderingView rendering(window, view);
  state.emplace(render());
  return state->request_layout(window, app);
}

void prepaint_view(EntityId view, std::optional<AnyElement>& state, Window& window, App& app,
                   std::optional<AnyElement>& prepainted) {
  window.next_dispatch_tree().set_view_id(view);
  RenderingView rendering(window, view);
  AnyElement& element = expect_element(state, "view");
  element.prepaint(window, app);
  prepainted = std::move(state);
  state.reset();
}

void paint_view(EntityId view, std::optional<AnyElement>& prepainted, Window& window, App& app) {
  RenderingView rendering(window, view);
  expect_element(prepainted, "view").paint(window, app);
}

LayoutId request_layout_component(const std::string& type_name, Window& window, App& app,
                                  FunctionRef<AnyElement()> render, std::optional<AnyElement>& state) {
  return window.with_element_id(component_scope(type_name), [&] {
    state.emplace(render());
    return state->request_layout(window, app);
  });
}

void prepaint_component(const std::string& type_name, std::optional<AnyElement>& state, Window& window, App& app,
                        std::optional<AnyElement>& prepainted) {
  window.with_element_id(component_scope(type_name), [&] { expect_element(state, "component").prepaint(window, app); });
  prepainted = std::move(state);
  state.reset();
}

void paint_component(const std::string& type_name, std::optional<AnyElement>& prepainted, Window& window, App& app) {
  window.with_element_id(component_scope(type_name),
                         [&] { expect_element(prepainted, "component").paint(window, app); });
}

void double_lease_panic(std::string_view operation, std::string_view type_name) {
  fatal(fmt::format("cannot {} {} while it is already being updated", operation, type_name));
}

}  // namespace fendrel
