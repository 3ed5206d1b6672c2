/*
 * Sums sine harmonics into a one-cycle table at construction, so each later read needs only a
 * phase wrap and a linear blend.
 */
#include "scenes/clips/Wavetable.h"

#include <cmath>
#include <numbers>

namespace vorna {

Wavetable::Wavetable(std::initializer_list<double> harmonics) : table_(kSize + 1, 0.0) {
  for (int i = 0; i < kSize; ++i) {
    const double x = 2.0 * std::numbers::pi * i / kSize;
    double v = 0.0;
    int n = 1;
    for (double a : harmonics) v += a * std::sin(n++ * x);
    table_[static_cast<std::size_t>(i)] = v;
  }
  // At() reads entry i + 1, which is this one when i is kSize - 1.
  table_[kSize] = table_[0];
}

double Wavetable::At(double cycles) const {
  // Floor rounds down, so negative phases wrap too: -0.25 becomes 0.75, position 3072.
  const double pos = (cycles - std::floor(cycles)) * kSize;
  auto i = static_cast<std::size_t>(pos);
  if (i >= static_cast<std::size_t>(kSize)) i = kSize - 1;  // a phase a hair below a whole cycle
  const double frac = pos - static_cast<double>(i);
  return table_[i] + (table_[i + 1] - table_[i]) * frac;
}

const Wavetable& Wavetable::Sine() {
  static const Wavetable sine{1.0};
  return sine;
}

}  // namespace vorna
