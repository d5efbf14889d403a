#pragma once
// A target's options file: "<program>.options" beside the program (the build copies
// fuzz/<target>.options there), in the usual form:
//
//   [libfuzzer]
//   max_len = 4096
//
// Its flags are handed to libFuzzer as if they came first on the command line, so a flag given on
// the command line still wins. Every target takes its file this way; one that has its own
// LLVMFuzzerInitialize calls fuzzUseOptionsFile from it.

// Rewrites the arguments libFuzzer is about to parse. Always 0.
int fuzzUseOptionsFile(int* argc, char*** argv);
