#ifndef EWMA_IO_RESULTFILE_H_
#define EWMA_IO_RESULTFILE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "io/console.h"
#include "io/lines.h"
#include "io/sysfile.h"

namespace ewma {

// A result file holds BLANKLINE, then each cell's file line followed by
// LINEEND, the same bytes on every platform.
constexpr std::string_view BLANKLINE = " \r\n";
constexpr std::string_view LINEEND = "\r\n";
constexpr std::size_t CELLBYTES = FILELEN + LINEEND.size();  // 80: what a cell adds

// The result file is connected only for the moment of one of these calls:
// opened for writing only, as bytes (the same on every platform), created
// with mode 0666 less the umask when missing, never locked. `resname` is the NAMELEN-character
// blank-padded name; trailing blanks are dropped, leading blanks kept, and the name is taken
// relative to the working directory.
//
// A blank name makes the console ask for one at every connection
// ("Please enter file name", then " UNIT 20:" answered on the same line),
// until a non-blank valid line is typed, of which the first 255 bytes are
// kept (cut between UTF-8 characters, see namecut); that name serves this
// connection only.
//
// An invalid name (a / or \ right after a blank, a / or \ followed by a /, a
// / or \ in column NAMELEN, or a NUL byte, which the system cannot take) is
// an error report at its first connection; that and every later connection
// is skipped silently and writes nothing, and the run goes on.
//
// A file that cannot be created, opened, written, cut or closed is fatal:
// the report names the system call and gives the system's reason. So is a
// name that the system takes for a device (Windows's CON, aux.txt, COM1 ...),
// and one of anything but a regular file (a FIFO, a device, a socket), which
// is never waited for nor written to.

// Leaves the file holding exactly one line with a single blank: " \r\n".
void initresult(Console& con, const std::string& resname);

// What a name that is not a regular file names, for a report: "a FIFO",
// "a device", "a directory" ...
const char* kindname(sysfile::Kind kind);

// Appends `line` and CR LF to the end of the file in one write, creating the
// file when it is missing. A failed write leaves no part of the line behind.
void appendresult(Console& con, const std::string& resname, std::string_view line);

}  // namespace ewma

#endif  // EWMA_IO_RESULTFILE_H_
