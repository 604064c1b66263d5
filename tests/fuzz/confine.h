// Confines the writes of this process and of everything it starts to one
// folder, with the kernel's Landlock: a fuzzed answer may name any file as a
// plot file, and a fuzzing run or a corpus replay must write nothing outside
// its own folder. Reading stays free, and /dev/null may be written.
#pragma once

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace fuzzing {

// "" when the writes are confined to `folder`, otherwise why they are not
// (a kernel without Landlock, for one).
inline std::string confine_writes(const std::string& folder) {
  const long abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return "this kernel has no Landlock";
  std::uint64_t writes = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                         LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                         LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                         LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                         LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
  std::uint64_t file_writes = LANDLOCK_ACCESS_FS_WRITE_FILE;
#ifdef LANDLOCK_ACCESS_FS_REFER
  if (abi >= 2) writes |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
  if (abi >= 3) {
    writes |= LANDLOCK_ACCESS_FS_TRUNCATE;
    file_writes |= LANDLOCK_ACCESS_FS_TRUNCATE;
  }
#endif
  landlock_ruleset_attr ruleset{};
  ruleset.handled_access_fs = writes;
  const int rules =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  if (rules < 0) return "cannot make a Landlock rule set";
  const auto allow = [&](const char* path, std::uint64_t access) {
    const int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = access;
    beneath.parent_fd = fd;
    const bool ok =
        syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
    close(fd);
    return ok;
  };
  std::string problem;
  if (!allow(folder.c_str(), writes)) problem = "cannot allow writes beneath '" + folder + "'";
  if (problem.empty() && !allow("/dev/null", file_writes)) problem = "cannot allow /dev/null";
  if (problem.empty() && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    problem = "no_new_privs refused";
  if (problem.empty() && syscall(SYS_landlock_restrict_self, rules, 0) != 0) {
    problem = "Landlock refused the rule set";
  }
  close(rules);
  return problem;
}

}  // namespace fuzzing
