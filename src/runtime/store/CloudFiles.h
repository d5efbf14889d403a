#pragma once
// Whole-file access to the cloud store (the settings file and the save files), by wide file name.
// Every call holds the cloud lock; callers that also hold the kernel's file lock take it first.
// Without a usable store (not started, or its folder could not be opened) reads find nothing and
// writes fail with a logged reason.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class CloudRead {
  Ok,
  Missing,     // no such file, an empty file, or no store
  Unreadable,  // the file is there but could not be read
};

bool cloudFileExists(const wchar_t* name);
// Bytes in the file; 0 when it is missing or cannot be read.
int32_t cloudGetFileSize(const wchar_t* name);
// Reads from the start of the file into buffer, at most size bytes; returns the bytes read (0 on
// failure).
int32_t cloudReadFile(const wchar_t* name, void* buffer, int32_t size);
// Reads the whole file, trying again (100 ms apart, 10 tries in all) while it is there but cannot be
// read. True with the bytes in data; otherwise data is empty and *status (when given) tells a missing
// file from an unreadable one.
bool cloudReadFileRetry(const wchar_t* name, std::vector<uint8_t>& data, CloudRead* status = nullptr);
// Replaces the whole file (atomically).
bool cloudWriteFile(const wchar_t* name, const void* data, int32_t size);

// True while a store folder is open behind these calls.
bool cloudIsAvailable();
// Changes whenever the store behind these calls changes (started, stopped, moved).
uint32_t cloudGeneration();

// How often and how far apart cloudReadFileRetry tries (default 10 tries, 100 ms); for hosts and
// tests that cannot wait.
void cloudSetReadRetry(int32_t attempts, uint32_t delayMillis);

// Store start and stop, for steamStart and steamShutdown.
bool cloudOpen();
void cloudClose();
