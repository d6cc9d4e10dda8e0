/*
 * Holds the one TImageFiles shared by default, made on first use.
 */
#include "converter/ImageFiles.h"

namespace zandrel {

TImageFiles& DefaultImageFiles() {
    static TImageFiles files;
    return files;
}

}  // namespace zandrel
