// Key contexts read from their text form.
#include "fendrel/keymap/key_context.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/util/log.h"

namespace fendrel {
namespace {

// "key" or "key=value" per entry, in order.
std::vector<std::string> entry_texts(const KeyContext& context) {
  std::vector<std::string> texts;
  // Tests whether a value is present, not whether it is empty, so "mode=" and "mode" stay
  // distinct.
  for (const ContextEntry& entry : context.entries())
    texts.push_back(entry.value ? entry.key.str() + "=" + entry.value->str() : entry.key.str());
  return texts;
}

// Collects log records for as long as it lives and then puts the former sink back. Nested captures
// must therefore end in reverse order, which block scope ensures.
class CapturedLog final : public LogSink {
 public:
  // The object belongs to its block, so the shared pointer gets a deleter that does nothing. The
  // sink being replaced is returned and kept for the destructor.
  CapturedLog() : m_previous(set_log_sink(std::shared_ptr<LogSink>(this, [](LogSink*) {}))) {}
  ~CapturedLog() override { set_log_sink(m_previous); }

  void write(LogLevel level, std::string_view target, std::string_view message) override {
    records.push_back(fmt::format("{} {}: {}", log_level_name(level), target, message));
  }

  // Has to stay declared before `m_previous`: initialising that member installs the sink, and
  // `write` needs this vector from then on.
  std::vector<std::string> records;

 private:
  std::shared_ptr<LogSink> m_previous;
};

TEST(KeyContextTest, ParsesIdentifiersAndPairs) {
  struct Case {
    const char* text;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"Editor", {"Editor"}},
      {"  Editor  Terminal ", {"Editor", "Terminal"}},
      {"Editor mode = full mode=vim", {"Editor", "mode=full"}},  // the first of a key wins
      {"mode=vim mode", {"mode=vim"}},
      {"=x", {"=x"}},
      {"mode=", {"mode="}},
      {"snake_case kebab-case x1", {"snake_case", "kebab-case", "x1"}},
      {"Éditeur 編集", {"Éditeur", "編集"}},
      {"a\u3000b", {"a", "b"}},  // ideographic space separates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh capture per case, so that records cannot carry over to the next one.
    CapturedLog log;
    EXPECT_EQ(entry_texts(KeyContext::parse(c.text)), c.entries);
    EXPECT_TRUE(log.records.empty());
  }
}

TEST(KeyContextTest, CharacterOutsideTheFormEndsTheParseAndIsLoggedOnce) {
  struct Case {
    const char* text;
    std::vector<std::string> entries;
  };
  // Entries read before the bad character are kept and everything after it is dropped, like "vim"
  // in the second row. In "a = ," the pair has already begun, so it stays with an empty value.
  const Case cases[] = {
      {"a,b", {"a"}},
      {"Editor mode=full, vim", {"Editor", "mode=full"}},
      {",", {}},
      {"a = ,", {"a="}},
      {"a\xff b", {"a"}},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CapturedLog log;
    EXPECT_EQ(entry_texts(KeyContext::parse(c.text)), c.entries);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_TRUE(log.records[0].starts_with("ERROR fendrel::keymap: key context \"")) << log.records[0];
  }
}

TEST(KeyContextTest, ParseExprExtendsAContext) {
  KeyContext context;
  context.add(SharedString("Editor"));
  // "Editor" is already present without a value. The earlier entry wins across calls too, so
  // "Editor=x" changes nothing.
  context.parse_expr("mode=full Editor=x");
  EXPECT_EQ(entry_texts(context), (std::vector<std::string>{"Editor", "mode=full"}));
  ASSERT_NE(context.find("mode"), nullptr);
  EXPECT_EQ(context.find("mode")->value, SharedString("full"));
  EXPECT_EQ(context.find("vim"), nullptr);
}

}  // namespace
}  // namespace fendrel
