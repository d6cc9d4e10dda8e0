/* Decodes GIF files through the C interface, as a C program using the installed library would:
 * OUT/NAME.rgba gets every composed frame's RGBA bytes one after the other. Each animation is also
 * encoded again into memory and decoded once more, which must give the same pictures; and the
 * interface's refusals are checked on the way. Prints what went wrong and exits 1 on any fault. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zandrel/zgif.h>

/* Takes GIF files through decoder, encoder and decoder again, and compares the two sets of
   pictures. main checks the library version and runs check_refusals once, then handles the files
   one by one, with all_frames collecting the pictures in both passes. CHECK reports a fault, adds
   to this counter and carries on, so one run can list several faults; code that depends on a
   checked result therefore needs its own guard. The counter decides the exit status at the end. */
static int faults = 0;

/* The do-while makes the macro a single statement, so it can be the unbraced body of a loop, as it
   is in main. The message arguments are evaluated only when the condition fails. */
#define CHECK(condition, ...)                                  \
    do {                                                       \
        if (!(condition)) {                                    \
            fprintf(stderr, "%s:%d: ", __FILE__, __LINE__);    \
            fprintf(stderr, __VA_ARGS__);                      \
            fputc('\n', stderr);                               \
            ++faults;                                          \
        }                                                      \
    } while (0)

/* The result points into path and is not to be freed: "a/cat.gif" gives "cat.gif", and a path
   without a slash comes back whole. */
static const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* Every frame of the decoder, one after the other, in a buffer the caller frees; NULL on a fault. */
static uint8_t* all_frames(zgif_decoder* decoder, int* count, int* delays) {
    /* Each factor is widened before multiplying, so a large picture does not overflow int. A
       picture of 5 x 4 takes 80 bytes a frame. */
    const size_t size = (size_t)zgif_decoder_width(decoder) * (size_t)zgif_decoder_height(decoder) * 4;
    const int expected = zgif_decoder_frame_count(decoder);
    /* Holds one frame more than announced, so a surplus frame lands in the buffer and is noticed
       instead of overrunning it. The last + 1 keeps the request above zero bytes. For 2 frames of
       80 bytes this is 241. */
    uint8_t* frames = malloc(size * (size_t)(expected + 1) + 1);
    int n = 0, status;
    if (!frames) return NULL;
    /* The call answers 1 for a frame, 0 at the end and another value on an error. Delays from
       index 255 on share the last slot, so the caller's array needs 256 entries. */
    while ((status = zgif_decoder_next_frame(decoder, frames + size * (size_t)n, size, &delays[n < 255 ? n : 255])) == 1) {
        /* With 2 frames announced, a third fills the spare place, n becomes 3 and the loop stops.
           Status is then still 1, so both checks below report. */
        if (++n > expected) break;
    }
    CHECK(status == 0, "next_frame answered %d: %s", status, zgif_decoder_error_message(decoder));
    CHECK(n == expected, "%d frames, frame_count said %d", n, expected);
    *count = n;
    return frames;
}

static void check_refusals(void) {
    zgif_error error;
    static const uint8_t not_gif[] = {'B', 'M', 0, 0};
    uint8_t small[4];
    zgif_decoder* decoder;
    zgif_encoder* encoder;
    static const uint8_t pixel[4] = {10, 20, 30, 255};
    void* data = NULL;
    size_t size = 0;

    CHECK(zgif_decoder_open_memory(not_gif, sizeof not_gif, &error) == NULL, "a BMP opened as GIF");
    CHECK(error.code == ZGIF_ERROR_FORMAT && error.message[0] != '\0', "code %d, '%s'", error.code, error.message);
    /* The && fixes the order: error.code is read only after the call has filled it in. */
    CHECK(zgif_decoder_open_file("/nonexistent/a.gif", &error) == NULL && error.code == ZGIF_ERROR_FILE,
          "a missing file: code %d", error.code);
    /* The last NULL shows that a caller may decline the error details. */
    CHECK(zgif_decoder_open_memory(NULL, 1, NULL) == NULL, "NULL data");
    CHECK(zgif_decoder_width(NULL) == 0 && zgif_decoder_next_frame(NULL, small, 4, NULL) == ZGIF_ERROR_ARGUMENT,
          "NULL decoder");

    encoder = zgif_encoder_open_memory(&error);
    CHECK(encoder != NULL && error.code == ZGIF_OK, "open_memory: %s", error.message);
    CHECK(zgif_encoder_set_loop_count(encoder, -2) == ZGIF_ERROR_ARGUMENT, "loop count -2 taken");
    /* Unoptimised, a single frame keeps its delay. */
    CHECK(zgif_encoder_set_optimize(encoder, 0) == ZGIF_OK, "%s", zgif_encoder_error_message(encoder));
    CHECK(zgif_encoder_add_frame(encoder, pixel, 1, 1, 5) == ZGIF_OK, "%s", zgif_encoder_error_message(encoder));
    /* The first frame fixed the size at 1 x 1, so a frame 2 wide is refused. The encoder stays
       usable and is closed normally below. */
    CHECK(zgif_encoder_add_frame(encoder, pixel, 2, 1, 5) == ZGIF_ERROR_FORMAT, "a frame of another size taken");
    CHECK(strlen(zgif_encoder_error_message(encoder)) > 0, "no message");
    /* The same call succeeded before the first frame; once a frame is in, settings are fixed. */
    CHECK(zgif_encoder_set_optimize(encoder, 0) == ZGIF_ERROR_STATE, "settings taken after a frame");
    /* Closing ends the encoder's life and hands the encoded bytes to the caller, who releases them
       with zgif_free. */
    CHECK(zgif_encoder_close_memory(encoder, &data, &size, &error) == ZGIF_OK, "close_memory: %s", error.message);

    decoder = zgif_decoder_open_memory(data, size, &error);
    /* The bytes are released while the decoder is still to be read, so the checks below also
       require that it does not depend on the caller's buffer. */
    zgif_free(data);
    CHECK(decoder != NULL, "the 1-pixel animation: %s", error.message);
    if (decoder) {
        int delay = 0;
        /* A buffer of 3 bytes cannot hold one RGBA pixel. The refusal must not use up the frame,
           because the next call still expects it. */
        CHECK(zgif_decoder_next_frame(decoder, small, 3, &delay) == ZGIF_ERROR_BUFFER, "a short buffer taken");
        CHECK(zgif_decoder_next_frame(decoder, small, 4, &delay) == 1 && delay == 5, "delay %d", delay);
        CHECK(memcmp(small, pixel, 4) == 0, "pixel %d %d %d %d", small[0], small[1], small[2], small[3]);
        CHECK(zgif_decoder_next_frame(decoder, small, 4, &delay) == 0, "a second frame");
        /* -1 means that the file carries no loop block. */
        CHECK(zgif_decoder_loop_count(decoder) == -1, "a loop block on a single frame");
        zgif_decoder_close(decoder);
    }
    encoder = zgif_encoder_open_file("/nonexistent/folder/out.gif", &error);
    /* Opening succeeds even though the folder does not exist; the failure is expected from the
       close below. */
    CHECK(encoder != NULL, "open_file: %s", error.message);
    zgif_encoder_add_frame(encoder, pixel, 1, 1, 0);
    CHECK(zgif_encoder_close(encoder, &error) == ZGIF_ERROR_FILE, "an unwritable file: code %d", error.code);
}

