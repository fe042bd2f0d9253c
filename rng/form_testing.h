#ifndef EWMA_RNG_FORM_TESTING_H_
#define EWMA_RNG_FORM_TESTING_H_

#include <string_view>

#include "rng/forms.h"

namespace ewma {

// For tests: the generators made during the life of the object take the
// form named `name`, where the processor supports it (ok() says whether it
// does); then the form before is put back.
class FormCap {
 public:
  explicit FormCap(std::string_view name) : form_(forms::find(name)) {
    ok_ = form_ != nullptr && forms::supported(*form_);
    before_ = ok_ ? &forms::choose(*form_) : &forms::useform();
  }
  ~FormCap() { forms::choose(*before_); }
  FormCap(const FormCap&) = delete;
  FormCap& operator=(const FormCap&) = delete;
  bool ok() const { return ok_; }

 private:
  const forms::Form* form_;
  const forms::Form* before_;
  bool ok_;
};

}  // namespace ewma

#endif  // EWMA_RNG_FORM_TESTING_H_
