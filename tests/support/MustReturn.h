#pragma once
// Runs a call that must come back (one that a blocking open would hold for ever) on a thread of its
// own and waits for it. The wait is long (30 s) and no claim about speed: it only turns a hang into a
// failure. A call that has not come back by then still holds whatever it holds, so the test program
// cannot go on; it ends at once with a failure status and says which call it was.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace qvtest {

template <class Call>
auto mustReturn(const std::string& what, Call call) -> decltype(call()) {
  using Result = decltype(call());
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> result = promise->get_future();
  std::thread([promise, call]() mutable { promise->set_value(call()); }).detach();
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s did not come back within 30 s (it blocks)\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  return result.get();
}

}  // namespace qvtest
