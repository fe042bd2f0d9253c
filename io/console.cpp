#include "io/console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <istream>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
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

void Diagnostics::fatal(std::string_view text) { throw Stop{ends(text)}; }

int Diagnostics::ends(std::string_view text) {
  report("error", text, "execution ends");
  level_ = FATAL_STATUS;
  return FATAL_STATUS;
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

void Console::readline(std::string_view prompt, const std::function<void(std::string_view)>& take) {
  char piece[4096];
  bool started = false;
  for (;;) {
    const std::streamsize n = getpiece(piece, sizeof piece, prompt, lineno_ + (started ? 0 : 1));
    if (n < 0) break;  // end of input
    if (!started) {
      started = true;
      ++lineno_;
    }
    const bool whole = !in_.fail();  // the line end was met, not the end of the piece
    in_.clear(in_.rdstate() & ~std::ios_base::failbit);
    const std::size_t len = static_cast<std::size_t>(n) - (whole && !in_.eof() ? 1 : 0);
    if (len > 0) take({piece, len});
    if (whole || in_.eof()) return;
  }
  if (!started) {
    diag_.fatal("end of file met in a read at the prompt \"" + shown(prompt) +
                "\", after input line " + std::to_string(lineno_));
  }
}

void Console::readline(std::string& line, std::string_view prompt, std::size_t keep) {
  line.clear();
  readline(prompt, [&](std::string_view piece) {
    if (line.size() < keep) line += piece.substr(0, keep - line.size());
  });
}

// A stream turns a failing read, even one that runs out of memory, into a
// state that a caller can take for the end of input, and keeps no reason:
// the read is made to throw it instead.
std::streamsize Console::getpiece(char* piece, std::streamsize size, std::string_view prompt,
                                  std::int64_t line) {
  std::string reason;
  const std::ios_base::iostate mask = in_.exceptions();
  try {
    in_.exceptions(mask | std::ios_base::badbit);
    in_.getline(piece, size);
    in_.exceptions(mask);
    // Nothing taken: the end of input, or a stream that refuses to be read
    // (failbit set before), which would give nothing for ever.
    const std::streamsize n = in_.gcount();
    return n == 0 && in_.fail() ? -1 : n;
  } catch (const std::ios_base::failure& e) {
    const std::error_code code = e.code();
    reason = code.category() == std::generic_category() || code.category() == std::system_category()
                 ? code.message()
                 : e.what();
  } catch (const std::bad_alloc&) {
    reason = std::strerror(ENOMEM);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  in_.exceptions(mask);
  diag_.fatal("standard input cannot be read at the prompt \"" + shown(prompt) + "\", input line " +
              std::to_string(line) + ": " + shown(reason));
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
