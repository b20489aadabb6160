#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/start_up_message.h"
#include "app/tform1.h"

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
  // A platform chosen by name (offscreen, say) is the chooser's business;
  // otherwise the window needs a display to open on.
  const bool platformChosen = isSet("QT_QPA_PLATFORM");
  if (!platformChosen && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
    std::fputs(posbench::app::noWindowMessage({}, {}).c_str(), stderr);
    return 1;
  }
  // Qt stops with a fatal message (and the advice to reinstall) when no
  // platform can open a display; say what is missing instead.
  if (!platformChosen) posbench::app::watchStartUp();
  QApplication application(argc, argv);
  if (!platformChosen) posbench::app::stopWatchingStartUp();
  QGuiApplication::setDesktopFileName(QStringLiteral("posbench"));
  TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
