#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/tform1.h"

namespace {

constexpr char kNeedsDisplay[] =
    "posbench needs a graphical session (X11 or Wayland), and none was found.\n";

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

QtMessageHandler g_qtHandler = nullptr;

// While the application starts: Qt stops with a fatal message (and the advice
// to reinstall) when no platform can open a display, for instance an X server
// that cannot be reached; say what is missing and end with status 1 instead.
void startUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    g_qtHandler(type, context, message);
    return;
  }
  std::fputs(kNeedsDisplay, stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
  // A platform chosen by name (offscreen, say) is the chooser's business;
  // otherwise the window needs a display to open on.
  const bool platformChosen = isSet("QT_QPA_PLATFORM");
  if (!platformChosen && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
    std::fputs(kNeedsDisplay, stderr);
    return 1;
  }
  if (!platformChosen) g_qtHandler = qInstallMessageHandler(startUpMessage);
  QApplication application(argc, argv);
  if (!platformChosen) qInstallMessageHandler(g_qtHandler);
  QGuiApplication::setDesktopFileName(QStringLiteral("posbench"));
  TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
