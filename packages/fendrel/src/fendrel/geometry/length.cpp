// Resolving style lengths to pixels.
#include "fendrel/geometry/length.h"

#include "fendrel/util/fatal.h"

namespace fendrel {

Pixels AbsoluteLength::to_pixels(Pixels rem_size) const {
  switch (m_kind) {
    case Kind::Pixels:
      return Pixels(m_amount);
    case Kind::Rems:
      return rem_size * m_amount;
  }
  __builtin_unreachable();
}

AbsoluteLength DefiniteLength::absolute() const {
  if (m_kind != Kind::Absolute)
    fatal("DefiniteLength::absolute called on a fraction");
  return m_absolute;
}

float DefiniteLength::fraction() const {
  if (m_kind != Kind::Fraction)
    fatal("DefiniteLength::fraction called on an absolute length");
  return m_fraction;
}

Pixels DefiniteLength::to_pixels(Pixels reference, Pixels rem_size) const {
  switch (m_kind) {
    case Kind::Absolute:
      return m_absolute.to_pixels(rem_size);
    case Kind::Fraction:
      return reference * m_fraction;
  }
  __builtin_unreachable();
}

DefiniteLength Length::definite() const {
  if (m_kind != Kind::Definite)
    fatal("Length::definite called on auto");
  return m_definite;
}

}  // namespace fendrel
