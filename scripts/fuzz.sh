#!/usr/bin/env bash
# Runs the fuzzer for a bounded time.
set -euo pipefail
