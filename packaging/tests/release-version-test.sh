#!/usr/bin/env bash
# The newest release in the software-centre metadata and the newest changelog entry must both be
# the version being built, or software centres and dpkg show an old version.
# Usage: release-version-test.sh VERSION METAINFO CHANGELOG
set -uo pipefail
version=$1
release=$(grep -o -m1 '<release version="[^"]*"' "$2" | cut -d'"' -f2)
entry=$(head -n1 "$3" | sed -n 's/^quorvel (\([^)]*\)).*/\1/p')
status=0
if [ "$release" != "$version" ]; then
    echo "FAIL: the newest <release> in $2 is \"$release\", the project's version is $version"
    status=1
fi
if [ "$entry" != "$version" ]; then
    echo "FAIL: the newest entry of $3 is \"$entry\", the project's version is $version"
    status=1
fi
[ "$status" -eq 0 ] && echo "release $version is the newest in the metadata and the changelog"
exit "$status"
