#!/usr/bin/env bash
# Usage: check_exports.sh nm|objdump LIBRARY
# Passes when the library exports exactly the four functions, undecorated.
set -euo pipefail
tool=$1 lib=$2
case "$tool" in
  *objdump) names=$("$tool" -p "$lib" | awk '/Ordinal\/Name Pointer/ {t=1; next} t && /^[ 	]*\[/ {print $NF; next} {t=0}') ;;
  *) names=$("$tool" -D --defined-only "$lib" | awk 'NF==3 {print $3}') ;;
esac
expected=$'ZAVComputeStickValues\nZAVConnect\nZAVDisconnect\nZAVSendXbox360Input'
actual=$(printf '%s\n' "$names" | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "unexpected export table of $lib:"; printf '%s\n' "$actual"; exit 1
fi
echo "exports: $(echo $actual)"
