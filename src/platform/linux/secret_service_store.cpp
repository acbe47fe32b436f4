#include "platform/linux/secret_service_store.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>
#include <optional>

#include "glib/glib_handles.h"

namespace wrenlow {
namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kNoObject = "/";  // what ReadAlias answers for an alias that is not set

using glib::GErrorPtr;
using glib::GHashTablePtr;
using glib::GObjectPtr;
using glib::GVariantPtr;
// A list of SecretItem references as libsecret's searches return it.
using ItemListPtr = glib::GObjectListPtr;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Searches report a locked item instead of leaving it out, so a keyring that stays locked (its
// unlock prompt dismissed or impossible) is an error and never passes for a missing credential.
constexpr const char* kLockedMessage = "the keyring that holds the credential is locked";

// Collects a GError out-parameter and frees it on every path.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }

  GError** out() { return &error_; }
  [[nodiscard]] bool set() const { return error_ != nullptr; }
  [[nodiscard]] std::string message() const {
    if (!error_) return "unknown Secret Service error";
    // Remote errors carry their D-Bus error name in front of the message; the name is noise for users.
    GErrorPtr copy(g_error_copy(error_));
    g_dbus_error_strip_remote_error(copy.get());
    return copy->message;
  }

 private:
  GError* error_ = nullptr;
};

// Items are matched on these two attributes only, whatever schema name an item carries.
const SecretSchema kEntrySchema = {
    .name = "org.freedesktop.Secret.Generic",
    .flags = SECRET_SCHEMA_DONT_MATCH_NAME,
    .attributes = {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                   {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                   {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    .reserved = 0,
    .reserved1 = nullptr,
    .reserved2 = nullptr,
    .reserved3 = nullptr,
    .reserved4 = nullptr,
    .reserved5 = nullptr,
    .reserved6 = nullptr,
    .reserved7 = nullptr,
};

// The table borrows the key's strings: it must not outlive `key`.
GHashTablePtr attributes_of(const CredentialKey& key) {
  GHashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(key.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("user"), const_cast<char*>(key.user.c_str()));
  return table;
}

}  // namespace

struct SecretServiceStore::Impl {
  std::chrono::milliseconds reach_timeout;
  GObjectPtr<SecretService> service;
};

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds reach_timeout)
    : impl_(std::make_unique<Impl>(Impl{reach_timeout, nullptr})) {}

SecretServiceStore::~SecretServiceStore() = default;

Status SecretServiceStore::init_default_credential_store() {
  ErrorSlot bus_error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, bus_error.out()));
  if (!bus) return fail("no session bus: " + bus_error.message());

  // Asking for the default collection first, with our own time limit, both starts an activatable
  // service and bounds the wait; libsecret's own calls would wait up to the bus's limit.
  ErrorSlot alias_error;
  GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), kBusName, kServicePath, kServiceInterface, "ReadAlias",
                                                g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
                                                G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(impl_->reach_timeout.count()),
                                                nullptr, alias_error.out()));
  if (!reply) return fail("Secret Service unreachable: " + alias_error.message());
  const char* collection = nullptr;
  g_variant_get(reply.get(), "(&o)", &collection);
  if (std::string_view(collection) == kNoObject) return fail("the Secret Service has no default collection");

  ErrorSlot open_error;
  impl_->service.reset(
      secret_service_open_sync(SECRET_TYPE_SERVICE, kBusName, SECRET_SERVICE_OPEN_SESSION, nullptr, open_error.out()));
  if (!impl_->service) return fail("could not open a Secret Service session: " + open_error.message());
  return {};
}

CredentialResult<std::string> SecretServiceStore::read_secret(const CredentialKey& key) {
  if (!impl_->service) return credential_failure(std::string("the Secret Service is not connected"));
  auto attributes = attributes_of(key);
  ErrorSlot error;
  // Without SECRET_SEARCH_ALL the search answers one item, an unlocked one where there is any.
  ItemListPtr items(secret_service_search_sync(
      impl_->service.get(), &kEntrySchema, attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, error.out()));
  if (error.set()) return credential_failure(error.message());
  if (!items) return credential_no_entry();
  auto* item = static_cast<SecretItem*>(items->data);
  if (secret_item_get_locked(item)) return credential_failure(kLockedMessage);
  SecretValuePtr value(secret_item_get_secret(item));
  if (!value) return credential_failure("the Secret Service did not hand out the secret");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  if (!g_utf8_validate_len(bytes, length, nullptr))
    return credential_failure("the stored secret is not valid UTF-8 text");
  return std::string(bytes, length);
}

CredentialResult<void> SecretServiceStore::write_secret(const CredentialKey& key, std::string_view secret) {
  if (!impl_->service) return credential_failure(std::string("the Secret Service is not connected"));
  auto attributes = attributes_of(key);
  const std::string label = key.user + "." + key.service;
  SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  ErrorSlot error;
  // Storing into the default collection replaces an item with the same attributes.
  const bool stored =
      secret_service_store_sync(impl_->service.get(), &kEntrySchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                label.c_str(), value.get(), nullptr, error.out());
  if (!stored) return credential_failure(error.message());
  return {};
}

CredentialResult<void> SecretServiceStore::delete_secret(const CredentialKey& key) {
  if (!impl_->service) return credential_failure(std::string("the Secret Service is not connected"));
  auto attributes = attributes_of(key);
  ErrorSlot search_error;
  ItemListPtr items(secret_service_search_sync(impl_->service.get(), &kEntrySchema, attributes.get(),
                                               static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                               nullptr, search_error.out()));
  if (search_error.set()) return credential_failure(search_error.message());
  if (!items) return credential_no_entry();
  // Every copy goes (an entry may also sit in a collection that was the default earlier); the
  // first failure is reported once all that can be removed is gone.
  std::optional<std::string> failure;
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) {
      if (!failure) failure = kLockedMessage;
      continue;
    }
    ErrorSlot error;
    if (!secret_item_delete_sync(item, nullptr, error.out()) && !failure) failure = error.message();
  }
  if (failure) return credential_failure(*failure);
  return {};
}

}  // namespace wrenlow
