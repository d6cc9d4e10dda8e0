/** \file
 * The Zandrel GIF library for C and for any language that can call C: decoding an animation to
 * composed RGBA frames, and encoding RGBA frames as an animation.
 *
 * Handles are opaque. Functions that make a handle report failure through a zgif_error the caller
 * provides (it may be NULL); functions on a handle answer a status (ZGIF_OK or a negative code)
 * whose message zgif_decoder_error_message or zgif_encoder_error_message give. No function lets
 * a C++ exception out, and none prints anything. A handle is used by one thread at a time;
 * different handles may be used on different threads at once.
 *
 * Pixels are 8-bit red, green, blue, alpha (straight, not premultiplied), rows top to bottom with
 * no padding: width * height * 4 bytes. Delays are in hundredths of a second. */
#ifndef ZANDREL_ZGIF_H
#define ZANDREL_ZGIF_H

#include <stddef.h>
#include <stdint.h>

#include "zandrel/version.h"

#if defined(_WIN32) && defined(ZGIF_BUILDING_DLL)
#define ZGIF_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(ZGIF_STATIC)
#define ZGIF_API __declspec(dllimport)
#elif defined(__GNUC__)
#define ZGIF_API __attribute__((visibility("default")))
#else
#define ZGIF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Status codes. */
enum {
    ZGIF_OK = 0,
    ZGIF_ERROR_ARGUMENT = -1,  /**< a NULL handle or pointer, a size or value out of range */
    ZGIF_ERROR_FILE = -2,      /**< a file that could not be opened, read, created or written */
    ZGIF_ERROR_FORMAT = -3,    /**< not a GIF, or a GIF the reader refuses */
    ZGIF_ERROR_TOO_LARGE = -4, /**< a picture above the pixel limit, or memory exhausted */
    ZGIF_ERROR_BUFFER = -5,    /**< the caller's buffer is smaller than the picture */
    ZGIF_ERROR_STATE = -6,     /**< a call the handle does not take now (a setting after the first frame) */
    ZGIF_ERROR_FAILED = -7     /**< anything else the library refused */
};

/** Where a function that makes a handle tells why it failed. */
typedef struct zgif_error {
    int code;          /**< ZGIF_OK when nothing failed */
    char message[512]; /**< the library's message, UTF-8, always terminated */
} zgif_error;

/** The library's version, "MAJOR.MINOR". */
ZGIF_API const char* zgif_version(void);
/** The message of a status code ("no error" for ZGIF_OK). */
ZGIF_API const char* zgif_status_name(int code);
/** Frees memory the library handed over (zgif_encoder_close_memory). */
ZGIF_API void zgif_free(void* memory);

/* ---- Decoding ---- */

typedef struct zgif_decoder zgif_decoder;

/** The whole file is read when the decoder is made; the data need not outlive the call. */
ZGIF_API zgif_decoder* zgif_decoder_open_memory(const void* data, size_t size, zgif_error* error);
/** path is UTF-8. */
ZGIF_API zgif_decoder* zgif_decoder_open_file(const char* path, zgif_error* error);
ZGIF_API void zgif_decoder_close(zgif_decoder* decoder);

/** The logical screen, the size of every composed frame. */
ZGIF_API int zgif_decoder_width(const zgif_decoder* decoder);
ZGIF_API int zgif_decoder_height(const zgif_decoder* decoder);
/** The frames with pixels before the first one without: as many as zgif_decoder_next_frame gives. */
ZGIF_API int zgif_decoder_frame_count(const zgif_decoder* decoder);
/** The file's loop count: 0 loops without end, -1 means the file has no loop block (it plays once). */
ZGIF_API int zgif_decoder_loop_count(const zgif_decoder* decoder);

/** What the area no frame has covered shows: transparent (the default) or, with a non-zero value, the
 * file's background colour, opaque. Starts the frames again from the first. */
ZGIF_API int zgif_decoder_set_background(zgif_decoder* decoder, int use_background_colour);

/** Composes the next frame into rgba (rgba_size at least width * height * 4 bytes): the whole screen
 * after that frame, disposal and transparency applied. delay_cs, when not NULL, gets the frame's
 * delay. Answers 1 for a frame, 0 after the last one, a negative status on failure. */
ZGIF_API int zgif_decoder_next_frame(zgif_decoder* decoder, uint8_t* rgba, size_t rgba_size, int* delay_cs);
/** Starts the frames again from the first. */
ZGIF_API int zgif_decoder_rewind(zgif_decoder* decoder);
/** The message of the last failure on this decoder, "" when there was none. */
ZGIF_API const char* zgif_decoder_error_message(const zgif_decoder* decoder);

/* ---- Encoding ---- */

typedef struct zgif_encoder zgif_encoder;

/** The file is written by zgif_encoder_close, through a temporary file: until then, and when
 * writing fails, any earlier file of that name stays as it was. */
ZGIF_API zgif_encoder* zgif_encoder_open_file(const char* path, zgif_error* error);
/** An encoder whose animation zgif_encoder_close_memory hands over. */
ZGIF_API zgif_encoder* zgif_encoder_open_memory(zgif_error* error);

/** 0 (the default) loops without end; -1 writes no loop block, so the animation plays once. */
ZGIF_API int zgif_encoder_set_loop_count(zgif_encoder* encoder, int loop_count);
/** Non-zero (the default): frames are cropped to what changes and repeated pixels made transparent. */
ZGIF_API int zgif_encoder_set_optimize(zgif_encoder* encoder, int optimize);
/** Colour reduction for frames of more colours than a table holds. method -1 (the default): a frame
 * of at most 256 colours (255 with transparency) keeps them exactly, others get 256 octree colours;
 * otherwise 0 keep true colour, 1 system colours, 2 halftone, 3 four greys, 4 black and white,
 * 5 256 greys, 6 the 216-colour web cube, 7 octree (2^bits colours), 8 octree with system colours.
 * dither: 0 none, 1 Floyd-Steinberg, 2 Stucki, 3 Sierra, 4 Jarvis-Judice-Ninke, 5 Stevenson-Arce,
 * 6 Burkes. */
ZGIF_API int zgif_encoder_set_reduction(zgif_encoder* encoder, int method, int dither, int bits);
/** Adds a frame; every frame has the first one's size. Pixels with alpha below 128 are transparent. */
ZGIF_API int zgif_encoder_add_frame(zgif_encoder* encoder, const uint8_t* rgba, int width, int height, int delay_cs);
/** Writes the file (an encoder of zgif_encoder_open_file) and frees the encoder, also on failure. */
ZGIF_API int zgif_encoder_close(zgif_encoder* encoder, zgif_error* error);
/** Hands over the animation (an encoder of zgif_encoder_open_memory; free *data with zgif_free) and
 * frees the encoder, also on failure. */
ZGIF_API int zgif_encoder_close_memory(zgif_encoder* encoder, void** data, size_t* size, zgif_error* error);
/** Frees the encoder without writing anything. */
ZGIF_API void zgif_encoder_discard(zgif_encoder* encoder);
ZGIF_API const char* zgif_encoder_error_message(const zgif_encoder* encoder);

#ifdef __cplusplus
}
#endif

#endif
