// LZW decoding and encoding side by side with giflib, in one run and on the same pixels:
//   decode: our DecodeLZW (behind a minimal block walk) against giflib's DGifSlurp, on a 4000 x 3000
//           photographic 256-colour frame and on a multi-frame animation, both written by giflib;
//   encode: our TLZWEncoder against giflib's EGifPutLine on a photographic and a flat-colour frame,
//           and on the first frame of each GIF file named on the command line (real pictures: a
//           photograph reduced to 256 colours, with and without dithering), the bytes checked equal.
// Prints Mpx/s (best of several runs), the ratio, and the sizes of the image data each encoder wrote
// (and our run-length encoder's).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frames/GIFImage.h"
#include "gif/GIFEncoder.h"
#include "gif/LZWDecoder.h"
#include "gif/RLEEncoder.h"
#include "platform/Streams.h"

#ifdef HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace zandrel {

namespace {

// One byte per pixel, rows from the top without padding: pixel (x, y) is at y * Width + x, so
// Pixels must hold Width * Height bytes.
struct TFrame {
    int Width, Height;
    std::vector<uint8_t> Pixels;
};

// Smooth structure plus sensor-like noise, as a photograph reduced to 256 colours looks to LZW.
TFrame Photographic(int width, int height, unsigned seed) {
    TFrame frame{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
    // The seed feeds both the noise and the phase of the first sine wave, so frames with different
    // seeds differ in structure as well as in grain.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 2.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Without noise the value stays within 128 - 100 and 128 + 100, that is 28 to 228; the
            // clamp below catches rare extremes of the noise.
            const double v = 128 + 60 * std::sin(x * 0.004 + seed) * std::cos(y * 0.003) +
                             40 * std::sin((x + 2 * y) * 0.011) + noise(random);
            frame.Pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::clamp(int(v), 0, 255));
        }
    return frame;
}

