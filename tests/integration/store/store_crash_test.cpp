#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "fakes/temporary_home.h"
#include "store_document.h"

namespace {

const char* writer_path = nullptr;

struct Writer {
  pid_t pid = -1;
  int output = -1;
};

Writer start_writer(const std::string& folder) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execl(writer_path, writer_path, folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

bool wait_until_ready(const Writer& writer) {
  char line[16] = {};
  std::size_t got = 0;
  while (got < 6) {
    const ssize_t n = ::read(writer.output, line + got, 6 - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return std::string(line, 6) == "ready\n";
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StoreSave, aWriterKilledAtAnyMomentLeavesTheOldOrTheNewWholeDocument) {
  wrenlow::testing::TemporaryHome home;
  const std::filesystem::path folder = home.path() / "store";
  const std::filesystem::path file = folder / wrenlow::testing::kStoreName;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 40000);

  long last_generation = 0;
  int kills_mid_save = 0;  // kills that left a temporary file: the save was under way
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    Writer writer = start_writer(folder.string());
    ASSERT_GT(writer.pid, 0);
    ASSERT_TRUE(wait_until_ready(writer)) << "the writer did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(writer.pid, SIGKILL);
    int status = 0;
    ::waitpid(writer.pid, &status, 0);
    ::close(writer.output);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself in round " << round;

    const std::string text = read_text(file);
    const auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << "round " << round << ": the file is not whole JSON (" << text.size()
                                          << " bytes)";
    ASSERT_TRUE(wrenlow::testing::is_whole_generation(document)) << "round " << round << ": a mixed document";
    const long generation = document["generation"].get<long>();
    EXPECT_GT(generation, last_generation) << "round " << round << ": a save that finished was lost";
    last_generation = generation;

    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path() == file) continue;
      ++kills_mid_save;
      std::filesystem::remove(entry.path());
    }
  }
  // Otherwise the rounds proved nothing about a save cut short.
  EXPECT_GT(kills_mid_save, 0);
  std::printf("%d of %d kills came in the middle of a save; last generation %ld\n", kills_mid_save, kRounds,
              last_generation);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: store_crash_test STORE_WRITER\n");
    return 2;
  }
  writer_path = argv[1];
  return RUN_ALL_TESTS();
}
