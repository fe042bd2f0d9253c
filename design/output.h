#ifndef EWMA_DESIGN_OUTPUT_H_
#define EWMA_DESIGN_OUTPUT_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "design/options.h"

// The design's table and CSV, and how they and its messages name values.
namespace ewma::design {

// v with as few decimals as show it, at least `least`, at most 10.
std::string decimals(double v, int least);

// A lambda or a shift as the table and the CSV name it.
std::string numbertext(double v);

// A value typed by the user, as a message shows it: its bytes made fit to
// show, and a long list cut short, so that the message stays one line.
std::string quoted(std::string_view text);

// A change point as the CSV names it: its step, or steady.
std::string tautag(std::int32_t tau);
// "after step T", or "in the steady state".
std::string aftertau(std::int32_t tau);

// The range searched for the best lambda, as the table and messages say it.
std::string rangetext(const Options& o);

void writecsv(std::ostream& out, const Options& o, const std::vector<Design>& rows);
void writetable(std::ostream& out, const Options& o, const std::vector<Design>& rows);

}  // namespace ewma::design

#endif  // EWMA_DESIGN_OUTPUT_H_
