/*
 * Builds a test's event script in stages: the added lines are kept in three lists, source() joins
 * them into assembly text, script() assembles that text, and container() wraps the result in a CL3
 * file. Each stage starts again from the lists, so lines may still be added between calls.
 */
#include "EventScriptBuilder.h"

#include <cstdio>

#include "Cl3Writer.h"
#include "Stcm2Assembler.h"

namespace qvtest {

EventScriptBuilder& EventScriptBuilder::data(const std::string& line) {
  data_.push_back(line);
  return *this;
}

EventScriptBuilder& EventScriptBuilder::main(const std::string& instruction) {
  main_.push_back(instruction);
  return *this;
}

EventScriptBuilder& EventScriptBuilder::waitFrames(int32_t frames) { return main("wait " + std::to_string(frames)); }

EventScriptBuilder& EventScriptBuilder::code(const std::string& lines) {
  code_.push_back(lines);
  return *this;
}

// The added "return" closes main before the extra code, so main cannot run on into it.
// waitFrames(10), for example, becomes the line "    wait 10".
std::string EventScriptBuilder::source() const {
  std::string s = ".export main main\n";
  for (const std::string& d : data_) s += d + "\n";
  s += "main:\n";
  for (const std::string& m : main_) s += "    " + m + "\n";
  s += "    return\n";
  for (const std::string& c : code_) s += c + "\n";
  return s;
}

std::vector<uint8_t> EventScriptBuilder::script() const {
  std::vector<uint8_t> out;
  // Cleared on each call, so error() speaks of the latest assembly only.
  error_.clear();
  if (!qvtools::stcm2Assemble(source(), out, error_)) return {};
  return out;
}

std::vector<uint8_t> EventScriptBuilder::container() const {
  std::vector<uint8_t> s = script();
  if (s.empty()) return {};
  qvtools::Cl3Document c;
  c.members.push_back({"main.stcm2", 0, std::move(s), {}, {}});
  return qvtools::writeCl3(c);
}

std::string EventScriptBuilder::path(int32_t eventId) { return "/" + packPath(eventId); }

std::string EventScriptBuilder::packPath(int32_t eventId) {
  char p[64];
  // Pads the id to four digits: 12 gives "EVENT/SCRIPT/0012/main.CL3".
  std::snprintf(p, sizeof p, "EVENT/SCRIPT/%04d/main.CL3", eventId);
  return p;
}

}  // namespace qvtest
