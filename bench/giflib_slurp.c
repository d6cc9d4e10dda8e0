/* The peer the animation benchmark measures against: giflib reading a whole file with DGifSlurp
   (every frame decoded into memory, as our reader does), then a line about what it read. */
#include <gif_lib.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: giflib_slurp FILE.gif\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (!gif) {
        fprintf(stderr, "giflib_slurp: %s\n", GifErrorString(error));
        return 1;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        fprintf(stderr, "giflib_slurp: %s\n", GifErrorString(gif->Error));
        DGifCloseFile(gif, &error);
        return 1;
    }
    unsigned long sum = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage* image = &gif->SavedImages[i];
        const long size = (long)image->ImageDesc.Width * image->ImageDesc.Height;
        for (long p = 0; p < size; p += 4096) sum += image->RasterBits[p];
    }
    printf("%d x %d, %d frames, %lu\n", gif->SWidth, gif->SHeight, gif->ImageCount, sum);
    DGifCloseFile(gif, &error);
    return 0;
}
