#include "io/console.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

namespace ewma {

Diagnostics::Diagnostics(std::ostream& err) : err_(err) {}

void Diagnostics::report(std::string_view kind, std::string_view text, std::string_view next) {
  if (out_ != nullptr) out_->flush();
  err_ << "ewma-arl: " << kind << ": " << text << '\n' << "ewma-arl: " << next << '\n';
  err_.flush();
}

void Diagnostics::warning(std::string_view text) {
  report("warning", text, "a standard correction was applied; execution continues");
  level_ = std::max(level_, 4);
}

void Diagnostics::error(std::string_view text) {
  report("error", text, "execution continues");
  level_ = std::max(level_, 8);
}

void Diagnostics::fatal(std::string_view text) {
  report("error", text, "execution ends");
  level_ = FATAL_STATUS;
  throw Stop{FATAL_STATUS};
}

void Diagnostics::badchar(std::string_view text) {
  ++badchars_;
  if (badchars_ <= SHOWNBADCHARS) {
    warning(text);
  } else {
    level_ = std::max(level_, 4);
  }
}

std::int64_t Diagnostics::badchars() const { return badchars_; }

void Diagnostics::flushfirst(std::ostream& out) { out_ = &out; }

int Diagnostics::status() const { return level_; }

Console::Console(std::istream& in, std::ostream& out, Diagnostics& diag)
    : in_(in), out_(out), diag_(diag) {
  diag_.flushfirst(out_);
}

void Console::writeline(std::string_view line) {
  if (!line.empty()) out_ << line.substr(1);
  out_ << '\n';
  flushout();
}

void Console::write(std::string_view text) {
  out_ << text;
  flushout();
}

// Console lines that cannot be written are lost output: the run must not go
// on as if they had been shown, nor end with a status that says all is well.
void Console::flushout() {
  out_.flush();
  if (!out_) diag_.fatal("the console lines cannot be written to standard output");
}

void Console::readline(std::string& line, std::string_view prompt) {
  if (!std::getline(in_, line)) {
    diag_.fatal("end of file met in a read at the prompt \"" + shown(prompt) +
                "\", after input line " + std::to_string(lineno_));
  }
  ++lineno_;
}

std::int64_t Console::lineno() const { return lineno_; }

bool Console::firstbadname() { return !std::exchange(badname_, true); }

Diagnostics& Console::diag() { return diag_; }

std::string shown(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      s += c;
    } else {
      s += "\\x";
      s += HEX[b >> 4];
      s += HEX[b & 0xF];
    }
  }
  return s;
}

}  // namespace ewma
