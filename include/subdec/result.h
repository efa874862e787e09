/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — the result codes of the second-generation handles.
 *
 * Every call of DvbsubtPage*, PgsEpoch* and IdxsubDecoder* that returns an
 * int32_t returns one of these. Damaged or hostile data is never an error:
 * what can be used is used, the rest is logged and skipped, and the call
 * returns SUBDEC_RESULT_NONE when nothing is left to show. A negative result
 * means the call changed nothing and the handle is as it was, still usable.
 * (The first-generation calls keep their own results.)
 */
#ifndef SUBDEC_RESULT_H
#define SUBDEC_RESULT_H

/** The call wrote its output record (a page, a display set, a picture). */
#define SUBDEC_RESULT_OUTPUT 1
/** Done; nothing to output for this call (the output record is untouched). */
#define SUBDEC_RESULT_NONE 0
/** A NULL handle or output pointer, NULL data with a nonzero length, or a
 *  length the entry point cannot take. */
#define SUBDEC_RESULT_BAD_ARGUMENT (-1)
/** An allocation failed or would pass the handle's stated memory cap. */
#define SUBDEC_RESULT_NO_MEMORY (-2)
/** The input could not be used at all (logged); the handle is unchanged. */
#define SUBDEC_RESULT_BAD_DATA (-3)

#endif /* SUBDEC_RESULT_H */
