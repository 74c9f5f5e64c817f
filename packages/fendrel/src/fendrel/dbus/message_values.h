// Values into and out of D-Bus messages. The message type is only declared
// here; the files that use these include the D-Bus library themselves.
#pragma once

#include "base/result.h"
#include "fendrel/dbus/value.h"

namespace sdbus {
class Message;
}

namespace fendrel::dbus {

// Appends `values` to `message`; an error for a value this layer cannot
// send (an `Other`).
base::Result<void> write_arguments(sdbus::Message& message, const ValueList& values);

// Reads the arguments of `message` from the start. Values of types this
// layer does not read become `Other`; reading stops at the first container
// (array, structure), which is returned as an `Other` too. Variants nested
// deeper than the bus would carry come back as `Other`. An error only for a
// message the library cannot parse.
base::Result<ValueList> read_arguments(sdbus::Message& message);

}  // namespace fendrel::dbus
