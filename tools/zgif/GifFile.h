#pragma once
// Reading a GIF file for the commands: the document, the version its signature names (the document
// does not keep it), and every warning raised while reading, in order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frames/GIFImage.h"

namespace zandrel {

struct TReadWarning {
    std::string Message;
    std::string Source;  // class of the item that raised it
    int FramesRead = 0;  // frames complete when it was raised
};

struct TLoadedGif {
    std::unique_ptr<TGIFImage> Document;
    std::string Version;
    std::vector<TReadWarning> Warnings;
    int64_t FileSize = -1;       // bytes, once the file was opened
    std::vector<uint8_t> Bytes;  // the file's bytes when it was standard input, which cannot be read again
    // Empty when the file was read; otherwise why not. Document then holds what was read before.
    std::string Error;
};

// Reports every failure in Error rather than raising it. Without keepPixels the frames are read
// without pixels (their data is still read through, so the warnings and errors are the same): for
// reports on the structure alone. With keepImageData each frame also keeps its image data as the file
// holds it (TGIFReadOptions::KeepImageData). A path of "-" reads standard input.
TLoadedGif LoadGif(const std::string& path, bool keepPixels = true, bool keepImageData = false);

// A frame that carries an image; the reader also makes frames of extensions alone (comments before the
// trailer, say), which have no image.
bool HasImage(const TGIFSubImage& frame);

}  // namespace zandrel
