#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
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

// The next line the writer printed, without its newline; nullopt at the end of its output.
std::optional<std::string> read_line(const Writer& writer) {
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(writer.output, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

// The generation of a "saved N" line, or -1.
long saved_generation(const std::optional<std::string>& line) {
  if (!line || !line->starts_with("saved ")) return -1;
  return std::stol(line->substr(6));
}

std::set<std::filesystem::path> temporaries_in(const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::set<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path() != file) found.insert(entry.path());
  return found;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StoreSave, aWriterKilledAtAnyMomentLeavesTheLastConfirmedSaveOrTheNextAndTheNextOpenTidiesUp) {
  wrenlow::testing::TemporaryHome home;
  const std::filesystem::path folder = home.path() / "store";
  const std::filesystem::path file = folder / wrenlow::testing::kStoreName;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 40000);

  long confirmed = 0;      // the last generation a writer reported saved
  int kills_mid_save = 0;  // kills that left a temporary file: the save was under way
  std::set<std::filesystem::path> leftovers;
  constexpr int kRounds = 40;
  // A busy machine can let the writer sit idle through every delay, so that no kill finds a
  // save under way; the rounds then go on until one does.
  constexpr int kMostRounds = 400;
  int round = 0;
  for (; round < kRounds || (kills_mid_save == 0 && round < kMostRounds); ++round) {
    Writer writer = start_writer(folder.string());
    ASSERT_GT(writer.pid, 0);
    // Its first save comes after it opened the store, which removes what the last kill left.
    const long first = saved_generation(read_line(writer));
    ASSERT_EQ(first, confirmed + 1) << "round " << round << ": the writer did not continue after the last save";
    for (const auto& leftover : leftovers)
      EXPECT_FALSE(std::filesystem::exists(leftover)) << "round " << round << ": " << leftover << " survived the open";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(writer.pid, SIGKILL);
    int status = 0;
    ::waitpid(writer.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself in round " << round;
    confirmed = first;
    for (auto line = read_line(writer); line; line = read_line(writer)) confirmed = saved_generation(line);
    ::close(writer.output);
    ASSERT_GT(confirmed, 0) << "round " << round << ": the writer printed something else";

    const std::string text = read_text(file);
    const auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_FALSE(document.is_discarded())
        << "round " << round << ": the file is not whole JSON (" << text.size() << " bytes)";
    ASSERT_TRUE(wrenlow::testing::is_whole_generation(document)) << "round " << round << ": a mixed document";
    // The save it confirmed last, or the one after it when the kill came between its rename
    // and its report.
    const long generation = document["generation"].get<long>();
    ASSERT_TRUE(generation == confirmed || generation == confirmed + 1)
        << "round " << round << ": the file holds generation " << generation << ", the last confirmed save was "
        << confirmed;
    confirmed = generation;

    leftovers = temporaries_in(folder, file);
    if (!leftovers.empty()) ++kills_mid_save;
  }
  // Otherwise the rounds proved nothing about a save cut short.
  EXPECT_GT(kills_mid_save, 0);
  std::printf("%d of %d kills came in the middle of a save; last generation %ld\n", kills_mid_save, round, confirmed);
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
