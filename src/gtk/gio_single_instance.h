#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "gtk/gtk_handles.h"

namespace wrenlow::shell {

// One running program per data folder, the way desktop programs on Linux do it: the first start
// owns a name on the session bus (through GApplication's uniqueness), a later start with the same
// data folder asks that one to come forward and ends. Without a session bus every start runs.
class SingleInstance {
 public:
  // The bus name for `identifier` and the data folder `data_folder`: the identifier, then a
  // digest of the folder, so programs with different homes on one bus do not meet.
  static std::string instance_name(std::string_view identifier, std::string_view data_folder);

  // Claims `name`. Where another start holds it already, that one is asked to come forward and
  // the answer says so (primary() is false); otherwise `on_later_start` runs on the UI thread at
  // each later start, for as long as this object lives.
  static std::unique_ptr<SingleInstance> claim(const std::string& name, std::function<void()> on_later_start);

  [[nodiscard]] bool primary() const { return primary_; }

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

 private:
  SingleInstance() = default;
  static void on_activate(GApplication*, gpointer data);

  GObjectPtr<GApplication> application_;
  std::function<void()> on_later_start_;
  bool primary_ = true;
};

}  // namespace wrenlow::shell
