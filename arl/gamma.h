#ifndef EWMA_ARL_GAMMA_H_
#define EWMA_ARL_GAMMA_H_

// The regularized incomplete gamma functions, for a > 0: the lower P(a, x)
// and the upper Q(a, x) = 1 - P(a, x). P is summed as its series below
// a + 1 and Q as its continued fraction above, so that the tail that gets
// small keeps its relative accuracy. Both scale by x^a e^-x / Gamma(a),
// taken as the exp of its log, which bounds the relative error at about
// 1e-16 times the size of a log x - x - lgamma(a): 1e-15 for a and x below
// ten, 1e-13 at a few hundred. P is 0 and Q is 1 for x at most 0; at
// infinity P is 1 and Q is 0.
namespace ewma {

double gammap(double a, double x);
double gammaq(double a, double x);

}  // namespace ewma

#endif  // EWMA_ARL_GAMMA_H_
