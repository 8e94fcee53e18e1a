// From a card at a reader to its number on screen, on the real clock: ravuve-bench as the
// operator runs it (its starting scenario, both windows, the devices paced like real ones),
// with cards presented at the first bus reader at random moments, so that they meet every
// phase of the poll. A card counts from the moment the simulated manager has its event to the
// moment the tool paints the number in "UID:"; fetched → painted is the part after the tool
// has read the event frame. The poll's own spacing is measured too: from the end of one tick's
// work to the start of the next.
//
//   card_latency [CARDS]   CARDS cards (default 250), 300 to 800 ms apart
//
// The platform is Qt's offscreen one unless QT_QPA_PLATFORM says otherwise.

#include "BenchSession.h"
#include "CardNumbers.h"
#include "sim/installation/TrafficLog.h"
#include "frame/CommandFrame.h"
#include "link/ManagerCommands.h"
#include "platform/SystemClock.h"
#include "sim/usb/SimReader.h"
#include "upgrade/FirmwareCatalogue.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kDefaultCards = 250;
constexpr int kFirstCardAfterMs = 2000;  // the connection and the first list read first
constexpr int kShortestGapMs = 300;
constexpr int kLongestGapMs = 800;
// A card is to be on screen within one poll interval and this much.
constexpr double kMarginMs = 10.0;

double MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Summary {
    double Median;
    double P90;
    double Min;
    double Max;
};

Summary Summarise(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))]; };
    return {at(0.5), at(0.9), values.front(), values.back()};
}

void Print(const char* what, const Summary& s)
{
    std::printf("%-30s %8.1f %8.1f %8.1f %8.1f\n", what, s.Median, s.P90, s.Min, s.Max);
}

// One card on its way: when it was presented, fetched and painted (0 while not yet).
struct Card {
    QString Text;
    double PresentedMs = 0;
    double FetchedMs = 0;
    double PaintedMs = 0;
};

// Stamps the first paint of "UID:" that shows the card now on its way.
class UidPaints : public QObject {
public:
    UidPaints(QLabel& uid, std::vector<Card>& cards) : Uid(uid), Cards(cards) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &Uid && event->type() == QEvent::Paint && !Cards.empty()) {
            Card& card = Cards.back();
            if (card.PaintedMs == 0 && Uid.text() == card.Text)
                card.PaintedMs = MonotonicMs();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel& Uid;
    std::vector<Card>& Cards;
};

}  // namespace

int main(int argc, char* argv[])
{
    const int cardCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultCards;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    SystemClock clock;
    BenchSession session(clock, StoredFirmware());
    TMainWin& win = session.MainWin;
    auto* uid = win.findChild<QLabel*>(QStringLiteral("RdUid"));
    if (uid == nullptr)
        return EXIT_FAILURE;

    std::vector<Card> cards;
    cards.reserve(static_cast<size_t>(cardCount));
    UidPaints paints(*uid, cards);
    uid->installEventFilter(&paints);
    session.Installation.Traffic().AddListener([&cards](const TrafficFrame& frame) {
        if (!cards.empty() && cards.back().FetchedMs == 0 && !frame.ToDevice && frame.Link == TrafficLink::Manager &&
            frame.Bytes.size() > frame::kLetterAt && frame.Bytes[frame::kLetterAt] == Letter(ManagerCommand::Event))
            cards.back().FetchedMs = MonotonicMs();
    });

    // The tick, timed from outside: the window's own handler between two stamps.
    std::vector<double> gaps;
    double lastTickEnd = 0;
    auto* timer = win.findChild<QTimer*>(QStringLiteral("OsdpTimer"));
    timer->disconnect(&win);
    QObject::connect(timer, &QTimer::timeout, &win, [&] {
        const double start = MonotonicMs();
        if (lastTickEnd > 0)
            gaps.push_back(start - lastTickEnd);
        win.OsdpTimerTimer();
        lastTickEnd = MonotonicMs();
    });

    std::mt19937 random(20250101);
    std::uniform_int_distribution<int> gapMs(kShortestGapMs, kLongestGapMs);
    CardNumberSource numbers;
    SimReader& reader = *session.Installation.Readers().front();
    SimManager& manager = session.Installation.Manager(BenchInstallation::kFirst);
    QTimer presenter;
    presenter.setSingleShot(true);
    presenter.setTimerType(Qt::PreciseTimer);
    QObject::connect(&presenter, &QTimer::timeout, [&] {
        if (static_cast<int>(cards.size()) == cardCount) {
            QCoreApplication::exit(0);
            return;
        }
        const uint64_t number = numbers.Next();
        cards.push_back(Card{CardNumberText(number), MonotonicMs()});
        manager.PushCard(reader, CardNumberBytes(number));
        presenter.start(gapMs(random));
    });
    presenter.start(kFirstCardAfterMs);

    session.Show();
    QApplication::exec();

    std::vector<double> latency;
    std::vector<double> fetchedToPainted;
    int missed = 0;
    for (const Card& card : cards) {
        if (card.PaintedMs == 0) {
            ++missed;
            continue;
        }
        latency.push_back(card.PaintedMs - card.PresentedMs);
        if (card.FetchedMs > 0)
            fetchedToPainted.push_back(card.PaintedMs - card.FetchedMs);
    }
    const double interval = TMainWin::kPollIntervalMs;
    const Summary onScreen = Summarise(latency);
    std::printf("card to screen, ravuve-bench on the real clock, %zu cards (%d not painted), platform %s\n",
                cards.size(), missed, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("%-30s %8s %8s %8s %8s  (ms)\n", "", "median", "p90", "min", "max");
    Print("card presented -> on screen", onScreen);
    Print("card fetched -> on screen", Summarise(fetchedToPainted));
    Print("tick end -> next tick start", Summarise(gaps));
    std::printf("max / (interval %.0f ms + %.0f ms): %.3f\n", interval, kMarginMs, onScreen.Max / (interval + kMarginMs));
    return missed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
