#ifndef EWMA_RNG_RANMAR_H_
#define EWMA_RNG_RANMAR_H_

#include <array>
#include <cstdint>

#include "rng/clock.h"

namespace ewma {

// Marsaglia-Zaman universal generator (RANMAR): a lagged-Fibonacci sequence
// modulo 1 with lags 97 and 33, combined by subtraction modulo 1 with an
// arithmetic sequence modulo 16777213/16777216. Every value is a multiple of
// 2^-24 in [0, 1 - 2^-24].
//
// The state is set up on the first call from seed1 and seed2; when both are
// 0 they are first derived from the clock (read then, and only then) and
// written back. Later calls neither read nor write the seeds. There is no
// reset: a fresh stream is a fresh object.
class Ranmar {
 public:
  explicit Ranmar(Clock clock);

  // Writes the next `count` values of the stream to vec[0..count-1]
  // (nothing when count <= 0, but the first call still sets up).
  void ranmar(double* vec, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2);

  // The same stream as whole numbers of 2^-24, for callers that want the
  // units themselves; the two forms continue one stream.
  void units(std::int32_t* out, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2);

  // Takes the next `count` values (at most STASH) as units. Where they lie
  // together in the generator's store, returns their place there (read with
  // stored(), valid until the next call, the 16 values after them readable
  // too); otherwise copies them to `spare` and returns -1.
  int draw(std::int32_t* spare, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2);
  const std::int32_t* stored(int at) const { return stash_.data() + at; }

  bool ready() const { return ready_; }

  // Values produced per pass over the lag table, and made at a time.
  static constexpr int CHUNK = 128;
  static constexpr int STASH = 1600;
  // The lagged-Fibonacci sequence in units of 2^-24: lag[PAD..PAD+96] are
  // its last 97 values, oldest first. A pass extends them in place; the
  // slots in front make lag[1..112] a row of 16-value lanes.
  static constexpr int PAD = 16;
  static constexpr int LAG = PAD + 97 + CHUNK;

 private:
  void setup(std::int32_t& seed1, std::int32_t& seed2);
  void fill();
  // Fills the store when it is empty; take then hands out the next `count`
  // values of it, or as many as it holds (count is set to that number).
  void restock();
  const std::int32_t* take(int& count);

  Clock clock_;
  // The uniform loop in the form this generator was made with.
  void (*fill_)(std::int32_t* lag, std::int32_t carry, std::int32_t* out);
  std::array<std::int32_t, LAG> hist_{};
  std::int32_t carry_ = 0;  // the arithmetic sequence, in [0, 16777213)
  // Values made and not yet delivered: stash_[next_..STASH-1], and 16 more
  // slots that a reader of whole lanes may touch.
  std::array<std::int32_t, STASH + 16> stash_{};
  int next_ = STASH;
  bool ready_ = false;
};

// Seeds from the eight clock values: each positive value v, in order, maps
// seed1 -> (seed1*3089 + v) mod 31327 and seed2 -> (seed2*3089 + v) mod 30071,
// starting from 1 and 1; values not positive are skipped.
void clockseeds(const ClockVals& vals, std::int32_t& seed1, std::int32_t& seed2);

}  // namespace ewma

#endif  // EWMA_RNG_RANMAR_H_
