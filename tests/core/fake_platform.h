// The kit as at process start on the fake platform, for in-process tests, fuzz targets and
// benchmarks: callers state only what they change afterwards.
#pragma once

namespace test_core {

// The control block, default_path and the kit's state reset; the fake clock, moved only by the
// caller; the console reset, without a terminal; no caller's line. A scripted line is given after
// this (platform::serial::use_backend), so that it reads the fake clock from its start.
void start_fake_platform();

}  // namespace test_core
