/*
 * Runs one callable on the calling thread and its helpers together. Run publishes the work under
 * the lock as a new round, wakes the helpers, takes its own share and waits until none is busy;
 * Serve is each helper's loop. There is one slot for the work, so calls to Run must not overlap.
 */
#include "file_crew_linux.h"

#include <unistd.h>

#include <system_error>

namespace quarnel {

Crew::Crew() : state_(std::make_unique<State>()), maker_(::getpid()) {}

Crew::~Crew() {
  if (::getpid() != maker_) {
    // The helpers are the parent's: a wait or join here would wait for ever.
    static_cast<void>(state_.release());
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(state_->lock);
    state_->ending = true;
  }
  state_->wake.notify_all();
  for (std::thread& helper : state_->helpers) helper.join();
}

void Crew::Serve(State& state, unsigned index) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(state.lock);
  for (;;) {
    state.wake.wait(hold,
                    [&] { return state.ending || (state.round != seen && index < state.wanted); });
    if (state.ending) return;
    // Noting the round keeps a helper that finishes early from taking the same work twice.
    seen = state.round;
    const std::function<void()>* work = state.work;
    hold.unlock();
    (*work)();
    hold.lock();
    if (--state.busy == 0) state.done.notify_one();
  }
}

void Crew::Run(unsigned threads, const std::function<void()>& work) {
  State& state = *state_;
  // The caller counts as one: 4 threads ask for 3 helpers, while 0 and 1 ask for none.
  const unsigned helpers = threads > 0 ? threads - 1 : 0;
  try {
    while (state.helpers.size() < helpers) {
      const auto index = static_cast<unsigned>(state.helpers.size());
      state.helpers.emplace_back(Serve, std::ref(state), index);
    }
  } catch (const std::system_error&) {
    // No thread to spare: those there are do it all.
  }
  {
    const std::lock_guard<std::mutex> hold(state.lock);
    state.work = &work;
    state.wanted = std::min<unsigned>(helpers, static_cast<unsigned>(state.helpers.size()));
    state.busy = state.wanted;
    ++state.round;
  }
  state.wake.notify_all();
  work();
  std::unique_lock<std::mutex> hold(state.lock);
  state.done.wait(hold, [&] { return state.busy == 0; });
  state.work = nullptr;
}

}  // namespace quarnel
