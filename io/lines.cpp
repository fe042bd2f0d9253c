#include "io/lines.h"

#include <initializer_list>

#include "io/fields.h"

namespace ewma {

namespace {

// The values of the columns of `l`, in order.
std::string layoutline(const Layout& l, std::initializer_list<double> values) {
  std::string line(l.header);
  line.reserve(l.length);
  const double* v = values.begin();
  for (const Column& c : l.columns) line += columnfield(c, *v++);
  return line;
}

}  // namespace

std::string columnfield(const Column& c, double v) {
  // Every 32-bit integer is exact in a double, so the integer comes back as
  // it was passed.
  return c.d == INTEGER ? intfield(static_cast<std::int32_t>(v), c.w) : fixedfield(v, c.w, c.d);
}

std::string parmline(double lambda, double L) { return layoutline(PARMLAYOUT, {lambda, L}); }

std::string cellline(std::int32_t tau, double delta, double ndetect, std::int32_t nfalse,
                     double arl) {
  return layoutline(CELLLAYOUT,
                    {static_cast<double>(tau), delta, ndetect, static_cast<double>(nfalse), arl});
}

std::string fileline(double lambda, double L, std::int32_t tau, double delta, double ndetect,
                     std::int32_t nfalse, double arl) {
  return layoutline(FILELAYOUT, {lambda, L, static_cast<double>(tau), delta, ndetect,
                                 static_cast<double>(nfalse), arl});
}

}  // namespace ewma
