#include "trace/TraceOptions.h"

std::optional<uint64_t> TraceLimitOfText(const std::string& text)
{
    // Longer than the largest limit's digits is out of range, and would overflow.
    constexpr size_t kMaxDigits = 6;
    if (text.empty() || text.size() > kMaxDigits)
        return std::nullopt;
    uint64_t megabytes = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        megabytes = megabytes * 10 + static_cast<uint64_t>(c - '0');
    }
    if (megabytes < TraceOptions::kMinLimitMegabytes || megabytes > TraceOptions::kMaxLimitMegabytes)
        return std::nullopt;
    return megabytes * TraceOptions::kBytesPerMegabyte;
}

std::string TraceLimitRule()
{
    return "MB must be decimal digits, " + std::to_string(TraceOptions::kMinLimitMegabytes) + " to " +
           std::to_string(TraceOptions::kMaxLimitMegabytes);
}
