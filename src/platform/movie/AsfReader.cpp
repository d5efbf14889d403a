/*
 * Runs one worker thread that turns an ASF stream into timed samples for a callback. Control calls
 * store a single command under lock_ and wake the thread, which carries it out and reports a
 * status. Packets go through the parser and the assembler into pending_, and the front object goes
 * out once the delivery time allows it. openStream() comes first, and the calls that look at
 * header_ need the Opened status before them. lock_ guards the command, the delivery time and the
 * loop settings, while the packet position and the queues belong to the thread alone.
 */
#include "platform/movie/AsfReader.h"

#include <algorithm>

#include "base/Log.h"
#include "platform/os/Thread.h"

namespace platform::movie {

// close() only asks for the end, so the join waits until the thread has reported Closed. The
// callback must therefore outlive the reader, and destruction must not happen on the reader's own
// thread, which cannot join itself.
AsfReader::~AsfReader() {
  close();
  if (thread_.joinable()) thread_.join();
}

MovieResult AsfReader::openStream(std::unique_ptr<StreamOnAsyncReader> stream, AsfReaderCallback* callback) {
  if (stream == nullptr || callback == nullptr) return kMovieInvalidArg;
  // A thread that has ended stays joinable until it is joined, which only the destructor does. One
  // reader therefore opens one stream in its life, even after close().
  if (thread_.joinable()) return kMovieWrongState;
  stream_ = std::move(stream);
  callback_ = callback;
  command_ = Command::None;
  stopRequested_.store(false);
  // Set last: the new thread uses stream_ and callback_ without the lock, and starting it makes
  // the earlier writes visible to it.
  thread_ = std::thread([this] { threadMain(); });
  return kMovieOk;
}

MovieResult AsfReader::close() {
  if (!thread_.joinable()) return kMovieFalse;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // There is one command slot, so this replaces a Start or Stop not yet taken, and only a
    // command that was taken gets its status. start() and stop() refuse to replace a waiting
    // Close.
    command_ = Command::Close;
    stopRequested_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  return kMovieOk;
}

MovieResult AsfReader::start(int64_t start, int64_t, float) {
  if (!thread_.joinable()) return kMovieWrongState;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (command_ == Command::Close) return kMovieWrongState;
    command_ = Command::Start;
    startAt_ = start;
    // This Start may have replaced a Stop the thread never saw. With the flag left set,
    // fillPending() would keep returning without reading anything.
    stopRequested_.store(false, std::memory_order_release);
  }
  wake_.notify_all();
  return kMovieOk;
}

MovieResult AsfReader::stop() {
  if (!thread_.joinable()) return kMovieWrongState;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (command_ == Command::Close) return kMovieWrongState;
    command_ = Command::Stop;
    stopRequested_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  return kMovieOk;
}

MovieResult AsfReader::deliverTime(int64_t time) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    deliverTime_ = time;
    // Clearing this lets the thread answer the new time with one onTime() when the next object
    // lies beyond it. The command slot is not touched, so a waiting Start or Stop survives.
    timeReported_ = false;
  }
  wake_.notify_all();
  return kMovieOk;
}

MovieResult AsfReader::setUserProvidedClock(bool on) {
  std::lock_guard<std::mutex> lock(lock_);
  userClock_ = on;
  return kMovieOk;
}

void AsfReader::setLoop(bool on, int64_t from) {
  std::lock_guard<std::mutex> lock(lock_);
  loop_ = on;
  loopFrom_ = std::max<int64_t>(from, 0);
}

MovieResult AsfReader::setReceiveStreamSamples(uint16_t stream, bool on) {
  // The bound is checked for the 128-entry arrays, and the lookup needs a parsed header, so this
  // works only after a successful Opened.
  if (stream >= 128 || header_.stream(stream) == nullptr) return kMovieInvalidArg;
  // Off by default, and read by the thread without the lock. Payloads of a stream that is off are
  // skipped before assembly; the allocate flag is looked at later, when a finished object is about
  // to go out.
  receive_[stream].store(on);
  return kMovieOk;
}

MovieResult AsfReader::setAllocateForStream(uint16_t stream, bool on) {
  if (stream >= 128 || header_.stream(stream) == nullptr) return kMovieInvalidArg;
  allocate_[stream].store(on);
  return kMovieOk;
}

