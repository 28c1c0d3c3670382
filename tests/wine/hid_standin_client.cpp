#include "hid_standin_client.h"

#include <winsock2.h>

#include <cstdlib>
#include <fstream>

#include "standin_commands.h"

namespace ringdeck::wine {
namespace {

// Wine shows the Unix file system as drive Z:.
std::string unixToWindows(std::string path) {
  // For example, "/tmp/ctl" becomes "Z:\tmp\ctl".
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

SOCKET asSocket(std::uintptr_t s) { return static_cast<SOCKET>(s); }

}  // namespace

// socket_ starts as all ones, the same value as INVALID_SOCKET, so only a socket stored by
// connect() is closed.
StandinDevices::~StandinDevices() {
  if (asSocket(socket_) != INVALID_SOCKET) closesocket(asSocket(socket_));
}

bool StandinDevices::connect(unsigned timeoutMs) {
  const char* portFile = std::getenv("RINGDECK_HIDRAW_CONTROL");
  if (!portFile) {
    why_ = "RINGDECK_HIDRAW_CONTROL is not set: not a session of scripts/wine-hid-run";
    return false;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    why_ = "WSAStartup failed";
    return false;
  }
  // The bus driver opens the port when it starts, shortly after the session.
  unsigned port = 0;
  const DWORD start = GetTickCount();
  // Retries every 50 ms until the file yields a nonzero port. It fails only when a read fails
  // after timeoutMs has passed.
  while (port == 0) {
    std::ifstream in(unixToWindows(portFile));
    // Unsigned DWORD subtraction keeps the elapsed time right even when GetTickCount wraps.
    if (!(in >> port) && GetTickCount() - start > timeoutMs) {
      why_ = std::string("no port in ") + portFile + ": the bus driver did not load the stand-in";
      return false;
    }
    if (port == 0) Sleep(50);
  }
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    why_ = "cannot connect to port " + std::to_string(port) + ": " + std::to_string(WSAGetLastError());
    if (s != INVALID_SOCKET) closesocket(s);
    return false;
  }
  const BOOL noDelay = TRUE;  // every command is one short line, answered at once
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  socket_ = static_cast<std::uintptr_t>(s);
  return true;
}

std::string StandinDevices::command(const std::string& line) {
  const SOCKET s = asSocket(socket_);
  if (s == INVALID_SOCKET) return "not connected";
  // send may take only part of the line, so it loops until every byte has gone.
  for (std::size_t sent = 0; sent < line.size();) {
    const int n = send(s, line.data() + sent, static_cast<int>(line.size() - sent), 0);
    if (n <= 0) return "send failed";
    sent += static_cast<std::size_t>(n);
  }
  std::size_t end;
  // An answer may arrive split across several recv calls, so reading goes on until pending_ holds
  // a newline.
  while ((end = pending_.find('\n')) == std::string::npos) {
    char buffer[256];
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return "the stand-in went away";
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  std::string answer = pending_.substr(0, end);
  // Bytes after this answer's newline stay in pending_ for the next command.
  pending_.erase(0, end + 1);
  return answer == "ok" ? std::string() : answer;
}

std::string StandinDevices::plug(unsigned slot, std::uint16_t vendor, std::uint16_t product,
                                 const std::uint8_t* descriptor, std::size_t descriptorSize, const std::string& name) {
  // The serial is "RD" plus 1000 + slot, so slot 2 gives "RD1002".
  return command(standin::plugCommand(slot, vendor, product, "RD" + std::to_string(1000 + slot), descriptor,
                                      descriptorSize, name));
}

std::string StandinDevices::report(unsigned slot, const std::uint8_t* bytes, std::size_t size) {
  return command(standin::reportCommand(slot, bytes, size));
}

std::string StandinDevices::unplug(unsigned slot) { return command(standin::unplugCommand(slot)); }

}  // namespace ringdeck::wine
