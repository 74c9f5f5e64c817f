// Forward declarations of the UI framework's main types, for headers that
// only name them by reference or pointer.
#pragma once

namespace fendrel {

class App;
class Window;
class Scene;
class SharedString;
class Pixels;
class ScaledPixels;
class DevicePixels;
template <class T>
struct Point;
template <class T>
struct Size;
template <class T>
struct Bounds;
template <class T>
struct Edges;
template <class T>
struct Corners;
class AbsoluteLength;
class DefiniteLength;
class Length;
struct Hsla;
struct Rgba;
struct Background;
struct Style;
struct StyleRefinement;
struct TextStyle;
struct TextStyleRefinement;
struct HighlightStyle;
struct EntityId;
struct FocusId;
class ElementId;
class GlobalElementId;
class Action;
class ActionRegistry;
class KeyBinding;
class KeyBindingContextPredicate;
class KeyContext;
class Keymap;
class KeystrokeMatcher;

}  // namespace fendrel
