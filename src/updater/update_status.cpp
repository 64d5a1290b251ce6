#include "updater/update_status.h"

namespace quorvel {

UpdateStatus new_updater_status(std::string phase, std::optional<std::string> version) {
  return UpdateStatus{std::move(phase), std::move(version), std::nullopt, std::nullopt};
}

UpdateStatus updater_status_snapshot(Updates& updates) { return *updates.status.lock(); }

nlohmann::json update_status_json(const UpdateStatus& status) {
  auto optional = [](const auto& value) -> nlohmann::json {
    if (!value) return nullptr;
    return *value;
  };
  // nlohmann::json orders keys by byte order; this one is written by hand.
  return nlohmann::json{{"phase", status.phase},
                        {"version", optional(status.version)},
                        {"percent", optional(status.percent)},
                        {"error", optional(status.error)}};
}

std::string serialize_update_status(const UpdateStatus& status) {
  const nlohmann::json json = update_status_json(status);
  return "{\"phase\":" + json["phase"].dump() + ",\"version\":" + json["version"].dump() +
         ",\"percent\":" + json["percent"].dump() + ",\"error\":" + json["error"].dump() + "}";
}

}  // namespace quorvel
