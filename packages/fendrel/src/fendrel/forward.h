// Forward declarations of the UI framework's main types, for headers that
// only name them by reference or pointer.
#pragma once

namespace fendrel {

class App;
class Window;
class Scene;
class SharedString;
struct Style;
struct StyleRefinement;
struct TextStyle;
struct TextStyleRefinement;
struct HighlightStyle;
class ElementId;
class GlobalElementId;

}  // namespace fendrel
