#!/bin/sh
# A report tool that writes two records, the second listing its own argument
# as a package, and then fails: its report counts as unread.
echo "Patch: A-01 Obsoletes: Requires: Incompatibles: Packages:"
echo "Patch: B-01 Obsoletes: A-01 Requires: Incompatibles: Packages: $1"
exit 3
