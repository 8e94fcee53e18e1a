// The records the window reads from the manager and the requests it sends, held against bytes
// written out by hand from the record layouts: the reader list, the pushed events, the G35
// pages, and the bus-speed, address and settings requests. No record here comes from the
// simulator's own encoders, so that the simulator and the tool cannot share a misreading.
#include "AppRig.h"

#include "ui/TabColours.h"

#include <boost/crc.hpp>

#include <QTest>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;

const QString kMark = QString(QChar(0x2714));
const QString kPlaceholder = QStringLiteral("   ============   ");
const std::string kAddressTaken = "Ten adres jest już przypisany innemu czytnikowi.";
const std::string kAddressZero = "Ustawiając Adres = 0 oznaczasz czytnik jako nie posiadający jeszcze ustawionego adresu.";
const std::string kCfgWritten = "Konfiguracja zapisana do aktualnie wybranego czytnika.";
const std::string kAllWritten = "Konfiguracja zapisana do wszystkich dostępnych czytników.";
const std::string kG35Written = "Konfiguracja VE-G35 zapisana.";

using Boxes = std::vector<RecordingPresenter::Box>;

// CRC-16/MODBUS from a library nobody here wrote.
using ModbusCrc = boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true>;

// The frame (length field, letter, payload) with its CRC behind it, least significant byte first.
Bytes Sealed(Bytes frame)
{
    ModbusCrc crc;
    crc.process_bytes(frame.data(), frame.size());
    const uint16_t value = crc.checksum();
    frame.push_back(static_cast<uint8_t>(value & 0xFF));
    frame.push_back(static_cast<uint8_t>(value >> 8));
    return frame;
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The whole request transfers with `letter` that reached the manager, in order.
std::vector<Bytes> RequestsOf(const SimManager& manager, uint8_t letter)
{
    std::vector<Bytes> frames;
    for (const Bytes& request : manager.Requests())
        if (request.size() > 2 && request[2] == letter)
            frames.push_back(request);
    return frames;
}

void ExpectFrames(const std::vector<Bytes>& expected, const std::vector<Bytes>& actual)
{
    ASSERT_EQ(actual.size(), expected.size()) << "request frames";
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(SameBytes(expected[i], actual[i])) << "frame " << i;
}

// --- The reader list ---------------------------------------------------------------------------

// Reader list records of 22 bytes: DevIdent (Nr, Type, Soft, Aux), capability flags, bus speed,
// three option bytes, state, supply voltage, ripple, largest ripple.
const Bytes kRecord0 = {
    0xD2, 0x04, 0x46, 0x01, 0x07, 0x00, 0x05, 0x00,  // Nr 1234, VE-F26, Soft 7, address 5
    0x18, 0x00, 0x00, 0x00,                          // tamper inputs 1 and 2
    0x40, 0x02,                                      // 576: 57600 baud
    0x02, 0x20, 0x00,                                // PIN sent whole; VuRe read
    0x03,                                            // online
    0xD2, 0x04, 0x05, 0x09,                          // 12.34 V, 50 mV, 90 mV
};
const Bytes kRecord1 = {
    0x02, 0x01, 0x97, 0x11, 0x00, 0x01, 0x09, 0x00,  // Nr 258, QOR-J107, Soft 256, address 9
    0x08, 0x00, 0x00, 0x00,                          // tamper input 1
    0x60, 0x00,                                      // 96: 9600 baud
    0x00, 0x00, 0x00,                                //
    0x02,                                            // offline: not above 2
    0x00, 0x00, 0x00, 0x00,                          //
};
const Bytes kRecord2 = {
    0x34, 0x12, 0xBB, 0x22, 0x02, 0x01, 0x00, 0x01,  // Nr 4660, Tavo-L99, Soft 258, address 0 (high byte 1)
    0x10, 0x00, 0x00, 0x80,                          // tamper input 2; bit 31 not interpreted
    0x00, 0x09,                                      // 2304: 230400 baud
    0x04, 0x00, 0xFF,                                // star clears the digits; byte 2 not shown
    0x04,                                            // online
    0x09, 0x00, 0x00, 0xFF,                          // 0.09 V, 0 mV, 2550 mV
};
const Bytes kEndRecord(22, 0x00);  // key 0: the list ends here
const Bytes kRecordBehindTheEnd = {
    0x4D, 0x00, 0x46, 0x01, 0x07, 0x00, 0x07, 0x00, 0x18, 0x00, 0x00, 0x00,
    0x60, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
};
const Bytes kList = Joined({kRecord0, kRecord1, kRecord2, kEndRecord, kRecordBehindTheEnd});

// The device keys of the three listed readers, as the wire carries them.
const Bytes kKey0 = {0xD2, 0x04, 0x46, 0x01};
const Bytes kKey2 = {0x34, 0x12, 0xBB, 0x22};

// The manager answers 'N' with the literal list; readers with the listed keys stand on its bus
// to answer the requests sent to them.
void ListLiterally(AppRig& rig)
{
    rig.manager.Faults().ReplaceReply('N', kList, SimFaultPlan::kAlways);
    rig.AddReader(1234, 5, true, 0x0146);
    rig.AddReader(258, 9, true, 0x1197);
    rig.AddReader(4660, 0, true, 0x22BB);
    rig.Connect();
}

void Select(AppRig& rig, int row) { QTest::mouseClick(rig.Cell("TypeEdit", row), Qt::LeftButton); }

TEST(DeviceBytes, ReaderListRecordsFillTheRows)
{
    struct RowCase {
        int Row;
        const char *Type, *Nr, *Soft, *Baud, *Addr;
        bool Online;
        bool Bold;
    };
    const RowCase rows[] = {
        {0, "VE-F26", "1234", "7", "57600", "5", true, true},
        {1, "QOR-J107", "258", "256", "9600", "9", false, true},
        {2, "Tavo-L99", "4660", "258", "230400", "0", true, false},
    };
    AppRig rig;
    ListLiterally(rig);
    for (const RowCase& row : rows) {
        SCOPED_TRACE(row.Row);
        EXPECT_EQ(rig.Cell("TypeEdit", row.Row)->text(), QString::fromLatin1(row.Type));
        EXPECT_EQ(rig.Cell("NrEdit", row.Row)->text(), QString::fromLatin1(row.Nr));
        EXPECT_EQ(rig.Cell("SoftEdit", row.Row)->text(), QString::fromLatin1(row.Soft));
        EXPECT_EQ(rig.Cell("BaudEdit", row.Row)->text(), QString::fromLatin1(row.Baud));
        EXPECT_EQ(rig.Cell("AddrEdit", row.Row)->text(), QString::fromLatin1(row.Addr));
        const QColor cells = row.Online ? tabcolour::WindowBackground() : tabcolour::Yellow;
        for (const char* stem : {"TypeEdit", "NrEdit", "SoftEdit", "BaudEdit", "AddrEdit", "PwrEdit", "Tamp1Edit",
                                 "Tamp2Edit"})
            EXPECT_EQ(Background(rig.Cell(stem, row.Row)), cells) << stem;
        EXPECT_EQ(rig.Cell("TypeEdit", row.Row)->isEnabled(), row.Online);
        EXPECT_EQ(rig.Cell<QPushButton>("ShowBtn", row.Row)->isEnabled(), row.Online);
        EXPECT_EQ(rig.Cell("NrEdit", row.Row)->font().bold(), row.Bold);
        EXPECT_EQ(TextColour(rig.Cell("AddrEdit", row.Row)), row.Bold ? tabcolour::WindowText() : tabcolour::Red);
    }
    // The record of key 0 ends the list: the record behind it is not shown.
    for (int row : {3, 4}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(rig.Cell("TypeEdit", row)->text().isEmpty());
        EXPECT_FALSE(rig.Cell("TypeEdit", row)->isEnabled());
    }
}

TEST(DeviceBytes, ReaderListRecordFillsTheSelectedReaderPanel)
{
    struct PanelCase {
        int Row;
        const char *Name, *U, *Upp, *MaxUpp;
        bool Pin, Star, VuRe;
        const char* Address;  // proposed; for address 0 the highest listed (9, offline) + 1
    };
    const PanelCase rows[] = {
        {0, "VE-F26 Nr: 1234, Soft: 7", "12.3", "50", "90", true, false, true, "5"},
        {2, "Tavo-L99 Nr: 4660, Soft: 258", "0.0", "0", "2550", false, true, false, "10"},
    };
    for (const PanelCase& row : rows) {
        SCOPED_TRACE(row.Row);
        AppRig rig;
        ListLiterally(rig);
        Select(rig, row.Row);
        EXPECT_EQ(rig.Label("RdRdLbl")->text(), QString::fromLatin1(row.Name));
        EXPECT_EQ(rig.Edit("RdUEdit")->text(), QString::fromLatin1(row.U));
        EXPECT_EQ(rig.Edit("RdUppEdit")->text(), QString::fromLatin1(row.Upp));
        EXPECT_EQ(rig.Edit("RdMaxUppEdit")->text(), QString::fromLatin1(row.MaxUpp));
        EXPECT_EQ(rig.Check("RdCfg0PinChkBx")->isChecked(), row.Pin);
        EXPECT_EQ(rig.Check("RdCfg0StarChkBx")->isChecked(), row.Star);
        EXPECT_EQ(rig.Check("RdCfg0TrVuReChkBx")->isChecked(), row.VuRe);
        EXPECT_EQ(rig.Edit("RdAddrEdit")->text(), QString::fromLatin1(row.Address));
        EXPECT_EQ(Background(rig.Cell("TypeEdit", row.Row)), tabcolour::Lime);
    }
}

// --- Pushed events -----------------------------------------------------------------------------

// Event data: byte 0 the code; card and phone identifier numbers at bytes 2 to 9.
const Bytes kCard = {0x00, 0xEE, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const Bytes kPhone = {0x04, 0xEE, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
const Bytes kPin = {0x06, 0x31, 0x32, 0x33, 0x34, 0x00};  // "1234"
const Bytes kListChanged = {0xFE};

// Queues one 'e' frame: the reader's key, then the event data.
void Push(AppRig& rig, const Bytes& key, const Bytes& data) { rig.manager.QueueFrame('e', Joined({key, data})); }

TEST(DeviceBytes, EventFramesShowOnTheCardNumberAndTheRow)
{
    struct EventCase {
        const char* Case;
        std::vector<Bytes> Data;  // for reader 0, in order
        const char* Uid;          // RdUid
        bool CardMark, PhoneMark;
        const char* Pin;
    };
    const EventCase rows[] = {
        {"card", {kCard}, "1122334455667788", true, false, ""},
        {"phone identifier after a card", {kCard, kPhone}, "A1B2C3D4E5F60718", false, true, ""},
        {"PIN after a card", {kCard, kPin}, "1122334455667788", true, false, "1234"},
        {"list changed after a card", {kCard, kListChanged}, "1122334455667788", true, false, ""},
        {"code 5 after a card", {kCard, {0x05}}, "1122334455667788", true, false, ""},
        {"code 3 after a card", {kCard, {0x03}}, "", true, false, ""},
    };
    for (const EventCase& row : rows) {
        SCOPED_TRACE(row.Case);
        AppRig rig;
        ListLiterally(rig);
        for (const Bytes& data : row.Data)
            Push(rig, kKey0, data);
        rig.Tick();
        EXPECT_EQ(rig.Label("RdUid")->text(), QString::fromLatin1(row.Uid));
        EXPECT_EQ(rig.Cell("UidEdit", 0)->text(), row.CardMark ? kMark : QString());
        EXPECT_EQ(Background(rig.Cell("UidEdit", 0)), row.CardMark ? tabcolour::Lime : tabcolour::WindowBackground());
        EXPECT_EQ(rig.Cell("TelEdit", 0)->text(), row.PhoneMark ? kMark : QString());
        EXPECT_EQ(Background(rig.Cell("TelEdit", 0)), row.PhoneMark ? tabcolour::Lime : tabcolour::WindowBackground());
        EXPECT_EQ(rig.Cell("PinEdit", 0)->text(), QString::fromLatin1(row.Pin));
        EXPECT_EQ(rig.Cell("TypeEdit", 0)->text(), QStringLiteral("VE-F26"));
        EXPECT_TRUE(rig.Cell("UidEdit", 2)->text().isEmpty());
    }
}

// Status events colour only the tamper inputs that the reader's record declares.
TEST(DeviceBytes, StatusEventsColourTheInputsTheRecordDeclares)
{
    const QColor none = tabcolour::WindowBackground();
    struct StatusCase {
        int Row;
        Bytes Key;
        Bytes Data;  // code 8, tamper bits, power bits
        QColor Pwr, Tamp1, Tamp2;
    };
    const StatusCase rows[] = {
        {0, kKey0, {0x08, 0x03, 0x00}, tabcolour::Lime, tabcolour::Red, tabcolour::Red},
        {0, kKey0, {0x08, 0x00, 0x01}, tabcolour::Red, tabcolour::Lime, tabcolour::Lime},
        {2, kKey2, {0x08, 0x03, 0x00}, tabcolour::Lime, none, tabcolour::Red},
        {2, kKey2, {0x08, 0x00, 0x02}, tabcolour::Red, none, tabcolour::Lime},
    };
    for (const StatusCase& row : rows) {
        SCOPED_TRACE(testing::Message() << row.Row << ": " << Hex(row.Data));
        AppRig rig;
        ListLiterally(rig);
        Push(rig, row.Key, row.Data);
        rig.Tick();
        EXPECT_EQ(Background(rig.Cell("PwrEdit", row.Row)), row.Pwr);
        EXPECT_EQ(Background(rig.Cell("Tamp1Edit", row.Row)), row.Tamp1);
        EXPECT_EQ(Background(rig.Cell("Tamp2Edit", row.Row)), row.Tamp2);
    }
}

// A card mark lasts 5 to 6 seconds after the last event that restarts the clear time.
TEST(DeviceBytes, EventCodesBelowEightRestartTheClearTime)
{
    struct ClearCase {
        Bytes Data;  // 3 s after the card
        bool MarkAt8s;
    };
    const ClearCase rows[] = {
        {{0x05}, true},
        {{0x07}, true},
        {{0x08, 0x00, 0x00}, false},
        {{0x09}, false},
    };
    for (const ClearCase& row : rows) {
        SCOPED_TRACE(Hex(row.Data));
        AppRig rig;
        ListLiterally(rig);
        Push(rig, kKey0, kCard);
        rig.Tick();
        rig.clock.Advance(3000);
        Push(rig, kKey0, row.Data);
        rig.Tick();
        rig.clock.Advance(5000);
        rig.Tick();
        EXPECT_EQ(rig.Cell("UidEdit", 0)->text(), row.MarkAt8s ? kMark : QString());
        rig.clock.Advance(1000);
        rig.Tick();
        EXPECT_TRUE(rig.Cell("UidEdit", 0)->text().isEmpty());
    }
}

// --- The G35 module ----------------------------------------------------------------------------

const Bytes kG35Record = {
    0x02, 0x00, 0xFC, 0x02, 0x04, 0x00, 0x06, 0x00,  // Nr 2, G35 (model code 764), Soft 4, address 6
    0x00, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00,
    0x03,  // online
    0x00, 0x00, 0x00, 0x00,
};
const Bytes kG35Key = {0x02, 0x00, 0xFC, 0x02};

// A G35 module whose 'c' pages 1, 2 and 3 answer the literal bytes it is given.
class LiteralG35 : public SimG35Module {
public:
    explicit LiteralG35(std::array<Bytes, 3> pages) : SimG35Module(DevIdent{2, kType, 4, 6}), Pages(std::move(pages)) {}

protected:
    std::vector<uint8_t> ReadPage(uint8_t page) override
    {
        if (page >= 1 && page <= Pages.size())
            return Pages[page - 1];
        return SimG35Module::ReadPage(page);
    }

private:
    std::array<Bytes, 3> Pages;
};

void ListG35(AppRig& rig, std::array<Bytes, 3> pages)
{
    rig.manager.Faults().ReplaceReply('N', Joined({kG35Record, kEndRecord}), SimFaultPlan::kAlways);
    rig.readers.push_back(std::make_unique<LiteralG35>(std::move(pages)));
    ASSERT_TRUE(rig.manager.Bus().Attach(*rig.readers.back()));
    rig.Connect();
}

TEST(DeviceBytes, G35PagesFillTheModulePanel)
{
    struct PageCase {
        std::array<Bytes, 3> Pages;  // settings, first reader's DevIdent, second reader's DevIdent
        const char *Time, *Reader1Mode, *Reader2Mode;
        QString Reader1, Reader2;
    };
    const PageCase rows[] = {
        {{Bytes{0x3F, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
          Bytes{0x1F, 0x00, 0x46, 0x01, 0x02, 0x00, 0x55, 0xAA},   // Nr 31, VE-F26, Soft 2, Aux ignored
          Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // type 0xFFFF: none known
         "16s", "Wyjścia", "Wejścia", QStringLiteral("VE-F26 Nr: 31, Soft: 2"), kPlaceholder},
        {{Bytes{0x2A, 0x0E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},   // low nibble of byte 0 ignored
          Bytes{0x34, 0x12, 0x7B, 0x20, 0x02, 0x01, 0x00, 0x00},   // Nr 4660, Tavo-W23, Soft 258
          Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  // type 0: none known
         "12s", "Wejścia", "Wyjścia", QStringLiteral("Tavo-W23 Nr: 4660, Soft: 258"), kPlaceholder},
        {{Bytes{0xF5, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},   // modes 0 read as 1
          Bytes{0x02, 0x01, 0x97, 0x11, 0x00, 0x01, 0x00, 0x00},   // Nr 258, QOR-J107, Soft 256
          Bytes{0xD2, 0x04, 0x46, 0x81, 0x07, 0x00, 0x00, 0x00}},  // type bit 15 ignored: VE-F26
         "64s", "Wejścia i Wyjścia", "Wejścia i Wyjścia", QStringLiteral("QOR-J107 Nr: 258, Soft: 256"),
         QStringLiteral("VE-F26 Nr: 1234, Soft: 7")},
    };
    for (const PageCase& row : rows) {
        SCOPED_TRACE(row.Time);
        AppRig rig;
        ListG35(rig, row.Pages);
        EXPECT_EQ(rig.Cell("TypeEdit", 0)->text(), QStringLiteral("VE-G64"));
        rig.manager.ClearRequests();
        Select(rig, 0);
        ExpectFrames({Sealed({0x0A, 0x00, 0x63, 0x02, 0x00, 0xFC, 0x02, 0x01}),
                      Sealed({0x0A, 0x00, 0x63, 0x02, 0x00, 0xFC, 0x02, 0x02}),
                      Sealed({0x0A, 0x00, 0x63, 0x02, 0x00, 0xFC, 0x02, 0x03})},
                     RequestsOf(rig.manager, 'c'));
        EXPECT_EQ(rig.Label("RdRdLbl")->text(), QStringLiteral("VE-G64 Nr: 2, Soft: 4"));
        EXPECT_EQ(rig.Combo("RdCfg1TimCb")->currentText(), QString::fromUtf8(row.Time));
        EXPECT_EQ(rig.Combo("RdCfg1Rd1IoCb")->currentText(), QString::fromUtf8(row.Reader1Mode));
        EXPECT_EQ(rig.Combo("RdCfg1Rd2IoCb")->currentText(), QString::fromUtf8(row.Reader2Mode));
        EXPECT_EQ(rig.Label("RdCfg1Rd1Lbl")->text(), row.Reader1);
        EXPECT_EQ(rig.Label("RdCfg1Rd2Lbl")->text(), row.Reader2);
        EXPECT_TRUE(rig.Button("Cfg1WrBtn")->isEnabled());
    }
}

// The settings block: byte 0 the time item in bits 4 to 7 over 1111, byte 1 the two readers'
// modes (item + 1) in bits 0-1 and 2-3, six zero bytes; behind the block selector 1.
TEST(DeviceBytes, G35SettingsWriteIsTheBlockOfTheTables)
{
    struct WriteCase {
        int Time, Reader1, Reader2;  // combo items
        uint8_t Byte0, Byte1;
    };
    const WriteCase rows[] = {
        {1, 2, 1, 0x1F, 0x0B},  // 8s, Wyjścia, Wejścia
        {0, 0, 0, 0x0F, 0x05},  // 4s, Wejścia i Wyjścia twice
        {15, 1, 2, 0xFF, 0x0E},
        {2, 0, 2, 0x2F, 0x0D},
    };
    for (const WriteCase& row : rows) {
        SCOPED_TRACE(testing::Message() << row.Time << " " << row.Reader1 << " " << row.Reader2);
        AppRig rig;
        ListG35(rig, {Bytes(8, 0x00), Bytes(8, 0x00), Bytes(8, 0x00)});
        Select(rig, 0);
        rig.manager.ClearRequests();
        rig.Combo("RdCfg1TimCb")->setCurrentIndex(row.Time);
        rig.Combo("RdCfg1Rd1IoCb")->setCurrentIndex(row.Reader1);
        rig.Combo("RdCfg1Rd2IoCb")->setCurrentIndex(row.Reader2);
        QTest::mouseClick(rig.Button("Cfg1WrBtn"), Qt::LeftButton);
        ExpectFrames({Sealed({0x12, 0x00, 0x43, 0x02, 0x00, 0xFC, 0x02,  //
                              0x01, row.Byte0, row.Byte1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
                     RequestsOf(rig.manager, 'C'));
        EXPECT_EQ(rig.boxes.Boxes, Boxes({{kG35Written, MsgKind::Information}}));
    }
}

// --- Requests the window builds ----------------------------------------------------------------

TEST(DeviceBytes, BusSpeedRequestCarriesTheSpeedInUnitsOf100Baud)
{
    struct SpeedCase {
        int Item;
        uint8_t Low, High;
    };
    const SpeedCase rows[] = {
        {0, 0x60, 0x00},  // 9600
        {1, 0xC0, 0x00},  // 19200
        {2, 0x80, 0x01},  // 38400
        {3, 0x40, 0x02},  // 57600
        {4, 0x80, 0x04},  // 115200
        {5, 0x00, 0x09},  // 230400
    };
    for (const SpeedCase& row : rows) {
        SCOPED_TRACE(row.Item);
        AppRig rig;
        ListLiterally(rig);
        rig.manager.ClearRequests();
        QComboBox* speeds = rig.Combo("RdBaudCb");
        speeds->setCurrentIndex(row.Item);
        emit speeds->activated(row.Item);
        ExpectFrames({Sealed({0x07, 0x00, 0x62, row.Low, row.High})}, RequestsOf(rig.manager, 'b'));
        // Then the identity, read anew.
        const auto& requests = rig.manager.Requests();
        const auto b = std::find_if(requests.begin(), requests.end(), [](const Bytes& r) { return r[2] == 0x62; });
        ASSERT_NE(b, requests.end());
        ASSERT_NE(b + 1, requests.end());
        EXPECT_TRUE(SameBytes({0x05, 0x00, 0x4D, 0xA1, 0xF4}, *(b + 1)));
        EXPECT_TRUE(rig.boxes.Boxes.empty());
    }
}

TEST(DeviceBytes, SetAddressRequestCarriesTheOneAddressByte)
{
    struct AddressCase {
        const char* Typed;
        std::optional<uint8_t> Sent;
        Boxes Shown;
    };
    const AddressCase rows[] = {
        {"10", 0x0A, {}},
        {"126", 0x7E, {}},
        {"0", 0x00, {{kAddressZero, MsgKind::Information}}},
        // Record 1 (offline) has address 9.
        {"9", std::nullopt, {{kAddressTaken, MsgKind::Error}}},
    };
    for (const AddressCase& row : rows) {
        SCOPED_TRACE(row.Typed);
        AppRig rig;
        ListLiterally(rig);
        Select(rig, 0);
        rig.manager.ClearRequests();
        QLineEdit* edit = rig.Edit("RdAddrEdit");
        edit->clear();
        QTest::keyClicks(edit, row.Typed);
        rig.Button("WrAddrBtn")->click();
        std::vector<Bytes> expected;
        if (row.Sent)
            expected.push_back(Sealed({0x0A, 0x00, 0x41, 0xD2, 0x04, 0x46, 0x01, *row.Sent}));
        ExpectFrames(expected, RequestsOf(rig.manager, 'A'));
        EXPECT_EQ(rig.boxes.Boxes, row.Shown);
    }
}

// The options block: byte 0 bit 1 PIN sent whole, bit 2 star clears; byte 1 bit 5 VuRe; six
// zero bytes; behind the block selector 0.
TEST(DeviceBytes, ReaderOptionsWriteIsTheBlockOfTheTable)
{
    struct OptionCase {
        bool Pin, Star, VuRe;
        uint8_t Byte0, Byte1;
    };
    const OptionCase rows[] = {
        {false, true, false, 0x04, 0x00},
        {true, false, true, 0x02, 0x20},
        {true, true, true, 0x06, 0x20},
        {false, false, false, 0x00, 0x00},
    };
    for (const OptionCase& row : rows) {
        SCOPED_TRACE(testing::Message() << row.Pin << row.Star << row.VuRe);
        AppRig rig;
        ListLiterally(rig);
        Select(rig, 0);
        rig.manager.ClearRequests();
        rig.Check("RdCfg0PinChkBx")->setChecked(row.Pin);
        rig.Check("RdCfg0StarChkBx")->setChecked(row.Star);
        rig.Check("RdCfg0TrVuReChkBx")->setChecked(row.VuRe);
        QTest::mouseClick(rig.Button("Cfg0WrBtn"), Qt::LeftButton);
        ExpectFrames({Sealed({0x12, 0x00, 0x43, 0xD2, 0x04, 0x46, 0x01,  //
                              0x00, row.Byte0, row.Byte1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
                     RequestsOf(rig.manager, 'C'));
        EXPECT_EQ(rig.boxes.Boxes, Boxes({{kCfgWritten, MsgKind::Information}}));
    }
}

// "Zapisz do wszystkich" sends the block to each reader the list shows online, under its key.
TEST(DeviceBytes, ReaderOptionsWriteToAllGoesToTheOnlineRecordsKeys)
{
    AppRig rig;
    ListLiterally(rig);
    rig.manager.ClearRequests();
    rig.Check("RdCfg0PinChkBx")->setChecked(true);
    rig.Check("RdCfg0StarChkBx")->setChecked(false);
    rig.Check("RdCfg0TrVuReChkBx")->setChecked(false);
    QTest::mouseClick(rig.Button("Cfg0WrAllBtn"), Qt::LeftButton);
    ExpectFrames({Sealed({0x12, 0x00, 0x43, 0xD2, 0x04, 0x46, 0x01,  //
                          0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
                  Sealed({0x12, 0x00, 0x43, 0x34, 0x12, 0xBB, 0x22,  //
                          0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
                 RequestsOf(rig.manager, 'C'));
    EXPECT_EQ(rig.boxes.Boxes, Boxes({{kAllWritten, MsgKind::Information}}));
}

}  // namespace
