#ifndef EWMA_IO_DIALOGUE_H_
#define EWMA_IO_DIALOGUE_H_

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

// Writes the prompt line, reads one real by the list-directed answer rules
// into `variable` (unchanged by a null answer). End of input is fatal.
void askreal(Console& con, std::string_view prompt, double& variable);

// Writes the prompt line, reads the next input line as plain text and keeps
// its first NAMELEN characters, blank-padded to exactly NAMELEN.
void askname(Console& con, std::string_view prompt, std::string& resname);

}  // namespace ewma

#endif  // EWMA_IO_DIALOGUE_H_
