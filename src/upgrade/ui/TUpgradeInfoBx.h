#pragma once

#include "upgrade/UpgradeProgressView.h"

#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;

// The upgrade dialog: created hidden at start and reused for every upgrade, the view the
// upgrade procedures report to. It shows which device is being upgraded, the new version and
// the progress. No message loop runs during an upgrade, so every change is painted at once,
// and the window system's events (the dialog's exposure among them, but no user input) are
// handled when the dialog is repainted and at every progress step.
class TUpgradeInfoBx : public QDialog, public UpgradeProgressView {
    Q_OBJECT

public:
    // Shown over the centre of `mainWindow`, its parent.
    explicit TUpgradeInfoBx(QWidget* mainWindow);

    // Shows the dialog; the first showing in a run moves it up by 110 pixels (ShiftUpOnce).
    void ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion) override;
    void SetProgress(int position) override;
    void Repaint() override;
    void CloseView() override;
    // "Błąd podczas wykonywania upgrade.", while the dialog is still shown.
    void UpgradeFailed(const UpgradeOutcome& outcome) override;

    void ShiftUpOnce();

private:
    QLabel* AddLabel(const char* name, const QRect& geometry, const QString& text);

    QLabel* UpgrDevLbl;
    QLabel* Label1;
    QLabel* UpgrNewSoftLbl;
    QLabel* UpgrNewSoft;
    QProgressBar* UpgrProgrBar;
    // The dialog has been moved up once.
    bool UpgradeBoxShifted = false;
};
