// Runs the three credential commands against the real Secret Service store, one after another
// in one process, and prints one JSON line per command: {"value": ...} or {"error": "..."}.
//
//   credential_probe (get | set VALUE | delete)...
//   credential_probe --identifier      prints the service name the entry is kept under
//   credential_probe --prefix          prints the prefix every controller token starts with

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/credentials/controller_token.h"
#include "platform/credential_layer.h"
#include "platform/linux/secret_service_store.h"

namespace {

using Json = nlohmann::ordered_json;

Json answer_of(const wrenlow::Status& status) {
  if (!status) return Json{{"error", status.error()}};
  return Json{{"value", nullptr}};
}

Json answer_of(const wrenlow::Result<std::optional<std::string>>& result) {
  if (!result) return Json{{"error", result.error()}};
  return Json{{"value", result->has_value() ? Json(**result) : Json(nullptr)}};
}

int usage() {
  std::fputs("usage: credential_probe (get | set VALUE | delete)... | --identifier | --prefix\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (argc == 2 && (std::string_view(argv[1]) == "--identifier" || std::string_view(argv[1]) == "--prefix")) {
    const std::string_view text = std::string_view(argv[1]) == "--identifier" ? wrenlow::kControllerTokenService
                                                                              : wrenlow::CONTROLLER_TOKEN_PREFIX;
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    return 0;
  }
  wrenlow::CredentialLayer credentials(std::make_unique<wrenlow::SecretServiceStore>());

  for (int i = 1; i < argc; ++i) {
    const std::string_view op = argv[i];
    Json answer;
    if (op == "get") {
      answer = answer_of(wrenlow::secure_get_controller_token(credentials));
    } else if (op == "set" && i + 1 < argc) {
      answer = answer_of(wrenlow::secure_set_controller_token(credentials, argv[++i]));
    } else if (op == "delete") {
      answer = answer_of(wrenlow::secure_delete_controller_token(credentials));
    } else {
      return usage();
    }
    std::printf("%s\n", answer.dump().c_str());
  }
  return 0;
}
