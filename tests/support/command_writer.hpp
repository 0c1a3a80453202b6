// The command line of a test's attach: a fixed template with each "%d"
// replaced by the number the platform gives for its event.
#ifndef VEXLO_TESTS_SUPPORT_COMMAND_WRITER_HPP
#define VEXLO_TESTS_SUPPORT_COMMAND_WRITER_HPP

#include "debug/platform.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace vexlo_test {

class command_writer final : public tavik::debug::platform::command_line_writer {
 public:
  explicit command_writer(std::string command_template) : template_(std::move(command_template)) {}

  // Also leaves a stale errno just before the start (EINTR unless the test
  // chooses), which the start must not take for an interruption, nor its
  // children, which begin with a copy of it, for what their calls set.
  bool write(std::uintptr_t signal_value,
             char (&command_line)[tavik::debug::command_line_capacity]) override {
    std::string command = template_;
    for (std::size_t at; (at = command.find("%d")) != std::string::npos;)
      command.replace(at, 2, std::to_string(signal_value));
    ++writes;
    if (command.size() >= sizeof command_line) {
      ADD_FAILURE() << "the command does not fit: " << command;
      return false;
    }
    std::memcpy(command_line, command.c_str(), command.size() + 1);
    errno = stale_errno;
    return true;
  }

  int writes = 0;
  int stale_errno = EINTR;

 private:
  std::string template_;
};

}  // namespace vexlo_test

#endif
