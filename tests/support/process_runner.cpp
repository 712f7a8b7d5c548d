#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace tolvarine::testing {

namespace {

void ReadBoth(int out_fd, int err_fd, std::string* out, std::string* err) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2];
  if (options.stdout_mode != StdoutMode::kClosed && ::pipe(out_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  if (options.stdout_mode == StdoutMode::kReaderGone) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  std::vector<std::string> argv_storage;
  argv_storage.push_back(program);
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child starts with default signal handling, as from a shell.
    ::signal(SIGPIPE, SIG_DFL);
    if (options.stdout_mode == StdoutMode::kClosed) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(out_pipe[1], STDOUT_FILENO);
    }
    ::dup2(err_pipe[1], STDERR_FILENO);
    int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    if (!options.working_directory.empty() &&
        ::chdir(options.working_directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  ProcessResult result;
  ReadBoth(out_pipe[0], err_pipe[0], &result.out, &result.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  return result;
}

std::string CopyProgramInto(const std::string& directory) {
  namespace fs = std::filesystem;
  fs::path target = fs::path(directory) / "Tolvarine";
  fs::copy_file(TOLVARINE_EXE, target, fs::copy_options::overwrite_existing);
  fs::copy(TOLVARINE_DATA_DIR, fs::path(directory) / "data",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return target.string();
}

std::string SharedCifDirectory() {
  std::string root = TOLVARINE_TESTDATA_DIR;
  return root.empty() ? std::string() : root + "/cif";
}

}  // namespace tolvarine::testing