// Areas of one colour with hard edges, as in a drawing or a screenshot.
TFrame FlatColour(int width, int height) {
    TFrame frame{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
    // Tiles of 250 x 180 pixels, plus a quarter disc of radius about 949 around the top left
    // corner. At (500, 360) the index is 2 * 7 + 2 * 13 + 101 = 141.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.Pixels[size_t(y) * size_t(width) + size_t(x)] =
                uint8_t((x / 250 * 7 + y / 180 * 13 + (x * x + y * y < 900000 ? 101 : 0)) % 256);
    return frame;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

double BestSeconds(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
    return best;
}

// Best times of both, the runs taken in turns so that a busy machine slows both alike.
std::pair<double, double> BestSecondsInTurns(int runs, const std::function<void()>& ours,
                                             const std::function<void()>& theirs) {
    double bestOurs = 1e30, bestTheirs = 1e30;
    for (int i = 0; i < runs; ++i) {
        bestOurs = std::min(bestOurs, Seconds(ours));
        // An empty function stands for a build without giflib; its time is then returned as 0.0,
        // which Report takes as having nothing to compare.
        if (theirs) bestTheirs = std::min(bestTheirs, Seconds(theirs));
    }
    return {bestOurs, theirs ? bestTheirs : 0.0};
}

// Takes seconds, prints rates. 12 million pixels in 0.1 s are 120 Mpx/s; against 0.2 s for giflib
// the ratio is 2.00, so above 1 means ours is faster.
void Report(const char* what, double pixels, double ours, double theirs) {
    const double oursRate = pixels / ours / 1e6;
    if (theirs > 0) {
        const double theirsRate = pixels / theirs / 1e6;
        std::printf("%-44s ours %8.1f Mpx/s   giflib %8.1f Mpx/s   ratio %.2f\n", what, oursRate, theirsRate,
                    oursRate / theirsRate);
    } else {
        std::printf("%-44s ours %8.1f Mpx/s\n", what, oursRate);
    }
}

// Takes the base class, so the LZW and the run-length encoder go through the same call. The result
// can follow an image descriptor directly, as the file built in main without giflib shows.
std::vector<uint8_t> EncodeOurs(TGIFEncoder& encoder, const TFrame& frame) {
    TMemoryStream stream;
    encoder.Compress(stream, 8, frame.Width, frame.Height, false, frame.Pixels.data(), 256);
    return stream.TakeData();
}

// Our side of decoding a file: walk the blocks and decode each frame's image data.
size_t DecodeFileOurs(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
    TMemoryStream stream(file);
    // The 6-byte signature and version, then the 7-byte screen descriptor; byte 10 holds the
    // flags.
    uint8_t header[13];
    stream.ReadBuffer(header, 13);
    // The low three flag bits give the table size: 7 means 2^8 entries of 3 bytes, so 3 << 8 = 768
    // bytes are skipped.
    if (header[10] & 0x80) stream.Seek(3 << ((header[10] & 7) + 1), TSeekOrigin::soCurrent);
    size_t decoded = 0;
    for (;;) {
        uint8_t introducer;
        // Ends at the trailer byte 0x3B, or at the end of the data if the trailer is absent.
        if (stream.Read(&introducer, 1) != 1 || introducer == 0x3B) break;
        if (introducer == 0x21) {
            // Skips the extension's label, then its sub-blocks, each led by its length, up to the
            // one of length zero.
            stream.ReadByte();
            for (uint8_t size; (size = stream.ReadByte()) != 0;) stream.Seek(size, TSeekOrigin::soCurrent);
            continue;
        }
        // Any other introducer is taken for an image separator, so the 9 bytes of an image
        // descriptor must follow.
        uint8_t descriptor[9];
        stream.ReadBuffer(descriptor, 9);
        // Sizes are stored low byte first: 4000 is the bytes 160 and 15, and 160 + 15 * 256 =
        // 4000.
        const size_t width = size_t(descriptor[4] | descriptor[5] << 8),
                     height = size_t(descriptor[6] | descriptor[7] << 8);
        if (descriptor[8] & 0x80) stream.Seek(3 << ((descriptor[8] & 7) + 1), TSeekOrigin::soCurrent);
        // The caller's vector keeps its capacity between frames and runs, so memory is allocated
        // only when a larger frame arrives. Afterwards it holds the last frame alone.
        pixels.assign(width * height, 0);
        // Flag 0x40 marks interlaced rows. The decoder has to leave the stream just behind the
        // image data, because the loop reads the next introducer from there.
        DecodeLZW(stream, pixels.data(), width, height, descriptor[8] & 0x40, nullptr);
        decoded += width * height;
    }
    return decoded;
}

#ifdef HAVE_GIFLIB
// Reaches the two callbacks through the UserData pointer of the giflib handle, so it must outlive
// that handle. Writing appends to Data; reading advances Position.
struct TGiflibBuffer {
    std::vector<uint8_t> Data;
    size_t Position = 0;
};

int WriteToBuffer(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* buffer = static_cast<TGiflibBuffer*>(gif->UserData);
    buffer->Data.insert(buffer->Data.end(), bytes, bytes + count);
    return count;
}

int ReadFromBuffer(GifFileType* gif, GifByteType* bytes, int count) {
    auto* buffer = static_cast<TGiflibBuffer*>(gif->UserData);
    // Position never passes the size, so the subtraction cannot wrap; at the end of the data the
    // short count tells giflib that no more is coming.
    const size_t n = std::min(size_t(count), buffer->Data.size() - buffer->Position);
    std::memcpy(bytes, buffer->Data.data() + buffer->Position, n);
    buffer->Position += n;
    return int(n);
}

ColorMapObject* GreyMap() {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    // giflib copies the colours, so the local array may go out of scope. The caller owns the map
    // and frees it with GifFreeMapObject.
    return GifMakeMapObject(256, colours);
}

// A GIF file of the frames, written by giflib, each frame with a graphic control extension.
std::vector<uint8_t> EncodeGiflib(const std::vector<TFrame>& frames) {
    TGiflibBuffer buffer;
    int error = 0;
    GifFileType* gif = EGifOpen(&buffer, WriteToBuffer, &error);
    // Must come before the screen descriptor, because giflib writes the version signature together
    // with it.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GreyMap();
    EGifPutScreenDesc(gif, frames[0].Width, frames[0].Height, 8, 0, map);
    for (const auto& frame : frames) {
        // A single frame gets no extension. GiflibDataSize relies on this: it subtracts a fixed 13
        // + 768 + 10 + 1 bytes from the size of a one-frame file.
        if (frames.size() > 1) {
            GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 4, NO_TRANSPARENT_COLOR};
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        }
        EGifPutImageDesc(gif, 0, 0, frame.Width, frame.Height, false, nullptr);
        for (int y = 0; y < frame.Height; ++y)
            EGifPutLine(gif, const_cast<GifPixelType*>(frame.Pixels.data() + size_t(y) * size_t(frame.Width)),
                        frame.Width);
    }
    // Closing writes the trailer, so the buffer is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    // A member of a local is not moved implicitly on return; without std::move the whole file
    // would be copied.
    return std::move(buffer.Data);
}

// Only the image data giflib writes for one frame: the file less header, table, descriptor, trailer.
size_t GiflibDataSize(const TFrame& frame) { return EncodeGiflib({frame}).size() - 13 - 768 - 10 - 1; }

size_t DecodeFileGiflib(const std::vector<uint8_t>& file) {
    TGiflibBuffer buffer{file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&buffer, ReadFromBuffer, &error);
    DGifSlurp(gif);
    size_t decoded = 0;
    // The sizes must be summed before DGifCloseFile, which frees the saved images.
    for (int i = 0; i < gif->ImageCount; ++i)
        decoded += size_t(gif->SavedImages[i].ImageDesc.Width) * size_t(gif->SavedImages[i].ImageDesc.Height);
    DGifCloseFile(gif, &error);
    return decoded;
}
#endif

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main(int argc, char** argv) {
    const int runs = 9;
    const TFrame photo = Photographic(4000, 3000, 1);
    const TFrame flat = FlatColour(4000, 3000);
    std::vector<TFrame> animation;
    for (int i = 0; i < 40; ++i) animation.push_back(Photographic(480, 360, 10 + unsigned(i)));
    const double photoPixels = 4000.0 * 3000.0, animationPixels = 40.0 * 480 * 360;

    std::printf("LZW decoding\n");
#ifdef HAVE_GIFLIB
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> files{
        {"4000 x 3000 photographic frame", EncodeGiflib({photo})},
        {"animation, 40 frames of 480 x 360", EncodeGiflib(animation)},
    };
#else
    TLZWEncoder writer;
    auto wrap = [&](const TFrame& frame) {
        std::vector<uint8_t> file{'G',
                                  'I',
                                  'F',
                                  '8',
                                  '9',
                                  'a',
                                  uint8_t(frame.Width),
                                  uint8_t(frame.Width >> 8),
                                  uint8_t(frame.Height),
                                  uint8_t(frame.Height >> 8),
                                  0,
                                  0,
                                  0,
                                  0x2C,
                                  0,
                                  0,
                                  0,
                                  0,
                                  uint8_t(frame.Width),
                                  uint8_t(frame.Width >> 8),
                                  uint8_t(frame.Height),
                                  uint8_t(frame.Height >> 8),
                                  0};
        const auto data = EncodeOurs(writer, frame);
        file.insert(file.end(), data.begin(), data.end());
        file.push_back(0x3B);
        return file;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> files{
        {"4000 x 3000 photographic frame", wrap(photo)}};
#endif
    for (const auto& [name, file] : files) {
        std::vector<uint8_t> pixels;
        size_t oursCount = 0, theirsCount = 0;
        std::function<void()> giflib;
#ifdef HAVE_GIFLIB
        giflib = [&] { theirsCount = DecodeFileGiflib(file); };
#endif
        const auto [ours, theirs] = BestSecondsInTurns(
            runs, [&] { oursCount = DecodeFileOurs(file, pixels); }, giflib);
#ifdef HAVE_GIFLIB
        if (oursCount != theirsCount) std::printf("  (pixel counts differ: %zu, %zu)\n", oursCount, theirsCount);
#endif
        (void)theirsCount;
        Report(name, double(oursCount), ours, theirs);
    }
    // The whole reader: every block parsed into a document, frames decoded into their pixel stores.
    std::printf("GIF reading into a document\n");
    for (const auto& [name, file] : files) {
        size_t oursCount = 0;
        std::function<void()> giflib;
#ifdef HAVE_GIFLIB
        giflib = [&] { DecodeFileGiflib(file); };
#endif
        const auto [ours, theirs] = BestSecondsInTurns(
            runs,
            [&] {
                TMemoryStream stream(file);
                TGIFImage document;
                document.LoadFromStream(stream);
                oursCount = 0;
                for (int i = 0; i < document.Images().Count(); ++i) oursCount += document.Images().Frame(i)->DataSize();
            },
            giflib);
        Report(name, double(oursCount), ours, theirs);
    }
    // The decoded pixels are the frame's: a check that the figures measure real work.
    {
        std::vector<uint8_t> pixels;
        DecodeFileOurs(files[0].second, pixels);
        if (pixels != photo.Pixels) std::printf("  (decoded pixels differ from the frame!)\n");
    }

    std::printf("LZW encoding\n");
    for (const auto* frame : {&photo, &flat}) {
        const char* name = frame == &photo ? "4000 x 3000 photographic frame" : "4000 x 3000 flat-colour frame";
        std::vector<uint8_t> data;
        TLZWEncoder encoder;
        std::function<void()> giflib;
        size_t theirsSize = 0;
#ifdef HAVE_GIFLIB
        giflib = [&] { EncodeGiflib({*frame}); };
        theirsSize = GiflibDataSize(*frame);
#endif
        const auto [ours, theirs] = BestSecondsInTurns(
            runs, [&] { data = EncodeOurs(encoder, *frame); }, giflib);
        Report(name, photoPixels, ours, theirs);
        TRLEEncoder rle;
        const size_t rleSize = EncodeOurs(rle, *frame).size();
        std::printf("%-44s LZW %zu bytes, giflib %zu bytes (%+.3f%%), run-length %zu bytes\n", "  sizes", data.size(),
                    theirsSize,
                    theirsSize ? 100.0 * (double(data.size()) - double(theirsSize)) / double(theirsSize) : 0.0,
                    rleSize);
    }
    // Real frames: the first frame of each file named, its pixels as the reader left them.
    for (int a = 1; a < argc; ++a) {
        TGIFImage document;
        document.LoadFromFile(argv[a]);
        const TGIFSubImage* first = document.Images().Frame(0);
        const TFrame frame{first->Width(), first->Height(),
                           std::vector<uint8_t>(first->Pixels(), first->Pixels() + first->DataSize())};
        std::vector<uint8_t> data;
        TLZWEncoder encoder;
        std::function<void()> giflib;
        const std::string name = std::string(argv[a]).substr(std::string(argv[a]).rfind('/') + 1) + ", " +
                                 std::to_string(frame.Width) + " x " + std::to_string(frame.Height);
#ifdef HAVE_GIFLIB
        giflib = [&] { EncodeGiflib({frame}); };
        // giflib's image data is the file from the descriptor's end to the trailer.
        const std::vector<uint8_t> theirs = EncodeGiflib({frame});
        data = EncodeOurs(encoder, frame);
        if (!std::equal(data.begin(), data.end(), theirs.begin() + 13 + 768 + 10) ||
            data.size() != theirs.size() - 13 - 768 - 10 - 1)
            std::printf("  (%s: the image data differs from giflib's!)\n", name.c_str());
#endif
        const auto [ours, theirsTime] = BestSecondsInTurns(
            runs, [&] { data = EncodeOurs(encoder, frame); }, giflib);
        Report(name.c_str(), double(frame.Width) * frame.Height, ours, theirsTime);
    }
    const double rleSeconds = BestSeconds(runs, [&] {
        TRLEEncoder rle;
        EncodeOurs(rle, photo);
    });
    Report("run-length encoder, photographic frame", photoPixels, rleSeconds, 0);
    (void)animationPixels;
    return 0;
}
