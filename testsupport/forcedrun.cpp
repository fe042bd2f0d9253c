/*
 * Builds the console text and the result file together, adding one line to each per cell, with
 * outcomes that depend on tau alone.
 */
#include "testsupport/forcedrun.h"

#include <cstdio>

namespace ewma {

ForcedRun forcedrun(const std::string& parm, const std::string& fileparm) {
  ForcedRun e;
  e.console = "Enter lambda  :  \nEnter L :  \nEnter output file name :  \n";
  e.console += "EWMA with lambda, L =" + parm + "\n";
  e.result = " \r\n";
  char cell[64];
  for (int k = 0; k <= 20; ++k) {
    for (int tau : {0, 25, 50}) {
      const double delta = k * 0.125;
      const double ndetect = tau == 0 ? 25000 : 0;
      const int nfalse = tau == 0 ? 0 : 25000;
      const double arl = tau == 0 ? 1 : 0;
      // %7.0f prints no decimal point, so the literal one after it makes 25000 read "25000.".
      std::snprintf(cell, sizeof cell, "%5d%6.3f%7.0f.%6d%9.2f", tau, delta, ndetect, nfalse, arl);
      e.console += std::string("tau, delta, count, ARL") + cell + "\n";
      // The file's tau and ARL fields are one column narrower than the console's.
      std::snprintf(cell, sizeof cell, "%4d%6.3f%7.0f.%6d%8.2f", tau, delta, ndetect, nfalse, arl);
      e.result += " lambda, L, tau, delta, count, ARL" + fileparm + cell + "\r\n";
    }
  }
  return e;
}

}  // namespace ewma
