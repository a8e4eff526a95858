#!/usr/bin/env bash
# The Python package's tests' fixture: a fresh venv in the build tree, made by
# Debian's python3 with its site packages (numpy, pandas, pytest), and the
# package pip-installed into it from the source tree, offline, as a user
# installs it. setup.py builds the module in this build tree.
#   install_venv.sh SOURCE-DIR BUILD-DIR VENV-DIR
set -euo pipefail
source="$1"
build="$2"
venv="$3"
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
STIMLOOM_CMAKE_BUILD_DIR="$build" "$venv/bin/python" -m pip install --no-build-isolation --no-index --quiet \
  --disable-pip-version-check "$source"
# The package imported is the venv's, not the source tree's.
(cd "$venv" && "$venv/bin/python" -c '
import os, sys, stimloom
assert os.path.realpath(stimloom.__file__).startswith(os.path.realpath(sys.prefix)), stimloom.__file__
print("stimloom", stimloom.__version__, "installed in", sys.prefix)')
