// SPDX-License-Identifier: BSD-2-Clause
/* Uses the installed library through its public headers only, all of them in
 * one C file: calls every family must refuse, the exported tables and the
 * version. It calls nothing of the default host directly: the host library
 * is on the link line only to supply the library's host calls, which is what
 * a linker dropping unused libraries (--as-needed) must not break. */
#include <stdio.h>

#include "subdec/ass.h"
#include "subdec/default_host.h"
#include "subdec/dvb.h"
#include "subdec/idxsub.h"
#include "subdec/pgs.h"
#include "subdec/version.h"

static int check(int ok, const char *what) {
  if (!ok) fprintf(stderr, "consumer: %s\n", what);
  return ok ? 0 : 1;
}

int main(void) {
  static IdxSubInfo info;
  static const uint32_t colours[16] = {0};
  int failures = 0;

  failures +=
      check(SubdecVersion() == SUBDEC_VERSION, "SubdecVersion() is not the headers' version");
  failures +=
      check(IdxsubDecode(NULL, &info, colours) == -1, "IdxsubDecode(NULL) did not return -1");
  failures += check(info.pu8PicData == NULL, "a refused call wrote the record");
  failures += check(g_defaultColor[0] == 0xFF000000u && g_defaultColor[3] == 0xFFFFFF00u,
                    "g_defaultColor does not hold the built-in colours");
  failures += check(PgsSubDecCreate(NULL) == 1, "PgsSubDecCreate(NULL) did not return 1");
  failures += check(ZQ_SO_SUBTITLE_ASS_InitParseHand(NULL) == -1,
                    "ZQ_SO_SUBTITLE_ASS_InitParseHand(NULL) did not return -1");
  failures += check(DvbsubtCallback(NULL, NULL) == -1, "DvbsubtCallback(NULL) did not return -1");
  if (failures == 0) printf("subdec consumer: ok, version %s\n", SUBDEC_VERSION_STRING);
  return failures == 0 ? 0 : 1;
}
