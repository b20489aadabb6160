#pragma once

#include <string>
#include <vector>

namespace posbench::app {

// The session the program was started in, as its environment names it.
struct Session {
  bool wayland = false;  // WAYLAND_DISPLAY names a socket that is there
  bool x11 = false;      // DISPLAY is set
};

Session sessionFromEnvironment();

// What to tell the user when no Qt platform plugin could open the window:
// the Debian package of a plugin that Qt found missing for a session that is
// there, or else that there is no graphical session at all.
std::string noWindowMessage(const std::vector<std::string>& missingPlugins, Session session);

// From the first call until stopWatchingStartUp(), Qt's fatal message at
// start-up (the advice to reinstall, when no platform opened a display) ends
// the program with status 1 and noWindowMessage() instead.
void watchStartUp();
void stopWatchingStartUp();

}  // namespace posbench::app
