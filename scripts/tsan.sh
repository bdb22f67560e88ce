#!/usr/bin/env bash
# Builds every test with ThreadSanitizer (the address sanitizer off) in
# build/tsan and runs them all; any race or lock-order report fails its test.
exec bash "$(dirname "${BASH_SOURCE[0]}")/test.sh" --tsan
