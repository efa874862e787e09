// What the disc-picture decoder handle shows its tests: the work meter of
// its last call. Not exported.
#ifndef SUBDEC_IDXSUB_DECODER_HANDLE_H
#define SUBDEC_IDXSUB_DECODER_HANDLE_H

#include "host/work_meter.h"
#include "subdec/idxsub_decoder.h"

namespace subdec {
namespace idxsub {

// The bytes read, pixels written and commands walked by the handle's last
// IdxsubDecoderDecode (zero after a reset).
const WorkMeter *IdxsubDecoderMeter(const IdxsubDecoder *pstDecoder);

}  // namespace idxsub
}  // namespace subdec

#endif

// SPDX-License-Identifier: BSD-2-Clause
