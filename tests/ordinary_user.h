// Running part of a test as an ordinary user: permission bits do not stop root,
// so a test of what an ordinary user cannot write runs that part in a child
// process as "nobody" when the tests run as root.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The user the child runs as: this process's own user, or "nobody" under root.
// False when root finds no "nobody".
inline bool ordinaryUser(uid_t& uid, gid_t& gid) {
    uid = ::geteuid();
    gid = ::getegid();
    if (uid != 0) return true;
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return false;
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    return true;
}

constexpr int kCannotBecomeUser = 125;

// Runs `body` in a child as that user; its return value is the child's exit
// status. -1 when the child could not become the user (or did not exit).
template <typename Body>
int runAsUser(uid_t uid, gid_t gid, Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(kCannotBecomeUser);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == kCannotBecomeUser ? -1 : WEXITSTATUS(status);
}

#define SKIP_WITHOUT_ORDINARY_USER(result) \
    if ((result) == -1) GTEST_SKIP() << "cannot run as an ordinary user (no \"nobody\" or no right to switch to it)"
