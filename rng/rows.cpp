// The generators' loops in rows, a value or a pair per element: the base
// form, and the same source built for AVX2, where the compiler forms the
// rows in 256-bit lanes.
//
// Why building the same source for AVX2 here is safe on any x86-64: only the
// functions that carry the AVX2 attribute are built for it. Everything they
// take from headers (std::min, std::copy, the verdict) is an inline or
// template function whose out-of-line copy, if the compiler emits one, is
// built for this file's baseline flags, and the linker may pick that copy
// for the whole program. Per-file -mavx2 flags would instead build those
// copies for AVX2 and could hand them to callers on older processors.
#include <algorithm>
#include <cstdint>

#include "rng/forms.h"

namespace ewma::forms {

namespace {

constexpr int PAIRS = Candidates::PAIRS;
constexpr int SLOTS = Candidates::SLOTS;

// Ranmar::STASH values, a pass over the lag table per CHUNK of them.
[[gnu::always_inline]] inline void fillrows(std::int32_t* lag, std::int32_t carry,
                                            std::int32_t* out) {
  std::int32_t* h = lag + Ranmar::PAD;
  for (int at = 0; at < Ranmar::STASH; at += Ranmar::CHUNK) {
    const int n = std::min(Ranmar::CHUNK, Ranmar::STASH - at);
    std::int32_t* o = out + at;
    for (int k = 0; k < n; ++k) {
      const std::int32_t x = wrap(h[k] - h[k + 64], ONE);
      h[97 + k] = x;
      o[k] = wrap(x - wrap(carry - CFALL[static_cast<std::size_t>(k)], CMOD), ONE);
    }
    carry = wrap(carry - CFALL[static_cast<std::size_t>(n - 1)], CMOD);
    std::copy(h + n, h + n + 97, h);
  }
}

// The candidates and quick tests of a batch's pairs in whole rows, without
// branches; then the verdict as written for the pairs still undecided.
[[gnu::always_inline]] inline void formrows(const std::int32_t* units, Candidates& c) {
  for (int b = 0; b < Candidates::BATCHES; ++b) {
    const std::int32_t* un = units + 100 * b;
    double* xs = c.x.data() + SLOTS * b;
    double* quick = c.quick.data() + SLOTS * b;
    double* open = c.open.data() + SLOTS * b;
    // A u of 0 makes x infinite or NaN, which fails both quick tests; such a
    // pair is left open and turned down by the verdict, before any bound is
    // used.
    for (int i = 0; i < PAIRS; ++i) {
      const double u = static_cast<double>(un[2 * i]) * UNIT;
      const double v = static_cast<double>(un[2 * i + 1]) * UNIT;
      const double x = (v - 0.5) * SCALE / u;
      const double h = 0.25 * (x * x);
      const bool accept = h <= 1.0 - u;
      // The quick rejection: surely, surely not, or too close to tell.
      const double bound = QB + QC * u;
      const bool reject = h * u > bound * WIDE;
      const bool keep = h * u < bound * NARROW;
      // The exact test where the quick rejection surely does not apply.
      const bool below = h * (1.0 + u) < 2.0 * (1.0 - u) * BELOW;
      const bool above = 2.0 * (h * u) > (1.0 - u * u) * ABOVE;
      const bool settled = accept | reject | (keep & (below | above));
      xs[i] = x;
      quick[i] = accept | (keep & below) ? 1.0 : 0.0;
      open[i] = settled ? 0.0 : 1.0;
    }
    std::uint64_t take = 0;
    for (int i = 0; i < PAIRS; ++i) {
      bool yes = quick[i] != 0.0;
      if (open[i] != 0.0) [[unlikely]] {
        yes = decide(static_cast<double>(un[2 * i]) * UNIT, 0.25 * (xs[i] * xs[i]));
      }
      take |= std::uint64_t{yes} << i;
    }
    c.take[static_cast<std::size_t>(b)] = take;
  }
}

// Every candidate is written at the tail, which moves on past the accepted
// ones only.
[[gnu::always_inline]] inline std::uint32_t gatherrows(const Candidates& c, double* ring,
                                                      std::uint32_t tail) {
  for (int b = 0; b < Candidates::BATCHES; ++b) {
    const double* xs = c.x.data() + SLOTS * b;
    const std::uint64_t take = c.take[static_cast<std::size_t>(b)];
    for (int i = 0; i < PAIRS; ++i) {
      ring[tail % Randn::RING] = xs[i];
      tail += static_cast<std::uint32_t>((take >> i) & 1);
    }
  }
  return tail;
}

void formbase(const std::int32_t* units, Candidates& c) { formrows(units, c); }
std::uint32_t gatherbase(const Candidates& c, double* ring, std::uint32_t tail) {
  return gatherrows(c, ring, tail);
}

}  // namespace

void fillbase(std::int32_t* lag, std::int32_t carry, std::int32_t* out) {
  fillrows(lag, carry, out);
}
const Normal NORMALBASE = {formbase, gatherbase};

#if defined(__x86_64__)

namespace {

EWMA_AVX2 void formavx2(const std::int32_t* units, Candidates& c) { formrows(units, c); }
EWMA_AVX2 std::uint32_t gatheravx2(const Candidates& c, double* ring, std::uint32_t tail) {
  return gatherrows(c, ring, tail);
}

}  // namespace

EWMA_AVX2 void fillavx2(std::int32_t* lag, std::int32_t carry, std::int32_t* out) {
  fillrows(lag, carry, out);
}
const Normal NORMALAVX2 = {formavx2, gatheravx2};

#endif

}  // namespace ewma::forms
