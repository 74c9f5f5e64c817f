// The list builders of agents' options and task lists, and the "tasks" effect.
#include "engine/providers/builders.h"

#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "engine/providers/fields.h"
#include "support/effects.h"

namespace engine::providers {
namespace {

using protocol::QuestionOption;
using protocol::TaskItem;
using protocol::TaskStatus;
using Options = std::vector<QuestionOption>;

using test::parse;

struct OptionCase {
  std::string_view json;
  Options expected;
  std::string_view why;
};

TEST(PiOptionsTest, OnlyStringEntriesAsSent) {
  const OptionCase cases[] = {
      {R"(["Yes", 3, null, " No "])", {{"Yes", ""}, {" No ", ""}}, "numbers and null passed over, no trimming"},
      {R"([{"label": "A"}, ["B"], true, "C"])", {{"C", ""}}, "objects and arrays passed over"},
      {R"(["", "  "])", {{"", ""}, {"  ", ""}}, "empty and blank strings still count"},
      {R"([])", {}, "empty list"},
      {R"(null)", {}, "no options member"},
      {R"({"a": "Yes"})", {}, "an object is not a list of options"},
      {R"("Yes")", {}, "a string is not a list of options"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(builders::pi_options(parse(c.json)), c.expected);
  }
}

TEST(MuseOptionsTest, EveryEntryGivesAnOption) {
  const OptionCase cases[] = {
      {R"([{"label": "A", "description": "first"}, "bare", {}])",
       {{"A", "first"}, {"", ""}, {"", ""}},
       "a bare string gives empty texts"},
      {R"([{"label": 5, "description": ["x"]}, null, 7])", {{"", ""}, {"", ""}, {"", ""}}, "mistyped members"},
      {R"([{"label": " a ", "description": " d "}])", {{" a ", " d "}}, "texts copied as sent"},
      {R"([{"description": "only"}, {"label": "B"}])", {{"", "only"}, {"B", ""}}, "order kept"},
      {R"({"label": "A"})", {}, "an object is not a list"},
      {R"(null)", {}, "absent"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(builders::muse_options(parse(c.json)), c.expected);
  }
}

TEST(OpenCodeOptionsTest, LabelFallsBackToValueThenOption) {
  const std::string long_label(200, 'x');
  const std::string long_json = R"([{"label": "   )" + long_label + R"(   ", "value": "v"}])";
  const OptionCase cases[] = {
      {R"([{"label": "  ", "value": " v "}])", {{"v", ""}}, "blank label: trimmed value"},
      {R"([{"value": 3}])", {{"Option", ""}}, "no label, value not a string"},
      {R"([{"label": "x", "description": " d "}])", {{"x", " d "}}, "description keeps its spaces"},
      {R"([{"label": " Keep ", "value": "other"}])", {{"Keep", ""}}, "label wins over value, trimmed"},
      {R"([{"label": "\u3000wide\u00a0", "value": "v"}])", {{"wide", ""}}, "Unicode white space trimmed"},
      {R"([{"label": 1, "value": "\t\n"}])", {{"Option", ""}}, "blank value"},
      {R"(["plain", null, {}])", {{"Option", ""}, {"Option", ""}, {"Option", ""}}, "every entry counts"},
      {R"([{"label": "a"}, {"label": "b"}])", {{"a", ""}, {"b", ""}}, "order kept"},
      {long_json, {{long_label, ""}}, "a long label outlives its trimming"},
      {R"({"label": "a"})", {}, "an object is not a list"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(builders::opencode_options(parse(c.json)), c.expected);
  }
}

struct TaskCase {
  std::string_view json;
  std::vector<TaskItem> expected;
  std::string_view why;
};

TEST(TaskItemsTest, NonBlankEntriesWithTheirStatus) {
  const TaskCase cases[] = {
      {R"([{"content": "Write the tests", "status": "in_progress"}, {"content": "   "}, {"content": ""}])",
       {{"Write the tests", TaskStatus::InProgress}},
       "blank and empty texts left out"},
      {R"([{"content": "a", "status": "inProgress"}, {"content": "b", "status": "completed"},
           {"content": "c", "status": "pending"}, {"content": "d"}, {"content": "e", "status": "IN_PROGRESS"},
           {"content": "f", "status": "done"}, {"content": "g", "status": 2}])",
       {{"a", TaskStatus::InProgress},
        {"b", TaskStatus::Completed},
        {"c", TaskStatus::Pending},
        {"d", TaskStatus::Pending},
        {"e", TaskStatus::Pending},
        {"f", TaskStatus::Pending},
        {"g", TaskStatus::Pending}},
       "status mapping; anything unknown is pending"},
      {R"([{"content": "  padded  "}])", {{"  padded  ", TaskStatus::Pending}}, "texts kept untrimmed"},
      {R"([{"content": 3}, {"step": "wrong member"}, "bare", null])", {}, "no text, no item"},
      {R"([{"content": "\u2003"}])", {}, "Unicode white space is blank"},
  };
  for (const TaskCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(builders::task_items(parse(c.json), "content"), c.expected);
  }
}

std::optional<std::vector<TaskItem>> tasks_event(std::string_view json, std::string_view member) {
  std::optional<Effect> effect = tasks(parse(json), member);
  if (!effect)
    return std::nullopt;
  const auto* event = std::get_if<Effect::Event>(&effect->action);
  EXPECT_NE(event, nullptr) << "the task list is an event for the desktop";
  if (event == nullptr)
    return std::nullopt;
  const auto* list = std::get_if<protocol::event::Tasks>(&event->event);
  EXPECT_NE(list, nullptr);
  return list ? std::optional(list->items) : std::nullopt;
}

TEST(TasksTest, AnArrayAlwaysGivesTheEvent) {
  using Items = std::vector<TaskItem>;
  EXPECT_EQ(tasks_event(R"([{"step": "Plan", "status": "completed"}, {"step": "Ship"}])", "step"),
            (Items{{"Plan", TaskStatus::Completed}, {"Ship", TaskStatus::Pending}}));
  EXPECT_EQ(tasks_event(R"([{"content": "read by another member"}])", "step"), Items{})
      << "every entry blank: the agent cleared its plan";
  EXPECT_EQ(tasks_event("[]", "step"), Items{});
  for (std::string_view not_array : {"null", "{}", R"({"0": {"step": "x"}})", R"("Plan")", "3", "true"}) {
    SCOPED_TRACE(not_array);
    EXPECT_EQ(tasks_event(not_array, "step"), std::nullopt);
  }
}

TEST(CollectTest, ObjectMembersInDocumentOrder) {
  // An ACP form: member names ending in "__other" hold the free-text twin of a
  // field and are passed over.
  auto read = [](std::string_view name, const json::Value& schema) -> std::optional<std::string> {
    if (name.ends_with("__other"))
      return std::nullopt;
    return std::string(name) + "=" + schema.value("type", std::string());
  };
  json::Value form = parse(R"({"name": {"type": "string"}, "name__other": {"type": "string"},
                               "age": {"type": "number"}, "__other": {}, "x": {}})");
  EXPECT_EQ(builders::collect_members<std::string>(form, read),
            (std::vector<std::string>{"name=string", "age=number", "x="}));
  EXPECT_TRUE(builders::collect_members<std::string>(parse(R"([{"type": "string"}])"), read).empty());
  EXPECT_TRUE(builders::collect_members<std::string>(parse("null"), read).empty());
}

TEST(CollectTest, VisitsArrayElementsOrObjectValuesInOrder) {
  auto read = [](const json::Value& entry) -> std::optional<int> {
    if (!entry.is_number_integer())
      return std::nullopt;
    return entry.get<int>();
  };
  EXPECT_EQ(builders::collect<int>(parse(R"([3, "x", 1, 2])"), read), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(builders::collect<int>(parse(R"({"b": 2, "a": 1, "c": null})"), read), (std::vector<int>{2, 1}));
  EXPECT_TRUE(builders::collect<int>(parse("5"), read).empty());
}

TEST(FieldsTest, MembersReadLeniently) {
  json::Value value = parse(R"({"text": "hi", "number": 1, "null": null})");
  EXPECT_EQ(string(value, "text"), "hi");
  EXPECT_EQ(string(value, "number"), "");
  EXPECT_EQ(string(value, "missing"), "");
  EXPECT_EQ(string(parse(R"(["text"])"), "text"), "");
  ASSERT_NE(member(value, "null"), nullptr) << "a null member is still there";
  EXPECT_TRUE(member(value, "null")->is_null());
  EXPECT_EQ(member(value, "missing"), nullptr);
  EXPECT_EQ(member(parse(R"("text")"), "text"), nullptr);
}

}  // namespace
}  // namespace engine::providers
