// The table of forms and the choice at start (which form a given processor
// takes: chosen_test.cpp).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rng/form_testing.h"
#include "rng/forms.h"

namespace ewma {
namespace {

using forms::Form;

// A build for the host's full instruction set runs its own code in that
// form: on a processor without it the suite must fail here, not let the
// wider forms' tests skip.
TEST(Forms, ProcessorHasWhatTheBuildTargets) {
#if defined(__AVX512F__) && defined(__AVX512DQ__)
  EXPECT_STREQ(forms::cpuform().name, "avx512") << "built for avx512";
#elif defined(__AVX2__)
  EXPECT_TRUE(forms::supported(*forms::find("avx2"))) << "built for avx2";
#endif
  EXPECT_EQ(&forms::useform(), &forms::cpuform());
}

// Every row has a name of its own and operations of its own: a row handed
// another form's fill or share would run code built for another processor,
// or be slow. The last needs nothing, so every processor has a form.
TEST(Forms, EachRowHasItsOwnNameAndOperations) {
  std::set<std::string> names;
  std::set<const void*> ops;
  int built = 0;
  for (const Form* f : forms::table()) {
    SCOPED_TRACE(f->name);
    EXPECT_TRUE(names.insert(f->name).second) << "name twice";
    EXPECT_EQ(forms::find(f->name), f);
    EXPECT_EQ(f->fill == nullptr, f->normal.share == nullptr) << "half a form";
    if (f->fill == nullptr) {
      EXPECT_FALSE(forms::supported(*f)) << "no operations built here";
      continue;
    }
    ++built;
    EXPECT_TRUE(ops.insert(reinterpret_cast<const void*>(f->fill)).second) << "another row's fill";
    EXPECT_TRUE(ops.insert(reinterpret_cast<const void*>(f->normal.share)).second)
        << "another row's share";
  }
  ASSERT_GE(built, 1);
  const Form& last = *forms::table().back();
  EXPECT_STREQ(last.needs, "");
  EXPECT_TRUE(forms::supported(last));
  EXPECT_EQ(forms::find("nosuchform"), nullptr);
}

// A row asks the processor for exactly what its file's functions are built
// for: asking less, it would be taken where its code dies of an illegal
// instruction (avx2 asking for AVX alone, on a processor without AVX2);
// asking more, it would be passed over where it runs.
TEST(Forms, EachRowNeedsWhatItsFileIsBuiltFor) {
  const struct {
    const char* name;
    const char* builtfor;  // the target attribute of the file's functions
  } rows[] = {
      {"avx512", EWMA_AVX512_SET},
      {"avx2", EWMA_AVX2_SET},
      {"v128", ""},
      {"base", ""},
  };
  ASSERT_EQ(std::size(rows), forms::table().size());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Form* f = forms::find(row.name);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->needs, row.builtfor);
  }
}

// The choice is the first row the processor supports, and a row whose needs
// it lacks is never taken.
TEST(Forms, ChoiceIsTheFirstSupportedRow) {
  const Form* first = nullptr;
  for (const Form* f : forms::table()) {
    if (forms::supported(*f) && first == nullptr) first = f;
  }
  EXPECT_EQ(&forms::cpuform(), first);
  const Form unknown = {"unknown", "avx2,nosuchfeature", forms::table().back()->fill,
                        forms::table().back()->normal};
  EXPECT_FALSE(forms::supported(unknown)) << "a feature not known here is not assumed";
}

TEST(Forms, SupportedNamesListEveryFormThisProcessorRuns) {
  const std::string names = forms::supportednames();
  for (const Form* f : forms::table()) {
    EXPECT_EQ(names.find(f->name) != std::string::npos, forms::supported(*f)) << f->name;
  }
}

TEST(Forms, CapTakesTheNamedFormAndPutsTheOneBeforeBack) {
  for (const Form* f : forms::table()) {
    SCOPED_TRACE(f->name);
    FormCap cap(f->name);
    EXPECT_EQ(cap.ok(), forms::supported(*f));
    if (!cap.ok()) {
      EXPECT_EQ(&forms::useform(), &forms::cpuform()) << "an unsupported form is not taken";
      continue;
    }
    EXPECT_EQ(&forms::useform(), f);
    {
      FormCap none("nosuchform");
      EXPECT_FALSE(none.ok());
      EXPECT_EQ(&forms::useform(), f);
    }
    EXPECT_EQ(&forms::useform(), f);
  }
  EXPECT_EQ(&forms::useform(), &forms::cpuform());
}

}  // namespace
}  // namespace ewma
