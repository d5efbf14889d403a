#pragma once
// The start of a movie graph: a byte stream (a file in a pack, or on disk), the source filter that
// offers it through a random-access reader on its one output pin (type stream / ASF), and the adapter
// that turns that reader back into a plain seekable stream for the demultiplexer.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/movie/Graph.h"
#include "platform/os/File.h"

namespace platform::movie {

// A byte stream the source filter reads: seek, read and size, under a lock the reader takes around
// each seek and read.
class AsyncStream {
 public:
  virtual ~AsyncStream() = default;
  // kMovieFalse (nothing moves) for a position before the start or past the end.
  virtual MovieResult setPointer(int64_t position) = 0;
  virtual MovieResult read(uint8_t* buffer, uint32_t count, bool align, uint32_t* bytesRead) = 0;
  // The size; `available` (when given) receives how much of it can be read now.
  virtual int64_t size(int64_t* available) = 0;
  virtual uint32_t alignment() = 0;
  virtual void lock() = 0;
  virtual void unlock() = 0;
};

// The random-access reader a source offers on its output pin.
class AsyncReaderInterface {
 public:
  virtual ~AsyncReaderInterface() = default;
  virtual MovieResult length(int64_t* total, int64_t* available) = 0;
  // kMovieOk when all `length` bytes were read, kMovieFalse when fewer were.
  virtual MovieResult syncRead(int64_t position, uint32_t length, uint8_t* buffer) = 0;
};

// The source filter over a stream it owns.
class AsyncReader : public Filter, public AsyncReaderInterface {
 public:
  AsyncReader(std::unique_ptr<AsyncStream> stream, const MediaType& type);
  ~AsyncReader() override;

  int32_t pinCount() override { return 1; }
  Pin* pin(int32_t n) override;
  OutputPin* output();

  MovieResult length(int64_t* total, int64_t* available) override;
  MovieResult syncRead(int64_t position, uint32_t length, uint8_t* buffer) override;
  AsyncStream* stream() { return stream_.get(); }

 private:
  class Output;
  std::unique_ptr<AsyncStream> stream_;
  MediaType type_;
  std::unique_ptr<Output> output_;
};

// A plain stream over a random-access reader: read and seek from a position of its own, statistics,
// clones at the same position. Writing is not offered.
class StreamOnAsyncReader {
 public:
  StreamOnAsyncReader(AsyncReaderInterface* reader, int64_t position) : reader_(reader), position_(position) {}

  // Reads from the position; past the end it reads 0 bytes and succeeds. The reader's failure is
  // returned as it is (with *read untouched when the length cannot be had, 0 when the read failed).
  MovieResult read(void* buffer, uint32_t count, uint32_t* read);
  // Origin 0 from the start, 1 from the position, 2 from the end; others kMovieInvalidArg.
  MovieResult seek(int64_t offset, int32_t origin, int64_t* newPosition);
  // The total length (type 2, a stream).
  MovieResult stat(int64_t* size, int32_t* type);
  // Null when it cannot be made.
  std::unique_ptr<StreamOnAsyncReader> clone() const;
  MovieResult write(const void*, uint32_t, uint32_t*) { return kMovieNotImpl; }
  MovieResult setSize(int64_t) { return kMovieNotImpl; }
  MovieResult copyTo() { return kMovieNotImpl; }
  MovieResult commit() { return kMovieNotImpl; }
  MovieResult revert() { return kMovieNotImpl; }
  MovieResult lockRegion() { return kMovieNotImpl; }
  MovieResult unlockRegion() { return kMovieNotImpl; }
  int64_t position() const { return position_; }

 private:
  AsyncReaderInterface* reader_;
  int64_t position_;
};

// A movie file on disk as a source stream.
class DiskStream : public AsyncStream {
 public:
  // False (reason logged) when the file cannot be opened.
  bool open(const std::string& path);
  MovieResult setPointer(int64_t position) override;
  MovieResult read(uint8_t* buffer, uint32_t count, bool align, uint32_t* bytesRead) override;
  int64_t size(int64_t* available) override;
  uint32_t alignment() override { return 1; }
  void lock() override { lock_.lock(); }
  void unlock() override { lock_.unlock(); }

 private:
  std::recursive_mutex lock_;
  platform::os::File file_;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// The media type of a whole ASF file.
MediaType asfStreamType();

}  // namespace platform::movie
