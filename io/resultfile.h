#ifndef EWMA_IO_RESULTFILE_H_
#define EWMA_IO_RESULTFILE_H_

#include <string>
#include <string_view>

#include "io/console.h"

namespace ewma {

// The result file is connected only for the moment of one of these calls.
// `resname` is the NAMELEN-character blank-padded name; trailing blanks are
// dropped, leading blanks kept. A blank name makes the console ask for one.
// A file that cannot be created, opened, written, cut or closed is fatal.

// Leaves the file holding exactly one line with a single blank: " \r\n".
void initresult(Console& con, const std::string& resname);

// Appends `line` and CR LF to the end of the file in one write, creating the
// file when it is missing.
void appendresult(Console& con, const std::string& resname, std::string_view line);

}  // namespace ewma

#endif  // EWMA_IO_RESULTFILE_H_
