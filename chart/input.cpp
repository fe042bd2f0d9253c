/*
 * Turns a byte stream into numbers, a row at a time, through one buffer of fixed size. The first
 * next() has begin() run start(), which takes the separator, the header and the column indices
 * from the first rows and leaves the first data row split in fields_. After that, next() gets each
 * line from nextline(), which calls fill() while it sees no line end, then splits it and converts
 * the chosen field. The key and field handed out are views, good only up to the next call. A
 * failure is kept and returned again by later calls.
 */
#include "chart/input.h"

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace ewma::chart {

namespace {

// Bytes outside printable ASCII become hex, so a tab shows as \x09, and the text is cut after 40
// bytes. The casts matter where char is signed: a negative byte would index before the hex digits.
std::string quotedfield(std::string_view f) {
  std::string q = "\"";
  for (const char c : f.substr(0, 40)) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
      static const char* hex = "0123456789ABCDEF";
      q += "\\x";
      q += hex[static_cast<unsigned char>(c) >> 4];
      q += hex[static_cast<unsigned char>(c) & 15];
    } else {
      q += c;
    }
  }
  if (f.size() > 40) q += "...";
  return q + '"';
}

bool allfigures(std::string_view s) {
  // At most nine digits, so the largest, 999999999, fits the int that find() gets from std::stoi,
  // which would throw on overflow.
  return !s.empty() && s.size() < 10 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The match is exact: another spelling, such as "na", is left to readnumber().
bool missingfield(std::string_view f) {
  return f.empty() || f == "NA" || f == "NaN" || f == "nan" || f == "N/A";
}

// nextline() asks for more only while at most MAXLINE bytes are unread, so at twice that size
// fill() has at least MAXLINE bytes free and a read of nothing can only mean the end.
Reader::Reader(std::streambuf& in, Columns c) : in_(in), c_(std::move(c)), buf_(2 * MAXLINE) {}

// More bytes after the unread ones; false at the end of the input.
bool Reader::fill() {
  if (eof_) return false;
  if (at_ > 0) {
    // Moves the bytes that earlier views point into, so views of the buffer must not be kept
    // across a read.
    std::memmove(buf_.data(), buf_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
  }
  const std::streamsize n =
      in_.sgetn(buf_.data() + end_, static_cast<std::streamsize>(buf_.size() - end_));
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(n);
  return true;
}

// The next line without its end, empty lines passed over; false at the end
// of the input or at a line too long (problem_ then says so).
bool Reader::nextline(std::string_view& row) {
  for (;;) {
    const char* nl = nullptr;
    for (;;) {
      nl = static_cast<const char*>(std::memchr(buf_.data() + at_, '\n', end_ - at_));
      if (nl != nullptr) break;
      if (end_ - at_ > MAXLINE) {
        ++line_;
        problem_ = "line " + std::to_string(line_) + " is longer than " + std::to_string(MAXLINE) +
                   " bytes, longer than any row of data";
        return false;
      }
      if (!fill()) break;
    }
    if (nl == nullptr && at_ == end_) return false;
    const std::size_t stop = nl != nullptr ? static_cast<std::size_t>(nl - buf_.data()) : end_;
    // The check in the loop covers only a line whose end is not yet in the buffer. One of up to
    // 131071 bytes can arrive together with its end, and is refused here.
    if (stop - at_ > MAXLINE) {
      ++line_;
      problem_ = "line " + std::to_string(line_) + " is longer than " + std::to_string(MAXLINE) +
                 " bytes, longer than any row of data";
      return false;
    }
    std::string_view l(buf_.data() + at_, stop - at_);
    at_ = nl != nullptr ? stop + 1 : end_;
    // Counted before empty lines are passed over, so messages give the line's place in the file.
    // The byte-order mark goes before the blank test, so a first line holding nothing else is
    // empty too.
    ++line_;
    if (line_ == 1 && l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
    if (l.ends_with('\r')) l.remove_suffix(1);
    if (l.find_first_not_of(" \t") == std::string_view::npos) continue;
    row = l;
    return true;
  }
}

std::string Reader::columnname(int k) const {
  if (k < static_cast<int>(header_.size()) && !header_[static_cast<std::size_t>(k)].empty())
    return "column " + quotedfield(header_[static_cast<std::size_t>(k)]);
  return "column " + std::to_string(k + 1);
}

std::string Reader::plainname(int k) const {
  if (k < 0) return "";
  if (k < static_cast<int>(header_.size()) && !header_[static_cast<std::size_t>(k)].empty())
    return header_[static_cast<std::size_t>(k)];
  return "column " + std::to_string(k + 1);
}

std::string Reader::valuename() const { return plainname(value_); }
std::string Reader::groupname() const { return plainname(group_); }

// Takes the text by value, so problem_ itself can be passed in. Once failed_ is set, begin()
// refuses and next() keeps returning the error.
Reader::Got Reader::fail(std::string p) {
  failed_ = true;
  problem_ = std::move(p);
  return Got::error;
}

// The column a user named, by its header name or its 1-based number; -1
// with the problem set where there is none.
int Reader::find(const std::string& spec, const char* what) {
  // Names come before numbers: in a header "5,2,x", the spec "2" finds the second column by its
  // name, and "1" the first by its position.
  for (std::size_t k = 0; k < header_.size(); ++k)
    if (header_[k] == spec) return static_cast<int>(k);
  const int count = static_cast<int>(header_.empty() ? fields_.size() : header_.size());
  if (allfigures(spec)) {
    const int k = std::stoi(spec);
    if (k >= 1 && k <= count) return k - 1;
  }
  std::string there;
  if (header_.empty()) {
    there = "the rows have " + std::to_string(count) + (count == 1 ? " column" : " columns") +
            ", without a header";
  } else {
    there = "the columns are";
    for (std::size_t k = 0; k < header_.size(); ++k)
      there += (k == 0 ? " " : ", ") + quotedfield(header_[k]);
  }
  problem_ = std::string("no ") + what + " column " + quotedfield(spec) + ": " + there;
  return -1;
}

// The header, if any, and the columns, from the first rows.
bool Reader::start() {
  started_ = true;
  std::string_view row;
  if (!nextline(row)) {
    if (problem_.empty()) problem_ = "no data";
    return false;
  }
  sep_ = text::separatorof(row);
  text::splitfields(row, sep_, fields_);
  double v = 0.0;
  // An overflowing number is still a number here: a first row of "-1e999" is data, which next()
  // then reports as out of range, and not a header.
  const bool header = std::any_of(fields_.begin(), fields_.end(), [&](std::string_view f) {
    return !missingfield(f) && text::readnumber(f, v) == text::Number::invalid;
  });
  // The first data row: either this one or the next.
  if (header) {
    // Copied, because reading the next line can overwrite the buffer the fields came from.
    for (const std::string_view f : fields_) header_.emplace_back(f);
    if (!nextline(row)) {
      if (problem_.empty()) problem_ = "no data after the header";
      return false;
    }
    text::splitfields(row, sep_, fields_);
  }
  if (!c_.group.empty() && (group_ = find(c_.group, "group")) < 0) return false;
  if (!c_.value.empty()) {
    if ((value_ = find(c_.value, "such")) < 0) return false;
  } else {
    // The first number, or else the first missing value: a column whose
    // first value is missing is numeric all the same.
    for (const bool number : {true, false}) {
      // The second pass runs only if the first found nothing. After the header "t,x", the row "A,"
      // has no number, so the empty field makes x the column. The group column is passed over, or
      // numeric keys would be charted as values.
      for (std::size_t k = 0; k < fields_.size() && value_ < 0; ++k) {
        if (static_cast<int>(k) == group_) continue;
        const text::Number r = text::readnumber(fields_[k], v);
        if (number ? r == text::Number::ok || r == text::Number::overflow
                   : missingfield(fields_[k]))
          value_ = static_cast<int>(k);
      }
    }
    if (value_ < 0) {
      problem_ = "line " + std::to_string(line_) +
                 " has no number to chart; name the column with --column";
      return false;
    }
  }
  pending_ = row;
  havepending_ = true;
  return true;
}

bool Reader::begin() {
  if (failed_) return false;
  if (!started_ && !start()) {
    fail(problem_);
    return false;
  }
  return true;
}

Reader::Got Reader::next(double& v, std::string_view& key) {
  if (!begin()) return Got::error;
  for (;;) {
    std::string_view row;
    if (havepending_) {
      // Its fields are split already.
      havepending_ = false;
    } else {
      if (!nextline(row)) return problem_.empty() ? Got::end : fail(problem_);
      text::splitfields(row, sep_, fields_);
    }
    // The row must reach the further of the two columns: with the group at index 0 and the value
    // at 1 it needs two fields. group_ is -1 without a group and then never decides.
    const std::size_t want = static_cast<std::size_t>(std::max(value_, group_));
    if (fields_.size() <= want) {
      return fail("line " + std::to_string(line_) + " has " + std::to_string(fields_.size()) +
                  (fields_.size() == 1 ? " field" : " fields") + ", no " +
                  columnname(static_cast<int>(want)));
    }
    const std::string_view f = fields_[static_cast<std::size_t>(value_)];
    if (missingfield(f)) {
      ++missing_;
      continue;
    }
    const text::Number r = text::readnumber(f, v);
    if (r != text::Number::ok) {
      return fail(
          "line " + std::to_string(line_) + ", " + columnname(value_) + ": " + quotedfield(f) +
          (r == text::Number::overflow ? " is beyond the range of a double" : " is not a number"));
    }
    field_ = f;
    key = group_ < 0 ? std::string_view() : fields_[static_cast<std::size_t>(group_)];
    return Got::value;
  }
}

}  // namespace ewma::chart
