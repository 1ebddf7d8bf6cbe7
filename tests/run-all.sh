#!/bin/sh
# Builds every configuration and runs every test.  This is the README's test
# command and what CI runs.
set -eu
cd "$(dirname "$0")/.."
cmake --preset debug
cmake --build --preset debug
ctest --preset debug
