// A text system over the monospace test back end (every glyph 10 px unless a
// test says otherwise), and short ways to write fonts and runs.
#pragma once

#include <memory>
#include <string_view>

#include "fendrel/testing/test_text_system.h"
#include "fendrel/text_system/text_system.h"

namespace fendrel::testing {

inline Font font(std::string_view family, float weight = 400) {
  return Font{SharedString(family), FontFeatures{}, FontFallbacks{}, FontWeight{weight}, FontStyle::Normal};
}

inline TextRun run(std::size_t len, Hsla color = Hsla::black(), std::string_view family = "Test Sans") {
  return TextRun{len, font(family), color, std::nullopt, std::nullopt, std::nullopt};
}

struct TextSystemFixture {
  std::shared_ptr<TestTextSystem> platform = std::make_shared<TestTextSystem>();
  std::shared_ptr<TextSystem> text_system = TextSystem::create(platform);
};

}  // namespace fendrel::testing
