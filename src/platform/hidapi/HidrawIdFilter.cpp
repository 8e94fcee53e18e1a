#include "platform/hidapi/HidrawIdFilter.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <memory>
#include <system_error>

namespace {

constexpr const char* kHidIdKey = "HID_ID=";
constexpr int kHexBase = 16;
// A uevent is a few hundred bytes; a longer read is not one.
constexpr std::streamsize kMaxUeventBytes = 4096;
// The kernel's bound on a report descriptor (HID_MAX_DESCRIPTOR_SIZE).
constexpr std::streamsize kMaxDescriptorBytes = 4096;
constexpr uint32_t kMaxId = 0xFFFF;

// Report descriptor items: a prefix byte (tag, type, size code) and 0, 1, 2 or 4 data bytes;
// the long item's prefix is followed by its data size and tag.
constexpr uint8_t kLongItem = 0xFE;
constexpr size_t kLongItemHeader = 3;
constexpr uint8_t kSizeCodeMask = 0x03;
constexpr uint8_t kSizeCodeFour = 0x03;
constexpr uint8_t kTagAndTypeMask = 0xFC;
constexpr uint8_t kUsagePageItem = 0x04;  // global
constexpr uint8_t kUsageItem = 0x08;      // local
constexpr uint8_t kCollectionItem = 0xA0;  // main
constexpr uint8_t kEndCollectionItem = 0xC0;
constexpr uint8_t kInputItem = 0x80;
constexpr uint8_t kOutputItem = 0x90;
constexpr uint8_t kFeatureItem = 0xB0;
constexpr uint32_t kVendorDefinedUsagePages = 0xFF00;
constexpr unsigned kUsagePageShift = 16;
constexpr unsigned kBitsPerByte = 8;

// Up to `limit` bytes of a file; none when it cannot be opened or read.
std::optional<std::string> ReadFile(const std::filesystem::path& path, std::streamsize limit)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text(static_cast<size_t>(limit), '\0');
    file.read(text.data(), limit);
    if (file.bad())
        return std::nullopt;
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// One hexadecimal field of the HID_ID value, ending at `end` or at a ':'.
const char* ReadField(const char* from, const char* end, uint32_t& value)
{
    const auto [next, error] = std::from_chars(from, end, value, kHexBase);
    return error == std::errc() && next != from ? next : nullptr;
}

}  // namespace

HidrawIdFilter::HidrawIdFilter(const std::filesystem::path& sysfsRoot, const std::filesystem::path& devRoot,
                               uint16_t vendorId, uint16_t productId, DescriptorWatch::Looking looking)
    : ClassDir(sysfsRoot / "class" / "hidraw"), VendorId(vendorId), ProductId(productId), NodeWatch(devRoot, looking)
{
}

std::optional<HidrawIdFilter::HidId> HidrawIdFilter::ReadHidId(const std::string& uevent)
{
    const std::string key = kHidIdKey;
    size_t at = uevent.rfind(key, 0) == 0 ? 0 : uevent.find('\n' + key);
    if (at == std::string::npos)
        return std::nullopt;
    at += uevent[at] == '\n' ? key.size() + 1 : key.size();
    const size_t lineEnd = uevent.find('\n', at);
    const char* const end = uevent.data() + (lineEnd == std::string::npos ? uevent.size() : lineEnd);
    uint32_t bus = 0;
    HidId id{};
    const char* next = ReadField(uevent.data() + at, end, bus);
    if (next == nullptr || next == end || *next != ':')
        return std::nullopt;
    next = ReadField(next + 1, end, id.VendorId);
    if (next == nullptr || next == end || *next != ':')
        return std::nullopt;
    next = ReadField(next + 1, end, id.ProductId);
    if (next != end)
        return std::nullopt;
    return id;
}

