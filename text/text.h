#ifndef EWMA_TEXT_TEXT_H_
#define EWMA_TEXT_TEXT_H_

#include <string>
#include <string_view>

// The small pieces of text that the programs' tables, CSV files and option
// parsers share, so that a number reads the same in each of them.
namespace ewma::text {

// s without the blanks at either end.
std::string trimmed(std::string_view s);

// v with d decimals, correctly rounded (a tie to the even digit), without
// padding; zero, and a negative value that rounds to zero, carry no sign.
std::string fixed(double v, int d);

// For CSV: ten significant digits, or d decimals when d >= 0; empty for NaN.
std::string csvnum(double v, int d = -1);

// A number of an option as from_chars reads it in full, a leading '+'
// allowed; one beyond the range of a double is 0 or infinite, with its
// sign, as its size says, so that the option's own bounds name it.
bool parsenumber(std::string_view text, double& v);

}  // namespace ewma::text

#endif  // EWMA_TEXT_TEXT_H_
