#include "fendrel/dbus/value.h"

namespace fendrel::dbus {

bool Value::Variant::operator==(const Variant& other) const {
  if (!inner || !other.inner)
    return inner == other.inner;
  return *inner == *other.inner;
}

Value Value::variant(Value inner) {
  Value value;
  value.m_data = Variant{std::make_shared<const Value>(std::move(inner))};
  return value;
}

const Value* Value::variant_inner() const {
  const Variant* boxed = get_if<Variant>();
  return boxed ? boxed->inner.get() : nullptr;
}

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
    std::string operator()(const Other& other) const { return other.signature; }
  };
  return std::visit(Visitor{}, m_data);
}

}  // namespace fendrel::dbus
