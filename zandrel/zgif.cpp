// The C interface over composed frames and the animation writer. Every entry point catches what the
// library raises and turns it into a status and a message: nothing is thrown across it.
#include "zandrel/zgif.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "frames/AnimationWriter.h"
#include "frames/ComposedFrames.h"
#include "frames/GIFImage.h"
#include "frames/GIFSubImage.h"
#include "gif/GIFException.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "zandrel/version.h"

// The C interface is global by nature; everything behind it is the library's.
using namespace zandrel;

// Composer is built from Document and declared after it, so it is destroyed first. FrameCount and
// LoopCount are settled once while opening, and the query functions then answer from them without
// touching the frames.
struct zgif_decoder {
    std::unique_ptr<TGIFImage> Document;
    std::unique_ptr<TFrameComposer> Composer;
    TComposeOptions Options;
    int FrameCount = 0;
    int LoopCount = -1;
    std::string Error;
};

// Options are the settings Writer was built with; Reconfigure replaces the two together.
struct zgif_encoder {
    std::string Path;  // empty for an encoder into memory
    TAnimationWriteOptions Options;
    std::unique_ptr<TAnimationWriter> Writer;
    std::string Error;
};

namespace {

struct TFailure {
    int Code;
    std::string Message;
};

// The status depends on the wording of the message: rephrasing a library error that says "too
// large" changes the code a C caller receives.
bool TooLarge(const std::string& message) { return message.find("too large") != std::string::npos; }

// What the exception being handled means for a C caller.
TFailure CurrentFailure() {
    try {
        // Rethrowing needs an exception in flight, so this may only be called from a catch block;
        // elsewhere it ends in std::terminate. The first handler that fits wins, so the specific
        // types have to stay above the general ones.
        throw;
    } catch (const EFOpenError& e) {
        return {ZGIF_ERROR_FILE, e.Message()};
    } catch (const EFCreateError& e) {
        return {ZGIF_ERROR_FILE, e.Message()};
    } catch (const EReadError& e) {
        // Files are read whole before they are parsed: a read that runs out is data cut short.
        return {ZGIF_ERROR_FORMAT, e.Message()};
    } catch (const EStreamError& e) {
        return {ZGIF_ERROR_FILE, e.Message()};
    } catch (const EOutOfMemory& e) {
        return {ZGIF_ERROR_TOO_LARGE, e.Message()};
    } catch (const GIFException& e) {
        return {TooLarge(e.Message()) ? ZGIF_ERROR_TOO_LARGE : ZGIF_ERROR_FORMAT, e.Message()};
    } catch (const Exception& e) {
        return {TooLarge(e.Message()) ? ZGIF_ERROR_TOO_LARGE : ZGIF_ERROR_FAILED, e.Message()};
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception and would be answered as a plain failure if
        // the next handler came first.
        return {ZGIF_ERROR_TOO_LARGE, "Out of memory"};
    } catch (const std::exception& e) {
        return {ZGIF_ERROR_FAILED, e.what()};
    } catch (...) {
        return {ZGIF_ERROR_FAILED, "Unknown error"};
    }
}

void Report(zgif_error* error, int code, const std::string& message) {
    if (!error) return;
    error->code = code;
    // One byte is kept for the terminating zero; a longer message is cut to fit the caller's fixed
    // array.
    const size_t n = std::min(message.size(), sizeof error->message - 1);
    std::memcpy(error->message, message.data(), n);
    error->message[n] = '\0';
}

// Runs action on a handle; a failure is kept as the handle's message and answered as its status.
template <class Handle, class Action>
int Guarded(Handle* handle, Action&& action) {
    // Without a handle there is nowhere to keep a message, so the caller gets the status alone.
    if (!handle) return ZGIF_ERROR_ARGUMENT;
    try {
        // The message describes the latest guarded call only: after a success it is empty.
        handle->Error.clear();
        // The action's own result is passed through, which is how zgif_decoder_next_frame can
        // answer 1 or 0 as well as a status.
        return action();
    } catch (...) {
        // Building the failure copies a string and may itself run out of memory; the inner try
        // keeps that from leaving the C interface.
        try {
            TFailure failure = CurrentFailure();
            handle->Error = std::move(failure.Message);
            return failure.Code;
        } catch (...) {
            return ZGIF_ERROR_TOO_LARGE;
        }
    }
}

// For refusals found by a check, with no exception involved. Inside Guarded the message survives,
// because Guarded clears it before the action runs, not after.
int Refuse(std::string& error, int code, const char* message) {
    error = message;
    return code;
}

// Shared by both ways of opening, which differ only in load. The decoder stays in a unique_ptr
// until every step has succeeded, so a failure on the way frees what was built and the caller gets
// null with the reason in error.
zgif_decoder* OpenDecoder(zgif_error* error, const std::function<void(TGIFImage&)>& load) {
    Report(error, ZGIF_OK, "");
    try {
        auto decoder = std::make_unique<zgif_decoder>();
        decoder->Document = std::make_unique<TGIFImage>();
        // Warnings are the reader's leniencies; a C caller gets the pictures, not a log.
        decoder->Document->WarningHandler = [](TObject*, int, const std::string&) {};
        load(*decoder->Document);
        const TGIFImageList& frames = decoder->Document->Images();
        // Counting stops at the first empty frame: with frames full, full, empty, full the count
        // is 2.
        while (decoder->FrameCount < frames.Count() && !frames.Frame(decoder->FrameCount)->Empty())
            ++decoder->FrameCount;
        decoder->LoopCount = LoopCountOf(*decoder->Document);
        // The composer comes last, when the document it works on has been loaded.
        decoder->Composer = std::make_unique<TFrameComposer>(*decoder->Document, decoder->Options);
        return decoder.release();
    } catch (...) {
        try {
            const TFailure failure = CurrentFailure();
            Report(error, failure.Code, failure.Message);
        } catch (...) {
            Report(error, ZGIF_ERROR_TOO_LARGE, "Out of memory");
        }
        return nullptr;
    }
}

// A null path leaves Path empty, which marks an encoder into memory. The file is not touched here:
// the path is only stored, and first used when the encoder is closed.
zgif_encoder* OpenEncoder(const char* path, zgif_error* error) {
    Report(error, ZGIF_OK, "");
    try {
        auto encoder = std::make_unique<zgif_encoder>();
        if (path) encoder->Path = path;
        encoder->Writer = std::make_unique<TAnimationWriter>(encoder->Options);
        return encoder.release();
    } catch (...) {
        Report(error, ZGIF_ERROR_TOO_LARGE, "Out of memory");
        return nullptr;
    }
}

// Settings are taken before the first frame: the writer is made anew with them.
template <class Change>
int Reconfigure(zgif_encoder* encoder, Change&& change) {
    if (encoder->Writer->FrameCount() > 0)
        return Refuse(encoder->Error, ZGIF_ERROR_STATE, "Settings must be made before the first frame");
    // The change is made on a copy and the new writer is built from it before anything is stored.
    // If either step throws, the encoder keeps its old writer and the settings that belong to it.
    TAnimationWriteOptions options = encoder->Options;
    change(options);
    encoder->Writer = std::make_unique<TAnimationWriter>(options);
    encoder->Options = options;
    return ZGIF_OK;
}

// Writes the encoder's animation with write, frees the encoder, and reports.
template <class Write>
int CloseEncoder(zgif_encoder* encoder, zgif_error* error, Write&& write) {
    Report(error, ZGIF_OK, "");
    if (!encoder) {
        Report(error, ZGIF_ERROR_ARGUMENT, "No encoder");
        return ZGIF_ERROR_ARGUMENT;
    }
    // Ownership is taken before anything can fail, so the encoder is gone after every close, a
    // failed one included, and the caller must not use the handle again.
    const std::unique_ptr<zgif_encoder> owned(encoder);
    const int status = Guarded(encoder, [&]() -> int { return write(*encoder->Writer); });
    // The message has to be copied out now, since it lives in the encoder that is freed on return.
    if (status != ZGIF_OK) Report(error, status, encoder->Error);
    return status;
}

}  // namespace

