// The K17's HID link on the hidapi-hidraw back end, through the guest kernel's USB and HID
// stack, against the simulated K17 the bridge serves (scenario/installation.txt: k1 with both
// collections on one interface, k2 with them on two interfaces, k3 a second reader; k2 and k3
// unplugged). Each test starts from the scenario's state and leaves it so.
#include "GuestControl.h"
#include "diag/TraceSet.h"
#include "hid/K17Ids.h"
#include "hid/VeHIDErr.h"
#include "hid/VeK17.h"
#include "platform/hidapi/HidapiHidPlatform.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr uint8_t kUnknownLetter = 'Q';
constexpr uint8_t kUnknownCommandStatus = 0xFF;  // what the reader answers a letter it does not know
constexpr size_t kReplyReportLength = 63;
constexpr size_t kRequestReports = 9;  // 'A' to 'I'
// The longest request payload: a frame of 574 bytes in report 'I' of 575.
constexpr size_t kLargestPayload = 569;

size_t ListedNodes()
{
    HidapiHidPlatform platform(kK17VendorId, kK17ProductId);
    return platform.ListHidNodes().size();
}

bool WaitForNodes(size_t count)
{
    return WaitUntil([count] { return ListedNodes() == count; }, kDeviceSettle);
}

void Bridge(const std::string& step) { ASSERT_EQ(GuestControl::Step(step), "ok") << step; }

// A K17 object of the tool on its own hidapi back end, as the window builds it.
struct Tool {
    HidapiHidPlatform Platform{kK17VendorId, kK17ProductId};
    TraceSet Trace;
    VeK17 Reader{kK17VendorId, kK17ProductId, Trace, Platform};
};

// The text typed on the reader's keyboard collection, read from its evdev node: the input
// device the kernel made of it, found by its IDs.
class TypedText {
public:
    TypedText()
    {
        DIR* directory = opendir("/dev/input");
        for (dirent* entry = directory ? readdir(directory) : nullptr; entry != nullptr; entry = readdir(directory)) {
            if (std::string(entry->d_name).rfind("event", 0) != 0 || Fd >= 0)
                continue;
            const int fd = open(("/dev/input/" + std::string(entry->d_name)).c_str(), O_RDONLY | O_CLOEXEC);
            input_id id{};
            if (fd >= 0 && ioctl(fd, EVIOCGID, &id) == 0 && id.vendor == kK17VendorId && id.product == kK17ProductId)
                Fd = fd;
            else if (fd >= 0)
                close(fd);
        }
        if (directory != nullptr)
            closedir(directory);
    }
    ~TypedText()
    {
        if (Fd >= 0)
            close(Fd);
    }
    TypedText(const TypedText&) = delete;
    TypedText& operator=(const TypedText&) = delete;

    bool Found() const { return Fd >= 0; }

    // The characters typed until Enter (included as '\n') or until `limit` passes.
    std::string UntilEnter(std::chrono::milliseconds limit)
    {
        static const std::map<int, std::pair<char, char>> kKeys = {
            {KEY_0, {'0', ')'}}, {KEY_1, {'1', '!'}}, {KEY_2, {'2', '@'}}, {KEY_3, {'3', '#'}},
            {KEY_4, {'4', '$'}}, {KEY_5, {'5', '%'}}, {KEY_6, {'6', '^'}}, {KEY_7, {'7', '&'}},
            {KEY_8, {'8', '*'}}, {KEY_9, {'9', '('}}, {KEY_A, {'a', 'A'}}, {KEY_B, {'b', 'B'}},
            {KEY_C, {'c', 'C'}}, {KEY_D, {'d', 'D'}}, {KEY_E, {'e', 'E'}}, {KEY_F, {'f', 'F'}},
            {KEY_SPACE, {' ', ' '}}, {KEY_TAB, {'\t', '\t'}}, {KEY_COMMA, {',', '<'}}, {KEY_DOT, {'.', '>'}},
            {KEY_SEMICOLON, {';', ':'}}, {KEY_MINUS, {'-', '_'}}, {KEY_SLASH, {'/', '?'}},
            {KEY_BACKSLASH, {'\\', '|'}}, {KEY_ENTER, {'\n', '\n'}},
        };
        std::string text;
        bool shift = false;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (text.empty() || text.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{Fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                break;
            input_event event{};
            if (read(Fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event) || event.type != EV_KEY)
                continue;
            if (event.code == KEY_LEFTSHIFT || event.code == KEY_RIGHTSHIFT) {
                shift = event.value != 0;
                continue;
            }
            const auto key = kKeys.find(event.code);
            if (event.value == 1)
                text += key != kKeys.end() ? (shift ? key->second.second : key->second.first) : '?';
        }
        return text;
    }

private:
    int Fd = -1;
};

class K17ThroughKernel : public testing::Test {
protected:
    // Back to the scenario: k1 alone, listed and answering. A listing of one node alone may
    // still be the last of another reader going.
    void SetUp() override
    {
        Bridge("reset");
        ASSERT_TRUE(WaitUntil(
            [] {
                Tool tool;
                if (ListedNodes() != 1 || !tool.Reader.Open())
                    return false;
                try {
                    tool.Reader.Identify();
                } catch (const VeHIDErr&) {
                    return false;
                }
                return tool.Reader.Ident.Nr == 1717;
            },
            kDeviceSettle))
            << "the scenario's one K17 is not listed";
    }
    void TearDown() override { GuestControl::Step("reset"); }

