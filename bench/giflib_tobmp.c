/* The peer of GIF to BMP conversion in the benchmarks: giflib reads a GIF up to its first frame and
   the program writes that frame as an 8-bit BMP (the 256-entry colour table, rows bottom-up, each padded
   to four bytes), the same file `zandrel /a` writes for a one-frame picture or an animation whose first
   frame covers the screen. Only the first frame is decoded, as the converter does. */
#include <gif_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static int fail(const char* what, int error) {
    fprintf(stderr, "giflib_tobmp: %s: %s\n", what, GifErrorString(error));
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: giflib_tobmp IN.gif OUT.bmp\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (!gif) return fail(argv[1], error);
    GifRecordType record;
    do {
        if (DGifGetRecordType(gif, &record) != GIF_OK) return fail(argv[1], gif->Error);
        if (record == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return fail(argv[1], gif->Error);
            while (block && DGifGetExtensionNext(gif, &block) == GIF_OK && block) {
            }
        }
    } while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE);
    if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) return fail(argv[1], gif->Error);

    const int width = gif->SWidth, height = gif->SHeight;
    const GifImageDesc* desc = &gif->Image;
    const ColorMapObject* map = desc->ColorMap ? desc->ColorMap : gif->SColorMap;
    const size_t stride = ((size_t)width + 3) & ~(size_t)3;
    uint8_t* pixels = calloc((size_t)height, stride);
    uint8_t* line = malloc((size_t)desc->Width + 1);
    if (!pixels || !line) return 1;
    memset(pixels, gif->SBackGroundColor, (size_t)height * stride);
    static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (desc->Interlace ? 4 : 1); ++pass)
        for (int y = desc->Interlace ? starts[pass] : 0; y < desc->Height; y += desc->Interlace ? steps[pass] : 1) {
            if (DGifGetLine(gif, line, desc->Width) != GIF_OK) return fail(argv[1], gif->Error);
            const int row = desc->Top + y;
            if (row >= height) continue;
            for (int x = 0; x < desc->Width && desc->Left + x < width; ++x) {
                /* The rows of a BMP go bottom-up; the padding bytes stay 0. */
                pixels[(size_t)(height - 1 - row) * stride + (size_t)(desc->Left + x)] = line[x];
            }
        }
    for (int y = 0; y < height; ++y) memset(pixels + (size_t)y * stride + width, 0, stride - (size_t)width);

    uint8_t header[54 + 1024];
    memset(header, 0, sizeof header);
    const uint32_t imageSize = (uint32_t)(stride * (size_t)height);
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, 54 + 1024 + imageSize);
    put32(header + 10, 54 + 1024);
    put32(header + 14, 40);
    put32(header + 18, (uint32_t)width);
    put32(header + 22, (uint32_t)height);
    header[26] = 1;
    header[28] = 8;
    put32(header + 34, imageSize);
    put32(header + 46, 256);
    for (int i = 0; map && i < map->ColorCount && i < 256; ++i) {
        header[54 + 4 * i] = map->Colors[i].Blue;
        header[54 + 4 * i + 1] = map->Colors[i].Green;
        header[54 + 4 * i + 2] = map->Colors[i].Red;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out || fwrite(header, 1, sizeof header, out) != sizeof header ||
        fwrite(pixels, 1, imageSize, out) != imageSize || fclose(out) != 0) {
        fprintf(stderr, "giflib_tobmp: cannot write %s\n", argv[2]);
        return 1;
    }
    free(line);
    free(pixels);
    DGifCloseFile(gif, &error);
    return 0;
}
