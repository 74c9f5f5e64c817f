// Debugging texts of the pixel units and the record layout of the geometry
// types.
#include "fendrel/geometry/debug_text.h"

namespace fendrel {

// Builds record text in one string, laid out by the writer's form. Callers pair begin_record with
// end_record and, inside, begin_field with end_field around each value, which may itself be a
// record on the same writer. The pairs must balance, because the depth they leave sets the
// indentation.
void DebugWriter::newline() {
  m_out += '\n';
  m_out.append(static_cast<std::size_t>(m_depth) * 4, ' ');
}

void DebugWriter::begin_record(std::string_view name) {
  m_out += name;
  m_out += " {";
  ++m_depth;
  m_first_field = true;
}

void DebugWriter::begin_field(std::string_view name) {
  switch (m_form) {
    case DebugForm::Compact:
      m_out += m_first_field ? " " : ", ";
      break;
    case DebugForm::Alternate:
      newline();
      break;
  }
  m_out += name;
  m_out += ": ";
}

void DebugWriter::end_field() {
  if (m_form == DebugForm::Alternate)
    m_out += ',';
  // Cleared after the value because a nested record sets the flag again, and the outer record's
  // next field still needs its comma.
  m_first_field = false;
}

void DebugWriter::end_record() {
  // Lowered before the line break so the brace aligns with the record's opening line: fields at
  // four spaces, brace at none.
  --m_depth;
  switch (m_form) {
    case DebugForm::Compact:
      m_out += " }";
      return;
    case DebugForm::Alternate:
      newline();
      m_out += '}';
      return;
  }
  __builtin_unreachable();
}

// fmt prints floats in the shortest form that reads back to the same value.
void append_debug(DebugWriter& writer, Pixels value) {
  fmt::format_to(std::back_inserter(writer.out()), "{}px", value.value());
}

void append_debug(DebugWriter& writer, ScaledPixels value) {
  fmt::format_to(std::back_inserter(writer.out()), "{} px (scaled)", value.value());
}

void append_debug(DebugWriter& writer, DevicePixels value) {
  fmt::format_to(std::back_inserter(writer.out()), "{} px (device)", value.value());
}

void append_debug(DebugWriter& writer, float value) {
  fmt::format_to(std::back_inserter(writer.out()), "{}", value);
}

void append_debug(DebugWriter& writer, double value) {
  fmt::format_to(std::back_inserter(writer.out()), "{}", value);
}

}  // namespace fendrel