int main(int argc, char** argv) {
    int i;
    if (argc < 3) {
        fprintf(stderr, "usage: decode_frames OUT FILE...\n");
        return 2;
    }
    CHECK(strcmp(zgif_version(), ZANDREL_VERSION_STRING) == 0, "version %s, header %s", zgif_version(),
          ZANDREL_VERSION_STRING);
    check_refusals();
    for (i = 2; i < argc; ++i) {
        zgif_error error;
        zgif_decoder* decoder = zgif_decoder_open_file(argv[i], &error);
        char out[4096];
        const char* name = base_name(argv[i]);
        int count = 0, again = 0, k, delays[256], delays_again[256];
        uint8_t* frames;
        uint8_t* frames_again;
        size_t size;
        FILE* file;
        zgif_encoder* encoder;
        void* data = NULL;
        size_t data_size = 0;

        CHECK(decoder != NULL, "%s: %s", argv[i], error.message);
        if (!decoder) continue;
        size = (size_t)zgif_decoder_width(decoder) * (size_t)zgif_decoder_height(decoder) * 4;
        frames = all_frames(decoder, &count, delays);
        /* Cuts the last four characters, so names must end in a dot and three letters: "anim.gif"
           has 8, and the first 4 give "anim.rgba". */
        snprintf(out, sizeof out, "%s/%.*s.rgba", argv[1], (int)(strlen(name) - 4), name);
        file = fopen(out, "wb");
        CHECK(file != NULL, "cannot write %s", out);
        if (file && frames) {
            fwrite(frames, size, (size_t)count, file);
            fclose(file);
        }

        /* Encoded again and decoded: the same pictures, delays and loop count. */
        encoder = zgif_encoder_open_memory(&error);
        /* The encoder refuses values such as -2, so any negative count is passed on as -1, meaning
           no loop block. */
        zgif_encoder_set_loop_count(encoder, zgif_decoder_loop_count(decoder) < 0 ? -1 : zgif_decoder_loop_count(decoder));
        /* frames is part of the condition because all_frames returns NULL when memory runs out,
           and then nothing may be added. */
        for (k = 0; k < count && frames; ++k)
            CHECK(zgif_encoder_add_frame(encoder, frames + size * (size_t)k, zgif_decoder_width(decoder),
                                         zgif_decoder_height(decoder), delays[k]) == ZGIF_OK,
                  "%s: add_frame: %s", name, zgif_encoder_error_message(encoder));
        CHECK(zgif_encoder_close_memory(encoder, &data, &data_size, &error) == ZGIF_OK, "%s: %s", name, error.message);
        {
            zgif_decoder* reread = zgif_decoder_open_memory(data, data_size, &error);
            CHECK(reread != NULL, "%s encoded: %s", name, error.message);
            if (reread) {
                frames_again = all_frames(reread, &again, delays_again);
                CHECK(again == count, "%s: %d frames encoded, %d read back", name, count, again);
                /* Bounded by both counts, so a differing number of frames, already reported above,
                   does not lead to comparing pictures that were not read. */
                for (k = 0; k < count && k < again && frames && frames_again; ++k) {
                    CHECK(memcmp(frames + size * (size_t)k, frames_again + size * (size_t)k, size) == 0,
                          "%s: frame %d differs once encoded", name, k);
                    CHECK(delays[k] == delays_again[k], "%s: frame %d delay %d, then %d", name, k, delays[k],
                          delays_again[k]);
                }
                /* Loop counts are compared only from two frames up, since a single picture is
                   written without a loop block and would read back as -1. */
                CHECK(count < 2 || zgif_decoder_loop_count(reread) == zgif_decoder_loop_count(decoder),
                      "%s: loop count %d, then %d", name, zgif_decoder_loop_count(decoder),
                      zgif_decoder_loop_count(reread));
                free(frames_again);
                zgif_decoder_close(reread);
            }
        }
        zgif_free(data);
        free(frames);
        zgif_decoder_close(decoder);
    }
    /* An exit status keeps only its low 8 bits, so returning the counter itself would make 256
       faults look like success. */
    return faults ? 1 : 0;
}
