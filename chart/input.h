#ifndef EWMA_CHART_INPUT_H_
#define EWMA_CHART_INPUT_H_

#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "text/fields.h"

// A user's data read as a stream, one row at a time in bounded memory:
// numbers one per line or in columns separated by commas, tabs or blanks
// (the first row's separator is the file's), with or without a header row
// (a first row with a field that is neither a number nor missing). A UTF-8
// byte-order mark, CR LF line ends and a last line without an end are read;
// empty lines are passed over. A missing value (an empty field, NA, NaN) is
// skipped and counted.
namespace ewma::chart {

// Longer lines are refused: no data file has them, and a file without line
// ends (a binary, a device) would otherwise be held whole.
constexpr std::size_t MAXLINE = 1 << 16;

struct Columns {
  std::string value;  // a name of the header or a 1-based number; "" the first numeric
  std::string group;  // the same, or "" for none
};

class Reader {
 public:
  Reader(std::streambuf& in, Columns c);

  // Reads up to the first data row, to find the columns: false at a
  // problem. next() does it where it has not been done.
  bool begin();

  enum class Got { value, end, error };
  // The next value present, with the text of its group's field (valid up to
  // the next call). After an error, problem() says it.
  Got next(double& v, std::string_view& key);

  // The 1-based line of the last value, or of the problem.
  std::int64_t line() const { return line_; }
  std::int64_t missing() const { return missing_; }
  // The last value's field as it stands in the row, up to the next call.
  std::string_view field() const { return field_; }
  const std::string& problem() const { return problem_; }
  // The value's column as the summary names it: its header name, or "column N".
  std::string valuename() const;
  std::string groupname() const;

 private:
  bool nextline(std::string_view& row);
  bool fill();
  bool start();
  int find(const std::string& spec, const char* what);
  std::string columnname(int k) const;
  std::string plainname(int k) const;
  Got fail(std::string p);

  std::streambuf& in_;
  Columns c_;
  std::vector<char> buf_;
  std::size_t at_ = 0, end_ = 0;
  bool eof_ = false, started_ = false, failed_ = false;
  std::int64_t line_ = 0, missing_ = 0;
  text::Separator sep_ = text::Separator::comma;
  std::vector<std::string> header_;
  std::vector<std::string_view> fields_;
  int value_ = -1, group_ = -1;
  std::string problem_;
  std::string_view field_;
  std::string_view pending_;  // the first data row, read while the columns were found
  bool havepending_ = false;
};

// Whether a field stands for a missing value.
bool missingfield(std::string_view f);

}  // namespace ewma::chart

#endif  // EWMA_CHART_INPUT_H_
