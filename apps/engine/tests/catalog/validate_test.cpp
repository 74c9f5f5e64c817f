// The check of a chat's model, effort and speed against the catalogue.
#include "engine/catalog/validate.h"

#include <gtest/gtest.h>

// Cases name only the members they are about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace engine::catalog {
namespace {

// Model, then effort, then tier: the first check that fails decides the message. With no model but
// both effort "low" and tier "priority" set, the effort message is the one returned.
TEST(ValidateTest, ChecksInOrder) {
  // The second "fast-one" offers "max" and the first does not, so the "max" row would be accepted
  // if later listings of an id were consulted.
  const std::vector<protocol::ModelOption> models = {
      {.id = "fast-one", .label = "Fast One", .efforts = {"low", "high"}, .fast = protocol::FastTier{"priority", ""}},
      {.id = "plain", .label = "Plain"},
      {.id = "fast-one", .label = "Shadowed", .efforts = {"max"}},
  };
  struct Case {
    // Unset and empty differ: no effort skips the check, while "" is looked up and refused, which
    // leaves two spaces in the message.
    std::optional<std::string> model, effort, tier;
    std::string_view expected_error;  // empty: accepted
    const char* why;
  };
  // A tier is compared with the id of the model's fast tier, here "priority", so the word "fast"
  // is refused. "default" needs no fast tier, but it still needs a chosen model.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "", "nothing chosen"},
      {std::nullopt, "low", "priority", "Choose a model before setting reasoning effort.", "effort without model first"},
      {std::nullopt, std::nullopt, "default", "Choose a model before setting its speed.", "even the default tier"},
      {"gone", "low", std::nullopt, "The CLI no longer lists model gone. Refresh models and choose an available model.",
       "unlisted model"},
      {"fast-one", "max", std::nullopt, "Fast One does not offer max effort. Refresh models and choose a supported level.",
       "the first listing of an id counts"},
      {"plain", "low", std::nullopt, "Plain does not offer low effort. Refresh models and choose a supported level.",
       "a model without efforts"},
      {"plain", "", std::nullopt, "Plain does not offer  effort. Refresh models and choose a supported level.",
       "an empty effort is still a choice"},
      {"plain", std::nullopt, "default", "", "the default tier always passes"},
      {"plain", std::nullopt, "priority", "Plain does not offer the Fast tier. Refresh models and choose Standard.",
       "no fast tier"},
      {"fast-one", "high", "priority", "", "a matching tier and effort"},
      {"fast-one", "low", "fast", "Fast One does not offer the Fast tier. Refresh models and choose Standard.",
       "the tier id must match"},
      {"fast-one", "LOW", "priority", "Fast One does not offer LOW effort. Refresh models and choose a supported level.",
       "efforts compare exactly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    protocol::SessionOptions options{.model = c.model, .effort = c.effort, .tier = c.tier};
    Result<void> result = validate(options, models);
    // Acceptance becomes an empty text, so one comparison covers both outcomes and error() is read
    // only after a refusal.
    EXPECT_EQ(result ? std::string() : result.error().message, c.expected_error);
  }
}

}  // namespace
}  // namespace engine::catalog
