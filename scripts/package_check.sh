#!/usr/bin/env bash
# Builds the .deb, installs it and checks the installed program starts.
set -euo pipefail
