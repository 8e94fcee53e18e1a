#!/usr/bin/env bash
# The desktop entry and the AppStream metadata pass their validators.
# Usage: Validate.sh DESKTOP_FILE_VALIDATE APPSTREAMCLI DESKTOP_ENTRY METAINFO
set -euo pipefail
"$1" "$3"
"$2" validate --no-net "$4"
