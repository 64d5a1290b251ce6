#pragma once

// The services through which the program meets the world outside its own
// state: the clock, the chime output, the overlay timers and what the
// updater needs around it. The application handle carries one `Env`; a test
// builds its own with fakes, so nothing is installed process-wide.
//
// Each service lives on the floor that owns its interface; this header only
// names them. A null member stands for the real service, which the owning
// floor resolves (`clock_of`, `chime_player_of`, `timers_of`,
// `updater_environment_of`). The services must outlive every thread that
// reaches them through the handle.

namespace quorvel {

class Clock;
class ChimePlayer;
class TimerService;
struct UpdaterEnvironment;

struct Env {
  Clock* clock = nullptr;                 // null: the system clock
  ChimePlayer* chimes = nullptr;          // null: PulseAudio's default output
  TimerService* timers = nullptr;         // null: one timer thread for the process
  UpdaterEnvironment* updater = nullptr;  // null: no updates, tasks run at once
};

}  // namespace quorvel