extern "C" {

const char* zgif_version(void) { return ZANDREL_VERSION_STRING; }

const char* zgif_status_name(int code) {
    switch (code) {
        case ZGIF_OK: return "no error";
        case ZGIF_ERROR_ARGUMENT: return "invalid argument";
        case ZGIF_ERROR_FILE: return "file error";
        case ZGIF_ERROR_FORMAT: return "invalid GIF data";
        case ZGIF_ERROR_TOO_LARGE: return "too large";
        case ZGIF_ERROR_BUFFER: return "buffer too small";
        case ZGIF_ERROR_STATE: return "invalid state";
        case ZGIF_ERROR_FAILED: return "failed";
        default: return "unknown status";
    }
}

// Releases what zgif_encoder_close_memory allocated with std::malloc. Going through the library
// keeps both calls in the same C runtime; null is allowed.
void zgif_free(void* memory) { std::free(memory); }

zgif_decoder* zgif_decoder_open_memory(const void* data, size_t size, zgif_error* error) {
    // Null with size 0 is let through as empty input, and the loader decides what that means.
    if (!data && size > 0) {
        Report(error, ZGIF_ERROR_ARGUMENT, "No data");
        return nullptr;
    }
    return OpenDecoder(error, [&](TGIFImage& document) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied, so the caller may free or reuse its buffer once the call returns.
        TMemoryStream stream(std::vector<uint8_t>(bytes, bytes + size));
        document.LoadFromStream(stream);
    });
}

