// Text input as an element sees it: the focused text element implements
// `InputHandler` for one frame, and the window wraps it into the
// `PlatformInputHandler` the window shell talks to, which enters an update of
// the window for every call and answers fixed defaults when it cannot.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fendrel/app/async_context.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/platform_input_handler.h"

namespace fendrel {

// Ranges count UTF-16 code units of the input's text; bounds are in the
// window's logical pixels.
//
// Threading: main-thread-only.
class InputHandler {
 public:
  virtual ~InputHandler() = default;

  virtual std::optional<UTF16Selection> selected_text_range(bool ignore_disabled_input, Window& window, App& app) = 0;
  virtual std::optional<Utf16Range> marked_text_range(Window& window, App& app) = 0;
  virtual std::optional<std::string> text_for_range(Utf16Range range, Utf16Range& adjusted, Window& window,
                                                    App& app) = 0;
  // Without a range the input chooses what is replaced.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window& window,
                                     App& app) = 0;
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                              std::optional<Utf16Range> new_selected_range, Window& window,
                                              App& app) = 0;
  virtual void unmark_text(Window& window, App& app) = 0;
  // Default: the item's text, when it has any, replaces what typed text
  // would (`replace_text_in_range` without a range); an item without text
  // changes nothing.
  virtual void paste(const ClipboardItem& item, Window& window, App& app);
  virtual std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range, Window& window, App& app) = 0;
  // The offset of the character under `point`, in window coordinates.
  virtual std::optional<std::size_t> character_index_for_point(Point<Pixels> point, Window& window, App& app) = 0;
  virtual void set_selected_text_range(Utf16Range range, Window& window, App& app) = 0;
  // Where the element that registered the handler was painted.
  virtual std::optional<Bounds<Pixels>> element_bounds(Window& window, App& app) = 0;
  // Default: none (the length is not reported).
  virtual std::optional<std::size_t> text_length_utf16(Window&, App&) { return std::nullopt; }
  virtual bool apple_press_and_hold_enabled() { return true; }
  virtual bool accepts_text_input(Window&, App&) { return true; }
  // Default: none (no editable range is reported).
  virtual std::optional<Utf16Range> text_input_editable_range(Window&, App&) { return std::nullopt; }
  virtual bool prefers_ime_for_printable_keys(Window&, App&) { return true; }
  virtual TextInputConfiguration text_input_configuration(Window&, App&) { return {}; }
};

// The bridge the platform window keeps. Every call but
// `ime_candidate_bounds` is one update of the window; a released or busy
// application, one that quits, or a closed window gives the defaults: none
// for questions, nothing for edits, true for `query_accepts_text_input`.
//
// Threading: main-thread-only.
class WindowInputHandler final : public PlatformInputHandler {
 public:
  WindowInputHandler(AsyncWindowContext cx, std::unique_ptr<InputHandler> handler)
      : m_cx(std::move(cx)), m_handler(std::move(handler)) {}

  std::optional<UTF16Selection> selected_text_range(IgnoreDisabledInput ignore_disabled_input) override;
  std::optional<Utf16Range> marked_text_range() override;
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) override;
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      std::optional<Utf16Range> new_selected_range) override;
  void unmark_text() override;
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range) override;
  bool query_accepts_text_input() override;
  // At the first character of the composition on the caret's visual line,
  // or at the caret when nothing is composed.
  std::optional<Bounds<Pixels>> ime_candidate_bounds() override;

  bool accepts_text_input(Window& window, App& app) override { return m_handler->accepts_text_input(window, app); }
  // For the window, which calls it from inside its own updates.
  InputHandler& element_handler() { return *m_handler; }
  TextInputConfiguration text_input_configuration(Window& window, App& app) override {
    return m_handler->text_input_configuration(window, app);
  }

 private:
  template <class R, class F>
  R with_handler(R fallback, F&& f);

  AsyncWindowContext m_cx;
  std::unique_ptr<InputHandler> m_handler;
};

}  // namespace fendrel
