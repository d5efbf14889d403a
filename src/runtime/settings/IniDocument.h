#pragma once
// The parsed settings file: a SimpleIni document over wide text with sections and keys matched
// without regard to case, one value per key, stored as UTF-8 without a byte-order mark. Only the
// settings code and its tests include this header (SimpleIni is heavy).

#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>

#include "runtime/store/WideText.h"

// Our own converter below replaces the library's, which needs a helper the system package lacks. The
// library's member definitions are compiled once, in IniDocument.cpp.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

class IniTextConverter {
 public:
  explicit IniTextConverter(bool /*storeIsUtf8*/) {}

  // Never more code points than bytes.
  size_t SizeFromStore(const char* /*data*/, size_t size) { return size; }
  bool ConvertFromStore(const char* data, size_t size, wchar_t* out, size_t outSize) {
    const std::wstring wide = utf8ToWide(std::string_view(data, size));
    if (wide.size() > outSize) return false;
    std::wmemcpy(out, wide.data(), wide.size());
    return true;
  }
  size_t SizeToStore(const wchar_t* text) { return wideToUtf8(text).size() + 1; }
  bool ConvertToStore(const wchar_t* text, char* out, size_t outSize) {
    const std::string narrow = wideToUtf8(text);
    if (narrow.size() + 1 > outSize) return false;
    narrow.copy(out, narrow.size());
    out[narrow.size()] = '\0';
    return true;
  }

 protected:
  IniTextConverter() = default;
};

using IniDocument = CSimpleIniTempl<wchar_t, SI_GenericNoCase<wchar_t>, IniTextConverter>;
extern template class CSimpleIniTempl<wchar_t, SI_GenericNoCase<wchar_t>, IniTextConverter>;

enum class IniFileState {
  Absent,      // no file (or an empty one): the document is empty
  Loaded,      // the document holds the file
  Unreadable,  // the file is there but could not be read or is not text: never replace it
};

// False, with the first offending line (from 1), when a line of the text is neither blank, a comment
// (";" or "#"), a section ("[name]") nor a key ("key = value"): some other file.
bool iniLooksLikeSettings(std::string_view text, size_t& badLine);
// The text with `key` of `section` set to `value`: the key's own lines get the new value after their
// "=" (the rest of each line is kept), a missing key goes after the section's last key, a missing
// section at the end. Every other byte stays; new lines use the text's own line breaks. Names match
// without regard to ASCII letter case, as the document matches them.
std::string iniWithValue(const std::string& text, std::string_view section, std::string_view key,
                         std::string_view value);

// Reads the cloud file into the (emptied) document with the retrying read.
IniFileState iniLoad(const wchar_t* path, IniDocument& document);
// Writes the document as text and stores it as the whole file.
bool iniSave(const wchar_t* path, const IniDocument& document);
