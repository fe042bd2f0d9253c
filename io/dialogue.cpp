#include "io/dialogue.h"

#include <string>

#include "io/scanner.h"

namespace ewma {
namespace {

std::string place(const Console& con, std::string_view prompt, std::size_t column) {
  return "at the prompt \"" + shown(prompt) + "\", input line " + std::to_string(con.lineno()) +
         ", column " + std::to_string(column);
}

// Built by appending: GCC 12 warns wrongly (-Wrestrict) on " " + string.
std::string promptline(std::string_view prompt) {
  std::string line(1, ' ');
  line += prompt;
  return line;
}

}  // namespace

// A value's invalid characters past KEEPBAD come without their column: by
// then the run has shown all it shows.
static_assert(KEEPBAD >= SHOWNBADCHARS);

void askreal(Console& con, std::string_view prompt, double& variable) {
  con.writeline(promptline(prompt));
  Diagnostics& diag = con.diag();
  const BadByte badbyte = [&](std::size_t column, char c) {
    // Past the shown ones only the count matters: a long line of garbage
    // should not build a text per byte.
    if (diag.badchars() >= SHOWNBADCHARS || column == 0) return diag.badchar({});
    diag.badchar("invalid character '" + shown({&c, 1}) + "' in a number " +
                 place(con, prompt, column) + ", taken as the digit 0");
  };
  Answer a;
  while (a.kind == Answer::Kind::blank) {
    LineScan scan(badbyte);
    con.readline(prompt, [&](std::string_view piece) { scan.add(piece); });
    a = scan.finish();
  }
  switch (a.kind) {
    case Answer::Kind::number:
      if (a.number.overflow) {
        diag.error("number too large for a double " + place(con, prompt, a.column) +
                   ", set to the largest finite double with its sign");
      }
      variable = a.number.value;
      break;
    case Answer::Kind::quoted:
      diag.warning("text in quotes where a number is expected " + place(con, prompt, a.column) +
                   ", the value is left unchanged");
      break;
    case Answer::Kind::nocount:
      diag.error("a * without a positive repeat count before it " + place(con, prompt, a.column) +
                 ", the value is left unchanged");
      break;
    case Answer::Kind::blank:
    case Answer::Kind::null:
    case Answer::Kind::slash:
      break;
  }
}

void askname(Console& con, std::string_view prompt, std::string& resname) {
  con.writeline(promptline(prompt));
  std::string line;
  con.readline(line, prompt, NAMELEN);
  line.resize(NAMELEN, ' ');
  resname = std::move(line);
}

}  // namespace ewma