MovieResult AsfReader::streamCount(uint32_t& out) const {
  out = static_cast<uint32_t>(header_.streams.size());
  return header_.hasFileProperties ? kMovieOk : kMovieUnexpected;
}

MovieResult AsfReader::streamSelected(uint16_t stream, bool& selected) const {
  const AsfStreamInfo* s = header_.stream(stream);
  if (s == nullptr) return kMovieInvalidArg;
  // Every stream the file declares plays; encrypted ones and sound spread over several packets cannot.
  selected = !s->encrypted && s->spreadSpan <= 1;
  return kMovieOk;
}

MovieResult AsfReader::maxStreamSampleSize(uint16_t stream, uint32_t& out) const {
  const AsfStreamInfo* s = header_.stream(stream);
  if (s == nullptr) return kMovieInvalidArg;
  // Without the header's word for it, buffers start at 64 KiB and grow with the objects.
  out = s->maxObjectSize != 0 ? std::min(s->maxObjectSize, kAsfObjectLimit) : 64u << 10;
  return kMovieOk;
}

bool AsfReader::durationAttribute(uint64_t& out) const {
  if (!header_.hasFileProperties || header_.broadcast()) return false;
  out = static_cast<uint64_t>(header_.duration());
  return true;
}

bool AsfReader::readPacket(uint64_t index, std::vector<uint8_t>& out) {
  const uint32_t size = header_.packetSize;
  out.resize(size);
  int64_t at = 0;
  // With the first packet at 5050 and packets of 8000 bytes, packet 3 starts at 5050 + 3 * 8000 =
  // 29050. A short read counts as a failure, because the parser expects a full packet.
  if (stream_->seek(static_cast<int64_t>(data_.firstPacket + index * size), 0, &at) != kMovieOk) return false;
  uint32_t got = 0;
  return stream_->read(out.data(), size, &got) == kMovieOk && got == size;
}

// Works in stages with `why` as the gate: the first reason set skips the remaining stages and is
// logged in one place. The first 24 bytes give the header's size, then the header is read again
// whole together with the 50 bytes of the data object that follows it.
MovieResult AsfReader::openNow() {
  int64_t total = 0;
  int32_t type = 0;
  if (movieFailed(stream_->stat(&total, &type)) || total <= 0) {
    QV_LOG_WARN("movie: the file's length cannot be had");
    return kMovieFail;
  }
  total_ = static_cast<uint64_t>(total);
  uint8_t start[kAsfObjectHeaderSize] = {};
  uint32_t got = 0;
  std::string why;
  uint64_t headerSize = 0;
  stream_->seek(0, 0, nullptr);
  if (stream_->read(start, sizeof start, &got) != kMovieOk || got != sizeof start) why = "the file is too short to be a movie";
  if (why.empty()) asfHeaderObjectSize(start, sizeof start, total_, headerSize, why);
  std::vector<uint8_t> header;
  if (why.empty()) {
    header.resize(static_cast<size_t>(headerSize) + kAsfDataObjectFixed);
    stream_->seek(0, 0, nullptr);
    if (stream_->read(header.data(), static_cast<uint32_t>(header.size()), &got) != kMovieOk || got != header.size())
      why = "the file ends inside its header";
  }
  if (why.empty()) asfParseHeader(header.data(), static_cast<size_t>(headerSize), header_, why);
  if (why.empty())
    asfParseDataObject(header.data() + headerSize, kAsfDataObjectFixed, headerSize, data_, why);
  if (!why.empty()) {
    QV_LOG_WARN("movie: %s", why.c_str());
    // Dropping a half-filled header makes the profile calls after a failed open find no streams
    // and no file properties.
    header_ = AsfHeader{};
    return kMovieFail;
  }
  for (const AsfStreamInfo& s : header_.streams) {
    if (s.encrypted) QV_LOG_WARN("movie: stream %u is encrypted and does not play", s.number);
    if (s.spreadSpan > 1)
      QV_LOG_WARN("movie: the sound of stream %u is spread over %u packets, which is not supported; it does not play",
                  s.number, s.spreadSpan);
  }
  // Counts whole packets only: 95000 bytes after the first packet's offset hold 11 packets of
  // 8000, and the remaining 7000 bytes are ignored. A data object claiming 20 packets is then cut
  // to 11, and a count of 0 takes all 11.
  const uint64_t room = total_ > data_.firstPacket ? (total_ - data_.firstPacket) / header_.packetSize : 0;
  packets_ = data_.packetCount != 0 ? std::min(data_.packetCount, room) : room;
  assembler_.setDataSize(packets_ * header_.packetSize);
  if (data_.packetCount > room)
    QV_LOG_WARN("movie: the file is cut short: %llu of its %llu data packets are there",
                static_cast<unsigned long long>(room), static_cast<unsigned long long>(data_.packetCount));
  // A simple index after the data object lets a seek start at the key frame before its time.
  if (data_.size >= kAsfDataObjectFixed && data_.offset <= total_ &&
      data_.size <= total_ - data_.offset && kAsfObjectHeaderSize <= total_ - data_.offset - data_.size) {
    // The conditions above subtract only after showing that offset and size fit in the file, so
    // the unsigned differences cannot wrap.
    uint8_t indexHead[kAsfObjectHeaderSize] = {};
    stream_->seek(static_cast<int64_t>(data_.offset + data_.size), 0, nullptr);
    if (stream_->read(indexHead, sizeof indexHead, &got) == kMovieOk && got == sizeof indexHead &&
        asfIsSimpleIndex(indexHead, sizeof indexHead)) {
      uint64_t size = 0;
      // The object's size is little-endian and follows the 16-byte GUID: bytes 4A 01 and six zeros
      // give 0x014A, or 330.
      for (int i = 0; i < 8; ++i) size |= static_cast<uint64_t>(indexHead[16 + i]) << (8 * i);
      if (size >= sizeof indexHead && size <= kAsfHeaderLimit && size <= total_ - data_.offset - data_.size) {
        std::vector<uint8_t> index(static_cast<size_t>(size));
        stream_->seek(static_cast<int64_t>(data_.offset + data_.size), 0, nullptr);
        std::string indexWhy;
        if (stream_->read(index.data(), static_cast<uint32_t>(size), &got) == kMovieOk && got == size &&
            !asfParseSimpleIndex(index.data(), index.size(), index_, indexWhy))
          QV_LOG_INFO("movie: the index is not used: %s", indexWhy.c_str());
      }
    }
  }
  // Opening succeeds without an index too; seeks then search the packets by send time.
  return kMovieOk;
}

