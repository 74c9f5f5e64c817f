// The values of a prompt dialog: its level and its buttons.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

// How serious a prompt is. Plain value.
enum class PromptLevel : std::uint8_t { Info, Warning, Critical };

// One answer of a prompt: a kind and the label shown. Plain value.
class PromptButton {
 public:
  enum class Kind : std::uint8_t { Ok, Cancel, Other };

  static PromptButton ok(SharedString label) { return PromptButton(Kind::Ok, std::move(label)); }
  static PromptButton cancel(SharedString label) { return PromptButton(Kind::Cancel, std::move(label)); }
  static PromptButton other(SharedString label) { return PromptButton(Kind::Other, std::move(label)); }

  // "ok" and "cancel" in any letter case give `Ok` labelled "OK" and
  // `Cancel` labelled "Cancel"; any other text gives `Other` labelled with
  // the text as written.
  static PromptButton from_text(std::string_view text);

  Kind kind() const { return m_kind; }
  const SharedString& label() const { return m_label; }
  bool is_cancel() const { return m_kind == Kind::Cancel; }

  friend bool operator==(const PromptButton&, const PromptButton&) = default;

 private:
  PromptButton(Kind kind, SharedString label) : m_kind(kind), m_label(std::move(label)) {}

  Kind m_kind;
  SharedString m_label;
};

}  // namespace fendrel
