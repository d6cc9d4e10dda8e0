/*
 * Holds the one shared TImageFiles, built on the first call.
 */
#include "converter/ImageFiles.h"

TImageFiles& DefaultImageFiles() {
    static TImageFiles files;
    return files;
}
