#pragma once
// What the converter's window shows, as text: the Linux command line prints it for a file opened
// without a conversion.
#include <string>

namespace zandrel {

class TForm1;

// The caption, the picture's size and format, the Transparent and Interlaced options and the swatch
// colour, one per line.
std::string DescribeForm(const TForm1& form);

}  // namespace zandrel
