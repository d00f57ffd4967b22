/*
 * pet_matte: the C-callable green-screen matte pipeline of the seethru library
 *. Exported from the shared library `seethru`.
 *
 * Contract of every function here:
 *  - Nothing is thrown across this interface; failures are result codes plus one
 *    process-wide last-error text.
 *  - Calls must not overlap: the last-error text is one value for the whole process,
 *    not one per thread. (The plug-in's prepare queue runs all preparations on one
 *    worker thread.)
 *  - Strings are NUL-terminated UTF-8; the library never takes ownership of a pointer
 *    it is given and never keeps one after returning.
 */
#ifndef SEETHRU_PET_MATTE_H
#define SEETHRU_PET_MATTE_H

#include <stdint.h>

#if defined(SEETHRU_BUILDING_LIBRARY)
#define PET_MATTE_EXPORT __attribute__((visibility("default")))
#else
#define PET_MATTE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface: 1. */
#define PET_MATTE_ABI_VERSION 1

/* Result codes of pet_matte_prepare. */
#define PET_MATTE_OK 0
#define PET_MATTE_SOURCE_ERROR (-1)    /* "cannot open source video" */
#define PET_MATTE_INPUT_ERROR (-2)     /* edge out of range, bad dimensions, decoding */
#define PET_MATTE_OUTPUT_ERROR (-3)    /* destination, frame write, finalize */
#define PET_MATTE_INTERNAL_ERROR (-99) /* an unexpected failure inside the library */

/* Returns PET_MATTE_ABI_VERSION (1). */
PET_MATTE_EXPORT int pet_matte_abi_version(void);

/*
 * Returns the last-error text: empty at start and after a successful
 * pet_matte_prepare, else the text of its last failure. Never NULL. The text is owned
 * by the library and stays valid until the next pet_matte_prepare call.
 */
PET_MATTE_EXPORT const char* pet_matte_last_error(void);

/*
 * Converts the green-screen video `source_path` into a matte cache file at
 * `destination_path`, on a square canvas of `target_edge` pixels (0 means 720; at most
 * 4096). Synchronous and CPU-bound: decoding, keying and compression all run on the
 * calling thread. Clears the last error on entry.
 *
 * Returns 0 when the destination is a complete, valid matte cache file, else one of
 * (with the last-error text):
 *   -2 "targetEdge out of range [0, 4096]"   (checked before anything is opened)
 *   -1 "cannot open source video"            (also: a folder, a missing file, no video)
 *   -2 "invalid source dimensions"
 *   -3 "cannot open destination"
 *   -3 "frame write failed"
 *   -2 "decode failed before end of stream"  (the source went bad, even after frames)
 *   -2 "no frames decoded"
 *   -3 "finalize failed"
 *  -99 the text of an unexpected C++ exception (such as memory exhaustion), or
 *      "unknown exception"; a NULL path counts as "cannot open source video" or
 *      "cannot open destination".
 *
 * On failure the destination never holds a file that a reader accepts: a file left
 * there after a failure has an all-zero header. Write to a temporary path and move the
 * file into place only when 0 is returned.
 */
PET_MATTE_EXPORT int pet_matte_prepare(const char* source_path, const char* destination_path,
                                       uint32_t target_edge);

#ifdef __cplusplus
}
#endif

#endif /* SEETHRU_PET_MATTE_H */
