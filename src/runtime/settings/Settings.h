#pragma once
// The settings file "VelquinVS.ini" in the cloud store: sections and keys matched without regard to
// case, every value kept as text. The parsed file stays in memory between calls; every write reads the
// file again, changes the one line of its key (or adds one) and replaces the whole file at once
// (atomically), so comments, layout and every other line's bytes stay as they were. A file that is not
// to be touched (one that cannot be read, is not a settings file, is read-only, a folder in its place,
// or no store at all) is left alone, said once in the log: reads give what could be read (else the
// defaults), and writes change the values in memory only and return false. Every call holds the
// kernel's file lock.

#include <cstddef>
#include <cstdint>

// The cloud name of the settings file (the save folder is empty). Returns the characters written to
// out, always terminated; a path that does not fit is cut.
size_t iniGetPath(wchar_t* out, size_t outSize);

// Copies the value, or the default when the file, section or key is missing, into out; a longer
// text is cut to outSize - 1 characters. Returns the characters stored (0 when outSize is 0).
int32_t iniGetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* out,
                     size_t outSize, const wchar_t* path);
// The value as a decimal (or "0x" hexadecimal) integer; the default when missing or not a number.
long iniGetLong(const wchar_t* section, const wchar_t* key, long defaultValue, const wchar_t* path);
// Adds or replaces the value (creating the section and key) and writes the file. False when the file
// could not be written, or exists but could not be read; the value is then not kept.
bool iniSetValue(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* path);

// The same on the file named by iniGetPath. iniGetConfigString returns true when the result is not
// empty.
bool iniGetConfigString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* out,
                        size_t outSize);
bool iniSetConfigValue(const wchar_t* section, const wchar_t* key, const wchar_t* value);
// The leading decimal whole number of the value (or of the default text when it is missing), 0 when
// there is none: how the game has always read its own numbers. Unlike iniGetLong, "0x10" reads 0 and
// "12abc" reads 12.
long iniGetConfigNumber(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue);
// Stores the number as decimal text.
bool iniSetConfigNumber(const wchar_t* section, const wchar_t* key, long value);

// The start-up's first look at the settings file (read afresh): true when it exists with content,
// also when it cannot be read.
bool libWinIsIniPresent();

// Forgets the parsed file, so the next call reads it again.
void iniDropCache();

// Writes between these two calls change the file in memory only; the end writes it once (the start-up
// writes a dozen values). Nested pairs write at the outermost end. False when that write failed.
void iniBeginBatch();
bool iniEndBatch();
