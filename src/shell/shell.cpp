#include "shell/shell.h"

#include <atomic>

namespace quorvel::shell {

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_json_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

struct Responder::State {
  Answer answer;
  std::atomic<bool> answered{false};
};

Responder::Responder(Answer answer) : state_(std::make_shared<State>()) {
  state_->answer = std::move(answer);
}

void Responder::resolve(const Json& value) const {
  if (state_->answered.exchange(true)) return;
  state_->answer(true, to_json_text(value));
}

void Responder::resolve_ordered(const OrderedJson& value) const {
  if (state_->answered.exchange(true)) return;
  state_->answer(true, to_json_text(value));
}

void Responder::reject(const std::string& error) const {
  if (state_->answered.exchange(true)) return;
  state_->answer(false, error);
}

bool Responder::answered() const { return state_->answered.load(); }

bool is_valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace quorvel::shell
