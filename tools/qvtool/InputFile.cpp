#include "InputFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace qvtool {

ReasonCapture::ReasonCapture() { previous_ = qv::logSetSink(sink, this, &previousContext_); }

ReasonCapture::~ReasonCapture() { qv::logSetSink(previous_, previousContext_); }

void ReasonCapture::sink(qv::LogLevel level, const char* text, void* self) {
  auto* capture = static_cast<ReasonCapture*>(self);
  if (level >= qv::LogLevel::Warn && capture->reason_.empty()) capture->reason_ = text;
}

bool loadInput(const char* command, const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    failWith(command, path, "cannot open the file");
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    failWith(command, path, "cannot read the file");
    return false;
  }
  return true;
}

int failWith(const char* command, const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "qvtool %s: %s: %s\n", command, path.c_str(), reason.empty() ? "damaged file" : reason.c_str());
  return 1;
}

int usageError(const char* command, const char* usage) {
  std::fprintf(stderr, "usage: qvtool %s %s\n", command, usage);
  return 2;
}

}  // namespace qvtool
