// What a door uses of the kit, in one include: the kit and its state (kit.h), which drop
// files to read and reading them (drop_choice.h, drop_files.h, drop_init.h, drop_caller.h),
// the caller's line (fossil.h), output to the caller and the local screen (output.h), keys
// and the prompts (input.h, line_input.h, key_tables.h), text screens (show_file.h), the
// status bar (status_bar.h) and time on line, exit codes and pauses (time_keeping.h). The
// kit's inner parts (output_stage.h, screen_*.h, kit_text.h) are not for doors.
#pragma once

#include "doorkit/drop_caller.h"
#include "doorkit/drop_choice.h"
#include "doorkit/drop_files.h"
#include "doorkit/drop_init.h"
#include "doorkit/fossil.h"
#include "doorkit/input.h"
#include "doorkit/key_tables.h"
#include "doorkit/kit.h"
#include "doorkit/line_input.h"
#include "doorkit/output.h"
#include "doorkit/show_file.h"
#include "doorkit/status_bar.h"
#include "doorkit/time_keeping.h"
