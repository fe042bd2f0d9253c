// The table of forms and the choice among them.
#include <atomic>
#include <string>

#include "rng/forms.h"

namespace ewma::forms {

// Each form's record, in its own file here.
extern const Form AVX512, AVX2, V128, BASE;

namespace {

// In order of preference: the first this processor supports is taken. The
// last two need nothing, so there always is one: v128, in the compiler's
// 128-bit vectors, is taken wherever no wider form runs; base, the rows in
// plain C++, is never taken at start, and stays as the plain form that the
// lane forms are held against in the tests and the benchmarks.
const Form* const TABLE[] = {&AVX512, &AVX2, &V128, &BASE};

// One feature of the processor, by the name the target attribute gives it;
// false for a name not known here, so that no form is taken on a guess.
bool cpuhas(std::string_view feature) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  if (feature == "avx2") return __builtin_cpu_supports("avx2");
  if (feature == "popcnt") return __builtin_cpu_supports("popcnt");
  if (feature == "bmi") return __builtin_cpu_supports("bmi");
  if (feature == "bmi2") return __builtin_cpu_supports("bmi2");
  if (feature == "avx512f") return __builtin_cpu_supports("avx512f");
  if (feature == "avx512dq") return __builtin_cpu_supports("avx512dq");
#else
  (void)feature;
#endif
  return false;
}

const Form& firstsupported() {
  for (const Form* f : TABLE) {
    if (supported(*f)) return *f;
  }
  return *TABLE[std::size(TABLE) - 1];
}

std::atomic<const Form*>& current() {
  static std::atomic<const Form*> form{&cpuform()};
  return form;
}

}  // namespace

std::span<const Form* const> table() { return TABLE; }

bool supported(const Form& form) {
  if (form.fill == nullptr || form.normal.share == nullptr) return false;
  std::string_view needs = form.needs;
  while (!needs.empty()) {
    const std::size_t end = needs.find(',');
    const std::string_view feature = needs.substr(0, end);
    if (!feature.empty() && !cpuhas(feature)) return false;
    if (end == std::string_view::npos) break;
    needs.remove_prefix(end + 1);
  }
  return true;
}

const Form& cpuform() {
  static const Form& form = firstsupported();
  return form;
}

const Form& useform() { return *current().load(std::memory_order_relaxed); }

const Form* find(std::string_view name) {
  for (const Form* f : TABLE) {
    if (name == f->name) return f;
  }
  return nullptr;
}

std::string supportednames() {
  std::string names;
  for (const Form* f : TABLE) {
    if (!supported(*f)) continue;
    if (!names.empty()) names += ", ";
    names += f->name;
  }
  return names;
}

const Form& choose(const Form& form) {
  return *current().exchange(&form, std::memory_order_relaxed);
}

}  // namespace ewma::forms
