/*
 * Checks how a listing of HID nodes is reduced to one path for each physical device. Nodes with
 * the same device key belong together, and a device is offered through its first vendor node, or
 * through its first node if it has none. A node with an empty key stands alone. Each row gives a
 * listing and the exact paths expected, so their order counts too.
 */
#include "hid/HidNodeChoice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Names for the third field of a node, which says whether it carries the vendor collection.
constexpr bool kVendor = true;
constexpr bool kOther = false;

struct ChoiceRow {
    const char* Name;
    std::vector<HidNode> Listed;
    std::vector<std::string> Tried;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const ChoiceRow& row, std::ostream* os) { *os << row.Name; }

class OneNodePerDeviceTest : public testing::TestWithParam<ChoiceRow> {};

TEST_P(OneNodePerDeviceTest, OffersEachPhysicalDeviceOnceThroughItsVendorNode)
{
    EXPECT_EQ(OneNodePerDevice(GetParam().Listed), GetParam().Tried);
}

// In the interleaved row hidraw0 gives usb1/1-3 the first place and hidraw1 gives usb1/1-2 the
// second. The vendor nodes then take over those places, so the result is hidraw3, hidraw2 and not
// the order of the vendor nodes.
INSTANTIATE_TEST_SUITE_P(
    Listings, OneNodePerDeviceTest,
    testing::Values(
        ChoiceRow{"nothing listed", {}, {}},
        ChoiceRow{"one node with both collections", {{"hidraw0", "usb1/1-2", kVendor}}, {"hidraw0"}},
        ChoiceRow{"keyboard node, then vendor node",
                  {{"hidraw0", "usb1/1-2", kOther}, {"hidraw1", "usb1/1-2", kVendor}},
                  {"hidraw1"}},
        ChoiceRow{"vendor node, then keyboard node",
                  {{"hidraw0", "usb1/1-2", kVendor}, {"hidraw1", "usb1/1-2", kOther}},
                  {"hidraw0"}},
        ChoiceRow{"two devices of two nodes, interleaved, in the order of their first nodes",
                  {{"hidraw0", "usb1/1-3", kOther},
                   {"hidraw1", "usb1/1-2", kOther},
                   {"hidraw2", "usb1/1-2", kVendor},
                   {"hidraw3", "usb1/1-3", kVendor}},
                  {"hidraw3", "hidraw2"}},
        ChoiceRow{"a device of one node beside one of two",
                  {{"hidraw0", "usb1/1-2", kVendor}, {"hidraw1", "usb1/1-3", kOther}, {"hidraw2", "usb1/1-3", kVendor}},
                  {"hidraw0", "hidraw2"}},
        ChoiceRow{"two vendor nodes: the first",
                  {{"hidraw0", "usb1/1-2", kOther}, {"hidraw1", "usb1/1-2", kVendor}, {"hidraw2", "usb1/1-2", kVendor}},
                  {"hidraw1"}},
        ChoiceRow{"no vendor node: the first node",
                  {{"hidraw0", "usb1/1-2", kOther}, {"hidraw1", "usb1/1-2", kOther}},
                  {"hidraw0"}},
        ChoiceRow{"nodes without a device key are devices of their own",
                  {{"hid#1", "", kOther}, {"hid#2", "", kVendor}, {"hid#3", "", kOther}},
                  {"hid#1", "hid#2", "hid#3"}},
        ChoiceRow{"a node without a key does not join a device",
                  {{"hidraw0", "usb1/1-2", kOther}, {"hid#1", "", kVendor}, {"hidraw1", "usb1/1-2", kVendor}},
                  {"hidraw1", "hid#1"}}));

}  // namespace
