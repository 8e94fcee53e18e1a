/*
 * Offers one bridged device to QEMU over a Unix socket in the usbredir protocol. OnReadable
 * accepts the connection, sets up the parser and feeds it; the parser's callbacks then answer
 * requests from the descriptors in Shown or hand them to the device. Bulk INs wait in PendingIns
 * until Service finds data for them, so Service has to be called again while any are waiting.
 * Service also turns plugging, unplugging and restarts of the device into usbredir connects and
 * disconnects. Replies are queued in the parser, and Flush moves them to the socket.
 */
#include "UsbRedirPort.h"

#include "UnixListener.h"

#include <usbredirparser.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kVersion = "ravuve-usbredir-bridge";
constexpr int kEndpointSlots = 32;
constexpr uint8_t kInBit = 0x80;
constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kStandardType = 0x00;
constexpr uint8_t kRecipientMask = 0x1F;
constexpr uint8_t kRecipientInterface = 0x01;

constexpr uint8_t kGetStatus = 0;
constexpr uint8_t kClearFeature = 1;
constexpr uint8_t kSetFeature = 3;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kDeviceDescriptor = 1;
constexpr uint8_t kConfigurationDescriptor = 2;
constexpr uint8_t kStringDescriptor = 3;
constexpr uint8_t kHidDescriptor = 0x21;
constexpr uint8_t kReportDescriptor = 0x22;
// Inside the configuration descriptor, a HID descriptor is the 9 bytes after its interface's.
constexpr uint8_t kHidDescriptorLength = 9;

// usbredir numbers endpoints 0 to 15 OUT and 16 to 31 IN.
int EndpointSlot(uint8_t address) { return ((address & kInBit) >> 3) | (address & 0x0F); }

// The HID descriptor of `number` as the configuration descriptor carries it.
std::optional<std::vector<uint8_t>> HidDescriptorOf(const UsbDescriptorSet& set, uint8_t number)
{
    // Each descriptor starts with its own length, so adding that steps to the next one; a zero
    // length ends the walk, which would otherwise stand still.
    const std::vector<uint8_t> configuration = set.Configuration();
    for (size_t at = 0; at + 2 < configuration.size() && configuration[at] != 0; at += configuration[at]) {
        constexpr uint8_t kInterfaceType = 4;
        const bool ours = configuration[at + 1] == kInterfaceType && configuration[at + 2] == number;
        const size_t next = at + configuration[at];
        // With a single HID interface the interface descriptor is at 9 and next is 18; 18 + 9 fits
        // in the 34 bytes, and byte 19 holds the HID type. Without a HID descriptor another type
        // follows, or nothing, and there is no match.
        if (ours && next + kHidDescriptorLength <= configuration.size() && configuration[next + 1] == kHidDescriptor)
            return std::vector<uint8_t>(configuration.begin() + static_cast<std::ptrdiff_t>(next),
                                        configuration.begin() + static_cast<std::ptrdiff_t>(next + kHidDescriptorLength));
    }
    return std::nullopt;
}

// The parser's C callbacks get no object, only the priv pointer, which OnReadable sets to the
// port.
UsbRedirPort* PortOf(void* priv) { return static_cast<UsbRedirPort*>(priv); }

}  // namespace

// A socket that cannot be made leaves ListenFd at -1, and the destructor then neither closes it
// nor removes the file at the path.
UsbRedirPort::UsbRedirPort(BridgedDevice& device, const std::string& socketPath, std::ostream& log)
    : Device(device), Log(log), SocketPath(socketPath), ListenFd(ListenOnUnixSocket(socketPath))
{
}

UsbRedirPort::~UsbRedirPort()
{
    if (Parser != nullptr)
        usbredirparser_destroy(Parser);
    if (ConnectionFd >= 0)
        close(ConnectionFd);
    if (ListenFd >= 0) {
        close(ListenFd);
        unlink(SocketPath.c_str());
    }
}

// Returning 0 tells the parser that nothing can be read for now, and -1 that the connection is
// lost. A read of 0 bytes is the peer's end of stream, so it counts as lost and sets Closed, which
// OnReadable checks.
int UsbRedirPort::ReadCallback(void* priv, uint8_t* data, int count)
{
    UsbRedirPort& port = *PortOf(priv);
    const ssize_t got = read(port.ConnectionFd, data, static_cast<size_t>(count));
    if (got > 0)
        return static_cast<int>(got);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    port.Closed = true;
    return -1;
}

