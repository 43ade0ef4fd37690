// The kit as at process start on the fake platform, for in-process tests, fuzz targets and
// benchmarks: callers state only what they change afterwards.
#pragma once

namespace test_core {

// The control block, default_path and the kit's state reset; the fake clock, moved only by the
// caller; the console reset, without a terminal; no caller's line. A scripted line is given after
// this (platform::serial::use_backend), so that it reads the fake clock from its start.
void start_fake_platform();

// The same, then the kit as od_init leaves it for a call without a drop file: every setting's
// start value given, the kit counted as started, its activity, minute and status marks at the fake
// clock's time. The local screen is left as the fake platform starts it and no line is opened:
// callers give the line (and the speed, before kit::fossil_init) and state what they change.
void start_kit_as_inited();

// The kit and the platform put back as at process start, with the real clock: what a test leaves
// behind is not seen by the next one.
void leave_fake_platform();

}  // namespace test_core
