#pragma once
// The sample data set (as `qvtool sample` writes it) shared by the tests of a run, so that it is
// written once rather than once a test. Under ctest the first test writes it into the build folder
// (QV_SAMPLE_SET, tests/write_sample_set.sh) and every process reads it; a test executable started on
// its own writes it once for itself. Either way qvtool writes it, and what it said is kept beside the
// set. The set is read-only: a test that changes a file takes a copy.

#include <string>

namespace qvtest {

// The folder that holds the set's data/ (what --data names); empty when the set cannot be written.
const std::string& sampleSet();

// What `qvtool sample` printed while it wrote the set; empty when the set cannot be had.
std::string sampleSetListing();

// Puts a copy of the set's data/ into folder/data (the folder is made when missing); false when the
// set cannot be had or copied.
bool copySampleSet(const std::string& folder);

}  // namespace qvtest
