// The exported header markers and the key and field-name tables.
#include "ass/parser.h"

SUBDEC_API const char HEAD_STYLES_FIELD_V4[] = "[v4 Styles]";
SUBDEC_API const char HEAD_STYLES_FIELD_V4P[] = "[v4+ Styles]";
SUBDEC_API const char HEAD_STYLES_FORMAT[] = "Format:";
SUBDEC_API const char HEAD_STYLES[] = "Style:";
SUBDEC_API const char HEAD_EVENTS[] = "[Events]";
SUBDEC_API const char HEAD_EVENT_DIALOGUE[] = "Dialogue:";

namespace subdec {
namespace ass {

// Entry k of the handle's script-information table belongs to key k. Y comes
// before X: the host reads the table by these positions.
const char *const SCRIPT_INFO_KEYS[ASS_SCRIPT_INFO_NUM] = {
    "[Script Info]",
    "Title:",
    "Original Script:",
    "Original Translation:",
    "Original Editing:",
    "Original Timing:",
    "Script Updated By:",
    "Update Details:",
    "Script Type:",
    "Collisions:",
    "Synch Point:",
    "PlayResY:",
    "PlayResX:",
    "PlayDepth:",
    "Timer:",
    "WrapStyle:",
};

const char *const STYLE_FIELD_NAMES[ASS_STYLE_FIELD_NUM] = {
    "Name",       "Fontname", "Fontsize", "PrimaryColour", "SecondaryColour", "TertiaryColour",
    "BackColour", "Bold",     "Italic",   "Underline",     "StrikeOut",       "ScaleX",
    "ScaleY",     "Spacing",  "Angle",    "BorderStyle",   "Outline",         "Shadow",
    "Alignment",  "MarginL",  "MarginR",  "MarginV",       "AlphaLevel",      "Encoding",
};

// Field 0 covers both the ASS name Layer and the SSA name Marked.
const char *const EVENT_FIELD_NAMES[ASS_EVENT_FIELD_NUM] = {
    "Layer_Marked", "Start",   "End",     "Style",  "Name",
    "MarginL",      "MarginR", "MarginV", "Effect", "Text",
};

}  // namespace ass
}  // namespace subdec

// SPDX-License-Identifier: BSD-2-Clause
