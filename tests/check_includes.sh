#!/usr/bin/env bash
# Fails when a file outside src/platform includes an OS or platform-library header: everything else
# reaches the OS through the platform layer.
set -u
root=${1:-.}
cd "$root" || exit 2
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL[^>"]*|EGL/[^>"]*|FAudio[^>"]*|F3DAudio[^>"]*|FACT[^>"]*|libav[^>"]*|libsw[^>"]*|iconv\.h|unistd\.h|pthread\.h|fcntl\.h|dirent\.h|dlfcn\.h|signal\.h|poll\.h|termios\.h|sys/[^>"]*|linux/[^>"]*|x86intrin\.h|windows\.h)[>"]'
hits=$(git ls-files -co --exclude-standard -- src tools tests bench fuzz 2>/dev/null \
  | grep -E '\.(c|cc|cpp|h|hpp)$' | grep -v '^src/platform/' \
  | xargs -r grep -n -E "$pattern" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "OS or platform-library headers included outside src/platform:"
  echo "$hits"
  exit 1
fi
echo "include boundary holds"
