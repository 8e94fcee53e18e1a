#include "app/TMainWin.h"

#include "diag/TraceSet.h"
#include "hid/K17Ids.h"
#include "link/UsbGuid.h"
#include "app/WindowPlacement.h"
#include "readers/ui/TabColours.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kFormFontPoints = 8;
constexpr int kEditHeight = 21;
constexpr int kButtonHeight = 25;
constexpr int kLabelHeight = 16;
constexpr int kComboHeight = 21;
// A usual title bar and border, standing in for the window system's frame until it is known.
const QMargins kFrameEstimate(8, 32, 8, 8);
// An address has at most three digits.
constexpr int kAddressDigits = 3;

// The list rows come in eight blocks of four with an extra gap between blocks.
constexpr int kRowStep = 24;
constexpr int kRowsPerBlock = 4;
constexpr int kBlockGap = 8;
constexpr int kListFirstRowTop = 64;
constexpr int kEventsFirstRowTop = 48;

int RowTop(int firstTop, int row) { return firstTop + kRowStep * row + kBlockGap * (row / kRowsPerBlock); }

const QStringList kCharacterItems = {"brak", "Sp.", "Tab", ",", ";", ".", ":", "*", "#", "-", "_", "/", "\\", "|"};
const QStringList kIoModeItems = {"Wejścia i Wyjścia", "Wejścia", "Wyjścia"};
constexpr int kActivityTimeItems = 16;
constexpr int kActivityTimeStepSeconds = 4;