int UsbRedirPort::WriteCallback(void* priv, uint8_t* data, int count)
{
    UsbRedirPort& port = *PortOf(priv);
    if (port.ConnectionFd < 0)
        return -1;
    const ssize_t written = write(port.ConnectionFd, data, static_cast<size_t>(count));
    if (written >= 0)
        return static_cast<int>(written);
    // A full socket is no error: 0 keeps the unsent rest in the parser's queue.
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

void UsbRedirPort::LogCallback(void* priv, int level, const char* message)
{
    // More serious messages have lower levels, so this passes errors and warnings and drops the
    // rest.
    if (level <= usbredirparser_warning)
        PortOf(priv)->Log << PortOf(priv)->Device.Name() << ": usbredir: " << message << '\n';
}

void UsbRedirPort::InstallCallbacks(usbredirparser& parser)
{
    parser.log_func = LogCallback;
    parser.read_func = ReadCallback;
    parser.write_func = WriteCallback;
    // Service does not announce the device before this, because the peer's capabilities are known
    // only from its hello.
    parser.hello_func = [](void* priv, usb_redir_hello_header*) { PortOf(priv)->HelloReceived = true; };
    parser.reset_func = [](void*) {};
    parser.set_configuration_func = [](void* priv, uint64_t id, usb_redir_set_configuration_header* request) {
        UsbRedirPort& port = *PortOf(priv);
        // Kept only to be reported back by the get request below; Connect sets it to 0, the
        // unconfigured state.
        port.Configuration = request->configuration;
        usb_redir_configuration_status_header status{usb_redir_success, port.Configuration};
        usbredirparser_send_configuration_status(port.Parser, id, &status);
    };
    parser.get_configuration_func = [](void* priv, uint64_t id) {
        UsbRedirPort& port = *PortOf(priv);
        usb_redir_configuration_status_header status{usb_redir_success, port.Configuration};
        usbredirparser_send_configuration_status(port.Parser, id, &status);
    };
    parser.set_alt_setting_func = [](void* priv, uint64_t id, usb_redir_set_alt_setting_header* request) {
        // Every interface has only its alternate setting 0.
        const uint8_t result = request->alt == 0 ? usb_redir_success : usb_redir_stall;
        usb_redir_alt_setting_status_header status{result, request->interface, 0};
        usbredirparser_send_alt_setting_status(PortOf(priv)->Parser, id, &status);
    };
    parser.get_alt_setting_func = [](void* priv, uint64_t id, usb_redir_get_alt_setting_header* request) {
        usb_redir_alt_setting_status_header status{usb_redir_success, request->interface, 0};
        usbredirparser_send_alt_setting_status(PortOf(priv)->Parser, id, &status);
    };
    parser.start_interrupt_receiving_func = [](void* priv, uint64_t id,
                                               usb_redir_start_interrupt_receiving_header* request) {
        UsbRedirPort& port = *PortOf(priv);
        // From now on Service forwards this endpoint's reports; those of endpoints not in the set
        // are thrown away.
        port.InterruptReceiving.insert(request->endpoint);
        usb_redir_interrupt_receiving_status_header status{usb_redir_success, request->endpoint};
        usbredirparser_send_interrupt_receiving_status(port.Parser, id, &status);
    };
    parser.stop_interrupt_receiving_func = [](void* priv, uint64_t id,
                                              usb_redir_stop_interrupt_receiving_header* request) {
        UsbRedirPort& port = *PortOf(priv);
        port.InterruptReceiving.erase(request->endpoint);
        usb_redir_interrupt_receiving_status_header status{usb_redir_success, request->endpoint};
        usbredirparser_send_interrupt_receiving_status(port.Parser, id, &status);
    };
    parser.cancel_data_packet_func = [](void* priv, uint64_t id) { PortOf(priv)->CancelPacket(id); };
    parser.control_packet_func = [](void* priv, uint64_t id, usb_redir_control_packet_header* header, uint8_t* data,
                                    int length) {
        UsbRedirPort& port = *PortOf(priv);
        port.HandleControl(id, *header, data, length);
        // The parser hands the data over to the callback, which has to free it. HandleControl must
        // therefore not keep the pointer beyond its return; the same holds for HandleBulk.
        usbredirparser_free_packet_data(port.Parser, data);
    };
    parser.bulk_packet_func = [](void* priv, uint64_t id, usb_redir_bulk_packet_header* header, uint8_t* data,
                                 int length) {
        UsbRedirPort& port = *PortOf(priv);
        port.HandleBulk(id, *header, data, length);
        usbredirparser_free_packet_data(port.Parser, data);
    };
    parser.interrupt_packet_func = [](void* priv, uint64_t, usb_redir_interrupt_packet_header*, uint8_t* data, int) {
        // Interrupt OUT: the reader has no such endpoint; QEMU completes these on its own.
        usbredirparser_free_packet_data(PortOf(priv)->Parser, data);
    };
    // The rules belong to the callback and come from malloc, hence free; no filter is applied.
    parser.filter_filter_func = [](void*, usbredirfilter_rule* rules, int) { free(rules); };
    // Lifts the hold that Disconnect puts on the next Connect.
    parser.device_disconnect_ack_func = [](void* priv) { PortOf(priv)->AwaitingDisconnectAck = false; };
}

void UsbRedirPort::OnReadable()
{
    // Without a connection the readable socket is the listening one, and this call only accepts.
    // The connection is non-blocking so that ReadCallback gets EAGAIN, and does not hang, once the
    // input is used up.
    if (ConnectionFd < 0) {
        ConnectionFd = accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (ConnectionFd < 0)
            return;
        Parser = usbredirparser_create();
        Parser->priv = this;
        // Callbacks and capabilities have to be in place before usbredirparser_init, which queues
        // the hello that carries the capabilities; the Flush below sends it.
        InstallCallbacks(*Parser);
        uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
        usbredirparser_caps_set_cap(caps, usb_redir_cap_connect_device_version);
        usbredirparser_caps_set_cap(caps, usb_redir_cap_device_disconnect_ack);
        usbredirparser_caps_set_cap(caps, usb_redir_cap_ep_info_max_packet_size);
        usbredirparser_caps_set_cap(caps, usb_redir_cap_64bits_ids);
        // QEMU's XHCI needs 32-bit bulk lengths as well.
        usbredirparser_caps_set_cap(caps, usb_redir_cap_32bits_bulk_length);
        // The usb_host flag marks this end as the one that has the device, which decides which
        // packets the parser accepts and sends.
        usbredirparser_init(Parser, kVersion, caps, USB_REDIR_CAPS_SIZE, usbredirparser_fl_usb_host);
        Log << Device.Name() << ": QEMU connected\n";
        Flush();
        return;
    }
    // Only a lost connection ends the session; after a packet the parser cannot make sense of, the
    // connection stays open.
    if (usbredirparser_do_read(Parser) == usbredirparser_read_io_error || Closed) {
        // Closed makes Service return at once. The parser is kept and is destroyed with the port.
        Closed = true;
        close(ConnectionFd);
        ConnectionFd = -1;
        Log << Device.Name() << ": QEMU closed the connection\n";
        return;
    }
    Flush();
}

void UsbRedirPort::Flush()
{
    // The checks make this a no-op before the first connection and after the connection is closed,
    // so callers need not test for either.
    while (Parser != nullptr && ConnectionFd >= 0 && usbredirparser_has_data_to_write(Parser) > 0)
        if (usbredirparser_do_write(Parser) != 0)
            break;
}

// The reconnect delay is measured against the time of the last Service call, not the present
// moment.
bool UsbRedirPort::Busy() const { return !PendingIns.empty() || (!IsConnected && ReconnectAtMs > NowMs); }

// Runs in a fixed order: presence first, then a possible connect, then waiting INs and interrupt
// reports, and the socket last. HandleBulk calls it too, with the time already known, so delays do
// not advance there.
void UsbRedirPort::Service(uint64_t nowMs)
{
    NowMs = nowMs;
    if (Parser == nullptr || Closed)
        return;
    const BridgedDevice::Presence presence = Device.CheckPresence();
    if (IsConnected) {
        if (presence == BridgedDevice::Presence::Absent) {
            Log << Device.Name() << ": unplugged\n";
            Disconnect();
        } else if (presence == BridgedDevice::Presence::Restarted) {
            Log << Device.Name() << ": restarts\n";
            Disconnect();
            // The gap lets the guest see the device go away and come back, as on a real restart.
            ReconnectAtMs = nowMs + kReconnectDelayMs;
        }
    } else if (presence == BridgedDevice::Presence::Restarted) {
        // A further restart while disconnected starts the delay afresh.
        ReconnectAtMs = nowMs + kReconnectDelayMs;
    }
    // An outstanding acknowledgement holds the connect back, so the peer has finished with the old
    // device before it hears of the new one. Presence must be Present, so the call that notices a
    // restart never reconnects, even with no delay left.
    if (!IsConnected && HelloReceived && !AwaitingDisconnectAck && nowMs >= ReconnectAtMs &&
        presence == BridgedDevice::Presence::Present)
        Connect();

    if (IsConnected) {
        while (!PendingIns.empty()) {
            // A copy, because pop_front destroys the entry before CompleteBulkIn uses it.
            const PendingIn pending = PendingIns.front();
            const auto in = Device.BulkIn(pending.Endpoint, pending.Length);
            // Requests are served strictly in order of arrival: if the first has no data yet,
            // those behind it wait as well, even for another endpoint.
            if (!in)
                break;
            PendingIns.pop_front();
            // Babble is the USB status for a device that sent more than the host asked for.
            CompleteBulkIn(pending, in->Overflow ? usb_redir_babble : usb_redir_success, in->Bytes.data(),
                           in->Bytes.size());
        }
        for (auto& [endpoint, report] : Device.TakeInterruptReports()) {
            if (InterruptReceiving.count(endpoint) == 0)
                continue;  // nobody polls the endpoint: a keystroke nobody hears
            usb_redir_interrupt_packet_header header{endpoint, usb_redir_success, static_cast<uint16_t>(report.size())};
            // The id is 0 because the report answers no single request; the guest only started
            // receiving on the endpoint.
            usbredirparser_send_interrupt_packet(Parser, 0, &header, report.data(), static_cast<int>(report.size()));
        }
    }
    Flush();
}

void UsbRedirPort::Connect()
{
    Device.Connected();
    // Taken after Connected() and kept as a copy: StandardIn answers from Shown, so the guest goes
    // on seeing what was announced here until the next Connect.
    Shown = Device.Descriptors();
    Configuration = 0;
    PendingIns.clear();
    InterruptReceiving.clear();

    // usbredir wants interfaces and endpoints before the connect packet, since the peer sets up
    // the device from them when that arrives.
    usb_redir_interface_info_header interfaces{};
    interfaces.interface_count = static_cast<uint32_t>(Shown.Interfaces.size());
    for (size_t i = 0; i < Shown.Interfaces.size() && i < kEndpointSlots; ++i) {
        interfaces.interface[i] = Shown.Interfaces[i].Number;
        interfaces.interface_class[i] = Shown.Interfaces[i].Class;
        interfaces.interface_subclass[i] = Shown.Interfaces[i].SubClass;
        interfaces.interface_protocol[i] = Shown.Interfaces[i].Protocol;
    }
    usbredirparser_send_interface_info(Parser, &interfaces);

    usb_redir_ep_info_header endpoints{};
    // Unused slots have to be marked, as a zero type would declare a control endpoint.
    std::memset(endpoints.type, usb_redir_type_invalid, sizeof endpoints.type);
    constexpr uint16_t kControlMaxPacket = 64;
    for (uint8_t control : {uint8_t{0x00}, kInBit}) {
        endpoints.type[EndpointSlot(control)] = usb_redir_type_control;
        endpoints.max_packet_size[EndpointSlot(control)] = kControlMaxPacket;
    }
    for (const auto& usbInterface : Shown.Interfaces) {
        for (const auto& endpoint : usbInterface.Endpoints) {
            // Address 0x81 gives (0x80 >> 3) | 1 = slot 17, and 0x02 gives slot 2.
            const int slot = EndpointSlot(endpoint.Address);
            // Copied without conversion, since the values for bulk (2) and interrupt (3) are the
            // same in usbredir.
            endpoints.type[slot] = endpoint.Type;
            endpoints.interval[slot] = endpoint.Interval;
            endpoints.interface[slot] = usbInterface.Number;
            endpoints.max_packet_size[slot] = endpoint.MaxPacket;
        }
    }
    usbredirparser_send_ep_info(Parser, &endpoints);

    constexpr size_t kClassAt = 4;
    constexpr size_t kReleaseAt = 12;
    const std::vector<uint8_t>& device = Shown.Device;
    usb_redir_device_connect_header connect{};
    connect.speed = usb_redir_speed_full;
    // Bytes up to 13 are read below, so at least 14 are needed; with fewer, the connect packet
    // goes out with these fields zero.
    if (device.size() > kReleaseAt + 1) {
        connect.device_class = device[kClassAt];
        connect.device_subclass = device[kClassAt + 1];
        connect.device_protocol = device[kClassAt + 2];
        connect.vendor_id = static_cast<uint16_t>(device[8] | (device[9] << 8));
        connect.product_id = static_cast<uint16_t>(device[10] | (device[11] << 8));
        connect.device_version_bcd = static_cast<uint16_t>(device[kReleaseAt] | (device[kReleaseAt + 1] << 8));
    }
    usbredirparser_send_device_connect(Parser, &connect);
    IsConnected = true;
    Log << Device.Name() << ": connected\n";
}

void UsbRedirPort::Disconnect()
{
    usbredirparser_send_device_disconnect(Parser);
    IsConnected = false;
    // Waiting INs get no completion of their own, as the device they were meant for is gone.
    PendingIns.clear();
    InterruptReceiving.clear();
    // A peer without this capability never acknowledges, and waiting for it would block every
    // later Connect.
    AwaitingDisconnectAck = usbredirparser_peer_has_cap(Parser, usb_redir_cap_device_disconnect_ack) != 0;
}

void UsbRedirPort::CompleteBulkIn(const PendingIn& pending, uint8_t status, const uint8_t* data, size_t length)
{
    usb_redir_bulk_packet_header header{};
    header.endpoint = pending.Endpoint;
    header.status = status;
    // The length travels in two halves: 66048 bytes (0x10200) become 0x0200 in length and 1 in
    // length_high. HandleBulk joins them the same way.
    header.length = static_cast<uint16_t>(length & 0xFFFF);
    header.length_high = static_cast<uint16_t>(length >> 16);
    usbredirparser_send_bulk_packet(Parser, pending.Id, &header, const_cast<uint8_t*>(data), static_cast<int>(length));
}

// Finds only INs still waiting, because OUTs are completed within HandleBulk. An unknown id is
// ignored: that request has already had its reply.
void UsbRedirPort::CancelPacket(uint64_t id)
{
    for (auto pending = PendingIns.begin(); pending != PendingIns.end(); ++pending) {
        if (pending->Id == id) {
            // Copied first, since erase invalidates the iterator.
            const PendingIn cancelled = *pending;
            PendingIns.erase(pending);
            CompleteBulkIn(cancelled, usb_redir_cancelled, nullptr, 0);
            return;
        }
    }
}

// An empty result makes HandleControl stall the request, the usual USB answer to something a
// device does not support.
std::optional<std::vector<uint8_t>> UsbRedirPort::StandardIn(const SetupPacket& setup) const
{
    // Two zero bytes for any recipient: not self-powered, no remote wakeup, endpoint not halted.
    if (setup.Request == kGetStatus)
        return std::vector<uint8_t>{0, 0};
    if (setup.Request != kGetDescriptor)
        return std::nullopt;
    // The value packs type and index: 0x0302 asks for string descriptor 2.
    const auto type = static_cast<uint8_t>(setup.Value >> 8);
    const auto index = static_cast<uint8_t>(setup.Value & 0xFF);
    // HID and report descriptors are asked of an interface, not of the device, with the interface
    // number in the low byte of Index.
    if ((setup.RequestType & kRecipientMask) == kRecipientInterface) {
        const auto number = static_cast<uint8_t>(setup.Index & 0xFF);
        const UsbDescriptorSet::Interface* usbInterface = Shown.FindInterface(number);
        if (usbInterface == nullptr || usbInterface->ReportDescriptor.empty())
            return std::nullopt;
        if (type == kReportDescriptor)
            return usbInterface->ReportDescriptor;
        if (type == kHidDescriptor)
            return HidDescriptorOf(Shown, number);
        return std::nullopt;
    }
    switch (type) {
    case kDeviceDescriptor:
        return Shown.Device;
    case kConfigurationDescriptor:
        return Shown.Configuration();
    case kStringDescriptor:
        if (const auto found = Shown.Strings.find(index); found != Shown.Strings.end() && !found->second.empty())
            return found->second;
        return std::nullopt;
    default:
        return std::nullopt;  // no device qualifier: a full-speed device
    }
}

void UsbRedirPort::HandleControl(uint64_t id, const usb_redir_control_packet_header& header, const uint8_t* data,
                                 int dataLength)
{
    const SetupPacket setup{header.requesttype, header.request, header.value, header.index, header.length};
    // Starting from the request's header echoes its endpoint, request, value and index; only
    // status and length are changed.
    usb_redir_control_packet_header reply = header;
    reply.status = usb_redir_success;
    // 0x80 & 0x60 is 0, a standard request answered here; 0xA1 & 0x60 is 0x20, a class request
    // that goes to the device.
    const bool standard = (setup.RequestType & kTypeMask) == kStandardType;
    if ((setup.RequestType & kInBit) != 0) {
        auto answer = standard ? StandardIn(setup) : Device.ControlIn(setup);
        if (!answer) {
            reply.status = usb_redir_stall;
            reply.length = 0;
            usbredirparser_send_control_packet(Parser, id, &reply, nullptr, 0);
        } else {
            // Hosts often ask for the start of a descriptor first: with Length 9, a 34-byte
            // configuration is cut to its first 9 bytes. A shorter answer goes out as it is.
            if (answer->size() > setup.Length)
                answer->resize(setup.Length);
            reply.length = static_cast<uint16_t>(answer->size());
            usbredirparser_send_control_packet(Parser, id, &reply, answer->data(), static_cast<int>(answer->size()));
        }
    } else {
        bool accepted = false;
        // Feature requests are accepted without any effect, and other standard OUT requests stall.
        // Setting the configuration does not come this way but as a usbredir message of its own.
        if (standard)
            accepted = setup.Request == kClearFeature || setup.Request == kSetFeature;
        else
            accepted = Device.ControlOut(setup, data, dataLength > 0 ? static_cast<size_t>(dataLength) : 0);
        if (!accepted) {
            reply.status = usb_redir_stall;
            reply.length = 0;
        }
        // On success the length is still the requested one, which reports all bytes as taken.
        usbredirparser_send_control_packet(Parser, id, &reply, nullptr, 0);
    }
    Flush();
}

void UsbRedirPort::HandleBulk(uint64_t id, const usb_redir_bulk_packet_header& header, const uint8_t* data,
                              int dataLength)
{
    if ((header.endpoint & kInBit) != 0) {
        const uint32_t length = static_cast<uint32_t>(header.length) | (static_cast<uint32_t>(header.length_high) << 16);
        PendingIns.push_back(PendingIn{id, header.endpoint, length});
        // Tries the device at once, so data that is ready completes the request within this call;
        // otherwise it waits for a later Service.
        Service(NowMs);
        return;
    }
    size_t accepted = 0;
    // While disconnected the device is not touched, accepted stays 0 and the reply is an I/O
    // error.
    const bool written = IsConnected && Device.BulkOut(header.endpoint, data, dataLength > 0 ? static_cast<size_t>(dataLength) : 0,
                                                       accepted);
    usb_redir_bulk_packet_header reply = header;
    reply.status = written ? usb_redir_success : usb_redir_ioerror;
    // Sent on failure too, so the guest learns how many bytes were taken before the write broke
    // off.
    reply.length = static_cast<uint16_t>(accepted & 0xFFFF);
    reply.length_high = static_cast<uint16_t>(accepted >> 16);
    usbredirparser_send_bulk_packet(Parser, id, &reply, nullptr, 0);
    // Comes after the reply is queued, so the OUT completes before any IN that the device can now
    // answer.
    Service(NowMs);
}
