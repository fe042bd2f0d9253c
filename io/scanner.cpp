/*
 * Reads a typed line into an Answer and typed digits into the nearest double, in one forward pass.
 * LineScan finds where the value starts and ends and whether a * makes it a repeat count, and
 * feeds the value's characters to a NumberScan. That one gathers significant digits, the place of
 * the point and the exponent, and its finish hands a normalized text to from_chars. Invalid
 * characters travel back through callbacks, which LineScan holds up while a later * could still
 * cancel them. Text is added in order, then finish is called once; tonumber and scanline do both
 * for a whole text.
 */
#include "io/scanner.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace ewma {
namespace {

bool decimal(char c) { return c >= '0' && c <= '9'; }
bool sign(char c) { return c == '+' || c == '-'; }
bool expletter(char c) {
  switch (c) {
    case 'E':
    case 'e':
    case 'D':
    case 'd':
    case 'Q':
    case 'q':
      return true;
    default:
      return false;
  }
}

// Only `text` is folded, so `upper` must already be in capitals. The folding covers ASCII letters
// and does not depend on the locale.
bool samenocase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (u != upper[i]) return false;
  }
  return true;
}

// Far beyond any exponent that can matter, far below int64 overflow.
constexpr std::int64_t EXPCAP = 1'000'000'000'000;

// True while `held` may still grow into [sign]INF or [sign]NAN.
bool mayspecial(std::string_view held) {
  // A sign alone leaves an empty text, which begins both words, so "+" is held until the next
  // character decides.
  if (!held.empty() && sign(held[0])) held.remove_prefix(1);
  if (held.size() > 3) return false;
  std::string upper(held);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::string_view("INF").starts_with(upper) || std::string_view("NAN").starts_with(upper);
}

bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }
bool quote(char c) { return c == '\'' || c == '"'; }
bool blank(char c) { return c == ' ' || c == '\t'; }

// The end of the run of characters of `s` from `i` on that satisfy `p`.
// (string_view's find_first_not_of looks up every character in its set.)
template <typename P>
std::size_t runend(std::string_view s, std::size_t i, P p) {
  while (i < s.size() && p(s[i])) ++i;
  return i;
}

}  // namespace

// A sign here is never the number's own, which scan takes first; it starts an exponent. A second
// point is invalid and becomes a 0: "1.2.3" is read as 1.203.
bool NumberScan::valid(State st, char c) {
  switch (st) {
    case State::mantissa:
      return decimal(c) || c == '.' || expletter(c) || sign(c);
    case State::fraction:
      return decimal(c) || expletter(c) || sign(c);
    case State::letter:
      return decimal(c) || sign(c);
    case State::exponent:
      return decimal(c);
  }
  return false;
}

NumberScan::NumberScan(std::size_t column, const BadByte& badbyte)
    : badbyte_(badbyte), column_(column) {}

void NumberScan::add(char c) {
  if (holding_) {
    if (nheld_ < sizeof held_) {
      // The new character is tested together with the held ones but counted only if it fits. For
      // "INFO", the O fails the test, release scans I, N and F, and the O is scanned after them.
      held_[nheld_] = c;
      if (mayspecial({held_, nheld_ + 1})) {
        ++nheld_;
        return;
      }
    }
    release();
  }
  scan(c);
}

// Runs of digits that only move the point or set the sticky flag, zeros
// before the first significant digit and digits past MAXDIGITS, are taken
// whole: a line of millions of them is read at the speed of the input.
void NumberScan::add(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const bool skippable = !holding_ && length_ > 0 &&
                           (state_ == State::mantissa || state_ == State::fraction) &&
                           (digits_.size() == MAXDIGITS || (digits_.empty() && text[i] == '0'));
    if (!skippable || !decimal(text[i])) {
      add(text[i++]);
      continue;
    }
    const std::string_view run = text.substr(
        i, runend(text, i, [&](char c) { return digits_.empty() ? c == '0' : decimal(c); }) - i);
    if (runend(run, 0, [](char c) { return c == '0'; }) < run.size()) sticky_ = true;
    const auto n = static_cast<std::int64_t>(run.size());
    // Digits before the point count even when they are not stored: an integer of 801 digits keeps
    // 800 and has point_ 801. Zeros right after the point move it the other way.
    if (!digits_.empty() && state_ == State::mantissa) point_ += n;
    if (digits_.empty() && state_ == State::fraction) point_ -= n;
    column_ += run.size();
    length_ += run.size();
    i += run.size();
  }
}

void NumberScan::release() {
  holding_ = false;
  // column_ did not move while these were held, so scan reports them at their own columns.
  for (std::size_t i = 0; i < nheld_; ++i) scan(held_[i]);
  nheld_ = 0;
}

