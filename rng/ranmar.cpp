#include "rng/ranmar.h"

#include <algorithm>
#include <utility>

#include "rng/simd.h"
#include "rng/wide.h"

namespace ewma {

// The generator's values, carry, step and modulus are all multiples of 2^-24
// below 1, so its additions and subtractions are exact in double precision
// and the stream depends on the seeds alone. Held as whole numbers of 2^-24
// the same arithmetic is plain integer arithmetic, which is what runs here:
//   x(n) = x(n-97) - x(n-33)                  (mod 2^24)
//   c(n) = c(n-1) - 7654321                   (mod 16777213)
//   value(n) = (x(n) - c(n)) * 2^-24          (mod 2^24 before scaling)
// x(n) depends on x(n-33) at the nearest, so a pass computes up to 33
// values at once, and c(n) has the closed form c(0) - n * 7654321.

namespace {

constexpr std::int32_t ONE = 1 << 24;
constexpr std::int32_t CSTEP = 7654321;
constexpr std::int32_t CMOD = 16777213;
constexpr std::int32_t CSTART = 362436;
constexpr double UNIT = 1.0 / 16777216.0;

// (k * CSTEP) mod CMOD for k = 1..CHUNK: the carry's fall after k values.
constexpr std::array<std::int32_t, Ranmar::CHUNK> carryfall() {
  std::array<std::int32_t, Ranmar::CHUNK> d{};
  for (int k = 0; k < Ranmar::CHUNK; ++k) {
    d[k] = static_cast<std::int32_t>(static_cast<std::int64_t>(k + 1) * CSTEP % CMOD);
  }
  return d;
}
constexpr std::array<std::int32_t, Ranmar::CHUNK> CFALL = carryfall();

// r mod m for r in (-m, m).
inline std::int32_t wrap(std::int32_t r, std::int32_t m) { return r + ((r >> 31) & m); }

}  // namespace

Ranmar::Ranmar(Clock clock) : clock_(std::move(clock)) {}

void clockseeds(const ClockVals& vals, std::int32_t& seed1, std::int32_t& seed2) {
  seed1 = 1;
  seed2 = 1;
  for (std::int32_t v : vals) {
    if (v > 0) {
      seed1 = static_cast<std::int32_t>((std::int64_t{seed1} * 3089 + v) % 31327);
      seed2 = static_cast<std::int32_t>((std::int64_t{seed2} * 3089 + v) % 30071);
    }
  }
}

void Ranmar::setup(std::int32_t& seed1, std::int32_t& seed2) {
  if (seed1 == 0 && seed2 == 0) clockseeds(clock_(), seed1, seed2);

  // Seeds are used as given, unchecked; the remainders keep every product
  // below 179 * 179, so no value of them can overflow.
  std::int32_t i = (seed1 / 177) % 177 + 2;
  std::int32_t j = seed1 % 177 + 2;
  std::int32_t k = (seed2 / 169) % 178 + 1;
  std::int32_t l = seed2 % 169;
  // Table entry p (1..97) is the 24-bit fraction built from the p-th run of
  // 24 steps; the lag arithmetic reads entry 97 first, so entry p is x(-p).
  for (int p = 1; p <= 97; ++p) {
    std::int32_t s = 0;
    for (int bit = 23; bit >= 0; --bit) {
      const std::int32_t m = (((i * j) % 179) * k) % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s |= std::int32_t{1} << bit;
    }
    hist_[static_cast<std::size_t>(PAD + 97 - p)] = s;
  }
  carry_ = CSTART;
  ready_ = true;
}

EWMA_WIDE void Ranmar::chunk(std::int32_t* out, int n) {
  std::int32_t* h = hist_.data() + PAD;
  const std::int32_t c0 = carry_;
  for (int k = 0; k < n; ++k) {
    const std::int32_t x = wrap(h[k] - h[k + 64], ONE);
    h[97 + k] = x;
    out[k] = wrap(x - wrap(c0 - CFALL[static_cast<std::size_t>(k)], CMOD), ONE);
  }
  carry_ = wrap(c0 - CFALL[static_cast<std::size_t>(n - 1)], CMOD);
  std::copy(h + n, h + n + 97, h);
}

#if defined(__AVX512F__)

// With 16-value lanes the last 112 values of the sequence fit in seven
// registers, r[0] oldest. The next 16 need x(n-97..n-82), which starts in the
// last lane of r[0], and x(n-33..n-18), which starts in the last lane of r[4]
// (97 - 33 is four lanes): both are one lane-shift of a register pair, so the
// sequence runs in registers and is written only as it is delivered.
void Ranmar::fill() {
  std::int32_t* h = hist_.data() + PAD - 15;
  __m512i r0 = _mm512_loadu_si512(h);
  __m512i r1 = _mm512_loadu_si512(h + 16);
  __m512i r2 = _mm512_loadu_si512(h + 32);
  __m512i r3 = _mm512_loadu_si512(h + 48);
  __m512i r4 = _mm512_loadu_si512(h + 64);
  __m512i r5 = _mm512_loadu_si512(h + 80);
  __m512i r6 = _mm512_loadu_si512(h + 96);
  // Modulo 2^24 is the low 24 bits; modulo CMOD, r in (-CMOD, CMOD) is the
  // smaller of r and r + CMOD taken unsigned.
  const __m512i low = _mm512_set1_epi32(ONE - 1);
  const __m512i cmod = _mm512_set1_epi32(CMOD);
  const auto wrapc = [&](__m512i r) { return _mm512_min_epu32(r, _mm512_add_epi32(r, cmod)); };
  // The carries of the next 16 values, and their fall over 16 values.
  __m512i c = wrapc(_mm512_sub_epi32(_mm512_set1_epi32(carry_), _mm512_loadu_si512(CFALL.data())));
  const __m512i fall16 = _mm512_set1_epi32(CFALL[15]);
  for (int k = 0; k < STASH; k += 16) {
    const __m512i x = _mm512_and_si512(
        _mm512_sub_epi32(_mm512_alignr_epi32(r1, r0, 15), _mm512_alignr_epi32(r5, r4, 15)), low);
    _mm512_storeu_si512(&stash_[static_cast<std::size_t>(k)],
                        _mm512_and_si512(_mm512_sub_epi32(x, c), low));
    c = wrapc(_mm512_sub_epi32(c, fall16));
    r0 = r1;
    r1 = r2;
    r2 = r3;
    r3 = r4;
    r4 = r5;
    r5 = r6;
    r6 = x;
  }
  _mm512_storeu_si512(h, r0);
  _mm512_storeu_si512(h + 16, r1);
  _mm512_storeu_si512(h + 32, r2);
  _mm512_storeu_si512(h + 48, r3);
  _mm512_storeu_si512(h + 64, r4);
  _mm512_storeu_si512(h + 80, r5);
  _mm512_storeu_si512(h + 96, r6);
  constexpr auto FALL = static_cast<std::int32_t>(std::int64_t{STASH} * CSTEP % CMOD);
  carry_ = wrap(carry_ - FALL, CMOD);
}

#else

void Ranmar::fill() {
  for (int k = 0; k < STASH; k += CHUNK) chunk(stash_.data() + k, std::min(CHUNK, STASH - k));
}

#endif

void Ranmar::restock() {
  if (next_ == STASH) {
    fill();
    next_ = 0;
  }
}

const std::int32_t* Ranmar::take(int& count) {
  restock();
  const std::int32_t* from = stash_.data() + next_;
  count = std::min(count, STASH - next_);
  next_ += count;
  return from;
}

void Ranmar::units(std::int32_t* out, std::int32_t count, std::int32_t& seed1,
                   std::int32_t& seed2) {
  if (!ready_) setup(seed1, seed2);
  while (count > 0) {
    int n = count;
    const std::int32_t* from = take(n);
    std::copy_n(from, n, out);
    out += n;
    count -= n;
  }
}

int Ranmar::draw(std::int32_t* spare, std::int32_t count, std::int32_t& seed1,
                 std::int32_t& seed2) {
  if (ready_) restock();
  if (!ready_ || STASH - next_ < count) {
    units(spare, count, seed1, seed2);
    return -1;
  }
  const int at = next_;
  next_ += count;
  return at;
}

void Ranmar::ranmar(double* vec, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2) {
  if (!ready_) setup(seed1, seed2);
  while (count > 0) {
    int n = count;
    const std::int32_t* from = take(n);
    for (int k = 0; k < n; ++k) vec[k] = static_cast<double>(from[k]) * UNIT;
    vec += n;
    count -= n;
  }
}

}  // namespace ewma
