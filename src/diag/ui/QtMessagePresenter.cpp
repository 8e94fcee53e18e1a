#include "diag/ui/QtMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>

void QtMessagePresenter::Present(const std::string& utf8Text, MsgKind kind)
{
    const QMessageBox::Icon icon = kind == MsgKind::Error ? QMessageBox::Critical : QMessageBox::Information;
    // No caption of our own: the library's default for the kind.
    QMessageBox box(icon, QString(), QString::fromStdString(utf8Text), QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
