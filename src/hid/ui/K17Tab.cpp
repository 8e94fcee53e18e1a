// The K17 tab: the K17 poll step, the tab's redraw and the keystroke settings.
#include "app/TMainWin.h"

#include "diag/MsgDlgs.h"

void TMainWin::PollK17() {}

void TMainWin::RefreshK17TabIfChanged() {}

void TMainWin::RefreshK17Tab() {}

bool TMainWin::WriteK17Config(const K17Config&) { return false; }

void TMainWin::ReportNoK17() { ErrorBox("Brak połączenia z czytnikiem klawiaturowym K17."); }

void TMainWin::RunProgressBar(QProgressBar*) {}

void TMainWin::K17TabSheetShow() {}

void TMainWin::K17IdChkBxClick() {}

void TMainWin::K17CardChrCbChange() {}

void TMainWin::K17WrCfgBtnClick() {}
