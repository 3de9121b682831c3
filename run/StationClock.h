#pragma once

#include <chrono>
#include <thread>

// The station's time: what it is now, and a wait until the next look at the slots. Behind an
// interface so that a test can let time pass without waiting for it.
class StationClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~StationClock() = default;
  virtual TimePoint Now() = 0;
  virtual void Wait(Duration duration) = 0;
};

// The steady clock, and a wait that sleeps.
class SteadyStationClock final : public StationClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void Wait(Duration duration) override { std::this_thread::sleep_for(duration); }
};
