#!/usr/bin/env bash
# Fails when qvtool loads a display, GPU, windowing or sound library: it reads and writes files only,
# and any of these would add their start-up to every run (scripts call it once per file).
set -u
tool=${1:?usage: check_qvtool_links.sh QVTOOL}
needed=$(readelf -d "$tool" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then
  echo "cannot read the dynamic section of $tool"
  exit 2
fi
status=0
bad=$(printf '%s\n' "$needed" | grep -E '^lib(SDL|GL|EGL|OpenGL|GLEW|GLX|X11|X[a-z]|xcb|wayland|decor|xkb|drm|gbm|pulse|asound|FAudio|av[a-z]+|sw[a-z]+|dbus)')
if [ -n "$bad" ]; then
  echo "qvtool loads libraries none of its commands use:"
  printf '  %s\n' $bad
  status=1
fi
# An engine batch in qvtool brings code its commands never call (and, sooner or later, the libraries above).
# The units' names are in the debug info; a build without it skips this part.
batches=$(readelf --debug-dump=info "$tool" 2>/dev/null |
          sed -n 's/.*DW_AT_name.* \([^ ]*CMakeFiles\/qv_[a-z0-9]*\.dir\/Unity\/unity_[0-9]*_cxx\.cxx\).*/\1/p' | sort -u)
if [ -n "$batches" ]; then
  echo "qvtool takes batches of the engine libraries; list the files it calls in QV_QVTOOL_SOURCES (src/CMakeLists.txt):"
  build=$(cd "$(dirname "$tool")/.." && pwd)
  for b in $batches; do
    case "$b" in /*) ;; *) b="$build/$b" ;; esac
    echo "  $b:"
    sed -n 's/^#include "\(.*\)"/    \1/p' "$b" 2>/dev/null
  done
  status=1
fi
[ "$status" -eq 0 ] || exit "$status"
echo "qvtool loads: $(printf '%s ' $needed)"
