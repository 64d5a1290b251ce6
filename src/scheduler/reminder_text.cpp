#include "scheduler/reminder_text.h"

#include "locale/messages.h"

namespace quorvel {
namespace {

std::string prayer_title(std::string_view language, const DueReminder& due) {
  switch (due.kind) {
    case ReminderKind::kIftar:
      return translate(language, "ramadan.iftar");
    case ReminderKind::kJumuah:
      return translate(language, "prayer.jumuah");
    default:
      return translate(language, "prayer." + due.window.prayer);
  }
}

}  // namespace

std::string reminder_body(std::string_view language, const DueReminder& due, int64_t now) {
  const Window& w = due.window;
  const ReminderKind kind = due.kind;
  const std::string prayer = prayer_title(language, due);
  const auto with_time = [&](std::string_view key, int64_t span) {
    return translate(language, key,
                     {{"prayer", prayer}, {"time", format_duration(language, span)}});
  };
  const bool ahead = w.start - now > 0;

  if (kind == ReminderKind::kFasting) return translate(language, "ramadan.prompt");
  if (kind == ReminderKind::kIftar && !ahead) return translate(language, "ramadan.arrived");
  if (kind == ReminderKind::kClosing) return with_time("overlay.closing", w.end - now);
  if ((kind == ReminderKind::kPre || kind == ReminderKind::kJumuah ||
       kind == ReminderKind::kIftar) &&
      ahead) {
    return with_time("prayer.next", w.start - now);
  }
  if (kind == ReminderKind::kStart || kind == ReminderKind::kJumuah) {
    return translate(language, "overlay.start", {{"prayer", prayer}});
  }
  return with_time("overlay.question", w.end - now);
}

std::string tray_tooltip_text(std::string_view language, const std::optional<Window>& next,
                              const std::string& local_start) {
  if (!next) return translate(language, "native.title");
  const std::string& time = next->display_time.empty() ? local_start : next->display_time;
  return translate(language, "native.next",
                   {{"prayer", translate(language, "prayer." + next->prayer)},
                    {"time", localize_digits(language, time)}});
}

}  // namespace quorvel
