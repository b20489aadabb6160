/*
 * Turns Qt's start-up failure into a message that names the cause. While watching, a message
 * handler notes each platform plugin Qt reports as not found and passes non-fatal messages on to
 * the handler it replaced. A fatal message makes it match those names against the session in the
 * environment, print the result and end the process. The names and the replaced handler are
 * globals because Qt's handler is a plain function without user data.
 */
#include "app/start_up_message.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace posbench::app {

namespace {

// Qt's platform plugins and the Debian packages that hold them.
struct PluginPackage {
  const char* plugin;
  const char* session;
  bool Session::*present;
  const char* package;
};
// Order matters: with both plugins missing and both sessions present, the Wayland package is
// named.
constexpr PluginPackage kPluginPackages[] = {
    {"wayland", "Wayland", &Session::wayland, "qt6-wayland"},
    {"xcb", "X11", &Session::x11, "qt6-qpa-plugins"},
};

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool isSocket(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::vector<std::string> g_missingPlugins;
QtMessageHandler g_qtHandler = nullptr;

void startUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt says which plugin it did not find before it gives up on them all.
  constexpr std::string_view kNotFound = "Could not find the Qt platform plugin \"";
  const std::string text = message.toStdString();
  if (const std::size_t at = text.find(kNotFound); at != std::string::npos) {
    const std::size_t name = at + kNotFound.size();
    const std::size_t end = text.find('"', name);
    if (end != std::string::npos) g_missingPlugins.push_back(text.substr(name, end - name));
  }
  if (type != QtFatalMsg) {
    g_qtHandler(type, context, message);
    return;
  }
  const std::string said = noWindowMessage(g_missingPlugins, sessionFromEnvironment());
  std::fputs(said.c_str(), stderr);
  std::fflush(stderr);
  // Returning would let Qt abort; _Exit also runs no destructors while QApplication is half built.
  std::_Exit(1);
}

}  // namespace

Session sessionFromEnvironment() {
  Session session;
  session.x11 = variable("DISPLAY") != nullptr;
  if (const char* name = variable("WAYLAND_DISPLAY")) {
    // A relative name is a socket in the runtime directory.
    const char* runtime = variable("XDG_RUNTIME_DIR");
    // "wayland-0" under /run/user/1000 is looked up as /run/user/1000/wayland-0; without a runtime
    // directory it counts as absent.
    if (name[0] == '/')
      session.wayland = isSocket(name);
    else if (runtime != nullptr)
      session.wayland = isSocket(std::string(runtime) + '/' + name);
  }
  return session;
}

std::string noWindowMessage(const std::vector<std::string>& missingPlugins, Session session) {
  for (const PluginPackage& known : kPluginPackages) {
    bool missing = false;
    for (const std::string& plugin : missingPlugins) missing = missing || plugin == known.plugin;
    // With both plugins missing but only DISPLAY set, Wayland is skipped and qt6-qpa-plugins is
    // named.
    if (missing && session.*known.present)
      return std::string("posbench cannot open its window in this ") + known.session +
             " session: Qt's " + known.session + " platform plugin is missing.\nIt is in the " +
             "Debian package " + known.package + ": sudo apt install " + known.package + "\n";
  }
  return "posbench needs a graphical session (X11 or Wayland), and none was found.\n";
}

void watchStartUp() {
  // Needs a stop before any second call, or the handler would forward to itself endlessly.
  g_qtHandler = qInstallMessageHandler(startUpMessage);
}

void stopWatchingStartUp() {
  qInstallMessageHandler(g_qtHandler);
}

}  // namespace posbench::app
