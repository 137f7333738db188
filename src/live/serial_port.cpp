#include "live/serial_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kestavon {
namespace {

struct RateCode {
  int baud;
  speed_t code;
};

constexpr RateCode kRates[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},    {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

std::string ErrnoText(int code) { return std::strerror(code); }

// The first line of a sysfs attribute, or empty.
std::string Attribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
  return line;
}

// Maker and product of the USB device above a tty's interface, or of the
// device itself; empty for on-board ports.
std::string Description(const std::filesystem::path& ttyEntry) {
  std::error_code ignored;
  const std::filesystem::path device = std::filesystem::canonical(ttyEntry / "device", ignored);
  if (device.empty()) return {};
  for (const std::filesystem::path& folder : {device, device.parent_path(), device.parent_path().parent_path()}) {
    const std::string product = Attribute(folder / "product");
    if (product.empty()) continue;
    const std::string maker = Attribute(folder / "manufacturer");
    return maker.empty() ? product : maker + " " + product;
  }
  return Attribute(device / "interface");
}

bool IsTncPortName(const std::string& name) {
  for (const char* prefix : {"ttyACM", "ttyUSB", "rfcomm", "ttyS", "ttyAMA"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace

const std::vector<int>& SerialBaudRates() {
  static const std::vector<int> rates = [] {
    std::vector<int> all;
    for (const RateCode& rate : kRates) all.push_back(rate.baud);
    return all;
  }();
  return rates;
}

bool IsSerialBaudRate(int baud) {
  return std::any_of(std::begin(kRates), std::end(kRates), [baud](const RateCode& r) { return r.baud == baud; });
}

std::string SerialBaudRatesText() {
  std::string text;
  for (const RateCode& rate : kRates) text += (text.empty() ? "" : ", ") + std::to_string(rate.baud);
  return text;
}

std::optional<std::string> NotASerialDevice(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  if (S_ISCHR(info.st_mode)) return std::nullopt;
  if (S_ISREG(info.st_mode)) return "a regular file, not a serial device";
  if (S_ISDIR(info.st_mode)) return "a folder, not a serial device";
  return "not a serial device";
}

int OpenSerialPort(const std::string& path, int baud, std::string& error) {
  const auto rate = std::find_if(std::begin(kRates), std::end(kRates), [baud](const RateCode& r) { return r.baud == baud; });
  if (rate == std::end(kRates)) {
    error = "unsupported baud rate " + std::to_string(baud);
    return -1;
  }
  // Looked at before opening: opening a FIFO or a file has effects of its
  // own, and a TNC is never either.
  if (std::optional<std::string> problem = NotASerialDevice(path)) {
    error = *problem;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText(errno);
    return -1;
  }
  const auto fail = [&](const std::string& why) {
    error = why;
    ::close(fd);
    return -1;
  };
  // The path may have changed between the look and the open.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return fail("not a serial device");
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    return fail(errno == ENOTTY ? std::string("not a serial device") : ErrnoText(errno));
  }
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, rate->code) != 0 || ::cfsetospeed(&tio, rate->code) != 0 ||
      ::tcsetattr(fd, TCSANOW, &tio) != 0) {
    return fail(ErrnoText(errno));
  }
  return fd;
}

std::vector<SerialPortInfo> ListSerialPorts(const std::string& sysClassTty, const std::string& devFolder) {
  std::vector<SerialPortInfo> ports;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(sysClassTty, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsTncPortName(name)) continue;
    std::error_code missing;
    // Virtual consoles and the legacy ports the kernel reserves without
    // hardware have no device behind them.
    if (!std::filesystem::exists(entry.path() / "device", missing)) continue;
    const std::string path = devFolder + "/" + name;
    if (!std::filesystem::exists(path, missing)) continue;
    std::string description = Description(entry.path());
    // The kernel lists ttyS0..ttyS31 whether a UART answers or not; only
    // those with a known type are real.
    if (name.rfind("ttyS", 0) == 0) {
      const std::string type = Attribute(entry.path() / "type");
      if (type.empty() || type == "0") continue;
    }
    ports.push_back({path, std::move(description)});
  }
  std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.path < b.path; });
  return ports;
}

}  // namespace kestavon
