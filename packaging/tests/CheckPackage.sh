#!/usr/bin/env bash
# The Debian package as apt and Debian's checker see it: its description keeps its lines whole,
# every program has its manual page, the udev rules are in place, and lintian has nothing to say
# (no error, no warning). Run on the package that `cpack --preset package` made.
# Usage: CheckPackage.sh PACKAGE.deb
set -uo pipefail
package=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A continuation line that begins with two blanks is shown verbatim by apt: a description line
# cut in two (a ';' in a CMake list) leaves its second half so.
description=$(dpkg-deb -f "$package" Description) || fail "no Description field"
if grep -q '^  ' <<<"$description"; then
  fail "the description has a line cut in two:"; echo "$description"
fi

contents=$(dpkg-deb -c "$package" | awk '{print $NF}')
for file in ./usr/bin/ravuve-config ./usr/bin/ravuve-cli ./usr/share/man/man1/ravuve-config.1.gz \
            ./usr/share/man/man1/ravuve-cli.1.gz ./usr/lib/udev/rules.d/70-ravuve-config.rules; do
  grep -qxF "$file" <<<"$contents" || fail "$file is not in the package"
done

lintian_output=$(lintian --fail-on error,warning "$package" 2>&1)
lintian_status=$?
# Lintian's own notes about how it runs (as root, options to be dropped) are no tags.
tags=$(grep -E '^[EWIPXO]: ' <<<"$lintian_output" | grep -Ev '^[IPXO]: ')
if [ "$lintian_status" -ne 0 ] || [ -n "$tags" ]; then
  fail "lintian:"; echo "$lintian_output"
fi

[ "$failures" -eq 0 ] && echo "package: description, manual pages, udev rules and lintian all pass"
exit "$failures"
