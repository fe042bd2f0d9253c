#include "rng/randn.h"

#include <algorithm>
#include <utility>

#include "rng/forms.h"

namespace ewma {

Randn::Randn(Clock clock) : uni_(std::move(clock)), forms_(&forms::useform().normal) {}

// The batches are made in stages, each a slice of work: their uniforms,
// then a share of their pairs at a time, in pair order.
void Randn::slice(std::int32_t& seed1, std::int32_t& seed2) {
  if (stage_ == 0) {
    from_ = uni_.draw(ubuf_.data(), 100 * BATCHES, seed1, seed2);
  } else {
    tail_ = forms_->share(batchunits(), Batches::SHARE * (stage_ - 1), rows_, ring_.data(), tail_);
  }
  stage_ = stage_ == Batches::SHARES ? 0 : stage_ + 1;
}

void Randn::randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2) {
  while (n > 0) {
    // The batch in the making comes next in the stream: finish it first.
    while (head_ == tail_) slice(seed1, seed2);
    const std::uint32_t from = head_ % RING;
    const std::uint32_t ready = std::min(tail_ - head_, RING - from);
    const std::uint32_t take = std::min(static_cast<std::uint32_t>(n), ready);
    std::copy_n(ring_.data() + from, take, z);
    head_ += take;
    z += take;
    n -= static_cast<std::int32_t>(take);
  }
}

}  // namespace ewma
