/*
 * Starts a program with fork and execv, sending its standard error and, in the pipe modes, its
 * standard output through pipes that the parent drains with poll. The constructor prepares the
 * child's descriptors, file-size limit and working directory before exec. ReadSome appends
 * whatever arrived to out and err and closes each pipe at end of file. Finish calls ReadSome until
 * both pipes close, enforcing the timeout with SIGKILL, then reaps the child and turns its wait
 * status into a ProcessResult. The destructor kills and reaps a child that Finish never reaped.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace tolvarine::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ProcessOptions& options)
    : timeout_ms_(options.timeout_ms) {
  // Starting at -1 means that in modes without a pipe, out_fd_ ends up -1 and the parent's close
  // after fork is skipped.
  int out_pipe[2] = {-1, -1};
  int err_pipe[2];
  // kClosed and kFile need no pipe, but kReaderGone still gets one so that the child's output
  // points at a pipe with no reader.
  bool out_pipe_wanted = options.stdout_mode != StdoutMode::kClosed &&
                         options.stdout_mode != StdoutMode::kFile;
  // O_CLOEXEC keeps the pipe ends out of the executed program; only the copies made by dup2 on
  // descriptors 1 and 2 survive exec.
  if (out_pipe_wanted && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // O_NONBLOCK belongs to the open pipe, not to one descriptor: set here, the
  // child's standard output has it too.
  if (options.stdout_mode == StdoutMode::kNonBlockingPipe &&
      ::fcntl(out_pipe[1], F_SETFL, ::fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK) != 0) {
    throw std::runtime_error("fcntl failed");
  }
  if (options.stdout_mode == StdoutMode::kReaderGone) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  // argv[0] is the program path itself, and all of argv is built before fork so the child only has
  // to call execv.
  std::vector<std::string> argv_storage;
  argv_storage.push_back(program);
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child starts with default signal handling, as from a shell.
    ::signal(SIGPIPE, SIG_DFL);
    if (options.file_size_limit >= 0) {
      struct rlimit limit {};
      limit.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
      limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      // The child's exit codes 125, 124, 126 and 127 tell apart which setup step failed, and each
      // shows as exit_code in the result.
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (options.stdout_mode == StdoutMode::kClosed) {
      ::close(STDOUT_FILENO);
    } else if (options.stdout_mode == StdoutMode::kFile) {
      int file = ::open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || ::dup2(file, STDOUT_FILENO) != STDOUT_FILENO) ::_exit(124);
      ::close(file);
    } else {
      ::dup2(out_pipe[1], STDOUT_FILENO);
    }
    ::dup2(err_pipe[1], STDERR_FILENO);
    // Closed so that it cannot stand in for a standard output closed above.
    int null_in = ::open("/dev/null", O_RDONLY);
    // When open returns 0, stdin was closed and /dev/null already sits there; a failed open (-1)
    // leaves stdin as inherited.
    if (null_in > STDIN_FILENO) {
      ::dup2(null_in, STDIN_FILENO);
      ::close(null_in);
    }
    if (!options.working_directory.empty() &&
        ::chdir(options.working_directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent closes its copies of the write ends, so that reads return end of file once the
  // child's ends close.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
  // Killing and then waiting without WNOHANG leaves no zombie; a child that was already reaped is
  // not signalled.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::ReadSome(int timeout_ms) {
  // poll ignores entries whose fd is negative, so a pipe that is already closed is skipped.
  struct pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  // With both pipes closed there is nothing to wait for, so it returns false without sleeping
  // through the timeout.
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  int ready = ::poll(fds, 2, timeout_ms);
  // An interrupted poll is not an error: ready stays negative, the loop reads nothing, and true is
  // returned so the caller tries again.
  if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
  int* fds_owned[2] = {&out_fd_, &err_fd_};
  std::string* sinks[2] = {&out, &err};
  char buffer[65536];
  for (int i = 0; i < 2 && ready > 0; ++i) {
    // revents can report a hang-up even though only POLLIN was asked for, so a closed pipe still
    // reaches read, which returns 0.
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ::close(*fds_owned[i]);
      *fds_owned[i] = -1;
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

bool ChildProcess::IsRunning() {
  if (reaped_) return false;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child runs; once it returns the pid, the status is
  // kept because a child can be waited for only once.
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    reaped_ = true;
    status_ = status;
    return false;
  }
  return true;
}

void ChildProcess::CloseStdoutReader() {
  if (out_fd_ >= 0) ::close(out_fd_);
  out_fd_ = -1;
}

ProcessResult ChildProcess::Finish() {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed when Finish starts; with timeout_ms_ at 0 it is never consulted.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  for (;;) {
    // -1 makes poll wait without limit; this is used when there is no timeout, and after the kill
    // while the pipes close.
    int wait_ms = -1;
    if (timeout_ms_ > 0 && !timed_out_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 && IsRunning()) {
        ::kill(pid_, SIGKILL);
        timed_out_ = true;
      }
      // At least 1 ms: a deadline that has passed with the child already reaped, e.g. left = -3,
      // polls 1 ms at a time instead of 0.
      wait_ms = timed_out_ ? -1 : static_cast<int>(std::max<long long>(left.count(), 1));
    }
    if (!ReadSome(wait_ms)) break;
  }
  if (!reaped_) {
    // The wait is retried only on EINTR; when IsRunning has already reaped the child, status_ is
    // set and this is skipped.
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  ProcessResult result;
  result.out = out;
  result.err = err;
  // Only one of exit_code and term_signal is set; the other keeps its default of -1 or 0.
  if (WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.term_signal = WTERMSIG(status_);
  result.timed_out = timed_out_;
  return result;
}

}  // namespace tolvarine::testing
