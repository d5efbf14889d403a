#pragma once
// Shared by the kernel's path and file calls only.

#include <cstddef>
#include <cstdint>
#include <string>

enum class KernelMount { App, Addon, Save, Relative };

struct KernelTranslation {
  KernelMount kind = KernelMount::Relative;
  std::string relative;  // as kernelTranslatePath reports it
  std::string inside;    // the part after the mount name, before variants
  std::string confine;   // folder below the data folder the path may not leave; empty: the data folder
};

bool kernelTranslateParts(const char* consolePath, KernelTranslation& out);
// The number after "addcont0:KORVALDUSTADLC" (up to 9 digits; *end gets the index after them), or -1.
int32_t kernelAddonPathNumber(const char* consolePath, size_t* end);
// The store's file name of a "savedata0:" name (code page 932): false, logged, when it has no UTF-8
// form or is not a plain store name.
bool kernelStoreName(const std::string& cp932, std::string& name, const char* consolePath);
