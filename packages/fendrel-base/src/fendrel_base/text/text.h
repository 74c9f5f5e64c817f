// A piece of text that a control shows: either a plain string or a rich-text
// view. A control that needs only the words asks for them without caring
// which of the two it holds.
#pragma once

#include <memory>
#include <utility>
#include <variant>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/text/text_view.h"

namespace fendrel_base::text {

// Move-only value; the view is boxed, so that a plain string stays small.
class Text {
 public:
  Text(fendrel::SharedString plain) : m_value(std::move(plain)) {}  // NOLINT(google-explicit-constructor)
  Text(text_view::TextView view)  // NOLINT(google-explicit-constructor)
      : m_value(std::make_unique<text_view::TextView>(std::move(view))) {}

  Text(Text&&) noexcept = default;
  Text& operator=(Text&&) noexcept = default;

  const fendrel::SharedString* plain() const { return std::get_if<fendrel::SharedString>(&m_value); }
  const text_view::TextView* view() const {
    const auto* boxed = std::get_if<std::unique_ptr<text_view::TextView>>(&m_value);
    return boxed ? boxed->get() : nullptr;
  }

  // The plain string itself, or the source text of the view's state; "" for
  // a view whose state is made later, when it is first laid out. Reading a
  // view state that is being updated stops the program (the entity lease).
  fendrel::SharedString get_text(fendrel::App& app) const;

 private:
  std::variant<fendrel::SharedString, std::unique_ptr<text_view::TextView>> m_value;
};

}  // namespace fendrel_base::text