// The value is 0.digits times 10^(point + exp).
void NumberScan::scan(char c) {
  const std::size_t column = column_++;
  if (length_++ == 0 && sign(c)) {
    negative_ = c == '-';
    return;
  }
  // Replaced before any state is looked at, so the branches below see valid characters only.
  if (!valid(state_, c)) {
    badbyte_(column, c);
    c = '0';
  }
  if (state_ == State::letter || state_ == State::exponent) {
    if (sign(c)) {
      expnegative_ = c == '-';
    } else {
      // exp_ is at most 10^12 before the multiplication, so the product fits in 64 bits however
      // many digits follow.
      exp_ = std::min(exp_ * 10 + (c - '0'), EXPCAP);
    }
    // Also after a digit, so a sign further on is invalid: "1E5-3" has the exponent 503.
    state_ = State::exponent;
  } else if (c == '.') {
    state_ = State::fraction;
  } else if (expletter(c)) {
    state_ = State::letter;
  } else if (sign(c)) {
    // A bare sign is an exponent without its letter: "5-3" gives digits "5", point_ 1 and exponent
    // -3, hence 0.5e-2 = 0.005.
    expnegative_ = c == '-';
    state_ = State::exponent;
  } else if (digits_.empty() && c == '0') {
    // Leading zeros are not stored. "0.001" ends with digits "1" and point_ -2, which is 0.1e-2.
    if (state_ == State::fraction) --point_;
  } else {
    if (digits_.size() < MAXDIGITS) {
      digits_ += c;
    } else if (c != '0') {
      sticky_ = true;
    }
    if (state_ == State::mantissa) ++point_;
  }
}

Number NumberScan::finish() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Still holding means that the whole text is a beginning of INF or NAN, or empty. Unless it is
  // the full word, as with "IN", it is scanned now like any other text.
  if (holding_) {
    std::string_view held(held_, nheld_);
    const bool negative = !held.empty() && held[0] == '-';
    if (!held.empty() && sign(held[0])) held.remove_prefix(1);
    if (samenocase(held, "INF")) return {negative ? -inf : inf, false};
    if (samenocase(held, "NAN")) return {std::numeric_limits<double>::quiet_NaN(), false};
    release();
  }

  // Digits past MAXDIGITS that are not all 0 stand in as one 1 after them.
  if (sticky_) digits_ += '1';
  digits_.erase(digits_.find_last_not_of('0') + 1);
  // Returns before the exponent is used, so "-0E999" is +0.0 and no overflow.
  if (digits_.empty()) return {0.0, false};
  const double zero = negative_ ? -0.0 : 0.0;
  const double big =
      negative_ ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  const std::int64_t e = point_ + (expnegative_ ? -exp_ : exp_);
  // 0.digits * 10^e lies in [10^(e-1), 10^e): beyond these bounds it is
  // certainly above the largest double, or below half the smallest subnormal.
  if (e >= 310) return {big, true};
  if (e <= -324) return {zero, false};

  // from_chars rounds correctly however many digits there are.
  const std::string normal = "0." + digits_ + "e" + std::to_string(e);
  double v = 0.0;
  const auto r = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  // Out of range does not tell which end was passed, but the sign of e does: "2E308" arrives as
  // 0.2e309 and becomes the largest double with overflow set.
  if (r.ec == std::errc::result_out_of_range)
    return e > 0 ? Number{big, true} : Number{zero, false};
  return {negative_ ? -v : v, false};
}

Number tonumber(std::string_view text, std::size_t column, const BadChar& badchar) {
  // A named local, since NumberScan keeps only a reference: a temporary made in the constructor
  // call would be gone before the first add.
  const BadByte badbyte = [&](std::size_t col, char) { badchar(col); };
  NumberScan scan(column, badbyte);
  for (const char c : text) scan.add(c);
  return scan.finish();
}

Answer scanline(std::string_view line, const BadChar& badchar) {
  const BadByte badbyte = [&](std::size_t column, char) { badchar(column); };
  LineScan scan(badbyte);
  scan.add(line);
  return scan.finish();
}

LineScan::LineScan(const BadByte& badbyte)
    : badbyte_(badbyte), tonumber_([this](std::size_t column, char c) {
        // Before a * is ruled out, invalid characters wait in kept_; after the * they are passed
        // on at once. The lambda holds `this` and number_ refers to tonumber_, so the object must
        // stay where it is.
        if (stage_ == Stage::value) {
          deferred(column, c);
        } else {
          badbyte_(column, c);
        }
      }) {}

void LineScan::deferred(std::size_t column, char c) {
  if (kept_.size() < KEEPBAD) {
    kept_.push_back({column, c});
  } else {
    ++dropped_;
  }
}

