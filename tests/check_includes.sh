#!/usr/bin/env bash
# Fails when a file outside src/platform includes an OS or platform-library header: everything else
# reaches the OS through the platform layer.
set -u
root=${1:-.}
cd "$root" || exit 2
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL[^>"]*|EGL/[^>"]*|FAudio[^>"]*|F3DAudio[^>"]*|FACT[^>"]*|libav[^>"]*|libsw[^>"]*|iconv\.h|openssl/[^>"]*|unistd\.h|pthread\.h|fcntl\.h|dirent\.h|dlfcn\.h|signal\.h|poll\.h|termios\.h|sys/[^>"]*|linux/[^>"]*|x86intrin\.h|windows\.h)[>"]'
# Tracked and new files; outside a git checkout (an unpacked archive) every file under the folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -co --exclude-standard -- src tools tests bench fuzz)
else
  files=$(find src tools tests bench fuzz -type f 2>/dev/null)
fi
files=$(printf '%s\n' "$files" | grep -E '\.(c|cc|cpp|h|hpp)$' | grep -v '^src/platform/')
if [ -z "$files" ]; then
  echo "no source files found under $(pwd)"
  exit 2
fi
hits=$(printf '%s\n' "$files" | xargs -r grep -Hn -E "$pattern" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "OS or platform-library headers included outside src/platform:"
  echo "$hits"
  exit 1
fi
# FreeType turns fonts into ".ffu" files in the tools; the program itself never links it.
ft=$(printf '%s\n' "$files" | grep '^src/' | xargs -r grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](ft2build\.h|freetype[^>"]*)[>"]' 2>/dev/null)
if [ -n "$ft" ]; then
  echo "FreeType included in the engine (only tools/ may use it):"
  echo "$ft"
  exit 1
fi
echo "include boundary holds"
