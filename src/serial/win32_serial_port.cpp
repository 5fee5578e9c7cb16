// Win32 backend of SerialPort: COM ports through the communications API.
//
// The read time-out profiles (interval, per byte, constant) stay in timed_read, as for every
// backend; readSome is "what is there, else wait for a byte until the deadline". Reads are set
// to return at once (ReadIntervalTimeout MAXDWORD, the rest 0) and the wait between two looks
// is one millisecond, with the system timer set to that resolution while the port is open.
// The driver's own "first byte or time-out" setting (MAXDWORD, MAXDWORD, constant) and
// overlapped reads with WaitCommEvent would save the looks, but Wine on a pseudo-terminal
// waits out the whole constant with the one and never ends an overlapped read with the other;
// the plain form behaves the same on both. Writes are bounded by the write time-out.
#include <windows.h>
// timeapi.h needs the types of windows.h first.
#include <timeapi.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "serial/port_opening.h"
#include "serial/serial_port.h"

namespace cs::serial {
namespace {

constexpr uint32_t kOpenBaud = 10400;  // the K-line starts at 10400 baud on every open
// Queue sizes asked of the driver: several of the longest frames in each direction.
constexpr DWORD kQueueBytes = 4096;
constexpr DWORD kLongestWaitMs = 24 * 60 * 60 * 1000;  // bounds a deadline far in the future
constexpr UINT kTimerPeriodMs = 1;                     // the wait between two looks for input

DWORD msUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::min<long long>(ms, kLongestWaitMs));
}

// 8 data bits, no parity, one stop bit, binary, no flow control, no character replacement.
void makeRaw(DCB& dcb, uint32_t baud) {
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;  // the K-line cables take their power from DTR/RTS
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;  // a framing error must not stall every later read
}

DCB freshDcb() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.XonChar = 0x11;  // DC1/DC3, distinct as the driver demands, unused without XON/XOFF
    dcb.XoffChar = 0x13;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    return dcb;
}

bool sameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

class Win32SerialPort : public SerialPort {
  public:
    explicit Win32SerialPort(HANDLE handle) : handle_(handle) { timeBeginPeriod(kTimerPeriodMs); }
    ~Win32SerialPort() override { close(); }

    bool setBaud(uint32_t baud) override {
        if (!isOpen()) return false;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // A line left at a speed the driver has no name for (a pseudo-terminal under Wine at
        // 10400) has no readable state; every field that matters is set below anyway.
        if (!GetCommState(handle_, &dcb)) dcb = freshDcb();
        makeRaw(dcb, baud);
        if (!SetCommState(handle_, &dcb)) return false;
        baud_ = baud;
        return true;
    }
    uint32_t baud() const override { return baud_; }

    // Reads return at once with what is there; readSome does the waiting.
    bool acceptTimeouts() override {
        COMMTIMEOUTS t = timeouts_;
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = 0;
        return applyTimeouts(t, true);
    }

    bool purge() override {
        return isOpen() &&
               PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    }
    bool discardInput() override { return isOpen() && PurgeComm(handle_, PURGE_RXCLEAR); }

    bool setBreak(bool on) override {
        return isOpen() && (on ? SetCommBreak(handle_) : ClearCommBreak(handle_));
    }

    bool write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout) override {
        if (!isOpen()) return false;
        const auto deadline = Clock::now() + timeout;
        size_t done = 0;
        while (done < size) {
            const DWORD ms = msUntil(deadline);
            if (ms == 0 || !setWriteTimeout(ms)) return false;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, MAXDWORD));
            DWORD moved = 0;
            if (!WriteFile(handle_, data + done, chunk, &moved, nullptr)) return false;
            done += moved;
        }
        return true;
    }

    long readSome(uint8_t* buffer, size_t max, Clock::time_point deadline) override {
        if (!isOpen()) return -1;
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(max, MAXDWORD));
        for (;;) {
            DWORD moved = 0;
            if (!ReadFile(handle_, buffer, wanted, &moved, nullptr)) return -1;
            if (moved > 0) return static_cast<long>(moved);
            if (Clock::now() >= deadline) return 0;
            Sleep(kTimerPeriodMs);
        }
    }

    void close() override {
        if (!isOpen()) return;
        CancelIo(handle_);
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        timeEndPeriod(kTimerPeriodMs);
    }
    bool isOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    bool setWriteTimeout(DWORD ms) {
        COMMTIMEOUTS t = timeouts_;
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = ms;
        return applyTimeouts(t, false);
    }
    // Only changes reach the driver; every write would otherwise cost a system call more.
    bool applyTimeouts(COMMTIMEOUTS t, bool always) {
        if (!always && timeoutsSet_ && sameTimeouts(t, timeouts_)) return true;
        if (!SetCommTimeouts(handle_, &t)) return false;
        timeouts_ = t;
        timeoutsSet_ = true;
        return true;
    }

    HANDLE handle_;
    uint32_t baud_ = kOpenBaud;
    COMMTIMEOUTS timeouts_{};
    bool timeoutsSet_ = false;
};

std::string systemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message =
        length && text ? std::string(text, length) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message;
}

OpenFailureKind win32FailureKind(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS:
            return OpenFailureKind::None;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return OpenFailureKind::Missing;
        case ERROR_ACCESS_DENIED:  // what a COM port held by another program answers
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return OpenFailureKind::Busy;
        case ERROR_INVALID_FUNCTION:  // no communications device: no line settings
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_PARAMETER:
            return OpenFailureKind::NotSerial;
        default:
            return OpenFailureKind::Other;
    }
}

}  // namespace

OpenFailure openFailureFromWin32(unsigned long win32Error) {
    const DWORD code = static_cast<DWORD>(win32Error);
    return {win32FailureKind(code), static_cast<int>(code), systemMessage(code)};
}

PortOpening openPortDetailed(const std::string& devicePath) {
    PortOpening out;
    // No sharing: Windows keeps every other opener out while the port is ours.
    HANDLE handle = CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        out.failure = openFailureFromWin32(GetLastError());
        return out;
    }
    auto port = std::make_unique<Win32SerialPort>(handle);
    SetupComm(handle, kQueueBytes, kQueueBytes);  // a request only; the driver may keep its own
    if (!port->setBaud(kOpenBaud) || !port->acceptTimeouts() || !port->purge()) {
        out.failure = openFailureFromWin32(GetLastError());
        return out;
    }
    out.port = std::move(port);
    return out;
}

std::unique_ptr<SerialPort> openPort(const std::string& devicePath) {
    return openPortDetailed(devicePath).port;
}

}  // namespace cs::serial