// Runs of blanks, and runs of a value's characters up to its end or its *,
// are taken whole.
void LineScan::add(std::string_view piece) {
  std::size_t i = 0;
  while (i < piece.size() && stage_ != Stage::settled) {
    if (stage_ == Stage::blanks) {
      const std::size_t end = runend(piece, i, blank);
      column_ += end - i;
      i = end;
      // The character that ended the run goes through the single-character add, which alone
      // changes the stage.
      if (i < piece.size()) add(piece[i++]);
    } else if (stage_ == Stage::repeated && length_ > 0) {
      const std::string_view run =
          piece.substr(i, runend(piece, i, [](char c) { return !separator(c); }) - i);
      number_->add(run);
      column_ += run.size();
      length_ += run.size();
      i += run.size();
      if (i < piece.size()) add(piece[i++]);
    } else if (stage_ == Stage::value && number_) {
      const std::string_view run =
          piece.substr(i, runend(piece, i, [](char c) { return !separator(c) && c != '*'; }) - i);
      // nonzero_ may stay behind once count_ is false; a * needs both, so that does no harm.
      if (count_) {
        count_ = runend(run, 0, decimal) == run.size();
        nonzero_ =
            nonzero_ || (count_ && runend(run, 0, [](char c) { return c == '0'; }) < run.size());
      }
      number_->add(run);
      column_ += run.size();
      i += run.size();
      if (i < piece.size()) add(piece[i++]);
    } else {
      add(piece[i++]);
    }
  }
}

bool LineScan::settled() const { return stage_ == Stage::settled; }

void LineScan::add(char c) {
  using K = Answer::Kind;
  switch (stage_) {
    case Stage::blanks:
      if (c == ' ' || c == '\t') {
        ++column_;
        return;
      }
      answer_.column = column_;
      if (c == ',' || c == '/') {
        answer_.kind = c == ',' ? K::null : K::slash;
        stage_ = Stage::settled;
        return;
      }
      stage_ = Stage::value;
      quoted_ = quote(c);
      if (!quoted_) number_.emplace(column_, tonumber_);
      // The first character is also handled as part of the value, so a line starting with * has no
      // count and gives nocount.
      [[fallthrough]];
    case Stage::value:
      if (separator(c)) return endvalue();
      if (c == '*') {
        // What came before the * was a count, so its number and its waiting invalid characters are
        // dropped. In "3*2.5" the answer's column becomes 3, that of the 2.
        number_.reset();
        kept_.clear();
        dropped_ = 0;
        if (!count_ || !nonzero_) {
          answer_.kind = K::nocount;
          answer_.column = column_;
          stage_ = Stage::settled;
          return;
        }
        stage_ = Stage::repeated;
        answer_.column = ++column_;
        return;
      }
      count_ = count_ && decimal(c);
      nonzero_ = nonzero_ || (decimal(c) && c != '0');
      if (number_) number_->add(c);
      ++column_;
      return;
    case Stage::repeated:
      if (length_ == 0) {
        if (separator(c) || quote(c)) {
          answer_.kind = separator(c) ? K::null : K::quoted;
          stage_ = Stage::settled;
          return;
        }
        number_.emplace(column_, tonumber_);
      }
      if (separator(c)) {
        answer_.kind = K::number;
        answer_.number = number_->finish();
        stage_ = Stage::settled;
        return;
      }
      number_->add(c);
      ++length_;
      ++column_;
      return;
    case Stage::settled:
      return;
  }
}

// A value without a *, at its end: only now are its invalid characters known
// to count.
void LineScan::endvalue() {
  // Set before number_->finish(), which may still scan held characters such as "IN". With the
  // stage still at value, their reports would be added to kept_ after it was given out, and be
  // lost.
  stage_ = Stage::settled;
  if (quoted_) {
    answer_.kind = Answer::Kind::quoted;
    return;
  }
  for (const Bad& b : kept_) badbyte_(b.column, b.c);
  for (std::size_t i = 0; i < dropped_; ++i) badbyte_(0, '\0');
  kept_.clear();
  answer_.kind = Answer::Kind::number;
  answer_.number = number_->finish();
}

Answer LineScan::finish() {
  switch (stage_) {
    case Stage::blanks:
    case Stage::settled:
      break;
    case Stage::value:
      endvalue();
      break;
    case Stage::repeated:
      // The line end closes the value as a separator would: "3*" is a null value, "3*7" the number
      // 7. A line of blanks keeps the initial kind, blank.
      answer_.kind = length_ == 0 ? Answer::Kind::null : Answer::Kind::number;
      if (length_ > 0) answer_.number = number_->finish();
      stage_ = Stage::settled;
      break;
  }
  return answer_;
}

}  // namespace ewma
