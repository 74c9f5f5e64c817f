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
// send (an `Other`, an empty variant, an array item or dictionary entry of
// another type than its container's, a signature the bus refuses, nesting
// deeper than the bus carries). After an error the message is unusable.
base::Result<void> write_arguments(sdbus::Message& message, const ValueList& values);

// Reads the arguments of `message` from the start, containers included:
// arrays, dictionaries and variants become values; structures and the
// types this layer does not read are stepped over and become `Other`s with
// their signatures, so the arguments after them still read. An error only
// for a message the library cannot parse.
base::Result<ValueList> read_arguments(sdbus::Message& message);

}  // namespace fendrel::dbus
