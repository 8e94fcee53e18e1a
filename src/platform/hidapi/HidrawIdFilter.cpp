#include "platform/hidapi/HidrawIdFilter.h"

#include <dirent.h>

#include <charconv>
#include <fstream>
#include <memory>

namespace {

constexpr const char* kHidIdKey = "HID_ID=";
constexpr int kHexBase = 16;
// A uevent is a few hundred bytes; a longer read is not one.
constexpr std::streamsize kMaxUeventBytes = 4096;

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

std::optional<bool> HidrawIdFilter::ReadNode(const std::string& name) const
{
    std::ifstream file(ClassDir / name / "device" / "uevent", std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text(static_cast<size_t>(kMaxUeventBytes), '\0');
    file.read(text.data(), kMaxUeventBytes);
    text.resize(static_cast<size_t>(file.gcount()));
    const std::optional<HidId> id = ReadHidId(text);
    if (!id)
        return std::nullopt;
    return (VendorId == 0 || id->VendorId == VendorId) && (ProductId == 0 || id->ProductId == ProductId);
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
            const std::optional<bool> matches = ReadNode(name);
            if (!matches) {
                // Read again next time: the node may have been caught while it came or went.
                unknown = true;
                if (known != Nodes.end())
                    Nodes.erase(known);
                continue;
            }
            known = Nodes.insert_or_assign(name, Known{inode, *matches, 0}).first;
        }
        known->second.SeenInScan = scan;
        some = some || known->second.Matches;
    }
    std::erase_if(Nodes, [scan](const auto& node) { return node.second.SeenInScan != scan; });
    if (some)
        return Answer::Some;
    return unknown ? Answer::Unknown : Answer::None;
}
