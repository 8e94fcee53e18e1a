#pragma once

#include "BenchSession.h"
#include "DevicesPanel.h"
#include "FaultsPanel.h"
#include "FirmwarePanel.h"
#include "ReadersPanel.h"
#include "diag/RecordingPresenter.h"
#include "sim/VirtualClock.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// ravuve-bench on a virtual clock, both windows shown, with the recording presenter installed.
// Neither window's timer is connected: ticks run when a test calls Tick(), and the control
// window follows the devices when a test calls Follow().
class BenchRig {
public:
    static constexpr int kReadersTab = 0;
    static constexpr int kK17Tab = 1;
    static constexpr uint8_t kStoredVersion = 2;  // the stand-in images' version

    BenchRig()
    {
        Find<QTimer>("OsdpTimer")->disconnect(&session.MainWin);
        session.Control.RefreshTimer->disconnect(&session.Control);
        session.Show();
    }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            session.MainWin.OsdpTimerTimer();
    }
    // Ticks until `done` holds, at most `limit` ticks; true when it came to hold.
    bool TickUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit && !done(); ++i)
            Tick();
        return done();
    }
    void Follow() { session.Control.RefreshFromDevices(); }
    void ShowTab(int index) { Find<QTabWidget>("AllSheetPgCtrl")->setCurrentIndex(index); }
    // A control of the main window by its name.
    template <class Widget>
    Widget* Find(const char* name) const
    {
        auto* widget = session.MainWin.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // A row control of the main window: `stem` and the row's two digits.
    QLineEdit* Cell(const char* stem, int row) const
    {
        return session.MainWin.findChild<QLineEdit*>(
            QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(row, 2, 10, QLatin1Char('0')));
    }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes.Boxes)
            texts.push_back(box.Text);
        return texts;
    }

    BenchInstallation& Installation() { return session.Installation; }
    TMainWin& Win() { return session.MainWin; }
    BenchControlWin& Control() { return session.Control; }

    VirtualClock clock;
    RecordingPresenter boxes;
    FirmwareCatalogue catalogue{EmbeddedFirmwareImages()};
    BenchSession session{clock, catalogue};
};
