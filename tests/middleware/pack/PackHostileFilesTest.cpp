// Archives that are not what they seem: named pipes and links that lead out of the data or
// add-on folder are refused wherever the data layer opens them, and nothing waits on a pipe.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "TempDataFolder.h"
#include "middleware/addon/AddonPack.h"
#include "middleware/pack/PackFileSystem.h"
#include "sources/kernel/KernelFile.h"

namespace {

namespace fs = std::filesystem;
using qvtest::bytesOf;

bool makePipe(const std::string& path) { return std::system(("mkfifo '" + path + "'").c_str()) == 0; }

// Runs `call` and fails the test, instead of hanging, when it has not returned within a few seconds
// (the pipe is then opened from this side so the call can end).
template <typename Call>
auto withoutHanging(Call call, const std::string& pipe) {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the open of " << pipe << " waited for the pipe's other end";
    FILE* unblock = std::fopen(pipe.c_str(), "w");
    if (unblock != nullptr) std::fclose(unblock);
  }
  return result.get();
}

bool writeArchive(const std::string& base, const std::string& text) {
  qvtools::PackWriter writer;
  return writer.addFile("x.txt", bytesOf(text)) && writer.write(base);
}

TEST(PackHostileFiles, PipesAreNoArchives) {
  qvtest::TempDataFolder data;
  ASSERT_TRUE(data.writePack("data/GAME", {{"x.txt", bytesOf("plain")}}));
  fs::create_directories(data.file("data"));
  ASSERT_TRUE(makePipe(data.file("data/SYSTEM.cpk")));
  fs::remove(data.file("data/GAME00000.pac"));
  ASSERT_TRUE(makePipe(data.file("data/GAME00000.pac")));
  qvtest::LogCapture log;

  const std::string systemPipe = data.file("data/SYSTEM.cpk");
  EXPECT_FALSE(withoutHanging(
      [&] {
        PackFileSystem pack;
        return pack.Mount(data.file("data/SYSTEM").c_str());
      },
      systemPipe));
  // The index is sound; its data file is a pipe, so the read fails and does not wait.
  const std::string gamePipe = data.file("data/GAME00000.pac");
  EXPECT_FALSE(withoutHanging(
      [&] {
        PackFileSystem pack;
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t size = 0;
        return pack.Mount(data.file("data/GAME").c_str()) && pack.LoadFile("x.txt", bytes, size);
      },
      gamePipe));
  EXPECT_EQ(withoutHanging([&] { return kernelOpenFile("app0:/data/GAME00000.pac", kKernelOpenRead, 0); },
                           gamePipe),
            -1);
  EXPECT_TRUE(log.contains("not a regular file", qv::LogLevel::Warn));
}

TEST(PackHostileFiles, ArchiveFilesThatLinkOutOfTheirFolderAreRefused) {
  qvtest::TempDataFolder data;
  qvtest::TempDir elsewhere;
  const std::string outside = elsewhere.path() + "/OUT";
  ASSERT_TRUE(writeArchive(outside, "secret"));
  ASSERT_TRUE(data.writePack("data/GAME", {{"x.txt", bytesOf("plain")}}));
  fs::remove(data.file("data/GAME00000.pac"));
  fs::create_symlink(outside + "00000.pac", data.file("data/GAME00000.pac"));
  fs::create_symlink(outside + ".cpk", data.file("data/SYSTEM.cpk"));
  // An add-on archive whose index is a link into the data folder, out of the add-on folder.
  const std::string addon = data.file("DLC_EN/KORVALDUSTADLC01");
  fs::create_directories(addon);
  ASSERT_TRUE(data.writePack("data/INSIDE", {{"x.txt", bytesOf("inside")}}));
  fs::create_symlink(data.file("data/INSIDE.cpk"), addon + "/KORVALDUSTADLC01.cpk");
  fs::create_symlink(data.file("data/INSIDE00000.pac"), addon + "/KORVALDUSTADLC0100000.pac");

  qvtest::LogCapture log;
  PackFileSystem system;
  EXPECT_FALSE(system.Mount(data.file("data/SYSTEM").c_str()));
  PackFileSystem game;
  ASSERT_TRUE(game.Mount(data.file("data/GAME").c_str()));
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  EXPECT_FALSE(game.LoadFile("x.txt", bytes, size));
  addonPackRegister();
  EXPECT_EQ(kernelMountAddonContent("KORVALDUSTADLC01", nullptr), -1);
  kernelSetAddonPackMount(nullptr);
  EXPECT_TRUE(log.contains("through a link", qv::LogLevel::Warn));

  // Links that stay inside their folder are ordinary files.
  fs::remove(addon + "/KORVALDUSTADLC01.cpk");
  fs::remove(addon + "/KORVALDUSTADLC0100000.pac");
  ASSERT_TRUE(writeArchive(addon + "/real", "addon"));
  fs::create_symlink("real.cpk", addon + "/KORVALDUSTADLC01.cpk");
  fs::create_symlink("real00000.pac", addon + "/KORVALDUSTADLC0100000.pac");
  PackFileSystem inside;
  ASSERT_TRUE(inside.Mount((addon + "/KORVALDUSTADLC01").c_str()));
  EXPECT_TRUE(inside.LoadFile("x.txt", bytes, size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), size), "addon");
}

}  // namespace
