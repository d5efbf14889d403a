#pragma once
// Event scripts for tests, written in the project's STCM2 assembly and packed the way the game keeps
// them ("/EVENT/SCRIPT/%04u/main.CL3": a CL3 container with the script as its member). Data objects
// and texts go before the code; "main" is exported and starts the code; lines added with main() run
// in order, and the script ends after the last one.
//
//   EventScriptBuilder b;
//   b.data(".data slot int = -1").main("cmd 3001 1, 0").waitFrames(10);
//   std::vector<uint8_t> cl3 = b.container();

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

class EventScriptBuilder {
 public:
  // A declaration (".data", ".text", ".resource", ".export" ...), placed before the code.
  EventScriptBuilder& data(const std::string& line);
  // An instruction of "main", in order.
  EventScriptBuilder& main(const std::string& instruction);
  EventScriptBuilder& waitFrames(int32_t frames);
  // Code after "main" ends (labels called or spawned from it).
  EventScriptBuilder& code(const std::string& lines);

  std::string source() const;
  // The assembled script and the container; empty when the source does not assemble (error() says
  // why).
  std::vector<uint8_t> script() const;
  std::vector<uint8_t> container() const;
  const std::string& error() const { return error_; }

  // The path and archive (GAME) the runtime loads event `id` from, with and without the leading '/'.
  static std::string path(int32_t eventId);
  static std::string packPath(int32_t eventId);

 private:
  std::vector<std::string> data_;
  std::vector<std::string> main_;
  std::vector<std::string> code_;
  mutable std::string error_;
};

}  // namespace qvtest
