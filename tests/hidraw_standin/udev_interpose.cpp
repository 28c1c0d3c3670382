// The libudev calls of the bus driver: a stand-in node is a udev device of the "hidraw"
// subsystem, listed by the first scan of that subsystem when plugged before it and announced by
// the monitor ("add", "remove") when plugged or unplugged later; its "hid" parent's uevent gives
// the bus its identity. Every other object goes to the real libudev.
#include <dlfcn.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cstring>

#include "standin_state.h"

using namespace ringdeck::standin;

extern "C" {
// Prototypes matching libudev's, with C linkage, so the definitions below answer to these names
// and decltype can name each real function's type.
udev* udev_new(void);
udev_device* udev_device_new_from_syspath(udev*, const char*);
udev_device* udev_device_ref(udev_device*);
udev_device* udev_device_unref(udev_device*);
const char* udev_device_get_devnode(udev_device*);
const char* udev_device_get_syspath(udev_device*);
const char* udev_device_get_subsystem(udev_device*);
const char* udev_device_get_action(udev_device*);
const char* udev_device_get_property_value(udev_device*, const char*);
const char* udev_device_get_sysattr_value(udev_device*, const char*);
udev_device* udev_device_get_parent_with_subsystem_devtype(udev_device*, const char*, const char*);
int udev_enumerate_add_match_subsystem(udev_enumerate*, const char*);
udev_list_entry* udev_enumerate_get_list_entry(udev_enumerate*);
udev_enumerate* udev_enumerate_unref(udev_enumerate*);
udev_list_entry* udev_list_entry_get_next(udev_list_entry*);
const char* udev_list_entry_get_name(udev_list_entry*);
int udev_monitor_get_fd(udev_monitor*);
udev_device* udev_monitor_receive_device(udev_monitor*);
udev_monitor* udev_monitor_unref(udev_monitor*);
}

namespace {

// The real functions. libudev is loaded by the bus driver in a scope of its own, which
// RTLD_NEXT does not reach: it is looked up by name.
struct RealUdev {
  decltype(&udev_new) newContext;
  decltype(&udev_device_new_from_syspath) newFromSyspath;
  decltype(&udev_device_ref) ref;
  decltype(&udev_device_unref) unref;
  decltype(&udev_device_get_devnode) devnode;
  decltype(&udev_device_get_syspath) syspath;
  decltype(&udev_device_get_subsystem) subsystem;
  decltype(&udev_device_get_action) action;
  decltype(&udev_device_get_property_value) property;
  decltype(&udev_device_get_sysattr_value) sysattr;
  decltype(&udev_device_get_parent_with_subsystem_devtype) parent;
  decltype(&udev_enumerate_add_match_subsystem) matchSubsystem;
  decltype(&udev_enumerate_get_list_entry) listEntry;
  decltype(&udev_enumerate_unref) unrefEnumerate;
  decltype(&udev_list_entry_get_next) nextEntry;
  decltype(&udev_list_entry_get_name) entryName;
  decltype(&udev_monitor_get_fd) monitorFd;
  decltype(&udev_monitor_receive_device) receive;
  decltype(&udev_monitor_unref) unrefMonitor;
};

RealUdev realFunctions;
pthread_once_t realOnce = PTHREAD_ONCE_INIT;

// With no library every pointer stays null.
template <typename F>
void lookUp(void* lib, F& f, const char* name) {
  f = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

// pthread_once loads libudev and resolves the pointers once, whichever thread calls first; later
// calls only return the table.
const RealUdev& real() {
  pthread_once(&realOnce, [] {
    void* lib = dlopen("libudev.so.1", RTLD_NOW | RTLD_LOCAL);
    RealUdev& r = realFunctions;
    lookUp(lib, r.newContext, "udev_new");
    lookUp(lib, r.newFromSyspath, "udev_device_new_from_syspath");
    lookUp(lib, r.ref, "udev_device_ref");
    lookUp(lib, r.unref, "udev_device_unref");
    lookUp(lib, r.devnode, "udev_device_get_devnode");
    lookUp(lib, r.syspath, "udev_device_get_syspath");
    lookUp(lib, r.subsystem, "udev_device_get_subsystem");
    lookUp(lib, r.action, "udev_device_get_action");
    lookUp(lib, r.property, "udev_device_get_property_value");
    lookUp(lib, r.sysattr, "udev_device_get_sysattr_value");
    lookUp(lib, r.parent, "udev_device_get_parent_with_subsystem_devtype");
    lookUp(lib, r.matchSubsystem, "udev_enumerate_add_match_subsystem");
    lookUp(lib, r.listEntry, "udev_enumerate_get_list_entry");
    lookUp(lib, r.unrefEnumerate, "udev_enumerate_unref");
    lookUp(lib, r.nextEntry, "udev_list_entry_get_next");
    lookUp(lib, r.entryName, "udev_list_entry_get_name");
    lookUp(lib, r.monitorFd, "udev_monitor_get_fd");
    lookUp(lib, r.receive, "udev_monitor_receive_device");
    lookUp(lib, r.unrefMonitor, "udev_monitor_unref");
  });
  return realFunctions;
}

// The stand-in device behind a udev device pointer, if it is one (takes the lock).
FakeDevice* ours(const void* d) {
  Lock lock;
  return fakeDevice(d);
}

// A list entry is ours when its address lies in some enumeration's entries array; real entries
// match none.
FakeEntry* fakeEntry(const void* p) {
  for (Enumeration* r = state().enumerations; r; r = r->next) {
    for (unsigned i = 0; i < r->count; ++i) {
      if (&r->entries[i] == p) return &r->entries[i];
    }
  }
  return nullptr;
}

// The entries that list the plugged nodes not yet announced, ending in the real list's head.
bool addEntries(Enumeration& r, udev_list_entry* head) {
  // Two passes: count the plugged nodes not yet announced, then fill one array and mark each node
  // announced so no later scan lists it again. The last entry points at the real head, so the real
  // entries follow: with two nodes and head H, entries[0] leads to entries[1] and that to H. Nodes
  // are newest first, so entries come in reverse plug order. With none, the caller returns H and
  // entries stays null for a later call to retry.
  unsigned count = 0;
  for (Node* n = state().nodes; n; n = n->next) count += n->plugged && !n->announced;
  if (count == 0) return false;
  r.entries = static_cast<FakeEntry*>(std::calloc(count, sizeof(FakeEntry)));
  if (!r.entries) return false;
  r.count = count;
  unsigned i = 0;
  for (Node* n = state().nodes; n; n = n->next) {
    if (!n->plugged || n->announced) continue;
    n->announced = true;
    r.entries[i].name = n->syspath;
    r.entries[i].next = i + 1 < count ? static_cast<void*>(&r.entries[i + 1]) : static_cast<void*>(head);
    ++i;
  }
  return true;
}

}  // namespace

extern "C" {

// The control port opens when the process creates a udev context; startServing itself refuses to
// start twice.
udev* udev_new(void) {
  {
    Lock lock;
    startServing();
  }
  return real().newContext ? real().newContext() : nullptr;
}

// Each call makes a new device with one reference and no action, for any node ever plugged,
// unplugged ones included.
udev_device* udev_device_new_from_syspath(udev* u, const char* syspath) {
  {
    Lock lock;
    if (Node* n = syspath ? nodeBySyspath(syspath) : nullptr) {
      return reinterpret_cast<udev_device*>(newFake(n, false, nullptr));
    }
  }
  return real().newFromSyspath(u, syspath);
}

udev_device* udev_device_ref(udev_device* d) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) {
      ++f->refs;
      return d;
    }
  }
  return real().ref(d);
}

