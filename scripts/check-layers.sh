#!/usr/bin/env bash
# Fails when a source or header includes what its layer may not: the allow-list and the
# order of the layers are at the top of scripts/check-layers.py. An optional argument names
# another tree to check.
set -euo pipefail
exec python3 "$(dirname "$0")/check-layers.py" "$@"
