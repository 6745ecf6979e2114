// The answer a forked test child sends its parent through a pipe: what the child's act said, or
// what it threw. Header-only, for Linux test programs.
#pragma once

#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace tn::test {

// What act answers; where it throws, "failed: " and the exception's text.
inline std::string AnswerOf(const std::function<std::string()>& act) {
  try {
    return act();
  } catch (const std::exception& e) {
    return std::string("failed: ") + e.what();
  }
}

// Writes answer into fd, as much of it as the pipe takes.
inline void SendAnswer(int fd, const std::string& answer) {
  for (std::size_t at = 0; at < answer.size();) {
    const ssize_t n = ::write(fd, answer.data() + at, answer.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace tn::test
