#pragma once
// Positions and accelerations go to the box as 32-bit floats. The JSON
// carries the double nearest to the float's shortest decimal text, so the
// box reads the same digits the float prints as (3333.3333, not
// 3333.333251953125).

#include "platform/core/JsonFwd.h"

namespace zvremote {

core::Json floatNumber(double value);

// Milliseconds of a time in seconds, cut to an integer.
long long milliseconds(double seconds);

}  // namespace zvremote
