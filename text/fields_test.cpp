// Rows split and fields read against the fields written out by hand.
#include "text/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ewma::text {
namespace {

TEST(Fields, SplitsEachKindOfRow) {
  const struct {
    std::string row;
    std::vector<std::string> fields;
  } rows[] = {
      {"1,2.5,x", {"1", "2.5", "x"}},
      {" 1 , 2 ,", {"1", "2", ""}},
      {",", {"", ""}},
      {"a\tb\t\tc", {"a", "b", "", "c"}},
      {"  1  2   3 ", {"1", "2", "3"}},
      {"\"a, b\",2", {"a, b", "2"}},
      {" \"x\" ,\"\"", {"x", ""}},
      {"\"open,2", {"\"open", "2"}},
      {"\"say \"\"hi\"\"\",1", {"say \"\"hi\"\"", "1"}},
  };
  std::vector<std::string_view> got;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    splitfields(r.row, separatorof(r.row), got);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), r.fields);
  }
  splitfields("", Separator::blanks, got);
  EXPECT_TRUE(got.empty());
}

TEST(Fields, ReadsNumbersAndNamesWhatTheyAreNot) {
  const struct {
    const char* field;
    Number kind;
    double v;
  } rows[] = {
      {"10.5", Number::ok, 10.5},       {" -3 ", Number::ok, -3.0},
      {"+1e3", Number::ok, 1000.0},     {".5", Number::ok, 0.5},
      {"-.5", Number::ok, -0.5},        {"5.", Number::ok, 5.0},
      {"1e-400", Number::ok, 0.0},      {"0.1", Number::ok, 0.1},
      {"", Number::empty, 0.0},         {"  ", Number::empty, 0.0},
      {"1e400", Number::overflow, 0.0}, {"-1e999", Number::overflow, 0.0},
      {"inf", Number::invalid, 0.0},    {"nan", Number::invalid, 0.0},
      {"0x10", Number::invalid, 0.0},   {"1,5", Number::invalid, 0.0},
      {"+-1", Number::invalid, 0.0},    {"-", Number::invalid, 0.0},
      {".", Number::invalid, 0.0},      {"12abc", Number::invalid, 0.0},
      {"NA", Number::invalid, 0.0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.field);
    double v = 0.0;
    EXPECT_EQ(readnumber(r.field, v), r.kind);
    if (r.kind == Number::ok) {
      EXPECT_EQ(v, r.v);
    }
  }
  double v = 1.0;
  ASSERT_EQ(readnumber("-1e-400", v), Number::ok);
  EXPECT_TRUE(v == 0.0 && std::signbit(v));
}

}  // namespace
}  // namespace ewma::text
