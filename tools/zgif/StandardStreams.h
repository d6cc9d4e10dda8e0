#pragma once
// "-" in place of a file name stands for standard input or standard output, as in other image tools:
// a command that reads or writes one file can then sit in a pipe.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace zandrel {

bool IsStandardStream(const std::string& path);

// Where "-" reads from; RunZgif sets it for the length of a call.
extern std::istream* ZgifStandardInput;
// Set by the program when standard output is a terminal: a GIF is then not written there.
extern bool ZgifOutputIsTerminal;

// The whole file, or the whole of standard input for "-"; raises the platform's file errors.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Writes data to path all or nothing, or to out for "-". A terminal as standard output is refused
// before anything is written.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::ostream& out);

// The name messages give a file: "standard input" or "standard output" for "-".
std::string DisplayName(const std::string& path, bool output);

}  // namespace zandrel
