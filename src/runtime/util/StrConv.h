#pragma once
// Locked text conversion between the console's multi-byte code page (932) and UTF-8, one state per
// process. Callers bracket a conversion with strConvBegin/strConvEnd.

#include <cstddef>
#include <cstdint>

bool strConvInit();
bool strConvTerm();
bool strConvBegin();
bool strConvEnd();
// The bracket nesting count (-1 once it has run over).
int32_t strConvGetNesting();

// The destination's size bytes are cleared first and always end with a terminator. A text that does
// not fit is cut before the first character that would not, and the call returns false.
bool strConvMbcsToUtf8(char* destination, size_t size, const char* source);
bool strConvUtf8ToMbcs(char* destination, size_t size, const char* source);
