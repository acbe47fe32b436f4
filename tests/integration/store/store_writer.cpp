// Saves the store "crash.json" in FOLDER over and over, one generation after another, until it
// is killed. Prints "saved N" once generation N is on disk, for every save.
#include <cstdio>
#include <memory>
#include <string>

#include "shell/plugins/key_value_stores.h"
#include "platform/linux/posix_file_system.h"
#include "store_document.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: store_writer FOLDER\n");
    return 2;
  }
  wrenlow::shell::KeyValueStores stores(wrenlow::make_posix_file_system(), std::string(argv[1]));
  auto id = stores.load(wrenlow::testing::kStoreName);
  if (!id) {
    std::fprintf(stderr, "%s\n", id.error().c_str());
    return 1;
  }
  // Continue after whatever generation the file holds.
  long generation = 0;
  if (auto current = stores.get(*id, "generation"); current && current->has_value())
    generation = (*current)->get<long>();
  for (;;) {
    ++generation;
    (void)stores.set(*id, "generation", generation);
    (void)stores.set(*id, "payload", wrenlow::testing::payload(generation));
    if (auto saved = stores.save(*id); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().c_str());
      return 1;
    }
    std::printf("saved %ld\n", generation);
    std::fflush(stdout);
  }
}
