/* SPDX-License-Identifier: BSD-2-Clause */
/* subdec — the colour space a second-generation handle converts palettes with.
 *
 * A matrix and a range, chosen by the caller with PgsEpochSetColourSpace
 * (subdec/pgs_epoch.h) or DvbsubtPageSetColourSpace (subdec/dvb_page.h);
 * the output records say which were used. Automatic is what the handles do
 * when nothing is chosen: BT.709 above 576 lines and BT.601 otherwise for
 * PGS, BT.601 always for DVB; limited range for both.
 */
#ifndef SUBDEC_COLOUR_SPACE_H
#define SUBDEC_COLOUR_SPACE_H

/** Matrices (Kr, Kb): automatic, ITU-R BT.601 (0.299, 0.114), BT.709
 *  (0.2126, 0.0722), BT.2020 (0.2627, 0.0593). A record never reports
 *  SUBDEC_MATRIX_AUTO: it names the matrix automatic chose. */
#define SUBDEC_MATRIX_AUTO 0
#define SUBDEC_MATRIX_BT601 1
#define SUBDEC_MATRIX_BT709 2
#define SUBDEC_MATRIX_BT2020 3

/** Ranges of the stream's Y'CbCr: limited (Y 16-235, Cb and Cr 16-240) or
 *  full (0-255). The output is full-range RGB either way. */
#define SUBDEC_RANGE_LIMITED 0
#define SUBDEC_RANGE_FULL 1

#endif /* SUBDEC_COLOUR_SPACE_H */
