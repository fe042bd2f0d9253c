#ifndef EWMA_IO_FIELDS_H_
#define EWMA_IO_FIELDS_H_

#include <cstdint>
#include <string>

namespace ewma {

// A real in plain positional notation with exactly d decimals, right-aligned
// in exactly w columns; the decimal point is always written.
//   fixedfield(0.1, 8, 3)   -> "   0.100"
//   fixedfield(0.125, 6, 2) -> "  0.12"   (a tie goes to the even digit)
//   fixedfield(-0.5, 5, 3)  -> "-.500"    (no room for the leading zero)
//   fixedfield(100, 6, 3)   -> "******"   (does not fit)
// Rounding is decided on the exact decimal value of the double, the tie test
// on its first 18 significant digits: a 5 followed by zeros up to the 18th
// digit is a tie and goes to the even digit (to zero when no digit is kept).
// At most 16 significant digits are produced, later ones are written as "0".
// Zero, and a negative value that rounds to zero, carry no sign. Inf and NaN
// are left-aligned with the sign of the value.
// Any w and d are accepted: w <= 0 gives an empty field, a w above 1024 is
// taken as 1024, and a negative d as 0.
std::string fixedfield(double v, int w, int d);

// A 32-bit integer right-aligned in exactly w columns, w asterisks when it
// does not fit. w is taken as fixedfield takes it.
std::string intfield(std::int32_t v, int w);

}  // namespace ewma

#endif  // EWMA_IO_FIELDS_H_
