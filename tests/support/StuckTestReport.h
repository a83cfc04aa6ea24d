#pragma once
// A test still running long after any test should have ended writes every thread's stack to the
// error output (through gdb, when it is installed) before the test runner's time limit kills it,
// so that a hang seen once on a loaded machine can be read afterwards.

namespace testsupport {

// Arms a report for each test of this process: `PEMVO_TEST_STACKS_AFTER` seconds (240 by default,
// under the runner's 300) after the test started.
void installStuckTestReport();

} // namespace testsupport
