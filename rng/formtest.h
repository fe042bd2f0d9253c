#ifndef EWMA_RNG_FORMTEST_H_
#define EWMA_RNG_FORMTEST_H_

// For tests that run at every form of the generators: a fixture that makes
// the generators take the form for the test, or skips it by the form's name
// where the processor lacks what it needs. The instances come from the table.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "rng/form_testing.h"
#include "rng/forms.h"

namespace ewma {

namespace forms {
// A form's name where a test prints it.
inline void PrintTo(const Form* form, std::ostream* os) { *os << form->name; }
}  // namespace forms

class AtForm : public ::testing::TestWithParam<const forms::Form*> {
 protected:
  void SetUp() override {
    if (!forms::supported(*GetParam())) {
      GTEST_SKIP() << "the processor lacks " << GetParam()->name << " (needs " << GetParam()->needs
                   << ")";
    }
    cap_.emplace(GetParam()->name);
    ASSERT_TRUE(cap_->ok());
    ASSERT_EQ(&forms::useform(), GetParam());
  }
  void TearDown() override { cap_.reset(); }

 private:
  std::optional<FormCap> cap_;
};

inline std::string formparam(const ::testing::TestParamInfo<const forms::Form*>& info) {
  return info.param->name;
}

// The forms to instantiate such a test with; each runs or says by name why not.
inline auto everyform() { return ::testing::ValuesIn(forms::table()); }

}  // namespace ewma

#endif  // EWMA_RNG_FORMTEST_H_
