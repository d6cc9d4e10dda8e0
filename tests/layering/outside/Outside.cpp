// A library that defines one function of its own outside our namespace, beside standard-library code
// instantiated for it: the namespace check must name the first and nothing else.
#include <string>
#include <vector>

int OutsideFunction(const std::vector<std::string>& words) { return static_cast<int>(words.size()); }
