/*
 * Builds, compares and inspects bus values. Containers hold their content through shared pointers
 * to const, so copying a value is cheap and no copy can alter another. The factories do not check
 * content against the signatures they are given, so the typed readers test each item and answer
 * null or nothing on a mismatch.
 */
#include "fendrel/dbus/value.h"

namespace fendrel::dbus {

namespace {

// Two boxes are equal when both are empty or both hold equal content.
template <class T>
bool value_boxes_equal(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  if (!a || !b)
    return !a && !b;
  // Copies share a box, so the pointer test spares a deep walk. It also makes a container holding
  // a NaN equal to its own copy, while two built separately differ.
  return a == b || *a == *b;
}

}  // namespace

bool Value::Variant::operator==(const Variant& other) const { return value_boxes_equal(inner, other.inner); }

// The signature counts even without items: an empty "s" array differs from an empty "v" array.
bool Value::Array::operator==(const Array& other) const {
  return element_signature == other.element_signature && value_boxes_equal(items, other.items);
}

// Entries compare in order, so the same pairs in another order make an unequal dictionary.
bool Value::Dict::operator==(const Dict& other) const {
  return key_signature == other.key_signature && value_signature == other.value_signature &&
         value_boxes_equal(entries, other.entries);
}

Value Value::variant(Value inner) {
  Value value;
  value.m_data = Variant{std::make_shared<const Value>(std::move(inner))};
  return value;
}

Value Value::array(std::string element_signature, ValueList items) {
  Value value;
  value.m_data = Array{std::move(element_signature), std::make_shared<const ValueList>(std::move(items))};
  return value;
}

Value Value::dict(std::string key_signature, std::string value_signature, DictEntries entries) {
  Value value;
  value.m_data = Dict{std::move(key_signature), std::move(value_signature),
                      std::make_shared<const DictEntries>(std::move(entries))};
  return value;
}

Value Value::strings(const std::vector<std::string>& items) {
  ValueList values;
  values.reserve(items.size());
  for (const std::string& item : items)
    values.emplace_back(item);
  return array("s", std::move(values));
}

Value Value::variant_dict(std::vector<std::pair<std::string, Value>> entries) {
  DictEntries items;
  items.reserve(entries.size());
  for (auto& [key, value] : entries)
    items.push_back(DictEntry{Value(std::move(key)), variant(std::move(value))});
  return dict("s", "v", std::move(items));
}

// Null also for a variant whose box is empty, so a caller needs only one test.
const Value* Value::variant_inner() const {
  const Variant* boxed = get_if<Variant>();
  return boxed ? boxed->inner.get() : nullptr;
}

const ValueList* Value::array_items() const {
  const Array* array = get_if<Array>();
  return array ? array->items.get() : nullptr;
}

const DictEntries* Value::dict_entries() const {
  const Dict* dict = get_if<Dict>();
  return dict ? dict->entries.get() : nullptr;
}

// One item that is not a string voids the whole result, so a caller never gets a shortened list.
// An array without a box reads as empty.
std::optional<std::vector<std::string>> Value::string_items() const {
  const Array* array = get_if<Array>();
  if (!array || array->element_signature != "s")
    return std::nullopt;
  std::vector<std::string> texts;
  if (!array->items)
    return texts;
  texts.reserve(array->items->size());
  for (const Value& item : *array->items) {
    const std::string* text = item.get_if<std::string>();
    if (!text)
      return std::nullopt;
    texts.push_back(*text);
  }
  return texts;
}

// A linear scan, so the first of repeated keys wins. In an "a{sv}" dictionary the result is still
// the variant; `variant_inner` gets its content. The pointer lasts only as long as some copy of
// the dictionary holds the entries.
const Value* Value::find(std::string_view key) const {
  const Dict* dict = get_if<Dict>();
  if (!dict || dict->key_signature != "s" || !dict->entries)
    return nullptr;
  for (const DictEntry& entry : *dict->entries) {
    const std::string* text = entry.key.get_if<std::string>();
    if (text && *text == key)
      return &entry.value;
  }
  return nullptr;
}

// Containers answer from their stored signatures without looking at their items, so empty ones
// work too: an array of "a{sv}" gives "aa{sv}".
std::string Value::signature() const {
  struct Visitor {
    std::string operator()(bool) const { return "b"; }
    std::string operator()(std::int32_t) const { return "i"; }
    std::string operator()(std::uint32_t) const { return "u"; }
    std::string operator()(std::int64_t) const { return "x"; }
    std::string operator()(std::uint64_t) const { return "t"; }
    std::string operator()(double) const { return "d"; }
    std::string operator()(const std::string&) const { return "s"; }
    std::string operator()(const Variant&) const { return "v"; }
    std::string operator()(const Array& array) const { return "a" + array.element_signature; }
    std::string operator()(const Dict& dict) const { return "a{" + dict.key_signature + dict.value_signature + "}"; }
    std::string operator()(const Other& other) const { return other.signature; }
  };
  return std::visit(Visitor{}, m_data);
}

}  // namespace fendrel::dbus
