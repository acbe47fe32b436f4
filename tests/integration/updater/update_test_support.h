#pragma once

// What the updater's integration tests set up for themselves: a private folder, a certificate
// authority and server certificates made with openssl, minisign keys made with minisign, and
// HTTPS servers (update_server.py) on 127.0.0.1 answering from a route table.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sodium.h>

extern char** environ;

namespace wrenlow::testing {

namespace fs = std::filesystem;

inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

// Starts argv[0] from PATH; output goes to `log` (appended). Returns the child's pid.
inline pid_t spawn(const std::vector<std::string>& argv, const fs::path& log, int stdout_fd = -1,
                   const std::vector<std::string>& extra_env = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);

  std::vector<std::string> args = argv;
  std::vector<char*> c_args;
  for (std::string& a : args) c_args.push_back(a.data());
  c_args.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> c_env;
  for (std::string& e : env) c_env.push_back(e.data());
  c_env.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, c_args[0], &actions, nullptr, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Runs a tool to completion and returns its exit status (-1 when it was killed).
inline int run(const std::vector<std::string>& argv, const fs::path& log,
               const std::vector<std::string>& extra_env = {}) {
  pid_t pid = spawn(argv, log, -1, extra_env);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void run_or_throw(const std::vector<std::string>& argv, const fs::path& log) {
  if (run(argv, log) != 0) throw std::runtime_error(argv[0] + " failed; see " + log.string());
}

// Waits until `path` exists, for at most `limit`.
inline bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fs::exists(path);
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "wrenlow-updater-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A test certificate authority and server certificates it signed.
class TestAuthority {
 public:
  explicit TestAuthority(const fs::path& folder) : folder_(folder) {
    run_or_throw({"openssl",
                  "req",
                  "-x509",
                  "-newkey",
                  "ec",
                  "-pkeyopt",
                  "ec_paramgen_curve:prime256v1",
                  "-nodes",
                  "-keyout",
                  key("ca"),
                  "-out",
                  cert("ca"),
                  "-days",
                  "2",
                  "-subj",
                  "/CN=Wrenlow Updater Test CA",
                  "-addext",
                  "basicConstraints=critical,CA:TRUE",
                  "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"},
                 log());
  }

  std::string ca_file() const { return cert("ca"); }

  // A server certificate for `subject_alt_name` (for example "IP:127.0.0.1"), signed by this authority.
  void issue(const std::string& name, const std::string& subject_alt_name) const {
    run_or_throw({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  key(name), "-out", (folder_ / (name + ".csr")).string(), "-subj", "/CN=" + name},
                 log());
    write_text(folder_ / (name + ".ext"),
               "subjectAltName=" + subject_alt_name + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    run_or_throw(
        {"openssl", "x509", "-req", "-in", (folder_ / (name + ".csr")).string(), "-CA", cert("ca"), "-CAkey", key("ca"),
         "-CAcreateserial", "-out", cert(name), "-days", "2", "-extfile", (folder_ / (name + ".ext")).string()},
        log());
  }

  // A certificate for 127.0.0.1 that signs itself: no authority the client knows vouches for it.
  void issue_self_signed(const std::string& name) const {
    run_or_throw({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", key(name), "-out", cert(name), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                  "subjectAltName=IP:127.0.0.1"},
                 log());
  }

  std::string cert(const std::string& name) const { return (folder_ / (name + ".pem")).string(); }
  std::string key(const std::string& name) const { return (folder_ / (name + ".key")).string(); }

 private:
  fs::path log() const { return folder_ / "openssl.log"; }
  fs::path folder_;
};

// A minisign key pair made by Debian's minisign, without a password.
class MinisignKey {
 public:
  MinisignKey(const fs::path& folder, const std::string& name)
      : folder_(folder), public_file_(folder / (name + ".pub")), secret_file_(folder / (name + ".key")) {
    run_or_throw({"minisign", "-G", "-W", "-f", "-p", public_file_.string(), "-s", secret_file_.string()},
                 folder / "minisign.log");
  }

  // Base64 of the public key file, as the updater settings carry it.
  std::string public_key_base64() const { return base64(read_text(public_file_)); }

  // Base64 of the signature file minisign writes for `file`; `legacy` signs the file itself
  // instead of its BLAKE2b digest.
  std::string sign(const fs::path& file, bool legacy = false) const {
    fs::path signature = file.string() + ".minisig";
    std::vector<std::string> argv{"minisign", "-S",
                                  "-s",       secret_file_.string(),
                                  "-m",       file.string(),
                                  "-x",       signature.string(),
                                  "-t",       "wrenlow test installer"};
    if (legacy) argv.insert(argv.begin() + 2, "-l");
    run_or_throw(argv, folder_ / "minisign.log");
    return base64(read_text(signature));
  }

 private:
  fs::path folder_;
  fs::path public_file_;
  fs::path secret_file_;
};

// update_server.py on 127.0.0.1 with one certificate. Routes are rewritten with `route`; every
// request is appended to the log that `requests` reads back.
class UpdateServer {
 public:
  UpdateServer(const fs::path& folder, const std::string& name, const std::string& cert, const std::string& key)
      : routes_(folder / (name + "-routes.json")), requests_(folder / (name + "-requests.jsonl")) {
    write_text(routes_, "{}");
    write_text(requests_, "");
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = spawn({"python3", WRENLOW_UPDATE_SERVER_SCRIPT, "--cert", cert, "--key", key, "--routes", routes_.string(),
                  "--log", requests_.string()},
                 folder / (name + "-server.log"), pipe_fds[1]);
    close(pipe_fds[1]);
    // Until the port line or the server's end (its end of the pipe closes): a busy machine can take
    // many seconds to start Python; the test's own time-out bounds the wait.
    std::string line;
    char c = 0;
    for (;;) {
      const ssize_t got = read(pipe_fds[0], &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1 || c == '\n') break;
      line += c;
    }
    close(pipe_fds[0]);
    if (line.empty()) throw std::runtime_error("the update server did not start; see its log");
    port_ = std::stoi(line);
  }
  ~UpdateServer() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

  void routes(const nlohmann::ordered_json& table) const { write_text(routes_, table.dump()); }

  std::vector<nlohmann::ordered_json> requests() const {
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream in(read_text(requests_));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(nlohmann::ordered_json::parse(line));
    return lines;
  }

 private:
  fs::path routes_;
  fs::path requests_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace wrenlow::testing
