#pragma once
// The work system for one test: small pools, the real joint-run workers, and recorders for what
// attached objects and motions are told.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "script/host/ScriptHost.h"
#include "script/work/JsJointRun.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"
#include "script/work/JsTransform.h"
#include "script/work/JsWork.h"

namespace qvtest {

// One command an attached object received.
struct ObjectCall {
  int32_t work;
  int32_t joint;
  int32_t command;
  intptr_t extra;
  Matrix44 matrix;  // the draw record's matrix (commands 1 and 11)
  bool workLive;
};

inline std::vector<ObjectCall>& objectCalls() {
  static std::vector<ObjectCall> calls;
  return calls;
}

// What the recording object answers to commands 11, 1 and 7 (summed by the update).
inline int32_t& objectAnswer() {
  static int32_t answer = 0;
  return answer;
}

inline int32_t recordingObject(JsWork* work, JsSubWork*, int32_t command, void* argument, intptr_t extra) {
  ObjectCall call{};
  call.work = static_cast<int32_t>(work - JS_GetWork(0));
  call.command = command;
  call.extra = extra;
  call.workLive = work->state != 0;
  call.joint = -1;
  if ((command == kJsCmdDraw || command == kJsCmdPrepare) && argument != nullptr) {
    const auto* record = static_cast<const JsDrawRecord*>(argument);
    call.matrix = *record->matrix;
    call.joint = record->joint;
  }
  objectCalls().push_back(call);
  return command == kJsCmdRelease ? 0 : objectAnswer();
}

inline int32_t countCalls(int32_t command, int32_t work = -1) {
  int32_t n = 0;
  for (const ObjectCall& c : objectCalls()) n += c.command == command && (work < 0 || c.work == work) ? 1 : 0;
  return n;
}

inline bool sameBits(const Matrix44& a, const Matrix44& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline Matrix44 identity() {
  Matrix44 m;
  mtxIdentity(&m);
  return m;
}

class WorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    objectCalls().clear();
    objectAnswer() = 0;
    JS_SetJointRunThreads(useThreads());
    JsInitConfig config;
    config.workCount = works();
    config.subWorkCount = subWorks();
    ASSERT_TRUE(JS_Init(config));
    host = stcm2HostGet();
  }
  void TearDown() override {
    JS_Term();
    JS_SetExtensionHooks(JsExtensionHooks{});
    JS_SetUserCallbacks(nullptr, nullptr);
    JS_SetJointRunThreads(true);
    stcm2HostSetCatchingUp(false);
  }
  virtual int32_t works() const { return 64; }
  virtual int32_t subWorks() const { return 512; }
  virtual bool useThreads() const { return true; }

  // A live work with no thread, owned by key 1.
  int32_t newWork(JsWorkRoot* root = nullptr) { return JS_WorkCreate(1, root); }

  ScriptHost* host = nullptr;
};

}  // namespace qvtest
