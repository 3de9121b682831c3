/*
 * Starts a program with posix_spawn in this process's environment and returns without waiting, so
 * the caller has to reap the process id. The path is used as given, with no PATH search.
 */
#include "SpawnedProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

pid_t SpawnProgram(std::vector<std::string> words, const std::string& outputFile, bool errorsToo) {
  if (words.empty()) {
    return -1;
  }
  std::vector<char*> argv;
  for (std::string& word : words) {
    // These pointers lead into words, which must stay unchanged until posix_spawn returns.
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (errorsToo) {
    // Actions run in the order added: standard output must already be the file when it is copied.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}
