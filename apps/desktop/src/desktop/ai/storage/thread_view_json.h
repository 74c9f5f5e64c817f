// The stored form of the thread list's arrangement, and the cleaning of a
// custom group's name that saved threads are checked against.
//
// The arrangement is one object written without spaces: "archived", "group",
// "sort", "collapsed" (ascending) and "order" (pairs of a grouping and its
// section keys). On reading every key is optional; the names of groupings and
// orderings are case-sensitive.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/codec.h"
#include "desktop/ai/thread_view/thread_view.h"

namespace desktop::ai::thread_view {

// The name as typed, its white-space runs made single spaces and its ends
// trimmed; nothing when that is empty or longer than 40 characters.
std::optional<std::string> group_name(std::string_view text);

}  // namespace desktop::ai::thread_view

template <>
struct base::json::Enum<desktop::ai::thread_view::GroupBy> {
  using E = desktop::ai::thread_view::GroupBy;
  static constexpr std::string_view name = "GroupBy";
  static constexpr std::array<std::pair<E, std::string_view>, 5> values{{
      {E::None, "None"},
      {E::Date, "Date"},
      {E::Custom, "Custom"},
      {E::Inbox, "Inbox"},
      {E::Provider, "Provider"},
  }};
};

template <>
struct base::json::Enum<desktop::ai::thread_view::SortBy> {
  using E = desktop::ai::thread_view::SortBy;
  static constexpr std::string_view name = "SortBy";
  static constexpr std::array<std::pair<E, std::string_view>, 3> values{{
      {E::Created, "Created"},
      {E::Activity, "Activity"},
      {E::Name, "Name"},
  }};
};

template <>
struct base::json::Codec<desktop::ai::thread_view::ThreadView> {
  static void write(Writer& w, const desktop::ai::thread_view::ThreadView& view);
  // A grouping named in "order" must be one of the five names.
  static bool read(Reader& r, desktop::ai::thread_view::ThreadView& view);
};