uint64_t AsfReader::packetForTime(int64_t time) {
  if (time <= 0 || packets_ == 0) return 0;
  // With one-second intervals (10,000,000 units), a time of 45,000,000 takes entry 4. Times past
  // the table take its last entry.
  if (!index_.packets.empty()) {
    // The entry at or before the time; index times may or may not count the preroll, so the earlier
    // reading is taken (the objects before the time are delivered as preroll).
    const uint64_t entry = std::min<uint64_t>(static_cast<uint64_t>(time / index_.interval), index_.packets.size() - 1);
    // The index may name packets that a file cut short no longer has, hence the clamp.
    return std::min<uint64_t>(index_.packets[entry], packets_ - 1);
  }
  // No index: the last packet sent three seconds before the time, by the packets' send times.
  const int64_t targetMs = time / kMovieUnitsPerMs - 3000;
  if (targetMs <= 0) return 0;
  // Binary search that relies on send times not going backwards. lo is packet 0 or one sent at or
  // before the target; hi is the end or a packet that was too late or unreadable. With packets
  // sent at 0, 1000 ... 7000 ms and a target of 2000, it probes 4, 2 and 3 and returns 2.
  uint64_t lo = 0, hi = packets_;
  std::vector<uint8_t> probe;
  AsfPacket parsed;
  std::string why;
  while (hi - lo > 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (!readPacket(mid, probe) || !asfParsePacket(probe.data(), header_.packetSize, parsed, why)) {
      // An unreadable packet counts as too late, so the search errs towards an earlier start.
      hi = mid;
      continue;
    }
    if (static_cast<int64_t>(parsed.sendTimeMs) <= targetMs)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

int64_t AsfReader::durationOf(const Pending& p) const {
  const AsfStreamInfo* s = header_.stream(p.stream);
  if (s == nullptr) return 0;
  if (s->kind == AsfStreamKind::Video) return s->avgTimePerFrame;
  // Sound lasts as long as its bytes take at the average rate: 8000 bytes at 16000 bytes per
  // second give 5,000,000 units, half a second.
  if (s->kind == AsfStreamKind::Audio && s->type.audio.avgBytesPerSec != 0)
    return static_cast<int64_t>(p.bytes.size()) * kMovieUnitsPerSecond / s->type.audio.avgBytesPerSec;
  return 0;
}

// Reads packets until at least one whole object waits, or the data ends.
bool AsfReader::fillPending() {
  const int64_t preroll = static_cast<int64_t>(header_.prerollMs) * kMovieUnitsPerMs;
  while (pending_.empty()) {
    if (nextPacket_ >= packets_) return false;
    // True does not promise an object: a stop request also returns true, with the queue still
    // empty, so that it is not taken for the end of the data. The caller checks the queue again.
    if (stopRequested()) return true;
    const uint64_t index = nextPacket_++;
    if (!readPacket(index, packet_)) {
      QV_LOG_WARN("movie: data packet %llu cannot be read; the movie ends there", static_cast<unsigned long long>(index));
      // Keeps later calls at the end as well, until rewind() sets a new position.
      nextPacket_ = packets_;
      return false;
    }
    std::string why;
    if (!asfParsePacket(packet_.data(), header_.packetSize, parsed_, why)) {
      if (!reportedDamage_) QV_LOG_WARN("movie: data packet %llu is damaged (%s); it is passed over",
                                        static_cast<unsigned long long>(index), why.c_str());
      reportedDamage_ = true;
      // The lost packet may have held fragments of any stream, so partly built objects are dropped
      // and every stream's next object is marked as a discontinuity.
      assembler_.reset();
      for (bool& d : discontinuity_) d = true;
      continue;
    }
    for (const AsfPayload& payload : parsed_.payloads) {
      if (payload.stream >= 128 || !receive_[payload.stream].load()) continue;
      assembler_.push(payload, [&](const AsfObject& o) {
        Pending p;
        // Reuses a delivered entry for its byte storage. Stream, time, flags and bytes are all
        // overwritten below, so nothing of the old object remains.
        if (!spare_.empty()) {
          p = std::move(spare_.back());
          spare_.pop_back();
        }
        p.stream = o.stream;
        // A presentation time of 5000 ms with a preroll of 3000 ms becomes 2 seconds of media
        // time. Objects inside the preroll get negative times.
        p.time = static_cast<int64_t>(o.presentationMs) * kMovieUnitsPerMs - preroll;
        p.flags = (o.keyFrame ? kAsfSampleCleanPoint : 0) | (o.dataLoss ? kAsfSampleDataLoss : 0);
        if (p.time < passFloor_) {
          // Sound before the loop time would be heard twice; a picture may be the key frame of
          // the first one shown.
          const AsfStreamInfo* info = header_.stream(o.stream);
          if (info == nullptr || info->kind != AsfStreamKind::Video) {
            // Leaves before the discontinuity mark is used up, so the first sound object that is
            // kept still carries it.
            spare_.push_back(std::move(p));
            return true;
          }
          p.flags |= kAsfSamplePreroll;
        }
        if (discontinuity_[o.stream]) {
          p.flags |= kAsfSampleDiscontinuity;
          discontinuity_[o.stream] = false;
        }
        // The bytes are copied because the payloads point into packet_, which the next read
        // overwrites.
        p.bytes.assign(o.data, o.data + o.length);
        pending_.push_back(std::move(p));
        return true;
      });
    }
  }
  return true;
}

void AsfReader::deliverFront() {
  Pending p = std::move(pending_.front());
  pending_.pop_front();
  // An object of a stream without allocation is discarded here, without a discontinuity mark.
  if (allocate_[p.stream].load()) {
    std::unique_ptr<AsfBuffer> buffer;
    const uint32_t size = static_cast<uint32_t>(p.bytes.size());
    const MovieResult r = callback_->allocateForStream(p.stream, size, buffer);
    uint8_t* target = nullptr;
    uint32_t room = 0;
    if (r == kMovieOk && buffer != nullptr && buffer->getBuffer(target) == kMovieOk &&
        buffer->getMaxLength(room) == kMovieOk && room >= size) {
      std::copy(p.bytes.begin(), p.bytes.end(), target);
      buffer->setLength(size);
      // The buffer is lent for the call: this block still owns it and destroys it on leaving.
      callback_->onStreamSample(p.stream, p.time, durationOf(p), p.flags, buffer.get());
      passDelivered_ = true;
    } else if (!stopRequested()) {
      // No buffer: the sample is lost and the stream's next one says so.
      discontinuity_[p.stream] = true;
    }
  }
  // clear() keeps the capacity, which is the point of handing the entry to spare_.
  p.bytes.clear();
  spare_.push_back(std::move(p));
}

void AsfReader::rewind(int64_t from) {
  while (!pending_.empty()) {
    spare_.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
  assembler_.reset();
  for (bool& d : discontinuity_) d = true;
  nextPacket_ = packetForTime(from);
  passFloor_ = from;
  // Stays false if the pass delivers nothing, which makes threadMain() end the data instead of
  // looping forever.
  passDelivered_ = false;
}

// lock_ is released around every callback and all file reading, since callbacks may call start(),
// stop() or deliverTime(), which take it. After a failed open the thread stays to answer commands:
// Start reports the failure, and Close ends it.
void AsfReader::threadMain() {
  platform::os::setCurrentThreadName("movieReader");
  const MovieResult opened = openNow();
  callback_->onStatus(AsfReaderStatus::Opened, opened);
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    const bool atEnd = endOfData_;
    // Sleeps until there is a command or, while running, until objects must be read, the front one
    // is due, or a delivery time is still unanswered. With the front at 20,000,000 and a delivery
    // time of 10,000,000, it wakes once for onTime() and then sleeps until the time moves.
    wake_.wait(lock, [&] {
      if (command_ != Command::None) return true;
      if (!running_ || atEnd) return false;
      if (pending_.empty()) return true;
      if (!userClock_) return true;
      return pending_.front().time <= deliverTime_ || !timeReported_;
    });
    const Command command = command_;
    // Emptied before the command is carried out, so one given from within the status callback is
    // not wiped.
    command_ = Command::None;
    if (command == Command::Close) {
      running_ = false;
      lock.unlock();
      callback_->onStatus(AsfReaderStatus::Closed, kMovieOk);
      return;
    }
    if (command == Command::Stop) {
      running_ = false;
      stopRequested_.store(false, std::memory_order_release);
      lock.unlock();
      callback_->onStatus(AsfReaderStatus::Stopped, kMovieOk);
      lock.lock();
      continue;
    }
    if (command == Command::Start) {
      const int64_t at = startAt_;
      running_ = opened == kMovieOk;
      endOfData_ = false;
      deliverTime_ = at;
      timeReported_ = true;  // nothing goes out before the callback sets a delivery time
      lock.unlock();
      if (opened == kMovieOk) rewind(at);
      passFloor_ = INT64_MIN;  // the caller marks what a first pass holds before its start
      callback_->onStatus(AsfReaderStatus::Started, opened);
      lock.lock();
      continue;
    }
    if (!running_ || endOfData_) continue;
    // One step of delivery, without the lock.
    const bool clocked = userClock_;
    const int64_t until = deliverTime_;
    const bool reported = timeReported_;
    lock.unlock();
    if (pending_.empty() && !fillPending()) {
      lock.lock();
      // A command that came in during the read goes before looping or reporting the end.
      if (command_ != Command::None) continue;
      if (loop_ && passDelivered_) {
        const int64_t from = loopFrom_;
        lock.unlock();
        callback_->onStatus(AsfReaderStatus::Looped, kMovieOk);
        rewind(from);
        lock.lock();
        continue;
      }
      // Puts the thread to sleep until a command comes; only Start clears it.
      endOfData_ = true;
      lock.unlock();
      callback_->onStatus(AsfReaderStatus::EndOfFile, kMovieOk);
      lock.lock();
      continue;
    }
    if (!pending_.empty()) {
      // One object goes out per turn of the loop, so a command waits for at most the current one.
      if (!clocked || pending_.front().time <= until) {
        deliverFront();
      } else if (!reported) {
        {
          // Marked before onTime() is called: a deliverTime() made inside that callback clears the
          // flag again, and setting it afterwards would lose the new request.
          std::lock_guard<std::mutex> relock(lock_);
          timeReported_ = true;
        }
        callback_->onTime(until);
      }
    }
    lock.lock();
  }
}

}  // namespace platform::movie
