#include "runtime/update_status.h"

namespace quorvel {

std::string_view update_phase_text(UpdatePhase phase) {
  switch (phase) {
    case UpdatePhase::kNotStarted:
      return "";
    case UpdatePhase::kIdle:
      return "idle";
    case UpdatePhase::kChecking:
      return "checking";
    case UpdatePhase::kAvailable:
      return "available";
    case UpdatePhase::kCurrent:
      return "current";
    case UpdatePhase::kDownloading:
      return "downloading";
    case UpdatePhase::kReady:
      return "ready";
    case UpdatePhase::kError:
      return "error";
  }
  return "";
}

UpdateStatus new_updater_status(UpdatePhase phase, std::optional<std::string> version) {
  return UpdateStatus{phase, std::move(version), std::nullopt, std::nullopt};
}

UpdateStatus updater_status_snapshot(Updates& updates) { return *updates.status.lock(); }

nlohmann::ordered_json update_status_json(const UpdateStatus& status) {
  auto optional = [](const auto& value) -> nlohmann::ordered_json {
    if (!value) return nullptr;
    return *value;
  };
  // The keys in the record's order, not sorted: the order is part of the form.
  return nlohmann::ordered_json{{"phase", update_phase_text(status.phase)},
                                {"version", optional(status.version)},
                                {"percent", optional(status.percent)},
                                {"error", optional(status.error)}};
}

std::string serialize_update_status(const UpdateStatus& status) {
  return update_status_json(status).dump(-1, ' ', false,
                                         nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quorvel
