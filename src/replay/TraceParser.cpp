#include "replay/TraceParser.h"

#include "clock/Clock.h"
#include "frame/CommandFrame.h"
#include "trace/DeviceTrace.h"
#include "trace/TraceFile.h"
#include "trace/TraceLine.h"

#include <charconv>
#include <chrono>
#include <sstream>

bool TraceRecord::AnyMasked() const
{
    for (const bool masked : Masked) {
        if (masked)
            return true;
    }
    return false;
}

namespace {

// The HID reply bytes the trace holds at most: those behind the report ID.
constexpr size_t kHidReplyBytes = 62;
constexpr size_t kLargestLengthField = 65535;
// "2024-01-01T00:00:00.250Z"
constexpr size_t kTimeLength = 24;
const std::string kProgramHeadEnd = " traffic trace: ";

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;)
        fields.push_back(word);
    return fields;
}

bool Digits(const std::string& text, size_t from, size_t count, int& value)
{
    if (from + count > text.size())
        return false;
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

uint64_t ParseTime(const std::string& field, size_t lineNumber)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    const bool shaped = field.size() == kTimeLength && field[4] == '-' && field[7] == '-' && field[10] == 'T' &&
                        field[13] == ':' && field[16] == ':' && field[19] == '.' && field[23] == 'Z';
    if (!shaped || !Digits(field, 0, 4, year) || !Digits(field, 5, 2, month) || !Digits(field, 8, 2, day) ||
        !Digits(field, 11, 2, hour) || !Digits(field, 14, 2, minute) || !Digits(field, 17, 2, second) ||
        !Digits(field, 20, 3, ms))
        throw TraceParseError(lineNumber, "the time \"" + field + "\" is not of the form 2024-01-01T00:00:00.250Z");
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok() || year < 1970 || hour > 23 || minute > 59 || second > 59)
        throw TraceParseError(lineNumber, "the time \"" + field + "\" is no time of day");
    const auto at = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + milliseconds(ms);
    return static_cast<uint64_t>(duration_cast<milliseconds>(at.time_since_epoch()).count());
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void ParseBytes(const std::vector<std::string>& fields, size_t from, TraceRecord& record, size_t lineNumber)
{
    for (size_t i = from; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (field == traceline::kMaskedByte) {
            record.Bytes.push_back(0);
            record.Masked.push_back(true);
            continue;
        }
        const int high = field.size() == 2 ? HexValue(field[0]) : -1;
        const int low = field.size() == 2 ? HexValue(field[1]) : -1;
        if (high < 0 || low < 0)
            throw TraceParseError(lineNumber, "byte " + std::to_string(i - from + 1) + " \"" + field +
                                                  "\" is no hexadecimal pair");
        record.Bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        record.Masked.push_back(false);
    }
}

size_t ParseCount(const std::string& field, size_t largest, size_t lineNumber)
{
    size_t count = 0;
    const auto [end, failure] = std::from_chars(field.data(), field.data() + field.size(), count);
    if (field.empty() || failure != std::errc() || end != field.data() + field.size() || count > largest)
        throw TraceParseError(lineNumber, "\"" + field + "\" is no decimal number up to " + std::to_string(largest));
    return count;
}

void ParseFrame(const std::vector<std::string>& fields, TraceRecord& record, size_t lineNumber)
{
    // TIME LINK DIR CMD CHECK COUNT BYTES…
    if (fields.size() < 6)
        throw TraceParseError(lineNumber, "a transfer needs the fields CMD, CHECK and COUNT");
    record.Check = fields[4];
    if (record.Check != "ok" && record.Check != "empty" && record.Check != "bad-length" && record.Check != "bad-crc")
        throw TraceParseError(lineNumber, "unknown CHECK \"" + record.Check + "\"");
    const std::string& countField = fields[5];
    // An HID reply's COUNT is its length field, whatever it claims.
    const bool hidReply = record.Link == TraceLink::K17 && !record.ToDevice;
    const size_t count = ParseCount(countField, hidReply ? kLargestLengthField : frame::kMaxLength, lineNumber);
    ParseBytes(fields, 6, record, lineNumber);
    const size_t written = record.Bytes.size();
    // An HID reply's COUNT is its length field; the trace holds at most the report's 62 bytes.
    const bool hidReplyCut = hidReply && count > written && written == kHidReplyBytes;
    if (written != count && !hidReplyCut)
        throw TraceParseError(lineNumber, "COUNT " + countField + " but " + std::to_string(written) + " bytes");
    if ((record.Check == "empty") != (written == 0))
        throw TraceParseError(lineNumber, "CHECK \"empty\" goes with COUNT 0, and only with it");
}

// COUNT at `at`, then as many byte fields.
void ParseCountedBytes(const std::vector<std::string>& fields, size_t at, TraceRecord& record, size_t lineNumber)
{
    if (fields.size() <= at)
        throw TraceParseError(lineNumber, "the line needs its COUNT");
    const size_t count = ParseCount(fields[at], frame::kMaxLength, lineNumber);
    ParseBytes(fields, at + 1, record, lineNumber);
    if (record.Bytes.size() != count)
        throw TraceParseError(lineNumber,
                              "COUNT " + fields[at] + " but " + std::to_string(record.Bytes.size()) + " bytes");
}

