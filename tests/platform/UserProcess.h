// Test processes that act as a user of their own: a forked child that takes a uid (and the group
// of the same number) before it acts, answers what it found and then stays, holding whatever it
// took, until its object goes. Only root can take another uid; tests that need one skip
// otherwise.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "ChildAnswer.h"

namespace tn::test {

// No account of this machine has these: another local user, and the user whose program a test
// running as root starts.
inline constexpr uid_t kOtherUser = 4242;
inline constexpr uid_t kTestUser = 4243;

inline bool CanActAsOthers() {
  return ::geteuid() == 0;
}

class UserProcess {
 public:
  UserProcess(uid_t uid, const std::function<std::string()>& act) {
    int out[2];
    if (::pipe(out) != 0) {
      answer_ = "no pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(out[0]);
      const bool became = uid == ::geteuid() || (::setgroups(0, nullptr) == 0 &&
                                                 ::setgid(uid) == 0 && ::setuid(uid) == 0);
      SendAnswer(out[1], became ? AnswerOf(act) : "cannot become uid " + std::to_string(uid));
      ::close(out[1]);
      for (;;) ::pause();
    }
    ::close(out[1]);
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) answer_.append(buffer, n);
    ::close(out[0]);
  }
  ~UserProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  UserProcess(const UserProcess&) = delete;
  UserProcess& operator=(const UserProcess&) = delete;

  const std::string& Answer() const { return answer_; }

 private:
  pid_t pid_ = -1;
  std::string answer_;
};

// Runs act as uid in a child process; its answer, once it has gone.
inline std::string AsUser(uid_t uid, const std::function<std::string()>& act) {
  return UserProcess(uid, act).Answer();
}

}  // namespace tn::test