bool HidrawIdFilter::HasVendorCollection(const std::string& descriptor)
{
    const auto* const bytes = reinterpret_cast<const uint8_t*>(descriptor.data());
    const size_t size = descriptor.size();
    uint32_t usagePage = 0;
    // The page of the last Usage since the last main item, when it named one of its own.
    std::optional<uint32_t> usageOwnPage;
    bool usageSeen = false;
    size_t depth = 0;
    for (size_t at = 0; at < size;) {
        const uint8_t prefix = bytes[at];
        if (prefix == kLongItem) {
            if (size - at < kLongItemHeader)
                break;
            at += kLongItemHeader + bytes[at + 1];
            continue;
        }
        const uint8_t code = prefix & kSizeCodeMask;
        const size_t dataSize = code == kSizeCodeFour ? 4 : code;
        if (size - at - 1 < dataSize)
            break;
        uint32_t value = 0;
        for (size_t i = 0; i < dataSize; ++i)
            value |= static_cast<uint32_t>(bytes[at + 1 + i]) << (kBitsPerByte * i);
        switch (prefix & kTagAndTypeMask) {
        case kUsagePageItem:
            usagePage = value;
            break;
        case kUsageItem:
            usageSeen = true;
            usageOwnPage = dataSize == 4 ? std::optional<uint32_t>(value >> kUsagePageShift) : std::nullopt;
            break;
        case kCollectionItem:
            if (depth == 0 && usageSeen && usageOwnPage.value_or(usagePage) >= kVendorDefinedUsagePages)
                return true;
            ++depth;
            usageSeen = false;
            break;
        case kEndCollectionItem:
            depth = depth > 0 ? depth - 1 : 0;
            usageSeen = false;
            break;
        case kInputItem:
        case kOutputItem:
        case kFeatureItem:
            usageSeen = false;
            break;
        default:
            break;
        }
        at += 1 + dataSize;
    }
    return false;
}

std::optional<HidrawIdFilter::Known> HidrawIdFilter::ReadNode(const std::string& name, uint64_t inode) const
{
    const std::filesystem::path node = ClassDir / name;
    const std::optional<std::string> uevent = ReadFile(node / "device" / "uevent", kMaxUeventBytes);
    const std::optional<HidId> id = uevent ? ReadHidId(*uevent) : std::nullopt;
    if (!id)
        return std::nullopt;
    Known known{inode, false, {}, {}, 0};
    known.Matches = id->VendorId <= kMaxId && id->ProductId <= kMaxId && (VendorId == 0 || id->VendorId == VendorId) &&
                    (ProductId == 0 || id->ProductId == ProductId);
    if (!known.Matches)
        return known;
    const std::optional<std::string> descriptor = ReadFile(node / "device" / "report_descriptor", kMaxDescriptorBytes);
    std::error_code error;
    known.DevicePath = std::filesystem::canonical(node, error);
    // A report descriptor is never empty: an empty read is one of a node that went.
    if (!descriptor || descriptor->empty() || error)
        return std::nullopt;
    known.Listed = Node{name, static_cast<uint16_t>(id->VendorId), static_cast<uint16_t>(id->ProductId),
                        HasVendorCollection(*descriptor)};
    return known;
}

HidrawIdFilter::Answer HidrawIdFilter::Scan()
{
    // Looked at first, whatever the last answer, so that what the scan below sees is at least
    // as new as the events it takes in.
    const bool nodesChanged = NodeWatch.Changed();
    if (nodesChanged || Last != Answer::None)
        Last = ScanClass();
    return Last;
}

HidrawIdFilter::Answer HidrawIdFilter::ScanClass()
{
    const std::unique_ptr<DIR, DirCloser> dir(opendir(ClassDir.c_str()));
    if (!dir) {
        Nodes.clear();
        Found.clear();
        return Answer::Unknown;
    }
    const uint64_t scan = ++Scans;
    bool some = false;
    bool unknown = false;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const uint64_t inode = entry->d_ino;
        auto known = Nodes.find(name);
        if (known == Nodes.end() || known->second.Inode != inode) {
            std::optional<Known> read = ReadNode(name, inode);
            if (!read) {
                // Read again next time: the node may have been caught while it came or went.
                unknown = true;
                if (known != Nodes.end())
                    Nodes.erase(known);
                continue;
            }
            known = Nodes.insert_or_assign(name, std::move(*read)).first;
        }
        known->second.SeenInScan = scan;
        some = some || known->second.Matches;
    }
    std::erase_if(Nodes, [scan](const auto& node) { return node.second.SeenInScan != scan; });
    std::vector<const Known*> matching;
    for (const auto& [name, known] : Nodes) {
        if (known.Matches)
            matching.push_back(&known);
    }
    std::sort(matching.begin(), matching.end(),
              [](const Known* a, const Known* b) { return a->DevicePath < b->DevicePath; });
    Found.clear();
    for (const Known* known : matching)
        Found.push_back(known->Listed);
    if (some)
        return Answer::Some;
    return unknown ? Answer::Unknown : Answer::None;
}
