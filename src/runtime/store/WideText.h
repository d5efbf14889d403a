#pragma once
// Wide text (wchar_t, one code point each) to and from UTF-8, the encoding of the store's files and
// names. Bytes that are not part of valid UTF-8 become U+DC00 + byte and are written back as the same
// byte, so text read and written again keeps every byte it had.

#include <cstddef>
#include <string>
#include <string_view>

std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);
