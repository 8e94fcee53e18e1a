#include "TrafficView.h"

#include "device/ByteOrder.h"
#include "frame/CommandFrame.h"
#include "frame/Crc16.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

constexpr uint8_t kLetterMask = 0x7F;
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';

// Requests may carry no payload, so a frame of the bare overhead counts too.
bool IsSoundFrame(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= frame::kOverhead && byteorder::ReadLe16(bytes.data()) == bytes.size() &&
           Crc16(bytes.data(), bytes.size(), kCrc16Initial) == 0;
}

}  // namespace

TrafficView::TrafficView(TrafficLog& log, QWidget* parent) : QWidget(parent), Log(log)
{
    setObjectName(QStringLiteral("TrafficView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);

    ManagerChk = new QCheckBox(QStringLiteral("RaVUVE Manager (USB)"), this);
    ManagerChk->setObjectName(QStringLiteral("TrafficManagerChk"));
    ManagerChk->setChecked(true);
    K17Chk = new QCheckBox(QStringLiteral("VE-K17 (HID)"), this);
    K17Chk->setObjectName(QStringLiteral("TrafficK17Chk"));
    K17Chk->setChecked(true);
    PauseChk = new QCheckBox(QStringLiteral("Wstrzymaj"), this);
    PauseChk->setObjectName(QStringLiteral("TrafficPauseChk"));
    ClearBtn = new QPushButton(QStringLiteral("Wyczyść"), this);
    ClearBtn->setObjectName(QStringLiteral("TrafficClearBtn"));
    bar->addWidget(ManagerChk);
    bar->addWidget(K17Chk);
    bar->addStretch();
    bar->addWidget(PauseChk);
    bar->addWidget(ClearBtn);

    Lines = new QPlainTextEdit(this);
    Lines->setObjectName(QStringLiteral("TrafficLines"));
    Lines->setReadOnly(true);
    Lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    Lines->setMaximumBlockCount(kMaxLines);
    Lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(Lines);

    BatchTimer = new QTimer(this);
    BatchTimer->setObjectName(QStringLiteral("TrafficBatchTimer"));
    BatchTimer->setSingleShot(true);
    BatchTimer->setInterval(kBatchMs);
    connect(BatchTimer, &QTimer::timeout, this, &TrafficView::ShowPending);

    connect(ManagerChk, &QCheckBox::toggled, this, &TrafficView::Rebuild);
    connect(K17Chk, &QCheckBox::toggled, this, &TrafficView::Rebuild);
    connect(PauseChk, &QCheckBox::toggled, this, [this](bool paused) {
        if (!paused)
            Rebuild();
    });
    connect(ClearBtn, &QPushButton::clicked, this, [this] {
        Log.Clear();
        Pending.clear();
        Lines->clear();
    });

    ListenerNumber = Log.AddListener([this](const TrafficFrame& frame) {
        if (PauseChk->isChecked() || !Shown(frame))
            return;
        // Lines beyond what the view keeps would scroll away in the same batch.
        if (Pending.size() == kMaxLines)
            Pending.removeFirst();
        Pending.append(LineText(frame));
        if (!BatchTimer->isActive())
            BatchTimer->start();
    });
    Rebuild();
}

TrafficView::~TrafficView() { Log.RemoveListener(ListenerNumber); }

QString TrafficView::FrameText(const TrafficFrame& frame)
{
    const QString link = frame.Link == TrafficLink::Manager ? QStringLiteral("Manager") : QStringLiteral("K17    ");
    const QString direction = frame.ToDevice ? QStringLiteral("→") : QStringLiteral("←");
    QString letter = QStringLiteral(" ");
    if (frame.Bytes.size() > frame::kLetterAt) {
        const char code = static_cast<char>(frame.Bytes[frame::kLetterAt] & kLetterMask);
        letter = code >= kFirstPrintable && code <= kLastPrintable ? QString(QChar::fromLatin1(code)) : QStringLiteral("?");
    }
    const size_t shown = std::min(frame.Bytes.size(), kShownBytes);
    const QByteArray bytes(reinterpret_cast<const char*>(frame.Bytes.data()), static_cast<qsizetype>(shown));
    // A frame whose length field or CRC is wrong (an injected fault, or a device gone astray)
    // carries a mark beside its letter, where it shows however long the line.
    const QString mark = IsSoundFrame(frame.Bytes) ? QStringLiteral(" ") : QStringLiteral("✗");
    QString text = QStringLiteral("%1 %2 %3%4 %5").arg(link, direction, letter, mark, QString::fromLatin1(bytes.toHex(' ').toUpper()));
    if (shown < frame.Bytes.size())
        text += QStringLiteral(" … (%1 B)").arg(frame.Bytes.size());
    return text;
}

bool TrafficView::Shown(const TrafficFrame& frame) const
{
    return frame.Link == TrafficLink::Manager ? ManagerChk->isChecked() : K17Chk->isChecked();
}

QString TrafficView::LineText(const TrafficFrame& frame)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(frame.AtMs)).toString(QStringLiteral("HH:mm:ss.zzz"));
    return time + QStringLiteral("  ") + FrameText(frame);
}

void TrafficView::ShowPending()
{
    BatchTimer->stop();
    if (Pending.isEmpty())
        return;
    Lines->appendPlainText(Pending.join(QLatin1Char('\n')));
    Pending.clear();
}

void TrafficView::Rebuild()
{
    BatchTimer->stop();
    Pending.clear();
    Lines->clear();
    const auto& frames = Log.Frames();
    // Only the frames the view can keep.
    std::vector<const TrafficFrame*> shown;
    for (auto it = frames.rbegin(); it != frames.rend() && shown.size() < static_cast<size_t>(kMaxLines); ++it)
        if (Shown(*it))
            shown.push_back(&*it);
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(shown.size()));
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        lines.append(LineText(**it));
    if (!lines.isEmpty())
        Lines->appendPlainText(lines.join(QLatin1Char('\n')));
}
