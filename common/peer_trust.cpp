#include "peer_trust.h"

namespace ringdeck {

bool opensMessageFilter(IntegrityReading ownLevel) { return ownLevel && *ownLevel > kMediumIntegrity; }

bool belongsToSuite(const PeerFacts& peer) {
  if (!peer.systemNamesPrograms) return true;
  if (!peer.programNamed || !(peer.inOwnFolder || peer.inInstalledFolder)) return false;
  // A level that cannot be read belongs to a process above the asking one (a lower one can
  // always be read): an elevated engine is still the suite's.
  return !(peer.level && *peer.level < kMediumIntegrity);
}

}  // namespace ringdeck
