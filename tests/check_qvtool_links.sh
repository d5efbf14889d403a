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
bad=$(printf '%s\n' "$needed" | grep -E '^lib(SDL|GL|EGL|OpenGL|GLEW|GLX|X11|X[a-z]|xcb|wayland|decor|xkb|drm|gbm|pulse|asound|FAudio|av[a-z]+|sw[a-z]+|dbus)')
if [ -n "$bad" ]; then
  echo "qvtool loads libraries none of its commands use:"
  printf '  %s\n' $bad
  exit 1
fi
echo "qvtool loads: $(printf '%s ' $needed)"
