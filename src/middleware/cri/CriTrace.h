#pragma once
// Every named entry point of the file layer writes "%08lX:FUNC:%s" to the kernel's trace sink.

void criTrace(const char* entry);
