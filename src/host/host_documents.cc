// Starting the document reader and talking to it over a socket.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/host_internal.h"

// Runs a helper program as a child process and exchanges data with it over one Unix stream socket.
// Starting it fills a DocumentReader with the child's process id, qlmr's end of the socket and an
// empty buffer, which the other calls then use. Input files travel to the child as open
// descriptors, and its replies come back as plain bytes drawn through that buffer. Stopping closes
// the socket before waiting for the child.
extern char** environ;

namespace qlmr {
namespace {

// The reader is the program of that name in the directory of the running qlmr,
// wherever qlmr was started from: no search path and no variable can put another
// program in its place.
std::string ReaderPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink() adds no terminating zero, so the string is built from the returned length.
  if (length <= 0) return {};
  std::string own(path, static_cast<size_t>(length));
  const size_t slash = own.rfind('/');
  if (slash == std::string::npos) return {};
  // The slash is kept: /opt/bin/qlmr gives /opt/bin/qlmr-read.
  return own.substr(0, slash + 1) + "qlmr-read";
}

}  // namespace

bool DocumentReaderInstalled() {
  const std::string path = ReaderPath();
  return !path.empty() && access(path.c_str(), X_OK) == 0;
}

bool StartDocumentReader(DocumentReader& reader) {
  const std::string path = ReaderPath();
  int ends[2];
  // Both ends are close-on-exec, so the child keeps only the copies that dup2 makes on 0 and 1,
  // which lack the flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    SetHostError(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The reader's standard input and output are both its end of the socket; its
  // standard error is qlmr's.
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  char name[] = "qlmr-read";
  char* arguments[] = {name, nullptr};
  pid_t process = 0;
  // posix_spawn returns the error number itself, so the failure is taken from status and not from
  // errno.
  const int status = posix_spawn(&process, path.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With qlmr's copy of the child's end gone, a read on ends[0] can report the end once the child
  // has exited.
  close(ends[1]);
  if (status != 0) {
    SetHostError(status);
    close(ends[0]);
    return false;
  }
  reader.process = process;
  reader.socket = ends[0];
  reader.buffer.resize(65536);
  reader.buffered = 0;
  reader.taken = 0;
  return true;
}

bool SendToDocumentReader(DocumentReader& reader, const InputFile& file) {
  // On a stream socket the descriptor has to go along with at least one byte of ordinary data.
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
  std::memcpy(CMSG_DATA(header), &file.descriptor, sizeof(int));
  ssize_t sent;
  do {
    // MSG_NOSIGNAL turns a write to a closed socket into an error return; otherwise SIGPIPE could
    // kill qlmr.
    sent = sendmsg(reader.socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent == 1) return true;
  SetHostErrorText("the document reader has ended");
  return false;
}

// Fills exactly count bytes or fails, perhaps with part of them already written. With 6 bytes
// unread and a count of 10, it copies 6, reads the socket again and copies 4 more; what is left
// over serves the next call.
bool ReadFromDocumentReader(DocumentReader& reader, uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (reader.taken == reader.buffered) {
      ssize_t got;
      do {
        got = read(reader.socket, reader.buffer.data(), reader.buffer.size());
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        SetHostErrorText("the document reader has ended");
        return false;
      }
      reader.buffered = static_cast<size_t>(got);
      reader.taken = 0;
    }
    const size_t piece = std::min(count, reader.buffered - reader.taken);
    std::memcpy(bytes, reader.buffer.data() + reader.taken, piece);
    reader.taken += piece;
    bytes += piece;
    count -= piece;
  }
  return true;
}

void SetDocumentReaderEnded() { SetHostErrorText("the document reader has ended"); }

void StopDocumentReader(DocumentReader& reader) {
  // Closed before the wait, so that a child still reading its input sees the end instead of both
  // sides waiting on each other. The reset fields make a second call do nothing.
  if (reader.socket >= 0) close(reader.socket);
  reader.socket = -1;
  if (reader.process > 0) {
    while (waitpid(reader.process, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  reader.process = 0;
}

}  // namespace qlmr
