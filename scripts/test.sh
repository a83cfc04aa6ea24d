#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# Not in a session of its own: a signal ends this script, never apt or dpkg midway through an install.
bash scripts/setup.sh
# The format check, the builds, ctest and each test program below run in a session of their own:
# a HUP, INT or TERM to this script ends the running one with everything it started (clang-format,
# cmake, ninja and the compilers and linkers; the brokers, media peers and Xvfb children of the
# tests), before the sound server goes; once one returns, whatever it left running is ended.
source scripts/process-group.sh
run_group "format check" bash scripts/check-format.sh
run_group "cmake configure" cmake --preset debug
run_group build cmake --build --preset debug -j "$(nproc)"
# The fuzz targets are not run here, but they must keep building (clang, in build/fuzz).
run_group "fuzz build" env PEMVO_JOBS="$(nproc)" bash scripts/fuzz --build-only
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
# Virtual speaker and microphone, before any test program starts (Qt connects once per process):
# a server of this run's own, stopped when the run ends, on failure too.
source scripts/private-audio.sh
run_group ctest ctest --test-dir build/debug --output-on-failure -j "$(nproc)"
# The gateway's teardown under AddressSanitizer: a build of its own holding only that test's program.
run_group "asan configure" cmake --preset asan >/dev/null
run_group "asan build" cmake --build build/asan -j "$(nproc)" --target test_gateway_teardown
run_group test_gateway_teardown env ASAN_OPTIONS=detect_leaks=0 build/asan/tests/test_gateway_teardown
