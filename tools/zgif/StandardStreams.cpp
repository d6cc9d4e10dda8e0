/*
 * Reads and writes whole files for the commands, with the path "-" standing for a stream.
 * ReadWholeFile and WriteWholeFile both ask IsStandardStream first: an ordinary path goes to the
 * platform's file classes, "-" to ZgifStandardInput or to the stream the caller passes. The two
 * variables are shared by the whole process, so they have to be set before the call that depends
 * on them.
 */
#include "tools/zgif/StandardStreams.h"

#include <iostream>
#include <iterator>

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tools/zgif/FileOutput.h"

namespace zandrel {

std::istream* ZgifStandardInput = &std::cin;
bool ZgifOutputIsTerminal = false;

bool IsStandardStream(const std::string& path) { return path == "-"; }

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    if (!IsStandardStream(path)) {
        TMemoryStream stream;
        stream.LoadFromFile(path);
        return stream.TakeData();
    }
    std::istream& in = *ZgifStandardInput;
    std::vector<uint8_t> data;
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) data.insert(data.end(), buffer, buffer + in.gcount());
    if (in.bad()) throw EReadError("Cannot read standard input");
    return data;
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::ostream& out) {
    if (!IsStandardStream(path)) {
        TFileBatch batch;
        batch.Add(path, data);
        batch.Commit();
        return;
    }
    // Binary data would only garble the screen; gifsicle and ImageMagick refuse it too.
    if (ZgifOutputIsTerminal)
        throw Exception("standard output is a terminal; redirect it to a file or a pipe, or name OUT");
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Flushing first brings a failure of buffered output to light in the test below.
    out.flush();
    if (!out) throw EWriteError("Cannot write to standard output");
}

std::string DisplayName(const std::string& path, bool output) {
    if (!IsStandardStream(path)) return path;
    return output ? "standard output" : "standard input";
}

}  // namespace zandrel
