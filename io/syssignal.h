#ifndef EWMA_IO_SYSSIGNAL_H_
#define EWMA_IO_SYSSIGNAL_H_

// The process's own signal set-up, one small file per platform
// (syssignal_posix.cpp, syssignal_windows.cpp).
namespace ewma::syssignal {

// Makes every write the system refuses fail as a call, whatever the program
// was started with: a file past its size limit and a console whose reader
// has gone then end the run with a report and the lines of every finished
// cell, as any other failed write does, not by a signal that leaves a
// partial line and no word of why. Called once, at start.
void writesfailquietly();

}  // namespace ewma::syssignal

#endif  // EWMA_IO_SYSSIGNAL_H_
