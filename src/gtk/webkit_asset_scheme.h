#pragma once

#include <webkit2/webkit2.h>

#include "core/task_runner.h"
#include "shell/assets.h"

namespace wrenlow::shell {

// Serves the embedded assets under the application origin (wrenlow://localhost/...), with the
// headers assets::serve chooses (Content-Type, and the security policy on pages). The scheme is
// registered as secure and CORS-enabled so that fetch, streaming WebAssembly compilation and the
// policy header behave as on HTTPS. Decompression runs on `tasks`, off the UI thread; `assets`
// and `tasks` must outlive the context. UI thread.
void register_asset_scheme(WebKitWebContext* context, const assets::AssetSet& assets, TaskRunner& tasks);

}  // namespace wrenlow::shell
