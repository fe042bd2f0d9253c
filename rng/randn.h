#ifndef EWMA_RNG_RANDN_H_
#define EWMA_RNG_RANDN_H_

#include <algorithm>
#include <array>
#include <cstdint>

#include "rng/clock.h"
#include "rng/ranmar.h"

namespace ewma {

namespace forms {
struct Normal;
}

// The batches of pairs in the making. Pair p (0-based) of a set of BATCHES
// batches is pair p % PAIRS of batch p / PAIRS, its units at 2p + 2(p / PAIRS)
// of the set's; a set is made a share of SHARE pairs at a time.
struct Batches {
  static constexpr int BATCHES = 16;  // batches made together: the uniform store's 1600 values
  static constexpr int PAIRS = 49;    // pairs used of a batch of 100 uniforms
  static constexpr int SHARES = 7;    // stages of work a set of batches is made in
  static constexpr int SHARE = BATCHES * PAIRS / SHARES;  // 112, seven lanes of 16 pairs
  // The row forms' working rows for a share, a slot per pair: the
  // candidates, and their screens as numbers so that they are formed in
  // lanes (1 where the pair is accepted without the logarithm, 1 where it is
  // left open).
  std::array<double, SHARE> x, quick, open;
};

// Standard normal deviates by the ratio-of-uniforms method of Kinderman and
// Monahan. Uniforms come in batches of 100 from the uniform generator this
// object owns; a batch gives the pairs (1,2), (3,4) .. (97,98), and its last
// two values are skipped. Each pair yields one candidate, accepted or not, and
// the deviates are the accepted candidates in pair order, so the stream does
// not depend on how it is cut into calls, nor on when it is computed, nor on
// how many batches are made at a time. The generator takes the form of its
// loops that forms::useform() gives when it is made (rng/forms.h), and keeps
// it.
class Randn {
 public:
  explicit Randn(Clock clock);

  // Writes the next n deviates to z[0..n-1]; nothing at all (no uniform
  // drawn) when n <= 0. The seeds are handed to the uniform generator, which
  // reads them on its first call only.
  void randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2);

  // Computes the next few deviates ahead of demand when there is room to
  // keep them, once the stream has started. What randn delivers is the same
  // whether or not this is called; a caller whose own work is bound by
  // latency calls it in between, so that the two overlap.
  void ahead(std::int32_t& seed1, std::int32_t& seed2) {
    if (uni_.ready() && (stage_ != 0 || RING - (tail_ - head_) >= BATCHES * PAIRS + SPILL))
      slice(seed1, seed2);
  }

  // The next deviates of the stream in place, for a caller that reads them
  // one at a time: where the ring holds `count` of them together (at least
  // one: shares are made first while it is empty). consume(n) then delivers
  // the first n, as randn would.
  const double* stream(std::uint32_t& count, std::int32_t& seed1, std::int32_t& seed2) {
    while (head_ == tail_) slice(seed1, seed2);
    const std::uint32_t from = head_ % RING;
    count = std::min(tail_ - head_, RING - from);
    return ring_.data() + from;
  }
  void consume(std::uint32_t n) { head_ += n; }

  const Ranmar& uniform() const { return uni_; }

  static constexpr int PAIRS = Batches::PAIRS;
  static constexpr int BATCHES = Batches::BATCHES;
  static constexpr std::uint32_t RING = 1 << 12;  // deviates kept ahead
  // Free slots past its tail that a share may write to beyond its deviates.
  static constexpr std::uint32_t SPILL = 8;

 private:
  // Does the next stage of the batches in the making, each a slice of work:
  // 0 draws their uniforms, 1..SHARES each take a share of their pairs to
  // the ring, where its deviates can be read at once.
  void slice(std::int32_t& seed1, std::int32_t& seed2);

  Ranmar uni_;
  // The batch's stages in the form this generator was made with.
  const forms::Normal* forms_;
  // The batches' units: in the uniform generator's store at from_, or in
  // ubuf_ when from_ is -1.
  std::array<std::int32_t, 100 * BATCHES + 16> ubuf_{};
  int from_ = -1;
  const std::int32_t* batchunits() const { return from_ < 0 ? ubuf_.data() : uni_.stored(from_); }
  Batches rows_{};
  // Deviates made and not yet delivered: ring_[head_..tail_-1], indices
  // taken modulo RING (the counters run on and wrap together). A set of
  // batches is begun only with room for all its deviates and SPILL slots
  // more. The eight spare slots past the end take a wide store that runs
  // over.
  std::array<double, RING + 8> ring_{};
  std::uint32_t head_ = 0;
  std::uint32_t tail_ = 0;
  int stage_ = 0;
};

}  // namespace ewma

#endif  // EWMA_RNG_RANDN_H_