// Our devices return nullptr as libudev's unref does. Parent devices keep their reference and stay
// in the list, where parent lookups reuse them.
udev_device* udev_device_unref(udev_device* d) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) {
      // A node's parent belongs to the node and is never handed out with a reference.
      if (!f->parent && --f->refs == 0) dropFake(f);
      return nullptr;
    }
  }
  return real().unref(d);
}

const char* udev_device_get_devnode(udev_device* d) {
  // A parent device has no device node.
  if (FakeDevice* f = ours(d)) return f->parent ? nullptr : f->node->devnode;
  return real().devnode(d);
}

const char* udev_device_get_syspath(udev_device* d) {
  if (FakeDevice* f = ours(d)) return f->parent ? f->node->parentSyspath : f->node->syspath;
  return real().syspath(d);
}

const char* udev_device_get_subsystem(udev_device* d) {
  if (FakeDevice* f = ours(d)) return f->parent ? "hid" : "hidraw";
  return real().subsystem(d);
}

const char* udev_device_get_action(udev_device* d) {
  // The 'add' or 'remove' literal a monitor event carried, or null for devices made any other way.
  if (FakeDevice* f = ours(d)) return f->action;
  return real().action(d);
}

const char* udev_device_get_property_value(udev_device* d, const char* key) {
  if (ours(d)) return nullptr;  // a hidraw node carries none of the input properties asked for
  return real().property(d, key);
}

const char* udev_device_get_sysattr_value(udev_device* d, const char* attribute) {
  if (FakeDevice* f = ours(d)) {
    // Only the parent answers, and only for uevent, with the text plug wrote for the node.
    return f->parent && attribute && std::strcmp(attribute, "uevent") == 0 ? f->node->uevent : nullptr;
  }
  return real().sysattr(d, attribute);
}