void ParseDevice(const std::vector<std::string>& fields, TraceRecord& record, size_t lineNumber)
{
    using namespace devicetrace;
    // TIME LINK device WHAT …
    if (fields.size() < 5)
        throw TraceParseError(lineNumber, "a device line needs what it tells and what of");
    const std::string& what = fields[3];
    const auto unescaped = [&](size_t at) {
        std::string text;
        if (!UnescapeField(fields[at], text))
            throw TraceParseError(lineNumber, "the field \"" + fields[at] + "\" is malformed");
        return text;
    };
    const auto needs = [&](size_t count, const char* form) {
        if (fields.size() != count)
            throw TraceParseError(lineNumber, std::string("a device line of this kind is \"") + form + "\"");
    };
    record.Fields.push_back(what);
    if (what == kIdentity) {
        ParseCountedBytes(fields, 4, record, lineNumber);
        return;
    }
    record.Fields.push_back(unescaped(4));
    if (what == kPresent) {
        if (fields.size() != 5)
            needs(7, "present PATH DEVICE vendor|other");
        if (fields.size() == 7) {
            record.Fields.push_back(unescaped(5));
            if (fields[6] != kVendorCollection && fields[6] != kOtherCollection)
                throw TraceParseError(lineNumber, "the collection \"" + fields[6] + "\" is neither vendor nor other");
            record.Fields.push_back(fields[6]);
        }
    } else if (what == kGone) {
        needs(5, "gone PATH");
    } else if (what == kAttributes) {
        needs(7, "attributes PATH VENDOR PRODUCT");
        for (size_t at : {size_t{5}, size_t{6}}) {
            if (fields[at].size() != 4 || HexValue(fields[at][0]) < 0 || HexValue(fields[at][1]) < 0 ||
                HexValue(fields[at][2]) < 0 || HexValue(fields[at][3]) < 0)
                throw TraceParseError(lineNumber, "\"" + fields[at] + "\" is no four-digit hexadecimal ID");
            record.Fields.push_back(fields[at]);
        }
    } else if (what == kDescriptor) {
        if (fields.size() < 9)
            throw TraceParseError(lineNumber, "a device line of this kind is \"descriptor PATH TYPE INDEX LANGUAGE "
                                              "COUNT BYTES\"");
        ParseCount(fields[5], 255, lineNumber);
        ParseCount(fields[6], 255, lineNumber);
        ParseCount(fields[7], 65535, lineNumber);
        record.Fields.insert(record.Fields.end(), fields.begin() + 5, fields.begin() + 8);
        ParseCountedBytes(fields, 8, record, lineNumber);
    } else {
        throw TraceParseError(lineNumber, "unknown device line \"" + what + "\"");
    }
}

}  // namespace

TraceRecord TraceParser::ParseLine(const std::string& line, size_t lineNumber)
{
    if (line.size() > kMaxLineLength)
        throw TraceParseError(lineNumber, "the line is longer than " + std::to_string(kMaxLineLength) + " characters");
    const std::vector<std::string> fields = Split(line);
    if (fields.size() < 3)
        throw TraceParseError(lineNumber, "a line needs TIME, LINK and DIR");
    TraceRecord record;
    record.LineNumber = lineNumber;
    record.UnixMs = ParseTime(fields[0], lineNumber);
    if (fields[1] == "manager")
        record.Link = TraceLink::Manager;
    else if (fields[1] == "k17")
        record.Link = TraceLink::K17;
    else
        throw TraceParseError(lineNumber, "unknown LINK \"" + fields[1] + "\"");
    const std::string& direction = fields[2];
    if (direction == "out" || direction == "in") {
        record.What = TraceRecord::Kind::Frame;
        record.ToDevice = direction == "out";
        ParseFrame(fields, record, lineNumber);
    } else if (direction == "note") {
        record.What = TraceRecord::Kind::Note;
        const size_t at = line.find(" note ");
        record.Text = at == std::string::npos ? std::string() : line.substr(at + 6);
        record.Fields.assign(fields.begin() + 3, fields.end());
    } else if (direction == "device") {
        record.What = TraceRecord::Kind::Device;
        const size_t at = line.find(" device ");
        record.Text = at == std::string::npos ? std::string() : line.substr(at + 8);
        ParseDevice(fields, record, lineNumber);
    } else {
        throw TraceParseError(lineNumber, "unknown DIR \"" + direction + "\"");
    }
    return record;
}

ParsedTrace TraceParser::Parse(std::istream& in)
{
    ParsedTrace trace;
    size_t lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(' ') == std::string::npos)
            continue;
        if (line[0] == '#') {
            const size_t end = line.find(kProgramHeadEnd);
            if (trace.Program.empty() && end != std::string::npos && end > 2)
                trace.Program = line.substr(2, end - 2);
            if (line == TraceFile::kCredentialsMasked)
                trace.CredentialsMasked = true;
            continue;
        }
        trace.Records.push_back(ParseLine(line, lineNumber));
    }
    return trace;
}