template <class Widget>
Widget* Make(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

void SetPointSize(QWidget* widget, int points, bool bold = false)
{
    QFont font = widget->font();
    font.setPointSize(points);
    font.setBold(bold);
    widget->setFont(font);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = Make<QLabel>(parent, name, geometry);
    label->setText(text);
    label->setAlignment(alignment);
    return label;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* group = Make<QGroupBox>(parent, name, geometry);
    group->setTitle(caption);
    return group;
}

// A push button or a check box with its caption.
template <class Button>
Button* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* button = Make<Button>(parent, name, geometry);
    button->setText(caption);
    return button;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, const QRect& geometry)
{
    auto* list = Make<QComboBox>(parent, name, geometry);
    list->setEditable(false);
    list->addItems(items);
    list->setCurrentIndex(items.isEmpty() ? -1 : 0);
    return list;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* memo = Make<QPlainTextEdit>(parent, name, geometry);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

void MakeDigitsOnly(QLineEdit* edit)
{
    edit->setMaxLength(kAddressDigits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

// A cell of the reader list: read-only, without tab stop. A disabled cell keeps the text
// colour of an enabled one: an offline reader's cells and the event cells in the disabled
// GroupBox2 are disabled, and their text must stay readable on their state colours.
QLineEdit* MakeCell(QWidget* parent, const QString& name, const QRect& geometry, Qt::Alignment alignment)
{
    auto* cell = new QLineEdit(parent);
    cell->setObjectName(name);
    cell->setGeometry(geometry);
    cell->setReadOnly(true);
    cell->setFocusPolicy(Qt::ClickFocus);
    cell->setAlignment(alignment);
    QPalette palette = cell->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    cell->setPalette(palette);
    SetBackground(cell, tabcolour::WindowBackground());
    return cell;
}

// The form's font. The cells' widths are made for its narrow digits: where it is missing, a
// sans serif of about the same widths stands in rather than the system's wider default.
QFont FormFont()
{
    QFont font(QStringLiteral("MS Sans Serif"), kFormFontPoints);
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Helvetica")});
    return font;
}

QString RowName(const char* stem, int row) { return QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(row, 2, 10, QLatin1Char('0')); }

}  // namespace

TMainWin::TMainWin(const MainWinSeams& seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      Bulk(seams.Bulk),
      Hid(seams.Hid),
      Trace(seams.Trace),
      Time(seams.Time),
      Manager(ManagerInterfaceGuid(), Trace, Bulk, Time),
      K17Reader(kK17VendorId, kK17ProductId, Trace, Hid)
{
    setObjectName(QStringLiteral("MainWin"));
    setWindowTitle(QStringLiteral("RaVUVE Config 1.1"));
    setFont(FormFont());
    resize(kWidth, kHeight);
    setMaximumSize(kWidth, kHeight);

    // The form's content keeps its design size; a smaller window scrolls it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("MainWinScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroller);
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("MainWinClient"));
    client->setFixedSize(kWidth, kHeight);
    scroller->setWidget(client);

    TraceManWin = MakeMemo(client, "TraceManWin", {968, 376, 25, 553});
    TraceManWin->setReadOnly(true);
    TraceManWin->hide();

    AllSheetPgCtrl = Make<QTabWidget>(client, "AllSheetPgCtrl", {8, 8, 961, 961});
    RdTabSheet = new QWidget;
    RdTabSheet->setObjectName(QStringLiteral("RdTabSheet"));
    K17TabSheet = new QWidget;
    K17TabSheet->setObjectName(QStringLiteral("K17TabSheet"));
    AllSheetPgCtrl->addTab(RdTabSheet, QStringLiteral("Czytniki"));
    AllSheetPgCtrl->addTab(K17TabSheet, QStringLiteral("VE-K17"));
    AllSheetPgCtrl->setCurrentIndex(0);
    BuildReadersTab(RdTabSheet);
    BuildK17Tab(K17TabSheet);

    StartStopBtn = MakeButton<QPushButton>(client, "StartStopBtn", QStringLiteral("Start/Stop"), {880, 976, 75, kButtonHeight});
    StartStopBtn->hide();
    TraceK17Win = MakeMemo(client, "TraceK17Win", {968, 8, 25, 369});
    TraceK17Win->setReadOnly(true);
    TraceK17Win->hide();

    OsdpTimer = new QTimer(this);
    OsdpTimer->setObjectName(QStringLiteral("OsdpTimer"));
    OsdpTimer->setInterval(kPollIntervalMs);
    OsdpTimer->setSingleShot(false);

    for (int r = 0; r < kRowCount; ++r) {
        ReaderRow& row = Rows[static_cast<size_t>(r)];
        auto cell = [client, r](const char* stem) { return client->findChild<QLineEdit*>(RowName(stem, r)); };
        row.TypeEdit = cell("TypeEdit");
        row.NrEdit = cell("NrEdit");
        row.SoftEdit = cell("SoftEdit");
        row.BaudEdit = cell("BaudEdit");
        row.AddrEdit = cell("AddrEdit");
        row.ShowBtn = client->findChild<QPushButton*>(RowName("ShowBtn", r));
        row.PwrEdit = cell("PwrEdit");
        row.Tamp1Edit = cell("Tamp1Edit");
        row.Tamp2Edit = cell("Tamp2Edit");
        row.UidEdit = cell("UidEdit");
        row.TelEdit = cell("TelEdit");
        row.PinEdit = cell("PinEdit");
        row.RowFilled = false;
        row.EventClearAt = 0;
    }

    for (uint32_t speed : BusSpeeds)
        RdBaudCb->addItem(QString::number(speed));
    RdBaudCb->setCurrentIndex(-1);

    ConnectHandlers();
    RefreshReadersHeader();

    // The window system tells the frame only once the window is shown; until then a usual
    // title bar and border stand in for it.
    PlaceOnScreen(kFrameEstimate);

    SetTimerEnabled(true);
}

TMainWin::~TMainWin()
{
    // The controls outlive the members; none of them may call back into this object while
    // they are torn down.
    OsdpTimer->stop();
    for (QObject* child : findChildren<QObject*>()) {
        child->removeEventFilter(this);
        child->disconnect(this);
    }
}

void TMainWin::BuildReadersTab(QWidget* page)
{
    RdManagerLbl = MakeLabel(page, "RdManagerLbl", QString(), {640, 24, 281, 20}, Qt::AlignCenter);
    SetPointSize(RdManagerLbl, 12);
    RdBaudLbl = MakeLabel(page, "RdBaudLbl", QStringLiteral("Prędkość OSDP Bus:"), {616, 66, 225, kLabelHeight},
                          Qt::AlignRight | Qt::AlignVCenter);
    SetPointSize(RdBaudLbl, 10, true);
    RdBaudCb = MakeList(page, "RdBaudCb", {}, {848, 64, 73, kComboHeight});

    BuildReaderList(page);

    RdRdBox = MakeGroup(page, "RdRdBox", QStringLiteral(" Dane odczytane z karty "), {608, 104, 329, 57});
    RdUidLbl = MakeLabel(RdRdBox, "RdUidLbl", QStringLiteral("UID:"), {16, 26, 40, 20});
    SetPointSize(RdUidLbl, 10);
    RdUid = MakeLabel(RdRdBox, "RdUid", QString(), {64, 26, 249, 20});
    SetPointSize(RdUid, 10);

    BuildSelectedPanel(page);
}

void TMainWin::BuildReaderList(QWidget* page)
{
    RdListGrpBx = MakeGroup(page, "RdListGrpBx", QString(), {16, 12, 577, 909});

    TabRdrLbl = MakeLabel(RdListGrpBx, "TabRdrLbl", QStringLiteral("Czytniki"), {16, 16, 120, 20});
    SetPointSize(TabRdrLbl, 10);
    TabTypeLbl = MakeLabel(RdListGrpBx, "TabTypeLbl", QStringLiteral("Typ"), {16, 44, 65, kLabelHeight});
    TabNrLbl = MakeLabel(RdListGrpBx, "TabNrLbl", QStringLiteral("Nr"), {88, 44, 41, kLabelHeight});
    TabSoftLbl = MakeLabel(RdListGrpBx, "TabSoftLbl", QStringLiteral("Soft"), {136, 44, 28, kLabelHeight});
    TabBaudLbl = MakeLabel(RdListGrpBx, "TabBaudLbl", QStringLiteral("Baud"), {168, 44, 49, kLabelHeight});
    TabAddrLbl = MakeLabel(RdListGrpBx, "TabAddrLbl", QStringLiteral("Adr."), {232, 44, 29, kLabelHeight});
    TabShowLbl = MakeLabel(RdListGrpBx, "TabShowLbl", QStringLiteral("Pokaż"), {268, 44, 40, kLabelHeight});

    constexpr int kEventsLeft = 320;
    constexpr int kEventsTop = 16;
    GroupBox2 = MakeGroup(RdListGrpBx, "GroupBox2", QStringLiteral(" Zdarzenia "), {kEventsLeft, kEventsTop, 241, 881});
    GroupBox2->setEnabled(false);

    for (int r = 0; r < kRowCount; ++r) {
        const int top = RowTop(kListFirstRowTop, r);
        const auto right = Qt::AlignRight | Qt::AlignVCenter;
        auto* type = MakeCell(RdListGrpBx, RowName("TypeEdit", r), {16, top, 65, kEditHeight}, Qt::AlignLeft | Qt::AlignVCenter);
        auto* nr = MakeCell(RdListGrpBx, RowName("NrEdit", r), {88, top, 41, kEditHeight}, right);
        auto* soft = MakeCell(RdListGrpBx, RowName("SoftEdit", r), {136, top, 25, kEditHeight}, right);
        auto* baud = MakeCell(RdListGrpBx, RowName("BaudEdit", r), {168, top, 49, kEditHeight}, right);
        auto* addr = MakeCell(RdListGrpBx, RowName("AddrEdit", r), {232, top, 29, kEditHeight}, right);
        SetBold(addr, true);
        MakeDigitsOnly(addr);
        for (QLineEdit* cell : {type, nr, soft, baud, addr}) {
            cell->setEnabled(false);
            cell->installEventFilter(this);
        }
        auto* show = new QPushButton(QStringLiteral("?"), RdListGrpBx);
        show->setObjectName(RowName("ShowBtn", r));
        show->setGeometry(280, top, 21, 21);
        show->setFocusPolicy(Qt::ClickFocus);
        SetBold(show, true);
        show->setEnabled(false);

        const int eventTop = RowTop(kEventsFirstRowTop, r);
        for (const auto& [stem, left] : {std::pair{"PwrEdit", 16}, std::pair{"Tamp1Edit", 48}, std::pair{"Tamp2Edit", 72},
                                         std::pair{"UidEdit", 104}, std::pair{"TelEdit", 132}}) {
            auto* cell = MakeCell(GroupBox2, RowName(stem, r), {left, eventTop, 17, kEditHeight}, Qt::AlignCenter);
            SetBold(cell, true);
        }
        MakeCell(GroupBox2, RowName("PinEdit", r), {164, eventTop, 57, kEditHeight}, Qt::AlignLeft | Qt::AlignVCenter);
    }

    // The event column labels stand over GroupBox2 but belong to the list: the box stays
    // disabled (its cells take no input), while the labels follow the connection. Their two
    // lines share the room between the box's frame and title, which the style and the font
    // decide, and its first event row.
    const int upperTop = GroupBox2->contentsRect().top();
    const int lineHeight = (kEventsFirstRowTop - upperTop) / 2;
    const int lowerTop = upperTop + lineHeight;
    auto eventLabel = [this, lineHeight](const char* name, const QString& text, int left, int top, int width) {
        return MakeLabel(RdListGrpBx, name, text, QRect(left + kEventsLeft, top + kEventsTop, width, lineHeight),
                         Qt::AlignCenter);
    };
    TabPwrLbl = eventLabel("TabPwrLbl", QStringLiteral("Zas"), 10, lowerTop, 29);
    TabTampLbl = eventLabel("TabTampLbl", QStringLiteral("Tamper"), 40, upperTop, 56);
    Tab1Lbl = eventLabel("Tab1Lbl", QStringLiteral("1"), 48, lowerTop, 17);
    Tab2Lbl = eventLabel("Tab2Lbl", QStringLiteral("2"), 72, lowerTop, 17);
    TabKartLbl = eventLabel("TabKartLbl", QStringLiteral("Karty"), 100, upperTop, 52);
    TabUidLbl = eventLabel("TabUidLbl", QStringLiteral("UID"), 99, lowerTop, 27);
    TabTelLbl = eventLabel("TabTelLbl", QStringLiteral("VuRe"), 127, lowerTop, 27);
    TabPinLbl = eventLabel("TabPinLbl", QStringLiteral("PIN"), 164, lowerTop, 57);

    for (QLabel* label : {TabRdrLbl, TabTypeLbl, TabNrLbl, TabSoftLbl, TabBaudLbl, TabAddrLbl, TabShowLbl, TabPwrLbl,
                          TabTampLbl, Tab1Lbl, Tab2Lbl, TabKartLbl, TabUidLbl, TabTelLbl, TabPinLbl})
        label->setEnabled(false);
}

void TMainWin::BuildSelectedPanel(QWidget* page)
{
    RdSelGrpBx = MakeGroup(page, "RdSelGrpBx", QStringLiteral(" Wybrany Czytnik "), {608, 176, 329, 601});

    RdRdLbl = MakeLabel(RdSelGrpBx, "RdRdLbl", QString(), {8, 24, 313, 24}, Qt::AlignCenter);
    SetPointSize(RdRdLbl, 12, true);
    RdRdLbl->setEnabled(false);
    RdAddrLbl = MakeLabel(RdSelGrpBx, "RdAddrLbl", QStringLiteral("Adres:"), {16, 66, 44, kLabelHeight});
    RdAddrLbl->setEnabled(false);
    RdAddrEdit = Make<QLineEdit>(RdSelGrpBx, "RdAddrEdit", {64, 64, 41, kEditHeight});
    RdAddrEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    MakeDigitsOnly(RdAddrEdit);
    RdAddrEdit->installEventFilter(this);
    WrAddrBtn = MakeButton<QPushButton>(RdSelGrpBx, "WrAddrBtn", QStringLiteral("Ustaw adres czytnika "), {120, 62, 193, kButtonHeight});
    WrAddrBtn->setEnabled(false);

    RdZasGrpBx = MakeGroup(RdSelGrpBx, "RdZasGrpBx", QStringLiteral(" Zasilanie "), {16, 104, 297, 105});
    auto supplyLine = [this](int top, const char* labelName, const QString& caption, const char* editName,
                             const char* unitName, const QString& unit, QLabel*& label, QLineEdit*& edit, QLabel*& unitLabel) {
        label = MakeLabel(RdZasGrpBx, labelName, caption, {16, top + 2, 64, kLabelHeight});
        edit = Make<QLineEdit>(RdZasGrpBx, editName, {88, top, 33, kEditHeight});
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        unitLabel = MakeLabel(RdZasGrpBx, unitName, unit, {128, top + 2, 32, kLabelHeight});
        for (QWidget* control : std::initializer_list<QWidget*>{label, edit, unitLabel})
            control->setEnabled(false);
    };
    supplyLine(24, "RdULbl", QStringLiteral("U:"), "RdUEdit", "RdUVLbl", QStringLiteral("V"), RdULbl, RdUEdit, RdUVLbl);
    supplyLine(50, "RdUppLbl", QStringLiteral("Upp:"), "RdUppEdit", "RdUppmVLbl", QStringLiteral("mV"), RdUppLbl, RdUppEdit,
               RdUppmVLbl);
    supplyLine(76, "RdMaxUppLbl", QStringLiteral("maxUpp:"), "RdMaxUppEdit", "RdMaxUppmVLbl", QStringLiteral("mV"),
               RdMaxUppLbl, RdMaxUppEdit, RdMaxUppmVLbl);

    RdCfgGrpBx = MakeGroup(RdSelGrpBx, "RdCfgGrpBx", QStringLiteral(" Konfiguracja "), {16, 220, 297, 153});
    RdCfg0PinChkBx = MakeButton<QCheckBox>(RdCfgGrpBx, "RdCfg0PinChkBx", QStringLiteral("PIN wysyłany w całości"), {16, 24, 273, 20});
    RdCfg0PinChkBx->setEnabled(false);
    RdCfg0StarChkBx = MakeButton<QCheckBox>(RdCfgGrpBx, "RdCfg0StarChkBx", QStringLiteral("gwiazdka kasuje wprowadzone cyfry"),
                                   {16, 48, 273, 20});
    RdCfg0StarChkBx->setEnabled(false);
    RdCfg0TrVuReChkBx = MakeButton<QCheckBox>(RdCfgGrpBx, "RdCfg0TrVuReChkBx", QStringLiteral("Odczyt identyfikatora VuRe telefonu"),
                                     {16, 72, 273, 20});
    Cfg0WrBtn = MakeButton<QPushButton>(RdCfgGrpBx, "Cfg0WrBtn", QStringLiteral("Zapisz"), {16, 108, 113, kButtonHeight});
    Cfg0WrBtn->setEnabled(false);
    Cfg0WrAllBtn = MakeButton<QPushButton>(RdCfgGrpBx, "Cfg0WrAllBtn", QStringLiteral("Zapisz do wszystkich"), {144, 108, 137, kButtonHeight});

    RdCfg1GrpBx = MakeGroup(RdSelGrpBx, "RdCfg1GrpBx", QStringLiteral(" Konfiguracja VE-G35 "), {16, 384, 297, 201});
    RdCfg1Rd1TxtLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd1TxtLbl", QStringLiteral("Czytnik 1:"), {16, 26, 64, kLabelHeight});
    RdCfg1Rd1Lbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd1Lbl", QString(), {84, 24, 205, 20});
    SetPointSize(RdCfg1Rd1Lbl, 10, true);
    RdCfg1Rd1RegLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd1RegLbl", QStringLiteral("Rejestruje:"), {16, 52, 64, kLabelHeight});
    RdCfg1Rd1IoCb = MakeList(RdCfg1GrpBx, "RdCfg1Rd1IoCb", kIoModeItems, {84, 50, 145, kComboHeight});
    RdCfg1Rd2TxtLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd2TxtLbl", QStringLiteral("Czytnik 2:"), {16, 86, 64, kLabelHeight});
    RdCfg1Rd2Lbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd2Lbl", QString(), {84, 84, 205, 20});
    SetPointSize(RdCfg1Rd2Lbl, 10, true);
    RdCfg1Rd2RegLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd2RegLbl", QStringLiteral("Rejestruje:"), {16, 112, 64, kLabelHeight});
    RdCfg1Rd2IoCb = MakeList(RdCfg1GrpBx, "RdCfg1Rd2IoCb", kIoModeItems, {84, 110, 145, kComboHeight});
    RdCfg1TimLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1TimLbl", QStringLiteral("Czas aktywności czytników:"),
                             {16, 146, 164, kLabelHeight});
    QStringList times;
    for (int t = 1; t <= kActivityTimeItems; ++t)
        times << QStringLiteral("%1s").arg(kActivityTimeStepSeconds * t);
    RdCfg1TimCb = MakeList(RdCfg1GrpBx, "RdCfg1TimCb", times, {184, 144, 65, kComboHeight});
    Cfg1WrBtn = MakeButton<QPushButton>(RdCfg1GrpBx, "Cfg1WrBtn", QStringLiteral("Zapisz"), {16, 172, 113, kButtonHeight});
    for (QWidget* control : std::initializer_list<QWidget*>{RdCfg1Rd1TxtLbl, RdCfg1Rd1Lbl, RdCfg1Rd1RegLbl, RdCfg1Rd1IoCb,
                                                           RdCfg1Rd2TxtLbl, RdCfg1Rd2Lbl, RdCfg1Rd2RegLbl, RdCfg1Rd2IoCb,
                                                           RdCfg1TimLbl, RdCfg1TimCb, Cfg1WrBtn})
        control->setEnabled(false);
}

void TMainWin::BuildK17Tab(QWidget* page)
{
    K17Box = MakeGroup(page, "K17Box", QStringLiteral(" Czytnik klawiaturowy VE-K17 "), {16, 24, 921, 257});
    K17RdLbl = MakeLabel(K17Box, "K17RdLbl", QString(), {16, 24, 889, 24}, Qt::AlignCenter);
    SetPointSize(K17RdLbl, 12);

    K17ReadBox = MakeGroup(K17Box, "K17ReadBox", QStringLiteral(" Odczyt karty "), {16, 56, 345, 185});
    K17RdWin = MakeMemo(K17ReadBox, "K17RdWin", {12, 24, 321, 149});

    K17CfgBox = MakeGroup(K17Box, "K17CfgBox", QStringLiteral(" Konfiguracja "), {376, 56, 529, 185});
    auto characterList = [](QWidget* parent, const char* name, const QRect& geometry) {
        auto* list = MakeList(parent, name, kCharacterItems, geometry);
        SetPointSize(list, 10, true);
        return list;
    };
    K17CardChrLbl = MakeLabel(K17CfgBox, "K17CardChrLbl", QStringLiteral("Znak poprzedzający nr z karty:"),
                              {16, 26, 200, kLabelHeight});
    K17CardChrCb = characterList(K17CfgBox, "K17CardChrCb", {224, 22, 65, 24});

    K17IdBox = MakeGroup(K17CfgBox, "K17IdBox", QString(), {8, 52, 289, 77});
    K17IdChkBx = MakeButton<QCheckBox>(K17IdBox, "K17IdChkBx", QStringLiteral("Czytać identyfikator VuRe telefonu"), {8, 12, 273, 20});
    K17IdChrLbl = MakeLabel(K17IdBox, "K17IdChrLbl", QStringLiteral("Znak poprzedzający VuRe:"), {8, 46, 200, kLabelHeight});
    K17IdChrCb = characterList(K17IdBox, "K17IdChrCb", {216, 42, 65, 24});

    K17EndBox = MakeGroup(K17CfgBox, "K17EndBox", QStringLiteral(" Na koniec "), {304, 24, 209, 105});
    K17EndChrLbl = MakeLabel(K17EndBox, "K17EndChrLbl", QStringLiteral("Znak:"), {16, 34, 40, kLabelHeight});
    K17EndChrCb = characterList(K17EndBox, "K17EndChrCb", {64, 30, 65, 24});
    K17EnterChkBx = MakeButton<QCheckBox>(K17EndBox, "K17EnterChkBx", QStringLiteral("Enter"), {16, 72, 120, 20});
    K17EnterChkBx->setChecked(true);

    K17WrCfgBtn = MakeButton<QPushButton>(K17CfgBox, "K17WrCfgBtn", QStringLiteral("Zapisz konfigurację"), {16, 138, 161, kButtonHeight});
    K17WrCfgBar = Make<QProgressBar>(K17CfgBox, "K17WrCfgBar", {36, 166, 121, 12});
    K17WrCfgBar->setTextVisible(false);
    K17WrCfgBar->hide();
}

void TMainWin::ConnectHandlers()
{
    connect(OsdpTimer, &QTimer::timeout, this, &TMainWin::OsdpTimerTimer);
    connect(StartStopBtn, &QPushButton::clicked, this, &TMainWin::StartStopBtnClick);
    connect(AllSheetPgCtrl, &QTabWidget::currentChanged, this, [this](int index) {
        if (AllSheetPgCtrl->widget(index) == RdTabSheet)
            RdTabSheetShow();
        else if (AllSheetPgCtrl->widget(index) == K17TabSheet)
            K17TabSheetShow();
    });

    connect(RdBaudCb, &QComboBox::activated, this, &TMainWin::RdBaudCbChange);
    connect(WrAddrBtn, &QPushButton::clicked, this, &TMainWin::WrAddrBtnClick);
    connect(Cfg0WrBtn, &QPushButton::clicked, this, &TMainWin::Cfg0WrBtnClick);
    connect(Cfg0WrAllBtn, &QPushButton::clicked, this, &TMainWin::Cfg0WrAllBtnClick);
    connect(Cfg1WrBtn, &QPushButton::clicked, this, &TMainWin::Cfg1WrBtnClick);
    for (ReaderRow& row : Rows) {
        QPushButton* button = row.ShowBtn;
        connect(button, &QPushButton::clicked, this, [this, button] { RdIdentifyBtnClick(button); });
    }

    connect(K17IdChkBx, &QCheckBox::clicked, this, &TMainWin::K17IdChkBxClick);
    for (QComboBox* list : {K17CardChrCb, K17IdChrCb, K17EndChrCb})
        connect(list, &QComboBox::activated, this, &TMainWin::K17CardChrCbChange);
    connect(K17WrCfgBtn, &QPushButton::clicked, this, &TMainWin::K17WrCfgBtnClick);
}

bool TMainWin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* cell = qobject_cast<QWidget*>(watched);
        // A disabled cell takes no click, as its own event handling would drop it.
        if (cell != nullptr && cell->isEnabled() && mouse->button() == Qt::LeftButton &&
            cell->rect().contains(mouse->position().toPoint()))
            RdTabEditClick(watched);
    } else if (event->type() == QEvent::FocusOut && watched == RdAddrEdit) {
        RdAddrEditExit();
    }
    return QWidget::eventFilter(watched, event);
}

void TMainWin::closeEvent(QCloseEvent* event)
{
    // No tick may follow the close, which would open the manager again: the message loop does
    // not necessarily end with this window.
    OsdpTimer->stop();
    FormClose();
    event->accept();
}

void TMainWin::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (Shown)
        return;
    Shown = true;
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (!frame.isNull() && geometry() == PlacedGeometry)
        PlaceOnScreen(frame);
}

void TMainWin::PlaceOnScreen(const QMargins& frame)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    PlacedGeometry = FitWindowInto(screen->availableGeometry(), QSize(kWidth, kHeight), frame);
    setGeometry(PlacedGeometry);
}

void TMainWin::FormClose() { Manager.CloseManager(); }

void TMainWin::RdTabSheetShow() { RefreshReadersHeader(); }

void TMainWin::SetTimerEnabled(bool enabled)
{
    if (!enabled)
        OsdpTimer->stop();
    else if (!OsdpTimer->isActive())
        OsdpTimer->start();
}
