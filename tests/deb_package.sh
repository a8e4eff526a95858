#!/usr/bin/env bash
# The .deb package, made by cpack from this build, unpacked into a scratch
# root as dpkg would install it: it holds the programs, the plug-in and the
# stand-in host's library where stimloom-host finds them, and the documents;
# the installed stimloom says its version and exports the example log there,
# and the installed stimloom-host loads the installed plug-in.
# With the Python module built (PYTHON is 1), python3-stimloom is made too:
# it alone depends on pandas, and Debian's python3 imports it from the
# unpacked root and reads the example log.
#   deb_package.sh CPACK-CONFIG VERSION SOURCE-DIR [PYTHON]
# STIMLOOM_PYTHON_PRELOAD: what the interpreter preloads (the sanitizers' runtime).
set -uo pipefail
config="$1"
version="$2"
source="$3"
python="${4:-0}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cpack --config "$config" -G DEB -B "$work/package" > "$work/cpack.txt" 2>&1; then
  cat "$work/cpack.txt" >&2
  exit 1
fi
debs=("$work/package"/stimloom_"$version"_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: cpack made no stimloom_${version}_*.deb: $(ls "$work/package")" >&2; exit 1; }
deb="${debs[0]}"
[ "$(dpkg-deb -f "$deb" Package Version)" = "Package: stimloom
Version: $version" ] || fail "the package's control names $(dpkg-deb -f "$deb" Package Version)"

root="$work/root"
dpkg-deb -x "$deb" "$root" || exit 1
for file in usr/bin/stimloom usr/bin/stimloom-host usr/lib/libstimloom.so usr/lib/MirovaneZR.exe \
            usr/share/doc/stimloom/README.md usr/share/doc/stimloom/docs/exporting.md; do
  [ -f "$root/$file" ] || fail "the package has no $file"
done

[ "$("$root/usr/bin/stimloom" --version)" = "stimloom $version" ] || fail "the installed stimloom --version says otherwise"

mkdir -p "$work/study"
cp "$source/examples/flanker_run1.log" "$work/study/"
(cd "$work/study" && "$root/usr/bin/stimloom" export --format fsl flanker_run1.log > export.txt 2> export.err) ||
  fail "the installed stimloom could not export: $(cat "$work/study/export.err")"
grep -q "^exported flanker_run1.log: 46 events in 8 of 8 conditions" "$work/study/export.txt" ||
  fail "the installed stimloom's export said: $(cat "$work/study/export.txt")"
[ -s "$work/study/flanker_run1_fixation.txt" ] || fail "the installed stimloom wrote no FSL file"

# The stand-in host finds the installed plug-in and its own library, not the build's.
info=$(cd "$work/study" && LD_DEBUG=libs "$root/usr/bin/stimloom-host" info 2> "$work/loader.txt") ||
  fail "the installed stimloom-host could not load the plug-in"
[ "$(printf '%s\n' "$info" | head -n 1)" = "stimloom (v$version)" ] || fail "stimloom-host info printed: $info"
grep -q "calling init: $root/usr/bin/../lib/MirovaneZR.exe" "$work/loader.txt" ||
  fail "stimloom-host did not load the installed MirovaneZR.exe"
grep -q "calling init: $root/usr/lib/libstimloom.so" "$work/loader.txt" ||
  fail "stimloom-host did not load the installed plug-in"

grep -q pandas <<< "$(dpkg-deb -f "$deb" Depends)" && fail "the program's package depends on pandas"
# Each library the programs load from outside the C++ runtime is a dependency.
if objdump -p "$root/usr/bin/stimloom" | grep -q 'NEEDED *libz\.so'; then
  grep -q zlib1g <<< "$(dpkg-deb -f "$deb" Depends)" || fail "stimloom links zlib, but its package does not depend on zlib1g"
fi
if [ "$python" = 1 ]; then
  module_deb="$work/package/python3-stimloom_${version}_$(dpkg-deb -f "$deb" Architecture).deb"
  if [ ! -f "$module_deb" ]; then
    fail "cpack made no python3-stimloom package: $(ls "$work/package")"
  else
    depends=$(dpkg-deb -f "$module_deb" Depends)
    for needed in python3-pandas python3-numpy "python3 (>= "; do
      grep -qF "$needed" <<< "$depends" || fail "python3-stimloom does not depend on $needed: $depends"
    done
    dpkg-deb -x "$module_deb" "$root" || exit 1
    site="$root/usr/lib/python3/dist-packages"
    for file in stimloom/__init__.py stimloom/__init__.pyi stimloom/py.typed; do
      [ -f "$site/$file" ] || fail "python3-stimloom has no $file"
    done
    rows=$(cd "$work" && LD_PRELOAD="${STIMLOOM_PYTHON_PRELOAD:-}" ASAN_OPTIONS=detect_leaks=0 PYTHONPATH="$site" /usr/bin/python3 -W ignore -c '
import sys, stimloom
assert stimloom.__file__.startswith(sys.argv[1]), stimloom.__file__
print(len(stimloom.read_log(sys.argv[2])))' "$site" "$source/examples/flanker_run1.log" 2>&1) ||
      fail "Debian's python3 could not import the installed stimloom: $rows"
    [ "$rows" = 46 ] || fail "the installed stimloom read $rows events of the example, not 46"
  fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb") installs and runs"