udev_device* udev_device_get_parent_with_subsystem_devtype(udev_device* d, const char* subsystem,
                                                           const char* devtype) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) {
      // The node sits on a HID interface and has no input or USB parent the bus could ask.
      if (f->parent || !subsystem || std::strcmp(subsystem, "hid") != 0) return nullptr;
      // An existing parent of the same node is reused, so this lookup makes at most one parent per
      // node.
      for (FakeDevice* p = state().fakes; p; p = p->next) {
        if (p->parent && p->node == f->node) return reinterpret_cast<udev_device*>(p);
      }
      return reinterpret_cast<udev_device*>(newFake(f->node, true, nullptr));
    }
  }
  return real().parent(d, subsystem, devtype);
}

int udev_enumerate_add_match_subsystem(udev_enumerate* e, const char* subsystem) {
  // Only hidraw matches are recorded, keyed by the real enumerate pointer; libudev gets the call
  // either way.
  if (subsystem && std::strcmp(subsystem, "hidraw") == 0) {
    Lock lock;
    if (auto* r = make<Enumeration>()) {
      r->real = e;
      r->next = state().enumerations;
      state().enumerations = r;
    }
  }
  return real().matchSubsystem(e, subsystem);
}

udev_list_entry* udev_enumerate_get_list_entry(udev_enumerate* e) {
  // The real head is fetched first so the fake entries can end in it. The first call builds the
  // entries and later calls return the same ones; with nothing to add, the real list comes back
  // unchanged.
  udev_list_entry* head = real().listEntry(e);
  Lock lock;
  for (Enumeration* r = state().enumerations; r; r = r->next) {
    if (r->real != e) continue;
    if (!r->entries && !addEntries(*r, head)) return head;
    return reinterpret_cast<udev_list_entry*>(r->entries);
  }
  return head;
}

udev_enumerate* udev_enumerate_unref(udev_enumerate* e) {
  {
    Lock lock;
    // Our record and its entries are freed before libudev releases the enumeration; entry names
    // point into nodes, which are never freed.
    for (Enumeration** p = &state().enumerations; *p; p = &(*p)->next) {
      if ((*p)->real == e) {
        Enumeration* r = *p;
        *p = r->next;
        std::free(r->entries);
        release(r);
        break;
      }
    }
  }
  return real().unrefEnumerate(e);
}

udev_list_entry* udev_list_entry_get_next(udev_list_entry* entry) {
  {
    Lock lock;
    // A fake entry's next is the following fake entry or the real head, so iteration crosses into
    // the real list on its own.
    if (FakeEntry* f = fakeEntry(entry)) return static_cast<udev_list_entry*>(f->next);
  }
  return real().nextEntry(entry);
}

const char* udev_list_entry_get_name(udev_list_entry* entry) {
  {
    Lock lock;
    if (FakeEntry* f = fakeEntry(entry)) return f->name;
  }
  return real().entryName(entry);
}

int udev_monitor_get_fd(udev_monitor* m) {
  // The real fd is fetched first; with no control port, or when the set cannot be built, the bus
  // gets it unchanged.
  const int fd = real().monitorFd(m);
  Lock lock;
  Standin& s = state();
  if (!s.serving || fd < 0) return fd;
  if (s.monitor == m) return s.monitorEpoll;
  // An epoll set holding the real monitor fd and the event pipe's read end becomes readable when
  // either is, so the bus's wait on it also wakes for queued events. A repeated call for the same
  // monitor returns the same set.
  const int set = epoll_create1(EPOLL_CLOEXEC);
  if (set < 0) return fd;
  epoll_event theirs{};
  theirs.events = EPOLLIN;
  theirs.data.fd = fd;
  epoll_event mine{};
  mine.events = EPOLLIN;
  mine.data.fd = s.eventPipe[0];
  if (epoll_ctl(set, EPOLL_CTL_ADD, fd, &theirs) != 0 || epoll_ctl(set, EPOLL_CTL_ADD, s.eventPipe[0], &mine) != 0) {
    close(set);
    return fd;
  }
  s.monitor = m;
  s.monitorEpoll = set;
  return set;
}

udev_device* udev_monitor_receive_device(udev_monitor* m) {
  {
    Lock lock;
    MonitorEvent e;
    if (m == state().monitor && takeEvent(e)) return reinterpret_cast<udev_device*>(newFake(e.node, false, e.action));
  }
  return real().receive(m);
}

udev_monitor* udev_monitor_unref(udev_monitor* m) {
  {
    Lock lock;
    Standin& s = state();
    // Forgetting the monitor makes queueEvent drop later events, and plug leaves new nodes for the
    // next enumeration instead.
    if (m == s.monitor) {
      close(s.monitorEpoll);
      s.monitorEpoll = -1;
      s.monitor = nullptr;
    }
  }
  return real().unrefMonitor(m);
}

}  // extern "C"
