#ifndef EWMA_TEXT_FIELDS_H_
#define EWMA_TEXT_FIELDS_H_

#include <string_view>
#include <vector>

// The fields of a row of a data file, and the numbers they hold, read the
// same way by every program that takes a user's table.
namespace ewma::text {

// How a row's fields are separated: by each comma, by each tab, or by runs
// of blanks (spaces and tabs), where no field is empty.
enum class Separator { comma, tab, blanks };

// The separator a row uses: a comma where it has one, else a tab, else blanks.
Separator separatorof(std::string_view row);

// The fields of `row` into `fields`, views into it, each without the blanks
// at its ends; a field wholly in double quotes without them (a doubled quote
// inside is left as it is), its separators kept. An empty row has one empty
// field with a comma or a tab, none with blanks.
void splitfields(std::string_view row, Separator sep, std::vector<std::string_view>& fields);

enum class Number {
  ok,
  empty,     // nothing but blanks
  invalid,   // not a decimal number, or not all of the field one
  overflow,  // beyond the range of a double
};

// A field as a finite decimal number (blanks at the ends, a leading '+' and
// an exponent allowed; no hexadecimal, no infinity, no NaN), read in full by
// from_chars: correctly rounded, so the same on every platform. A number too
// small for a double reads as 0 with its sign.
Number readnumber(std::string_view field, double& v);

// Whether `field` is, byte for byte, what std::to_chars writes (in its
// shortest form) for the number readnumber reads from it: so that a writer
// may copy the field instead of formatting the number again. Told from the
// text alone, conservatively: fixed notation only, at most 15 significant
// digits and at most 15 before the point, no needless zero, no sign on
// zero, and not longer than the scientific form to_chars would choose.
bool shortest(std::string_view field);

}  // namespace ewma::text

#endif  // EWMA_TEXT_FIELDS_H_