    // Plugs k2 (two interfaces) in place of k1.
    void UseTwoInterfaces()
    {
        Bridge("unplug k1");
        ASSERT_TRUE(WaitForNodes(0));
        Bridge("plug k2");
        ASSERT_TRUE(WaitForNodes(2)) << "hidraw shows a node per interface";
    }
};

TEST_F(K17ThroughKernel, IsFoundOnItsOneNodeAndIdentified)
{
    Tool tool;
    ASSERT_TRUE(tool.Platform.Started());
    ASSERT_TRUE(tool.Reader.Open());
    tool.Reader.Identify();
    EXPECT_EQ(tool.Reader.Ident.Nr, 1717);
    EXPECT_EQ(tool.Reader.Ident.Type, 0x0042);
    EXPECT_EQ(tool.Reader.Ident.Soft, 2);
    Tool probe;
    EXPECT_FALSE(probe.Reader.Open()) << "one reader, held by the first object";
}

TEST_F(K17ThroughKernel, WithTwoInterfacesTheFeatureReportsGoToTheVendorNodeAndTheReaderCountsOnce)
{
    UseTwoInterfaces();
    Tool tool;
    ASSERT_TRUE(tool.Reader.Open());
    tool.Reader.Identify();
    EXPECT_EQ(tool.Reader.Ident.Nr, 1718);

    {
        Tool probe;
        EXPECT_FALSE(probe.Reader.Open()) << "the keyboard node of the same reader is no second K17";
    }

    // The keyboard interface has no feature reports: the reader stalls them.
    HidapiHidPlatform raw(kK17VendorId, kK17ProductId);
    const auto nodes = raw.ListHidNodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].Device, nodes[1].Device) << "one USB device";
    const auto keyboardNode =
        std::find_if(nodes.begin(), nodes.end(), [](const HidNode& node) { return !node.VendorCollection; });
    ASSERT_NE(keyboardNode, nodes.end());
    const HidPlatform::Handle keyboard = raw.OpenPath(keyboardNode->Path);
    ASSERT_NE(keyboard, HidPlatform::kNoHandle);
    uint8_t report[kReplyReportLength] = {0x41};
    EXPECT_FALSE(raw.SetFeature(keyboard, report, sizeof report));
}

TEST_F(K17ThroughKernel, EveryRequestReportSizeReachesTheReader)
{
    Tool tool;
    ASSERT_TRUE(tool.Reader.Open());
    // The longest payload of report 'A' + k (64·k + 63 bytes), and the shortest of the next.
    for (size_t k = 0; k < kRequestReports; ++k) {
        for (const size_t length : {64 * k + 57, 64 * k + 58}) {
            if (length > kLargestPayload)
                continue;
            SCOPED_TRACE(length);
            const std::vector<uint8_t> payload(length, static_cast<uint8_t>(k));
            uint8_t status = 0;
            EXPECT_EQ(tool.Reader.Exchange(kUnknownLetter, length, payload.data(), 1, &status), 1u);
            EXPECT_EQ(status, kUnknownCommandStatus);
        }
    }
    // A report whose length does not belong to its ID is refused by the reader.
    HidapiHidPlatform raw(kK17VendorId, kK17ProductId);
    const auto nodes = raw.ListHidNodes();
    ASSERT_EQ(nodes.size(), 1u);
    tool.Reader.Close();
    const HidPlatform::Handle node = raw.OpenPath(nodes[0].Path);
    uint8_t report[kReplyReportLength] = {0x42, 5, 0, 'M'};
    EXPECT_FALSE(raw.SetFeature(node, report, sizeof report)) << "report 'B' of 63 bytes";
}

TEST_F(K17ThroughKernel, AConfigurationWriteLandsInTheReader)
{
    Tool tool;
    ASSERT_TRUE(tool.Reader.Open());
    const K17Config config = BuildK17Config(1, 8, 6, true, true);
    EXPECT_TRUE(tool.Reader.WriteConfigPart(0, config.data()));
    EXPECT_TRUE(tool.Reader.WriteConfigPart(1, config.data() + kK17ConfigPartSize));
    EXPECT_EQ(GuestControl::Ask("ask k1 config"), "00200000000000002CA0000000B30080");
}

