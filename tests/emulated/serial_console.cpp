#include "tests/emulated/serial_console.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace posbench::emulated {

// The kernel's console and the serial port are one, but output written to
// the port itself can be drained before power-off. devtmpfs supplies the
// node; proc is mounted as any program expects it.
void useSerialPort() {
  mkdir("/dev", 0755);
  mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr);
  mkdir("/proc", 0555);
  mount("proc", "/proc", "proc", 0, nullptr);
  const int port = open("/dev/ttyS0", O_RDWR | O_NOCTTY);
  if (port < 0) return;  // Keep the console the kernel gave us.
  termios mode{};
  if (tcgetattr(port, &mode) == 0) {
    // As the kernel's command line asks: at the 9600 baud the port would
    // otherwise have, each byte costs Bochs emulated time.
    cfsetispeed(&mode, B115200);
    cfsetospeed(&mode, B115200);
    tcsetattr(port, TCSANOW, &mode);
  }
  dup2(port, STDIN_FILENO);
  dup2(port, STDOUT_FILENO);
  dup2(port, STDERR_FILENO);
  if (port > STDERR_FILENO) close(port);
}

}  // namespace posbench::emulated
