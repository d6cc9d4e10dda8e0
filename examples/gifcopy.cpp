// A program on the codec alone: it includes only gif/ headers and links only the codec library.
//   gifcopy IN.gif OUT.gif       reads a GIF, writes it again, and reads the copy back to check it
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "gif/GIFDocument.h"

namespace zandrel {

namespace {

bool SameFrames(const TGIFDocument& a, const TGIFDocument& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Images().Count() != b.Images().Count()) return false;
    for (int i = 0; i < a.Images().Count(); ++i) {
        const TGIFFrame* x = a.Images().Frame(i);
        const TGIFFrame* y = b.Images().Frame(i);
        if (x->Left() != y->Left() || x->Top() != y->Top() || x->Width() != y->Width() || x->Height() != y->Height() ||
            x->DataSize() != y->DataSize())
            return false;
        if (x->DataSize() > 0 && std::memcmp(x->Pixels(), y->Pixels(), static_cast<size_t>(x->DataSize())) != 0)
            return false;
    }
    return true;
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gifcopy IN.gif OUT.gif\n");
        return 2;
    }
    try {
        TGIFDocument document;
        document.WarningHandler = [&](TObject*, int, const std::string& message) {
            std::fprintf(stderr, "%s: warning: %s\n", argv[1], message.c_str());
        };
        document.LoadFromFile(argv[1]);
        document.SaveToFile(argv[2]);
        TGIFDocument copy;
        copy.LoadFromFile(argv[2]);
        if (!SameFrames(document, copy)) {
            std::fprintf(stderr, "%s: the copy reads back different\n", argv[2]);
            return 1;
        }
        std::printf("%s: %d x %d, %d frame(s) copied\n", argv[2], copy.Width(), copy.Height(), copy.Images().Count());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gifcopy: %s\n", e.what());
        return 1;
    }
}
