#pragma once

#include "BridgedDevice.h"
#include "UsbDescriptors.h"

#include <cstdint>
#include <deque>
#include <ostream>
#include <set>
#include <string>

struct usbredirparser;
struct usb_redir_control_packet_header;
struct usb_redir_bulk_packet_header;

// One bridged device on one usbredir connection: the usb-host side of the protocol, with
// QEMU's usb-redir device as the usb-guest. The port listens on a Unix socket for QEMU's
// chardev, follows the device's presence (connecting it with its interfaces and endpoints
// announced first, disconnecting it when it is unplugged, and again after a restart with a
// pause for its re-enumeration), answers the standard requests from the device's
// descriptors, and passes class requests and pipe traffic to the device. IN transfers wait
// in the port until the device has data for them or QEMU cancels them.
class UsbRedirPort {
public:
    // A device that restarted (or was replugged) comes back after this pause, about the time
    // a small device needs to boot; the guest's hub sees the detach first.
    static constexpr uint64_t kReconnectDelayMs = 500;

    UsbRedirPort(BridgedDevice& device, const std::string& socketPath, std::ostream& log);
    ~UsbRedirPort();
    UsbRedirPort(const UsbRedirPort&) = delete;
    UsbRedirPort& operator=(const UsbRedirPort&) = delete;

    // False when the socket could not be made.
    bool Listening() const { return ListenFd >= 0; }
    // The descriptor to wait on: the listening socket until QEMU is connected, then the
    // connection; -1 once the connection has closed.
    int PollFd() const { return ConnectionFd >= 0 ? ConnectionFd : (Closed ? -1 : ListenFd); }
    // The descriptor is readable.
    void OnReadable();
    // Presence, pending IN transfers, interrupt reports; runs on every turn of the loop.
    void Service(uint64_t nowMs);
    // Whether the port has work that cannot wait for socket traffic.
    bool Busy() const;

private:
    struct PendingIn {
        uint64_t Id;
        uint8_t Endpoint;
        uint32_t Length;
    };

    void Connect();
    void Disconnect();
    void Flush();
    void CompleteBulkIn(const PendingIn& pending, uint8_t status, const uint8_t* data, size_t length);
    void HandleControl(uint64_t id, const usb_redir_control_packet_header& header, const uint8_t* data, int dataLength);
    std::optional<std::vector<uint8_t>> StandardIn(const SetupPacket& setup) const;
    void HandleBulk(uint64_t id, const usb_redir_bulk_packet_header& header, const uint8_t* data, int dataLength);
    void CancelPacket(uint64_t id);

    // usbredirparser callbacks; `priv` is the port.
    static int ReadCallback(void* priv, uint8_t* data, int count);
    static int WriteCallback(void* priv, uint8_t* data, int count);
    static void LogCallback(void* priv, int level, const char* message);
    static void InstallCallbacks(usbredirparser& parser);

    BridgedDevice& Device;
    std::ostream& Log;
    std::string SocketPath;
    int ListenFd = -1;
    int ConnectionFd = -1;
    bool Closed = false;
    usbredirparser* Parser = nullptr;

    bool HelloReceived = false;
    bool IsConnected = false;
    bool AwaitingDisconnectAck = false;
    uint64_t ReconnectAtMs = 0;
    uint64_t NowMs = 0;
    UsbDescriptorSet Shown;
    uint8_t Configuration = 0;
    std::deque<PendingIn> PendingIns;
    std::set<uint8_t> InterruptReceiving;
};