zgif_decoder* zgif_decoder_open_file(const char* path, zgif_error* error) {
    if (!path) {
        Report(error, ZGIF_ERROR_ARGUMENT, "No file name");
        return nullptr;
    }
    return OpenDecoder(error, [&](TGIFImage& document) { document.LoadFromFile(path); });
}

void zgif_decoder_close(zgif_decoder* decoder) { delete decoder; }

// These queries bypass Guarded: they leave the last error message alone, and a null decoder gets a
// fixed answer, 0 here and -1 for the loop count.
int zgif_decoder_width(const zgif_decoder* decoder) { return decoder ? decoder->Document->Width() : 0; }
int zgif_decoder_height(const zgif_decoder* decoder) { return decoder ? decoder->Document->Height() : 0; }
int zgif_decoder_frame_count(const zgif_decoder* decoder) { return decoder ? decoder->FrameCount : 0; }
int zgif_decoder_loop_count(const zgif_decoder* decoder) { return decoder ? decoder->LoopCount : -1; }

int zgif_decoder_set_background(zgif_decoder* decoder, int use_background_colour) {
    return Guarded(decoder, [&]() -> int {
        decoder->Options.Uncovered =
            use_background_colour ? TUncoveredArea::BackgroundColor : TUncoveredArea::Transparent;
        // The options are handed over at construction, so a change needs a new composer. Frames
        // then start over, as after opening.
        decoder->Composer = std::make_unique<TFrameComposer>(*decoder->Document, decoder->Options);
        return ZGIF_OK;
    });
}

int zgif_decoder_next_frame(zgif_decoder* decoder, uint8_t* rgba, size_t rgba_size, int* delay_cs) {
    return Guarded(decoder, [&]() -> int {
        // Each side is widened before multiplying, because 65535 * 65535 is already 4294836225,
        // past a 32-bit int. A 640 by 480 picture needs 1228800 bytes.
        const size_t needed =
            static_cast<size_t>(decoder->Document->Width()) * static_cast<size_t>(decoder->Document->Height()) * 4;
        if (!rgba && needed > 0) return Refuse(decoder->Error, ZGIF_ERROR_ARGUMENT, "No pixel buffer");
        // Both buffer checks come before Next(), so a refused call does not use up a frame: the
        // caller can repeat it with a larger buffer and get the same one.
        if (rgba_size < needed)
            return Refuse(decoder->Error, ZGIF_ERROR_BUFFER, "The pixel buffer is smaller than width * height * 4");
        if (!decoder->Composer->Next()) return 0;
        const TComposedFrame& frame = decoder->Composer->Current();
        // A picture without area needs no bytes and may come with a null buffer, which memcpy must
        // not be given.
        if (needed > 0) std::memcpy(rgba, frame.Rgba.data(), needed);
        if (delay_cs) *delay_cs = frame.Delay;
        return 1;
    });
}

int zgif_decoder_rewind(zgif_decoder* decoder) {
    return Guarded(decoder, [&]() -> int {
        decoder->Composer->Rewind();
        return ZGIF_OK;
    });
}

// The text belongs to the decoder: the next guarded call on it may change it, and closing frees
// it.
const char* zgif_decoder_error_message(const zgif_decoder* decoder) {
    return decoder ? decoder->Error.c_str() : "No decoder";
}

zgif_encoder* zgif_encoder_open_file(const char* path, zgif_error* error) {
    // An empty name is refused because an empty Path means memory; such an encoder could never be
    // closed into a file.
    if (!path || !*path) {
        Report(error, ZGIF_ERROR_ARGUMENT, "No file name");
        return nullptr;
    }
    return OpenEncoder(path, error);
}

zgif_encoder* zgif_encoder_open_memory(zgif_error* error) { return OpenEncoder(nullptr, error); }

