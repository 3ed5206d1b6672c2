#pragma once

#include <initializer_list>
#include <vector>

namespace vorna {

// One period of a wave built from harmonic amplitudes, read with linear interpolation. Reading a
// table instead of calling sin per sample keeps rendering the half-minute tune quick even in a
// sanitised debug build, and the result is the same on every run.
class Wavetable {
 public:
  static constexpr int kSize = 4096;

  // harmonics[0] is the fundamental, harmonics[1] the octave, and so on.
  explicit Wavetable(std::initializer_list<double> harmonics);

  // The wave at a phase counted in cycles; any real phase, negative included.
  double At(double cycles) const;

  static const Wavetable& Sine();

 private:
  std::vector<double> table_;  // kSize + 1 entries: the first is repeated at the end
};

}  // namespace vorna
