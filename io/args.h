#ifndef EWMA_IO_ARGS_H_
#define EWMA_IO_ARGS_H_

#include <string>
#include <vector>

// The programs' arguments, one small file per platform (args_posix.cpp,
// args_windows.cpp).
namespace ewma::args {

// The arguments after the program's name: on POSIX systems the bytes given;
// on Windows the wide-character command line, split as the C runtime splits
// it, in UTF-8, so that a name outside the system's code page (日本.txt)
// reaches the program whole and opens as that name (sysfile::openread).
std::vector<std::string> arguments(int argc, char** argv);

}  // namespace ewma::args

#endif  // EWMA_IO_ARGS_H_