int zgif_encoder_set_loop_count(zgif_encoder* encoder, int loop_count) {
    return Guarded(encoder, [&]() -> int {
        // The upper bound is what the two-byte count of a GIF's loop extension can hold: 65535
        // passes, 65536 is refused.
        if (loop_count < -1 || loop_count > 0xFFFF)
            return Refuse(encoder->Error, ZGIF_ERROR_ARGUMENT, "Loop count must be -1 to 65535");
        return Reconfigure(encoder, [&](TAnimationWriteOptions& options) { options.LoopCount = loop_count; });
    });
}

int zgif_encoder_set_optimize(zgif_encoder* encoder, int optimize) {
    return Guarded(encoder, [&]() -> int {
        return Reconfigure(encoder, [&](TAnimationWriteOptions& options) { options.Optimize = optimize != 0; });
    });
}

int zgif_encoder_set_reduction(zgif_encoder* encoder, int method, int dither, int bits) {
    return Guarded(encoder, [&]() -> int {
        // The bounds name the last method and the last dither style, so the casts below stay
        // within the enums. An enumerator added after either one is refused until its bound is
        // moved.
        if (method < -1 || method > static_cast<int>(TReductionMethod::OctreeWithSystemColors) || dither < 0 ||
            dither > static_cast<int>(TDitherStyle::Burkes) || bits < 0 || bits > 8)
            return Refuse(encoder->Error, ZGIF_ERROR_ARGUMENT, "Unknown reduction method, dither style or bit count");
        return Reconfigure(encoder, [&](TAnimationWriteOptions& options) {
            // A method of -1 leaves the option without a value, also when an earlier call had
            // chosen one.
            options.Method = std::nullopt;
            if (method >= 0) options.Method = static_cast<TReductionMethod>(method);
            options.Dither = static_cast<TDitherStyle>(dither);
            options.BitCount = bits;
        });
    });
}

int zgif_encoder_add_frame(zgif_encoder* encoder, const uint8_t* rgba, int width, int height, int delay_cs) {
    return Guarded(encoder, [&]() -> int {
        if (!rgba) return Refuse(encoder->Error, ZGIF_ERROR_ARGUMENT, "No pixels");
        // The sizes are passed on unchecked here; what AddFrame throws becomes the status. Once a
        // frame is in, Reconfigure refuses further settings.
        encoder->Writer->AddFrame(rgba, width, height, delay_cs);
        return ZGIF_OK;
    });
}

int zgif_encoder_close(zgif_encoder* encoder, zgif_error* error) {
    return CloseEncoder(encoder, error, [&](TAnimationWriter& writer) -> int {
        // Closing the wrong way is an error, yet the encoder is freed all the same, and its frames
        // are lost.
        if (encoder->Path.empty())
            return Refuse(encoder->Error, ZGIF_ERROR_STATE, "An encoder into memory is closed with its data");
        writer.SaveToFile(encoder->Path);
        return ZGIF_OK;
    });
}

int zgif_encoder_close_memory(zgif_encoder* encoder, void** data, size_t* size, zgif_error* error) {
    // Cleared before anything can fail, so after an error the caller holds null and 0 and may
    // still pass the pointer to zgif_free.
    if (data) *data = nullptr;
    if (size) *size = 0;
    return CloseEncoder(encoder, error, [&](TAnimationWriter& writer) -> int {
        // Checked inside the action rather than at the top, so that even this mistake frees the
        // encoder.
        if (!data || !size) return Refuse(encoder->Error, ZGIF_ERROR_ARGUMENT, "No place for the data");
        if (!encoder->Path.empty())
            return Refuse(encoder->Error, ZGIF_ERROR_STATE, "An encoder into a file is closed without data");
        const std::vector<uint8_t> bytes = writer.SaveToMemory();
        // malloc(0) may answer null, which the next line would take for a lack of memory; asking
        // for one byte keeps the two apart.
        void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
        // Guarded catches this and answers ZGIF_ERROR_TOO_LARGE.
        if (!copy) throw std::bad_alloc();
        std::memcpy(copy, bytes.data(), bytes.size());
        *data = copy;
        *size = bytes.size();
        return ZGIF_OK;
    });
}

// Gives up an encoder without writing anything. It takes the place of a close and must not follow
// one, since closing has already freed the handle.
void zgif_encoder_discard(zgif_encoder* encoder) { delete encoder; }

const char* zgif_encoder_error_message(const zgif_encoder* encoder) {
    return encoder ? encoder->Error.c_str() : "No encoder";
}

}  // extern "C"
