#!/usr/bin/env bash
# Compares two records of tools/identity/record.sh line by line; exits 1
# and prints each run that differs (the PNG and WAV files of both records
# stay for a closer look).
#   tools/identity/compare.sh BEFORE AFTER
set -euo pipefail
before="${1:?first record folder}"; after="${2:?second record folder}"
if diff -u "$before/record.txt" "$after/record.txt"; then
    echo "identical: $(wc -l < "$after/record.txt") runs"
else
    echo "records differ" >&2
    exit 1
fi
