#ifndef EWMA_TESTSUPPORT_FORCEDRUN_H_
#define EWMA_TESTSUPPORT_FORCEDRUN_H_

#include <string>

namespace ewma {

// The whole output of a run whose answers force every trial's outcome:
// lambda = 1 makes the statistic the observation and a negative L a negative
// limit at every step, so every trial signals at step 1, whatever the random
// numbers. That is a detection with delay 1 at change point 0 and a false
// alarm at 25 and 50. Built with printf, apart from the program's own field
// code.
struct ForcedRun {
  std::string console;  // as shown: prompts, parameter line, 63 cell lines
  std::string result;   // the result file, byte for byte
};

// `parm` and `fileparm` are the lambda and L fields of the parameter line
// and of the file lines: "    1.000  -1.000" and " 1.000-1.000" for L = -1.
ForcedRun forcedrun(const std::string& parm = "    1.000  -1.000",
                    const std::string& fileparm = " 1.000-1.000");

}  // namespace ewma

#endif  // EWMA_TESTSUPPORT_FORCEDRUN_H_
