// Registry of the stimulus parameters of a measurement and the distinct values of each.
#pragma once

#include <string>
#include <vector>

namespace vorlix::common {

/// Six parallel lists indexed by parameter number; other parts read and extend them by index.
class QDStimParameters {
 public:
  /// Parameter names in registration order.
  std::vector<std::string> Names;
  /// Unit texts (may be empty).
  std::vector<std::string> Units;
  /// The parameter is shown on a logarithmic axis.
  std::vector<bool> Log;
  /// The parameter's values are texts.
  std::vector<bool> IsText;
  /// Distinct values in order of first appearance (indices of the texts for a text parameter).
  std::vector<std::vector<double>> Values;
  /// Parallel to Values: the texts of a text parameter, "" beside each numeric value.
  std::vector<std::vector<std::string>> TextValues;

  /// All lists empty.
  QDStimParameters() = default;

  /// Empties all six lists.
  void Clear();

  /// Appends a parameter with empty value lists; throws VxError
  /// "parameter '<name>' already registered!" when IndexOf finds the name.
  void RegisterParameter(const std::string& name, const std::string& unit, bool log, bool isText);

  /// Number of parameters.
  int Count() const;

  /// Index of the first parameter whose name equals the given one after UpperCase (letters a to z
  /// only); -1 when there is none.
  int IndexOf(const std::string& name) const;
};

}  // namespace vorlix::common
