#pragma once

namespace posbench::emulated {

// In the emulated machine's /init: mounts /dev and /proc and sends standard
// input, output and error to the serial port, which the host reads.
void useSerialPort();

}  // namespace posbench::emulated
