#ifndef EWMA_RNG_FORMS_H_
#define EWMA_RNG_FORMS_H_

// The generators' hot loops come in forms, one per instruction set they are
// written for, each in a file of its own under rng/forms/ that gives one
// record: its name, the processor features it needs and its operations. One
// table lists the records in order of preference (rng/forms/table.cpp); the
// generators take the form chosen from it once, when they are made, and call
// its operations. Every form gives the same bits.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rng/randn.h"
#include "rng/verdict.h"

namespace ewma::forms {

// The uniform sequence's arithmetic in units of 2^-24 (see ranmar.cpp).
constexpr std::int32_t ONE = 1 << 24;
constexpr std::int32_t CSTEP = 7654321;
constexpr std::int32_t CMOD = 16777213;

// (k * CSTEP) mod CMOD for k = 1..CHUNK: the carry's fall after k values.
constexpr std::array<std::int32_t, Ranmar::CHUNK> carryfall() {
  std::array<std::int32_t, Ranmar::CHUNK> d{};
  for (int k = 0; k < Ranmar::CHUNK; ++k) {
    d[k] = static_cast<std::int32_t>(static_cast<std::int64_t>(k + 1) * CSTEP % CMOD);
  }
  return d;
}
inline constexpr std::array<std::int32_t, Ranmar::CHUNK> CFALL = carryfall();

// r mod m for r in (-m, m).
inline std::int32_t wrap(std::int32_t r, std::int32_t m) { return r + ((r >> 31) & m); }

// Where lane q of L pairs of a set of batches, pairs Lq..Lq+L-1, lies in
// the set's units (see Batches), and which of them lie one pair further on,
// past the two unused values at the end of a batch (bit i for pair Lq + i):
// the same in every set, so the lane forms read it from a table.
struct Reach {
  std::int16_t at;
  std::uint8_t later;
};
template <int L>
constexpr std::array<Reach, Batches::BATCHES * Batches::PAIRS / L> reaches() {
  static_assert(Batches::BATCHES * Batches::PAIRS % L == 0 && L <= 8, "whole lanes of pairs");
  std::array<Reach, Batches::BATCHES * Batches::PAIRS / L> r{};
  for (int q = 0; q < Batches::BATCHES * Batches::PAIRS / L; ++q) {
    const int p = L * q, b = p / Batches::PAIRS;
    const int left = Batches::PAIRS * (b + 1) - p;  // pairs of p's batch from p on
    r[static_cast<std::size_t>(q)] = {
        static_cast<std::int16_t>(2 * p + 2 * b),
        static_cast<std::uint8_t>(left >= L ? 0u : ((1u << L) - 1) & (0xffu << left))};
  }
  return r;
}

// The next Ranmar::STASH values of the uniform sequence into `out`, the lag
// table `lag` (Ranmar's layout) carried on; `carry` is the arithmetic
// sequence before the first of them.
using Fill = void (*)(std::int32_t* lag, std::int32_t carry, std::int32_t* out);

struct Normal {
  // Pairs first..first+Batches::SHARE-1 of the set of batches whose units
  // (100 a batch) are at `units`: their accepted candidates appended in pair
  // order to the ring of Randn::RING slots from `tail` on. Returns the new
  // tail. `rows` is working storage. It may write to the Randn::SPILL slots
  // past the new tail, or to the ring's spare slots past its end, which the
  // generator keeps free.
  std::uint32_t (*share)(const std::int32_t* units, int first, Batches& rows, double* ring,
                         std::uint32_t tail);
};

// One form: its name, the processor features its operations are built for
// (the text of its functions' target attribute, names separated by commas;
// empty for none beyond the baseline), and the operations. Where a
// form cannot be built (another architecture) its record names it with no
// operations, and it is never supported.
struct Form {
  const char* name;
  const char* needs;
  Fill fill;
  Normal normal;
};

// The forms in order of preference, every one whether or not this processor
// runs it: the choice at start, the tests' and the benchmarks' instances
// and the names all come from here.
std::span<const Form* const> table();

// Whether this processor has every feature `form` needs (and the form was
// built here).
bool supported(const Form& form);

// The first supported form of the table. Asked once, at start-up.
const Form& cpuform();

// The form a generator made now takes: cpuform(), unless a test or the
// whole-run harness has chosen another. A generator keeps the form it was
// made with.
const Form& useform();

// The row named `name`, or null.
const Form* find(std::string_view name);

// The names of the forms this processor runs, in the table's order, comma
// separated: for messages.
std::string supportednames();

// Makes the generators made from now on take `form`, which must be
// supported. Returns the form they took until now.
const Form& choose(const Form& form);

// A wider form's functions carry their instruction set as an attribute, on
// the declaration as on the definition, so that they are one function each
// and nothing else is built for that set (see forms/base.cpp). The set is
// written once, here: its record's needs are the same text, so that a row
// never asks the processor for less than its code is built for (an
// instruction the set lacks does not build).
#define EWMA_AVX2_SET "avx2,popcnt"
#define EWMA_AVX512_SET "avx512f,avx512dq,popcnt,bmi,bmi2"
#if defined(__x86_64__)
#define EWMA_AVX2 __attribute__((target(EWMA_AVX2_SET)))
#define EWMA_AVX512 __attribute__((target(EWMA_AVX512_SET)))
#else
#define EWMA_AVX2
#define EWMA_AVX512
#endif

}  // namespace ewma::forms

#endif  // EWMA_RNG_FORMS_H_
