// The session's two connections outside its environment: the central
// dictionary of the update download and the package database. Each is
// opened on first use, with the set-up every session connection has, and
// kept for the session.
//
// Promises:
// - An empty setting or a server that does not answer throws a UserError
//   naming the setting or the address as ServerAddress::displayText()
//   shows it (never the password); nothing is written anywhere.
// - The package connection waits up to 20,000 ms for a lock, and is kept
//   only once PackageSchema::prepare() accepted its database.
#pragma once

class Connection;
class SessionState;

namespace OutsideConnections {

Connection &central(SessionState &session);
Connection &packages(SessionState &session);
// The package connection closed and opened again; a package database that
// does not exist yet is made (the creation of a package makes it).
Connection &reopenPackages(SessionState &session);

} // namespace OutsideConnections
