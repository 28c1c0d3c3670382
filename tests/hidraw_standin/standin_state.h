// The stand-in hidraw devices' state in one process (the bus driver's): the nodes the test has
// plugged, the udev devices, list entries and monitor events made for them, and the control
// port. A preload library has no owner to hand its state to, so it is one constant-initialised
// object (state()), guarded by its mutex (Lock); everything here is called with it held unless
// said otherwise. Objects come from malloc: a C++ runtime would otherwise be loaded into every
// process of the session. Which calls the library answers, and why: docs/hid-standin.md.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "standin_commands.h"

// libudev's opaque types; its header is not needed for pointers that are only passed along.
struct udev;
struct udev_device;
struct udev_enumerate;
struct udev_list_entry;
struct udev_monitor;

namespace ringdeck::standin {

inline constexpr const char* kDevnodePrefix = "/dev/ringdeck-hidraw";

// One plugged node. Nodes are never freed: the bus keeps udev devices of a node after its
// unplug, and a test session plugs a few dozen at most.
struct Node {
  Node* next = nullptr;
  unsigned number = 0;
  char devnode[64] = {};
  char syspath[128] = {};
  char parentSyspath[128] = {};
  char name[kMaxName] = {};
  char uevent[512] = {};
  unsigned char descriptor[kMaxDescriptor] = {};
  unsigned descriptorSize = 0;
  int feedFd = -1;         // this library writes the input reports here
  ino_t busInode = 0;      // the socket end the bus opened, known by its inode
  bool plugged = false;
  bool announced = false;  // an "add" event was queued: the first scan must not list it too
};

// A udev device made here: a node, or the node's "hid" parent.
struct FakeDevice {
  FakeDevice* next = nullptr;
  Node* node = nullptr;
  bool parent = false;
  const char* action = nullptr;
  int refs = 1;
};

struct FakeEntry {
  const char* name = nullptr;
  void* next = nullptr;  // a FakeEntry, or the real list's first entry
};

// An enumeration of the "hidraw" subsystem, and the entries added to its list.
struct Enumeration {
  Enumeration* next = nullptr;
  udev_enumerate* real = nullptr;
  FakeEntry* entries = nullptr;
  unsigned count = 0;
};

struct MonitorEvent {
  Node* node;
  const char* action;
};

struct Standin {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  Node* nodes = nullptr;
  unsigned nextNumber = 0;
  Node* slots[kMaxSlots] = {};
  FakeDevice* fakes = nullptr;
  Enumeration* enumerations = nullptr;
  udev_monitor* monitor = nullptr;  // the bus driver's, once it asked for its fd
  int monitorEpoll = -1;
  int eventPipe[2] = {-1, -1};
  MonitorEvent events[64] = {};
  unsigned eventHead = 0;
  unsigned eventCount = 0;
  std::atomic<int> busFds{0};  // nodes opened in this process: ioctl looks at its fds only then (no lock)
  bool serving = false;
};

Standin& state();

struct Lock {
  Lock() { pthread_mutex_lock(&state().lock); }
  ~Lock() { pthread_mutex_unlock(&state().lock); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

template <typename T>
T* make() {
  void* p = std::calloc(1, sizeof(T));
  return p ? new (p) T : nullptr;
}

template <typename T>
void release(T* p) {
  if (!p) return;
  p->~T();
  std::free(p);
}

Node* nodeByDevnode(const char* path);
Node* nodeBySyspath(const char* path);
Node* nodeByBusFd(int fd);
FakeDevice* fakeDevice(const void* p);
FakeDevice* newFake(Node* node, bool parent, const char* action);
void dropFake(FakeDevice* f);
// Takes the next queued monitor event; false when none waits.
bool takeEvent(MonitorEvent& out);
// Opens the control port, once; the bus driver's first udev_new calls it.
void startServing();

}  // namespace ringdeck::standin
