#include "scheduler/reminders.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "scheduler/date_text.h"

namespace quorvel {

namespace {

int rank(ReminderKind kind) {
  switch (kind) {
    case ReminderKind::kFasting:
      return 0;
    case ReminderKind::kJumuah:
    case ReminderKind::kIftar:
      return 1;
    default:
      return 2;
  }
}

struct Candidate {
  ReminderKind kind;
  std::string_view suffix;  // the key's suffix; a repeat adds its instant
  int64_t from;
  int64_t until;
};

bool on_friday(const std::string& date) {
  const auto day = parse_date(date);
  return day && std::chrono::weekday{*day} == std::chrono::Friday;
}

// The repeat due at `now`, if any: 10, 30 or 60 minutes after the start,
// each valid until the next one (the last until the end). A repeat too close
// to the closing warning gives way to it for this pass.
bool repeat_candidate(const Window& w, int64_t now, bool closing, Candidate& out) {
  int64_t offset = 0;
  int64_t until = 0;
  if (w.start + 3600000 <= now) {
    offset = 3600000;
    until = w.end;
  } else if (w.start + 1800000 <= now) {
    offset = 1800000;
    until = std::min(w.end, w.start + 3600000);
  } else if (w.start + 600000 <= now) {
    offset = 600000;
    until = std::min(w.end, w.start + 1800000);
  } else {
    return false;
  }
  const int64_t at = w.start + offset;
  if (closing) {
    const int64_t closing_from = w.end - kClosingLead;
    const int64_t distance = at > closing_from ? at - closing_from : closing_from - at;
    if (distance <= kRepeatYieldsToClosing) return false;
  }
  out = Candidate{ReminderKind::kRepeat, ":repeat:", at, until};
  return true;
}

void collect(const Window& w, const Options& options, int64_t now,
             std::vector<Candidate>& candidates) {
  candidates.clear();
  if (w.ramadan && w.prayer == "maghrib" && !w.fast_recorded) {
    candidates.push_back({ReminderKind::kFasting, ":fasting", w.start, w.end});
  }
  if (w.fasting && w.prayer == "maghrib") {
    candidates.push_back({ReminderKind::kIftar, ":iftar-start", w.start, w.end});
  }
  if (w.marked || now >= w.end || !in_focus(options, w.prayer)) return;
  candidates.push_back({ReminderKind::kStart, ":start", w.start, w.end});
  if (options.pre_reminder >= 1) {
    candidates.push_back(
        {ReminderKind::kPre, ":pre", w.start - options.pre_reminder * kMinute, w.start});
  }
  const bool closing = options.closing_warning && w.end - w.start >= kClosingLead + 1;
  if (closing) {
    candidates.push_back({ReminderKind::kClosing, ":closing", w.end - kClosingLead, w.end});
  }
  if (Candidate repeat{}; repeat_candidate(w, now, closing, repeat)) {
    candidates.push_back(repeat);
  }
  if (options.jumuah_reminder && w.prayer == "dhuhr" && on_friday(w.date)) {
    candidates.push_back(
        {ReminderKind::kJumuah, ":jumuah", w.start - options.jumuah_minutes * kMinute, w.start});
  }
  if (options.pre_iftar_reminder && (w.ramadan || w.fasting) && w.prayer == "maghrib") {
    candidates.push_back(
        {ReminderKind::kIftar, ":iftar", w.start - options.pre_iftar_minutes * kMinute, w.start});
  }
}

}  // namespace

std::string_view reminder_kind_text(ReminderKind kind) {
  switch (kind) {
    case ReminderKind::kFasting:
      return "fasting";
    case ReminderKind::kIftar:
      return "iftar";
    case ReminderKind::kJumuah:
      return "jumuah";
    case ReminderKind::kPre:
      return "pre";
    case ReminderKind::kStart:
      return "start";
    case ReminderKind::kClosing:
      return "closing";
    case ReminderKind::kRepeat:
      return "repeat";
  }
  return "start";
}

bool reminder_kind_less(ReminderKind a, ReminderKind b) { return rank(a) < rank(b); }

std::vector<DueReminder> scheduler_build_reminders(Scheduler& scheduler, int64_t now,
                                                   std::vector<std::string>* inserted) {
  std::vector<DueReminder> due;
  std::vector<Candidate> candidates;
  for (const Window& window : scheduler.windows()) {
    collect(window, scheduler.options(), now, candidates);
    for (const Candidate& candidate : candidates) {
      if (now < candidate.from || now >= candidate.until) continue;
      std::string key = window.key();
      key += candidate.suffix;
      if (candidate.kind == ReminderKind::kRepeat) key += std::to_string(candidate.from);
      const std::string* added = scheduler.add_fired(std::move(key));
      if (added == nullptr) continue;
      if (inserted != nullptr) inserted->push_back(*added);
      due.push_back(DueReminder{window, candidate.kind});
    }
  }
  if (due.size() < 2) return due;

  std::stable_sort(due.begin(), due.end(), [](const DueReminder& a, const DueReminder& b) {
    return reminder_kind_less(a.kind, b.kind);
  });
  // One reminder per window: the most important one. The others' keys stay
  // fired, so they are not shown later either.
  std::unordered_set<std::string> shown;
  std::vector<DueReminder> kept;
  for (DueReminder& reminder : due) {
    if (shown.insert(reminder.window.key()).second) kept.push_back(std::move(reminder));
  }
  return kept;
}

bool schedule_holds(const std::vector<Window>& windows, const Options& options,
                    const DueReminder& reminder) {
  const std::string key = reminder.window.key();
  return std::ranges::any_of(windows, [&](const Window& window) {
    if (window.key() != key) return false;
    switch (reminder.kind) {
      case ReminderKind::kFasting:
        return window.ramadan && !window.fast_recorded;
      case ReminderKind::kIftar:
        return window.fasting || window.ramadan;
      default:
        return !window.marked && in_focus(options, window.prayer);
    }
  });
}

}  // namespace quorvel