TEST_F(K17ThroughKernel, CardNumbersAreTypedOnTheKeyboardCollectionInBothLayouts)
{
    for (const bool twoInterfaces : {false, true}) {
        SCOPED_TRACE(twoInterfaces ? "two interfaces" : "one interface");
        if (twoInterfaces)
            UseTwoInterfaces();
        const std::string name = twoInterfaces ? "k2" : "k1";
        Tool tool;
        ASSERT_TRUE(tool.Reader.Open());
        const K17Config config = BuildK17Config(8, 0, 0, false, true);  // '#' before the number, Enter
        ASSERT_TRUE(tool.Reader.WriteConfigPart(0, config.data()));
        ASSERT_TRUE(tool.Reader.WriteConfigPart(1, config.data() + kK17ConfigPartSize));

        TypedText typed;
        ASSERT_TRUE(typed.Found()) << "the reader's keyboard has an input device";
        Bridge("type " + name + " 00000000DEADBEEF");
        EXPECT_EQ(typed.UntilEnter(5000ms), "#00000000DEADBEEF\n");
    }
}

// Two programs on one reader would cross their requests and replies, so the program locks the
// reader's node while it holds it. Another program's lock (an open file description of its own,
// as the kernel sees another program) makes the reader busy; the program's own lock refuses
// another program; and the lock, advisory and on the hidraw node only, leaves the kernel's
// keyboard path alone: the reader types on while it is held.
TEST_F(K17ThroughKernel, AReaderAnotherProgramHoldsIsBusyAndAHeldReaderKeepsTyping)
{
    std::string path;
    {
        HidapiHidPlatform raw(kK17VendorId, kK17ProductId);
        const auto nodes = raw.ListHidNodes();
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_FALSE(nodes[0].Held);
        path = nodes[0].Path;
    }
    const auto lockAsAnotherProgram = [&path] {
        const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            close(descriptor);
            return -1;
        }
        return descriptor;
    };

    const int other = lockAsAnotherProgram();
    ASSERT_GE(other, 0);
    {
        Tool second;
        EXPECT_FALSE(second.Reader.Open());
        EXPECT_EQ(second.Reader.LastOpenResult(), VeHID::OpenResult::Held);
        EXPECT_TRUE(second.Platform.ListHidNodes().at(0).Held);
    }
    close(other);

    Tool tool;
    ASSERT_TRUE(tool.Reader.Open());
    EXPECT_EQ(lockAsAnotherProgram(), -1) << "another program is refused the reader this one holds";
    const K17Config config = BuildK17Config(8, 0, 0, false, true);  // '#' before the number, Enter
    ASSERT_TRUE(tool.Reader.WriteConfigPart(0, config.data()));
    ASSERT_TRUE(tool.Reader.WriteConfigPart(1, config.data() + kK17ConfigPartSize));
    TypedText typed;
    ASSERT_TRUE(typed.Found()) << "the reader's keyboard has an input device";
    Bridge("type k1 00000000DEADBEEF");
    EXPECT_EQ(typed.UntilEnter(5000ms), "#00000000DEADBEEF\n");
    tool.Reader.Identify();
    EXPECT_EQ(tool.Reader.Ident.Nr, 1717) << "the holder's link is sound";
}

TEST_F(K17ThroughKernel, ASecondReaderIsOpenedByASecondObject)
{
    Bridge("plug k3");
    ASSERT_TRUE(WaitForNodes(2));
    Tool first;
    Tool second;
    Tool third;
    ASSERT_TRUE(first.Reader.Open());
    ASSERT_TRUE(second.Reader.Open());
    EXPECT_FALSE(third.Reader.Open());
    first.Reader.Identify();
    second.Reader.Identify();
    std::vector<uint16_t> numbers{first.Reader.Ident.Nr, second.Reader.Ident.Nr};
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<uint16_t>{1717, 1719}));
}

TEST_F(K17ThroughKernel, AFaultyReplyFailsTheExchangeWithoutAResend)
{
    struct Row {
        const char* Fault;
        int32_t Code;
    };
    const Row rows[] = {
        {"bad-crc", 3}, {"wrong-letter", 3}, {"missing-reply-bit", 3}, {"wrong-report-id", 3},
        {"no-reply", 1},  // nothing to get: the system refuses the get
    };
    Tool tool;
    ASSERT_TRUE(tool.Reader.Open());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Fault);
        Bridge(std::string("fault k1 ") + row.Fault);
        try {
            tool.Reader.Identify();
            ADD_FAILURE() << "the exchange did not fail";
        } catch (const VeHIDErr& failure) {
            EXPECT_EQ(failure.Code, row.Code);
        }
        tool.Reader.Identify();
        EXPECT_EQ(tool.Reader.Ident.Nr, 1717) << "the next exchange is sound";
    }
}

TEST_F(K17ThroughKernel, AReaderGoneBeforeItsReplyFailsTheExchange)
{
    Tool tool;
    ASSERT_TRUE(tool.Reader.Open());
    Bridge("fault k1 unplug-before-get");
    EXPECT_THROW(tool.Reader.Identify(), VeHIDErr);
    tool.Reader.Close();
    EXPECT_TRUE(WaitForNodes(0));
    Bridge("plug k1");
    ASSERT_TRUE(WaitForNodes(1));
    ASSERT_TRUE(tool.Reader.Open());
    tool.Reader.Identify();
    EXPECT_EQ(tool.Reader.Ident.Nr, 1717);
}

}  // namespace
