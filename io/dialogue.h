#ifndef EWMA_IO_DIALOGUE_H_
#define EWMA_IO_DIALOGUE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "io/console.h"

namespace ewma {

// Prompt texts, without the line-control blank; trailing blanks belong to them.
inline constexpr std::string_view LAMBDA_PROMPT = "Enter lambda  :  ";
inline constexpr std::string_view L_PROMPT = "Enter L :  ";
inline constexpr std::string_view NAME_PROMPT = "Enter output file name :  ";

// Width of the result-file name as read.
constexpr int NAMELEN = 100;

// Writes the prompt line, reads one real by the answer rules of io/scanner.h
// (see scanline and tonumber) into `variable`, starting at the next unread
// input line; blank lines are passed over without a new prompt and the rest
// of the answer line is dropped. End of input is fatal.
//   "0.15", "1.5D-1", "1.5-1", ".15", "2*0.3" -> the number typed
//   "1,5" -> 1          "," or "/" or "3*" -> unchanged
//   "1x5" -> 105, one warning      "1e400" -> largest double, an error report
//   "'0.3'" -> unchanged, a warning  "*0.3" -> unchanged, an error report
// Every invalid character is a warning (status 4); only the first
// SHOWNBADCHARS of the run are written.
void askreal(Console& con, std::string_view prompt, double& variable);

// Where a name of at most `width` bytes ends in its line: at `width`, but
// before a UTF-8 character that would be cut there where the line is UTF-8
// up to that character's end, so that the name stays UTF-8. A name of ASCII
// characters, or of bytes of another code, is cut at `width` bytes. Needs
// CUTLOOK bytes of the line after the cut, where it has them: a UTF-8
// character has at most 4.
constexpr std::size_t CUTLOOK = 3;
std::size_t namecut(std::string_view line, std::size_t width);

// Writes the prompt line, reads the next input line as plain text and keeps
// its first NAMELEN bytes, blank-padded to exactly NAMELEN; where the line is
// UTF-8 and the cut would split a character, that character is left out
// whole (its bytes become blanks).
void askname(Console& con, std::string_view prompt, std::string& resname);

}  // namespace ewma

#endif  // EWMA_IO_DIALOGUE_H_
