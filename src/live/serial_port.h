// A TNC's serial device (a USB or Bluetooth TNC, a software modem's
// pseudo-terminal) opened for KISS: raw mode, 8 data bits, no parity, one
// stop bit, no flow control, reads that never block. Standard C++ and POSIX
// termios only; the program's client watches the descriptor it returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestavon {

// --connect takes a serial device for a path that starts with "/".
inline bool IsSerialDevicePath(const std::string& target) { return !target.empty() && target.front() == '/'; }

// The rates a TNC's port may be set to; 9600 when none is given.
inline constexpr int kDefaultBaud = 9600;
const std::vector<int>& SerialBaudRates();
bool IsSerialBaudRate(int baud);
// "1200, 2400, …, 921600" for messages.
std::string SerialBaudRatesText();

// Why `path` can never be a TNC's device (it exists and is a regular file,
// a folder or anything else that is not a character device), or nothing. A
// path that does not exist yet is no reason: the device may be plugged in
// later.
std::optional<std::string> NotASerialDevice(const std::string& path);

// Opens `path` as above; the descriptor (close-on-exec, non-blocking), or -1
// with the reason in `error` ("No such file or directory", "Permission
// denied", "not a serial device"). Never changes what the path names.
int OpenSerialPort(const std::string& path, int baud, std::string& error);

struct SerialPortInfo {
  std::string path;         // "/dev/ttyACM0"
  std::string description;  // maker and product where the system tells them, else empty
};

// The serial ports present: ttyACM*, ttyUSB*, rfcomm* and the on-board
// ttyS* that have a device behind them, read from `sysClassTty`
// (/sys/class/tty) and named under `devFolder` (/dev), sorted by path.
std::vector<SerialPortInfo> ListSerialPorts(const std::string& sysClassTty = "/sys/class/tty",
                                            const std::string& devFolder = "/dev");

}  // namespace kestavon
