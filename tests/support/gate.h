// Holds a run's thread at a point of the test's choosing until the test opens it, so the test
// acts while the run goes on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quarnel::testing {

class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  // A test that failed before opening it does not leave the run waiting for ever.
  ~Gate() { Open(); }
  void Hold() {
    std::unique_lock<std::mutex> hold(lock_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return open_; });
  }
  // False when the run never got there.
  bool AwaitReached() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [this] { return reached_; });
  }
  // Ready to hold the next run, once the last one has gone through.
  void Rearm() {
    const std::lock_guard<std::mutex> hold(lock_);
    reached_ = open_ = false;
  }
  void Open() {
    const std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

}  // namespace quarnel::testing
