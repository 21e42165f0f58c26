#include "tests/support/serve_process.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

namespace support {

ServeProcess::ServeProcess(const std::string& directory, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
  std::vector<std::string> words{HALVORSQUINT_ROSTER_PROGRAM, "serve", "--no-browser"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const PipedProgram program = StartOnPipes([&] {
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    for (const std::string& entry : environment) {
      putenv(const_cast<char*>(entry.c_str()));
    }
    if (chdir(directory.c_str()) == 0) {
      execv(argv[0], argv.data());
    }
  });
  pid_ = program.pid;
  child_ = std::make_unique<ChildProcess>(pid_);
  inputFd_ = program.inputFd;
  outputFd_ = program.outputFd;

  std::string output;
  const Clock::time_point deadline = Clock::now() + kWaitDeadline;
  while (output.find('\n') == std::string::npos && MillisecondsUntil(deadline) > 0) {
    pollfd ready{outputFd_, POLLIN, 0};
    if (poll(&ready, 1, MillisecondsUntil(deadline)) <= 0) {
      continue;
    }
    char chunk[4096];
    const ssize_t got = read(outputFd_, chunk, sizeof chunk);
    if (got <= 0) {
      break;
    }
    output.append(chunk, static_cast<std::size_t>(got));
  }
  const std::size_t end = output.find('\n');
  if (end == std::string::npos) {
    throw std::runtime_error("serve printed no address: \"" + output + "\"");
  }
  line_ = output.substr(0, end);
  // "Serving FILE at http://127.0.0.1:PORT/#token=TOKEN"
  const std::string_view address = "http://127.0.0.1:";
  const std::size_t at = line_.find(address);
  const std::size_t query = line_.find("/#token=");
  if (at == std::string::npos || query == std::string::npos) {
    throw std::runtime_error("serve printed no address: \"" + line_ + "\"");
  }
  port_ = std::stoi(line_.substr(at + address.size(), query - at - address.size()));
  token_ = line_.substr(query + 8);
}

ServeProcess::~ServeProcess() {
  close(inputFd_);
  close(outputFd_);
}

void ServeProcess::Signal(int signalNumber) {
  kill(pid_, signalNumber);
}

bool ServeProcess::WaitForExit() {
  return child_->WaitUntilEnded(Clock::now() + kWaitDeadline);
}

}  // namespace support
