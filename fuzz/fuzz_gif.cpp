// Feeds arbitrary bytes to the GIF reader, the codec alone. Any GIF error is an expected outcome; a
// crash, a read outside a buffer, a leak or a hang is a finding.
// Reading without pixels must report what the full read reports, and whatever the reader accepts
// must be written and read back as the same document. Rendering and optimising what was read is
// fuzz_gif_render's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/ReadKeepingData.h"
#include "gif/GIFDocument.h"
#include "gif/GIFDocumentDifference.h"
#include "platform/Errors.h"
#include "tests/OneProcessor.h"

namespace zandrel {

namespace {

// Written (with the options given, else the document's own) and read back, the document is the same.
void SameWhenWritten(TGIFDocument& document, const TGIFWriteOptions* options) {
    TMemoryStream written;
    TGIFDocument copy;
    try {
        if (options)
            document.SaveToStream(written, *options);
        else
            document.SaveToStream(written);
        written.SetPosition(0);
        copy.LoadFromStream(written);
    } catch (const Exception&) {
        __builtin_trap();
    }
    if (!DocumentDifference(document, copy).empty()) __builtin_trap();
}

// What a read of the bytes told: its error (empty for none), its warnings with their senders, and
// where it left the stream.
struct TReadOutcome {
    std::string Error;
    std::vector<std::string> Warnings;
    int64_t Position = 0;
    bool operator==(const TReadOutcome&) const = default;
};

TReadOutcome ReadInto(TGIFDocument& document, const uint8_t* data, size_t size) {
    TReadOutcome outcome;
    document.WarningHandler = [&](TObject* sender, int, const std::string& message) {
        outcome.Warnings.push_back(std::string(sender ? sender->ClassName() : "") + message);
    };
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        document.LoadFromStream(stream);
    } catch (const Exception& e) {
        outcome.Error = e.Message();
    }
    outcome.Position = stream.Position();
    document.WarningHandler = nullptr;
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Frames of up to 64 KiB pixels each: a short input may declare 65535 x 65535 frames, and
    // thousands of them, which would only measure the machine's memory.
    GIFMaxPixelStoreSize = 1 << 16;
    TGIFDocument document;
    const TReadOutcome read = ReadInto(document, data, size);
    // A failed read puts the stream back where loading began.
    if (!read.Error.empty() && read.Position != 0) __builtin_trap();
    {
        TGIFDocument bare;
        bare.ReadPixels = false;
        if (ReadInto(bare, data, size) != read || bare.Images().Count() != document.Images().Count()) __builtin_trap();
        for (int i = 0; i < bare.Images().Count(); ++i) {
            const TGIFFrame* a = document.Images().Frame(i);
            const TGIFFrame* b = bare.Images().Frame(i);
            if (!b->Empty() || b->Pixels() || a->Width() != b->Width() || a->Height() != b->Height() ||
                a->Left() != b->Left() || a->Top() != b->Top() || a->Extensions().Count() != b->Extensions().Count())
                __builtin_trap();
        }
    }
    // On one processor every frame is decoded at its turn; with several, frames are decoded ahead on
    // threads: the same frames, pixels, warnings, error and position either way.
    {
        TOneProcessor one;
        TGIFDocument alone;
        if (ReadInto(alone, data, size) != read || alone.Images().Count() != document.Images().Count())
            __builtin_trap();
        for (int i = 0; i < alone.Images().Count(); ++i) {
            const TGIFFrame* a = document.Images().Frame(i);
            const TGIFFrame* b = alone.Images().Frame(i);
            if (a->DataSize() != b->DataSize() || !a->Pixels() != !b->Pixels() ||
                (a->Pixels() && !std::equal(a->Pixels(), a->Pixels() + a->DataSize(), b->Pixels())))
                __builtin_trap();
        }
    }
    // A file the strict reader takes needs no leniency: the tolerant reader read it without an error or
    // a warning, into as many frames and as far.
    {
        TGIFDocument strict;
        strict.ReadOptions.Quirks = TGIFReadQuirks::Strict();
        TMemoryStream strictStream(std::vector<uint8_t>(data, data + size));
        bool accepted = true;
        try {
            strict.LoadFromStream(strictStream);
        } catch (const Exception&) {
            accepted = false;
            if (strictStream.Position() != 0) __builtin_trap();
        }
        if (accepted &&
            (!read.Error.empty() || !read.Warnings.empty() || strict.Images().Count() != document.Images().Count() ||
             strictStream.Position() != read.Position))
            __builtin_trap();
    }
    // Whatever was read must hold together.
    uint64_t pixels = 0;
    for (int i = 0; i < document.Images().Count(); ++i) {
        TGIFFrame* frame = document.Images().Frame(i);
        if (!frame->Empty() && frame->DataSize() != uint64_t{frame->Width()} * frame->Height()) __builtin_trap();
        TGIFColorMap& table = frame->ActiveColorTable();
        if (table.EntryCount() > 0 && frame->DataSize() > 0)
            (void)table.ColorAt(frame->Pixels()[frame->DataSize() - 1]);
        pixels += frame->DataSize();
    }
    if (pixels > (1 << 14) ||
        uint64_t{document.Header().LogicalScreenWidth} * document.Header().LogicalScreenHeight > (1 << 14))
        return 0;

    // Whatever the reader accepted, the writer writes, in each of its ways, and the reader reads that
    // back as the same document: codes as wide as the table or as narrow as the pixels, run-length
    // codes, and each frame's own image data as the file held it (as zgif optimize reads files).
    if (read.Error.empty() && !document.IsEmpty()) {
        TGIFWriteOptions narrow, runLength;
        narrow.FitCodeSizes = true;
        runLength.DataEncoding = 1;
        SameWhenWritten(document, nullptr);
        SameWhenWritten(document, &narrow);
        SameWhenWritten(document, &runLength);
        TGIFDocument kept;
        if (!ReadKeepingData(kept, data, size) || !DocumentDifference(document, kept).empty()) __builtin_trap();
        SameWhenWritten(kept, nullptr);
    }
    return 0;
}

}  // namespace zandrel
