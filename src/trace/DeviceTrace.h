#pragma once

#include "diag/TraceSet.h"

#include <string>

// Where the platform's view of the devices is told, so that a trace can say when each device
// came and went and what it looked like: the paths listed, the descriptors read, the HID nodes
// and their attributes. The base is silent. A fact stays true while its device is there, until
// a fact of the same `key` replaces it; a trace writes the facts that hold at the top of every
// file it begins, so that each file can be played from its start.
class DeviceTrace {
public:
    virtual ~DeviceTrace() = default;

    // A fact of the device at `path` on `link`; `text` is what the line says after "device ".
    virtual void DeviceFact(TraceLink /*link*/, const std::string& /*path*/, const std::string& /*key*/,
                            const std::string& /*text*/)
    {
    }
    // The device at `path` is listed no more: its facts end. `text` as for DeviceFact.
    virtual void DeviceGone(TraceLink /*link*/, const std::string& /*path*/, const std::string& /*text*/) {}
};

// Device-line words and the escaping of a field that may hold a space.
namespace devicetrace {

inline constexpr const char* kPresent = "present";
inline constexpr const char* kGone = "gone";
inline constexpr const char* kDescriptor = "descriptor";
inline constexpr const char* kAttributes = "attributes";
inline constexpr const char* kIdentity = "identity";
inline constexpr const char* kVendorCollection = "vendor";
inline constexpr const char* kOtherCollection = "other";
// A field with nothing in it.
inline constexpr const char* kEmptyField = "-";

// `text` as one field: '%', '-' at its start, spaces and control characters as %XX; empty as "-".
std::string EscapeField(const std::string& text);
// The text of a field EscapeField wrote into `text`; false when the field is malformed.
bool UnescapeField(const std::string& field, std::string& text);

}  // namespace devicetrace
