// The control port and the node table: plug, report and unplug commands from the tests.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "standin_state.h"

namespace ringdeck::standin {
namespace {

// The one state object that state() hands out; the functions below, apart from serve, answer and
// handleLine, expect its mutex held.
Standin g;

constexpr const char* kSyspathPrefix = "/sys/devices/virtual/ringdeck/hidraw/ringdeck-hidraw";
constexpr unsigned kMaxEvents = sizeof g.events / sizeof g.events[0];

// Events go into a 64-entry ring with one byte written to the event pipe per event, so the pipe
// holds a byte for each waiting event and takeEvent reads one back. With no monitor or a full ring
// the event is dropped, and if the nonblocking pipe refuses the byte the event is withdrawn. With
// head 62 and count 3 the event lands at (62 + 3) % 64 = 1.
void queueEvent(Node* node, const char* action) {
  if (!g.monitor || g.eventCount == kMaxEvents) return;
  g.events[(g.eventHead + g.eventCount) % kMaxEvents] = {node, action};
  ++g.eventCount;
  const char wake = 1;
  if (write(g.eventPipe[1], &wake, 1) != 1) --g.eventCount;
}

// Node numbers only grow, so each plug gets fresh paths even in a slot used before; vendor 3a52,
// product 0030 and number 2 give a parent syspath ending in 0003:3A52:0030.0002. With a monitor
// the node is marked announced and an add event queued; otherwise the next hidraw enumeration
// lists it.
const char* plug(const Command& c) {
  if (g.slots[c.slot]) return "slot in use";
  auto* n = make<Node>();
  if (!n) return "out of memory";
  n->number = g.nextNumber++;
  std::snprintf(n->devnode, sizeof n->devnode, "%s%u", kDevnodePrefix, n->number);
  std::snprintf(n->syspath, sizeof n->syspath, "%s%u", kSyspathPrefix, n->number);
  std::snprintf(n->parentSyspath, sizeof n->parentSyspath, "/sys/devices/virtual/ringdeck/0003:%04X:%04X.%04X",
                c.vendor, c.product, n->number);
  std::snprintf(n->name, sizeof n->name, "%s", c.name);
  // What the kernel's hid core writes into the uevent of a USB HID device's interface.
  std::snprintf(n->uevent, sizeof n->uevent,
                "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=%s\nHID_PHYS=usb-standin-%u/input0\n"
                "HID_UNIQ=%s\nMODALIAS=hid:b0003g0001v%08Xp%08X\n",
                c.vendor, c.product, c.name, n->number, c.serial, c.vendor, c.product);
  std::memcpy(n->descriptor, c.descriptor, c.descriptorSize);
  n->descriptorSize = c.descriptorSize;
  n->plugged = true;
  n->next = g.nodes;
  g.nodes = n;
  g.slots[c.slot] = n;
  if (g.monitor) {
    n->announced = true;
    queueEvent(n, "add");
  }
  return nullptr;
}

// The node stays in g.nodes, so syspath lookups and udev devices pointing at it keep working; only
// the slot is freed for a new plug.
const char* unplug(const Command& c) {
  Node* n = g.slots[c.slot];
  if (!n) return "nothing plugged there";
  g.slots[c.slot] = nullptr;
  n->plugged = false;
  // The bus learns of it from the event, as from udev when a node goes; reads of a gone node
  // end when the bus closes its end.
  queueEvent(n, "remove");
  return nullptr;
}

// The report goes out as one send on the node's feed socket; MSG_NOSIGNAL turns a closed peer into
// an error instead of SIGPIPE, and a short send counts as failure.
const char* report(const Command& c) {
  Node* n = g.slots[c.slot];
  if (!n) return "nothing plugged there";
  if (n->feedFd < 0) return "not opened by the bus yet";
  const ssize_t put = send(n->feedFd, c.report, c.reportSize, MSG_NOSIGNAL);
  return put == static_cast<ssize_t>(c.reportSize) ? nullptr : "the bus has let go of it";
}

// A failed send is left to serve, whose next recv on that client notices it is gone.
void answer(int fd, const char* line) {
  char reply[256];
  if (line) {
    std::snprintf(reply, sizeof reply, "error %s\n", line);
  } else {
    std::snprintf(reply, sizeof reply, "ok\n");
  }
  const ssize_t ignored = send(fd, reply, std::strlen(reply), MSG_NOSIGNAL);
  (void)ignored;
}

// Parsing happens before the lock is taken and the reply is sent after it is released, so only the
// table change runs under the mutex.
void handleLine(int fd, char* line) {
  Command c;
  if (const char* bad = parseCommand(line, c)) {
    answer(fd, bad);
    return;
  }
  const char* error = nullptr;
  {
    Lock lock;
    switch (c.kind) {
      case Command::Plug:
        error = plug(c);
        break;
      case Command::Unplug:
        error = unplug(c);
        break;
      case Command::Report:
        error = report(c);
        break;
    }
  }
  answer(fd, error);
}

struct Client {
  int fd = -1;
  // 8192 hex digits for the largest descriptor plus 512 for the rest of a plug line; used never
  // exceeds sizeof line - 1.
  char line[2 * kMaxDescriptor + 512] = {};
  unsigned used = 0;
};

// One thread serves the listener and up to 8 clients with poll; free client slots hold fd -1,
// which poll ignores, and a ninth connection is accepted and closed at once. Received bytes are
// appended to the client's buffer, every complete line is handled in order, and the remainder
// moves to the front for the next read.
void* serve(void* arg) {
  const int listener = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  static Client clients[8];  // zero-initialised: this thread is their only user
  for (;;) {
    pollfd fds[9];
    fds[0] = {listener, POLLIN, 0};
    for (int i = 0; i < 8; ++i) fds[i + 1] = {clients[i].fd, POLLIN, 0};
    if (poll(fds, 9, -1) < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const int one = 1;  // each command is one short line: answer at once
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
      bool placed = false;
      for (Client& cl : clients) {
        if (fd >= 0 && cl.fd < 0) {
          cl.fd = fd;
          cl.used = 0;
          placed = true;
          break;
        }
      }
      if (fd >= 0 && !placed) close(fd);
    }
    for (int i = 0; i < 8; ++i) {
      Client& cl = clients[i];
      if (cl.fd < 0 || !fds[i + 1].revents) continue;
      const ssize_t got = recv(cl.fd, cl.line + cl.used, sizeof cl.line - 1 - cl.used, 0);
      if (got <= 0) {
        close(cl.fd);
        cl.fd = -1;
        continue;
      }
      cl.used += static_cast<unsigned>(got);
      char* end;
      while ((end = static_cast<char*>(std::memchr(cl.line, '\n', cl.used)))) {
        *end = '\0';
        handleLine(cl.fd, cl.line);
        const unsigned rest = cl.used - static_cast<unsigned>(end + 1 - cl.line);
        std::memmove(cl.line, end + 1, rest);
        cl.used = rest;
      }
      // At used == sizeof line - 1 the next recv would ask for 0 bytes and return 0, which reads
      // as a close, so the buffer is emptied here instead.
      if (cl.used == sizeof cl.line - 1) {  // a line longer than any command: refuse it whole
        answer(cl.fd, "line too long");
        cl.used = 0;
      }
    }
  }
}

}  // namespace

Standin& state() { return g; }

// Opens the control socket, once, in the bus driver's process. It listens on the loopback
// interface (Wine 8 has no AF_UNIX sockets for the Windows programs that drive it) at a port of
// the system's choosing, which it writes, as "<port>\n", into the file RINGDECK_HIDRAW_CONTROL
// names; the file appears whole (written aside, then renamed).
void startServing() {
  // Runs only when RINGDECK_HIDRAW_CONTROL is set and not yet serving, with the lock held by
  // udev_new. Binding loopback port 0 lets the system pick the port, which getsockname reads back.
  // The event pipe is nonblocking so queueEvent's write fails rather than blocks when full.
  const char* portFile = std::getenv("RINGDECK_HIDRAW_CONTROL");
  if (!portFile || g.serving) return;
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(g.eventPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(listener);
    return;
  }
  pthread_t thread;
  if (pthread_create(&thread, nullptr, serve, reinterpret_cast<void*>(static_cast<intptr_t>(listener))) != 0) {
    close(listener);
    return;
  }
  pthread_detach(thread);
  g.serving = true;

  char aside[4096];
  std::snprintf(aside, sizeof aside, "%s.new", portFile);
  if (FILE* f = std::fopen(aside, "w")) {
    std::fprintf(f, "%u\n", ntohs(address.sin_port));
    std::fclose(f);
    std::rename(aside, portFile);
  }
}

// Our devices are recognised by address alone, without dereferencing p, so a real libudev pointer
// simply finds no match.
FakeDevice* fakeDevice(const void* p) {
  for (FakeDevice* f = g.fakes; f; f = f->next) {
    if (f == p) return f;
  }
  return nullptr;
}

FakeDevice* newFake(Node* node, bool parent, const char* action) {
  auto* f = make<FakeDevice>();
  if (!f) return nullptr;
  f->node = node;
  f->parent = parent;
  f->action = action;
  f->next = g.fakes;
  g.fakes = f;
  return f;
}

void dropFake(FakeDevice* f) {
  for (FakeDevice** p = &g.fakes; *p; p = &(*p)->next) {
    if (*p == f) {
      *p = f->next;
      release(f);
      return;
    }
  }
}

Node* nodeByDevnode(const char* path) {
  for (Node* n = g.nodes; n; n = n->next) {
    if (std::strcmp(n->devnode, path) == 0) return n;
  }
  return nullptr;
}

Node* nodeBySyspath(const char* path) {
  for (Node* n = g.nodes; n; n = n->next) {
    if (std::strcmp(n->syspath, path) == 0) return n;
  }
  return nullptr;
}

// A bus fd is matched by the inode of the socket it refers to against each node's busInode; other
// file kinds are rejected by S_ISSOCK first.
Node* nodeByBusFd(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
  for (Node* n = g.nodes; n; n = n->next) {
    if (n->busInode == st.st_ino) return n;
  }
  return nullptr;
}

// Reads one pipe byte per event taken, matching queueEvent's write, so the pipe stops being
// readable once the ring is empty.
bool takeEvent(MonitorEvent& out) {
  if (g.eventCount == 0) return false;
  out = g.events[g.eventHead];
  g.eventHead = (g.eventHead + 1) % kMaxEvents;
  --g.eventCount;
  char wake;
  const ssize_t ignored = read(g.eventPipe[0], &wake, 1);
  (void)ignored;
  return true;
}

}  // namespace ringdeck::standin
