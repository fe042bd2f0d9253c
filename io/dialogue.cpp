#include "io/dialogue.h"

#include <string>
#include <string_view>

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

// The length of the UTF-8 character at the start of `s`, or 0 where none
// starts there: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t utf8char(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned lead = b(0);
  if (lead < 0x80) return 1;
  const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (n == 0 || s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  // The second byte's range that leaves out the overlong forms, the
  // surrogates and what lies above U+10FFFF.
  if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F) ||
      (lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) > 0x8F))
    return 0;
  return n;
}

bool utf8(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = utf8char(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

}  // namespace

std::size_t namecut(std::string_view line, std::size_t width) {
  if (line.size() <= width) return line.size();
  std::size_t start = width;
  while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
  if (start == width) return width;
  const std::size_t n = utf8char(line.substr(start));
  return n > 0 && start + n > width && utf8(line.substr(0, start)) ? start : width;
}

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
  con.readline(line, prompt, NAMELEN + CUTLOOK);
  line.resize(namecut(line, NAMELEN));
  line.resize(NAMELEN, ' ');
  resname = std::move(line);
}

}  // namespace ewma
