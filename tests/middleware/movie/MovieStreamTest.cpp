// The movie's byte streams: a file of the pack as the source stream (bounds, short reads, pacing) and
// the plain stream the demultiplexer reads through the source's reader (seek origins, end, clones).

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "MovieLayerFixture.h"
#include "middleware/cri/CriFs.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/movie/MovieStream.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/os/Clock.h"

namespace {

using namespace platform::movie;

// The second term shifts the pattern, as i * 7 alone would repeat every 256 bytes: byte 0 is 0,
// but byte 256 is 1793 cut to 8 bits, which is 1. Data read from a wrong offset thus shows up in a
// comparison.
std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

class MovieStream : public movietest::MovieLayerTest {
 protected:
  // The file of the movie pack, open, as a stream at `rate` bytes per millisecond.
  std::unique_ptr<CMemStream> open(const char* path, uint32_t rate = kMemStreamUnlimited) {
    // The pack is found through the volume's binder, so start() must have bound the archive before
    // this. A missing pack or a file that does not open gives null, which the tests check before
    // they use the stream.
    PackFileSystem* pack = binderGetPack(fsoGetVolumeBinder(kFsoVolumeMovie));
    int32_t handle = -1;
    if (pack == nullptr || !pack->Open(path, handle)) return nullptr;
    return std::make_unique<CMemStream>(pack, handle, rate);
  }
};

TEST_F(MovieStream, APackFileIsReadWithinItsBounds) {
  const std::vector<uint8_t> bytes = counting(1000);
  start({{"/MOVIE/a.usm", bytes}});
  std::unique_ptr<CMemStream> s = open("/MOVIE/a.usm");
  ASSERT_NE(s, nullptr);
  int64_t available = 0;
  EXPECT_EQ(s->size(&available), 1000);
  EXPECT_EQ(available, 1000) << "an unlimited rate has everything at once";
  EXPECT_EQ(s->alignment(), 1u);
  EXPECT_EQ(s->setPointer(1000), kMovieOk) << "the end itself";
  EXPECT_EQ(s->setPointer(1001), kMovieFalse);
  EXPECT_EQ(s->setPointer(-1), kMovieFalse);
  // From 900 only 100 of the 1000 bytes are left, so the request for 1000 has to come back short
  // yet succeed.
  ASSERT_EQ(s->setPointer(900), kMovieOk);
  // The 0xEE fill makes a write beyond the bytes reported visible at buffer[100].
  std::vector<uint8_t> buffer(1000, 0xEE);
  uint32_t got = 0;
  ASSERT_EQ(s->read(buffer.data(), 1000, true, &got), kMovieOk);
  ASSERT_EQ(got, 100u) << "only what is left";
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, bytes.begin() + 900));
  EXPECT_EQ(buffer[100], 0xEE) << "nothing past what was read";
  ASSERT_EQ(s->read(buffer.data(), 10, true, &got), kMovieOk);
  EXPECT_EQ(got, 0u) << "at the end";
}

TEST_F(MovieStream, AFiniteRateLetsTheBytesArriveNoFasterThanIt) {
  start({{"/MOVIE/a.usm", counting(300000)}});
  // Taken before the stream is opened, so the measured span covers all of the stream's life. It
  // uses the monotonic clock because the fixture's game clock moves only with frames, and this
  // test runs none.
  const uint64_t begin = platform::os::monotonicMicros();
  std::unique_ptr<CMemStream> s = open("/MOVIE/a.usm", 1000);  // 1000 bytes a millisecond
  ASSERT_NE(s, nullptr);
  int64_t available = 0;
  s->size(&available);
  EXPECT_LT(available, 300000) << "not all at once";
  std::vector<uint8_t> buffer(300000);
  uint32_t got = 0;
  // The whole file is asked for at once, and the call returns only when the last byte has arrived.
  // At 1000 bytes a millisecond that is 300 ms, and the check below leaves 1 ms of tolerance.
  ASSERT_EQ(s->read(buffer.data(), 300000, true, &got), kMovieOk);
  EXPECT_EQ(got, 300000u);
  EXPECT_GE(platform::os::monotonicMicros() - begin, 299000u) << "300,000 bytes take 300 ms";
  s->size(&available);
  EXPECT_EQ(available, 300000);
}

TEST_F(MovieStream, ThePlainStreamOverTheSourceSeeksReadsToTheEndAndClones) {
  const std::vector<uint8_t> bytes = counting(5000);
  start({{"/MOVIE/a.usm", bytes}});
  // The stream keeps a pointer to this reader, so the reader is declared first and is destroyed
  // last.
  AsyncReader source(open("/MOVIE/a.usm"), asfStreamType());
  StreamOnAsyncReader stream(&source, 0);
  int64_t size = 0;
  int32_t type = 0;
  ASSERT_EQ(stream.stat(&size, &type), kMovieOk);
  EXPECT_EQ(size, 5000);
  EXPECT_EQ(type, 2);
  int64_t at = 0;
  // Origin 2 counts from the end: 5000 - 10 = 4990. Further down, origin 0 counts from the start
  // and 1 from the current position, while 3 is refused.
  ASSERT_EQ(stream.seek(-10, 2, &at), kMovieOk);
  EXPECT_EQ(at, 4990);
  EXPECT_EQ(stream.seek(0, 3, &at), kMovieInvalidArg);
  uint8_t buffer[64] = {};
  uint32_t got = 0;
  ASSERT_EQ(stream.read(buffer, 64, &got), kMovieOk);
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(buffer[0], bytes[4990]);
  // The read before this one took the last 10 bytes. Reading on still returns kMovieOk, so a
  // caller has to recognise the end by the count of 0 and not by the result.
  ASSERT_EQ(stream.read(buffer, 64, &got), kMovieOk);
  EXPECT_EQ(got, 0u) << "past the end: nothing, and no failure";

  ASSERT_EQ(stream.seek(100, 0, nullptr), kMovieOk);
  std::unique_ptr<StreamOnAsyncReader> copy = stream.clone();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->read(buffer, 16, &got), kMovieOk);
  EXPECT_EQ(buffer[0], bytes[100]) << "the clone starts where its original stood";
  EXPECT_EQ(stream.position(), 100) << "and moves on its own";
  // The clone's read of 16 bytes took it from 100 to 116 and left this stream at 100, so a
  // relative seek of 50 lands on 150. Had the two shared a position, it would be 166.
  ASSERT_EQ(stream.seek(50, 1, &at), kMovieOk);
  EXPECT_EQ(at, 150);
  EXPECT_EQ(copy->position(), 116);
  EXPECT_EQ(stream.write(buffer, 1, &got), kMovieNotImpl);
}

}  // namespace
