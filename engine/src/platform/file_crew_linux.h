// Helper threads kept from one batch to the next, so a batch of a few dozen files does not pay
// for starting and ending threads of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnel {

class Crew {
 public:
  Crew();
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // Runs `work` on up to `threads` threads, this one among them, until each has returned. Where
  // no more threads can be started, fewer do it all.
  void Run(unsigned threads, const std::function<void()>& work);

 private:
  // Apart, so a child after fork, in which the threads do not run, can leave it untouched.
  struct State {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    const std::function<void()>* work = nullptr;
    std::uint64_t round = 0;
    unsigned wanted = 0;  // helpers in the round under way: the first `wanted` of them
    unsigned busy = 0;    // of those, still at work
    bool ending = false;
    std::vector<std::thread> helpers;
  };
  static void Serve(State& state, unsigned index);

  std::unique_ptr<State> state_;
  int maker_;
};

}  // namespace quarnel
