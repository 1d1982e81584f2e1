// Summary statistics over vectors of doubles in which NaN marks a missing
// value, and the resolution bin edges used for scaling. Stateless.
#ifndef KELVO_CORE_UTILS_STATISTICS_H
#define KELVO_CORE_UTILS_STATISTICS_H

#include <vector>

// Population standard deviation; NaN and FLT_MAX count as missing.
double standard_deviation(std::vector<double> &values);

// Sum |b - a| / sum |a| over pairs where neither is NaN.
double r_factor(std::vector<double> &a, std::vector<double> &b);

// Pearson correlation of the pairs with y above cutoff, weighted when
// weights is given. Empty input gives 0.
double correlation(std::vector<double> &x, std::vector<double> &y,
                   double cutoff, std::vector<double> *weights = nullptr);

// Appends count + 1 edges from minRes to maxRes (in angstrom) enclosing
// equal volumes of reciprocal space.
void generateResolutionBins(float minRes, float maxRes, int count,
                            std::vector<float> &bins);

// Least-squares y = intercept + slope * x over the first `limit` points,
// or all of them when limit < 1.
void regression_line(std::vector<double> x, std::vector<double> y,
                     double *intercept, double *slope, int limit = 0);

#endif
