#include "tools/zgif/GifFile.h"

#include <cctype>

#include "gif/GIFStream.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tools/zgif/StandardStreams.h"

namespace zandrel {

namespace {

bool IsSignatureAt(const std::vector<uint8_t>& data, size_t at) {
    return data.size() >= at + 6 && std::toupper(data[at]) == 'G' && std::toupper(data[at + 1]) == 'I' &&
           std::toupper(data[at + 2]) == 'F';
}

// The reader accepts 4 bytes in front of the signature, so this looks in both places too.
std::string SignatureVersion(const std::vector<uint8_t>& data) {
    for (size_t at : {size_t{0}, size_t{4}})
        if (IsSignatureAt(data, at))
            return std::string(data.begin() + static_cast<long>(at) + 3, data.begin() + static_cast<long>(at) + 6);
    return std::string();
}

}  // namespace

bool HasImage(const TGIFSubImage& frame) { return frame.Width() != 0 && frame.Height() != 0; }

TLoadedGif LoadGif(const std::string& path, bool keepPixels, bool keepImageData) {
    TLoadedGif result;
    result.Document = std::make_unique<TGIFImage>();
    TGIFImage& document = *result.Document;
    std::vector<TReadWarning>& warnings = result.Warnings;
    document.WarningHandler = [&warnings, &document](TObject* sender, int, const std::string& message) {
        // A descriptor of 0 width or height is no fault of the file: the reader draws such a frame over
        // the screen and says so, but the tools report the size the file gives.
        const auto* frame = dynamic_cast<const TGIFSubImage*>(sender);
        if (frame && frame->SizeFromScreen() && message == "Image exceeds Logical Screen size") return;
        warnings.push_back({message, sender ? sender->ClassName() : "", document.Images().Count()});
    };
    document.ReadPixels = keepPixels;
    document.ReadOptions.KeepImageData = keepImageData;
    try {
        std::unique_ptr<TStream> file;
        if (IsStandardStream(path)) {
            result.Bytes = ReadWholeFile(path);
            file = std::make_unique<TMemoryStream>(result.Bytes);
        } else {
            file = std::make_unique<TFileStream>(path, TFileMode::fmOpenReadShareDenyWrite);
        }
        result.FileSize = file->Size();
        TGIFReadBuffer stream(*file);
        // The signature is at most 4 bytes in.
        std::vector<uint8_t> head(10);
        head.resize(static_cast<size_t>(stream.Read(head.data(), static_cast<int64_t>(head.size()))));
        result.Version = SignatureVersion(head);
        stream.SetPosition(0);
        document.LoadFromStream(stream);
    } catch (const std::exception& e) {
        result.Error = e.what();
        if (result.Error.empty()) result.Error = "Unknown error";
    }
    // The handlers refer to this function's locals.
    document.WarningHandler = nullptr;
    document.ReadPixels = true;
    return result;
}

}  // namespace zandrel
