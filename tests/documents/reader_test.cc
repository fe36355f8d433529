// The document reader on its own, spoken to as qlmr speaks to it, with worker limits
// small enough that a hostile document meets them within a test.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_runner.h"
#include "gtest/gtest.h"

extern char** environ;

namespace qlmr_e2e {
namespace {

// Starts qlmr-read with `arguments`, hands it each file and returns its records, one
// a line: the kind, a blank and the payload.
std::string ReadThrough(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& files) {
  int ends[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  std::vector<std::string> words = {QLMR_READ_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, QLMR_READ_BINARY, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  std::string records;
  for (const std::string& file : files) {
    int descriptor = open(file.c_str(), O_RDONLY);
    char byte = 'F';
    iovec part{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    EXPECT_EQ(sendmsg(ends[0], &message, 0), 1);
    close(descriptor);
    for (;;) {
      unsigned char head[5];
      if (recv(ends[0], head, 5, MSG_WAITALL) != 5) return records + "(ended)";
      const uint32_t length = head[1] | head[2] << 8 | head[3] << 16 | uint32_t{head[4]} << 24;
      std::string payload(length, '\0');
      if (length > 0 && recv(ends[0], payload.data(), length, MSG_WAITALL) != length) {
        return records + "(ended)";
      }
      records += std::string(1, static_cast<char>(head[0])) + " " + payload + "\n";
      if (head[0] == 'Z') break;
    }
  }
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return records;
}

TEST(DocumentReader, AWorkerPastItsLimitsIsReportedAndTheNextFileIsRead) {
  TempDir dir;
  const std::string command =
      std::string(QLMR_PYTHON) + " " + QLMR_FIXTURE_SCRIPT + " " + dir.Path("fx");
  ASSERT_EQ(std::system(command.c_str()), 0);
  // A page of 10^10 glyphs: the worker's CPU time ends it.
  EXPECT_EQ(ReadThrough({"--cpu-limit=1"}, {dir.Path("fx/slow.pdf"), dir.Path("fx/plain.txt")}),
            "E its reader used up its CPU time\nZ \nT plain words here\n\nZ \n");
}

}  // namespace
}  // namespace qlmr_e2e
