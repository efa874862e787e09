/* Uses the installed library through its public headers only, all of them in
 * one C file: calls every family must refuse, the exported tables, and the
 * default host. */
#include <stdio.h>

#include "subdec/ass.h"
#include "subdec/default_host.h"
#include "subdec/dvb.h"
#include "subdec/idxsub.h"
#include "subdec/pgs.h"

static int check(int ok, const char *what) {
  if (!ok) fprintf(stderr, "consumer: %s\n", what);
  return ok ? 0 : 1;
}

int main(void) {
  static IdxSubInfo info;
  static const uint32_t colours[16] = {0};
  int failures = 0;

  SubdecHostSetLogLevel(0); /* the refused calls log errors */
  failures +=
      check(IdxsubDecode(NULL, &info, colours) == -1, "IdxsubDecode(NULL) did not return -1");
  failures += check(info.pu8PicData == NULL, "a refused call wrote the record");
  failures += check(g_defaultColor[0] == 0xFF000000u && g_defaultColor[3] == 0xFFFFFF00u,
                    "g_defaultColor does not hold the built-in colours");
  failures += check(PgsSubDecCreate(NULL) == 1, "PgsSubDecCreate(NULL) did not return 1");
  failures += check(ZQ_SO_SUBTITLE_ASS_InitParseHand(NULL) == -1,
                    "ZQ_SO_SUBTITLE_ASS_InitParseHand(NULL) did not return -1");
  failures += check(DvbsubtCallback(NULL, NULL) == -1, "DvbsubtCallback(NULL) did not return -1");
  failures += check(SubdecHostAllocCount() == 0, "a refused call allocated");
  if (failures == 0) printf("subdec consumer: ok\n");
  return failures == 0 ? 0 : 1;
}
