// Sample and matrix containers passed between the libraries of the program.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace vorlix::common {

/// One double array per channel.
using vvd = std::vector<std::vector<double>>;
/// Rows of doubles; a matrix read from text is held by columns (element [column][row]).
using vved = std::vector<std::vector<double>>;
/// A float sample array.
using vaf = std::vector<float>;
/// An array of complex floats.
using vac = std::vector<std::complex<float>>;

/// A matrix read from text held in one block: rows x columns values in column-major order
/// (value (r, c) at values[c * rows + r]).
struct MatrixValues {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<double> values;
};

}  // namespace vorlix::common
