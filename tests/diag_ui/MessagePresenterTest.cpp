#include "diag/ui/QtMessagePresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

struct Seen {
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString Text;
    QString Title;
    QMessageBox::StandardButtons Buttons;
};

// Shows one box through the presenter and reads it while it is open, then closes it.
Seen ShowAndClose(const std::string& text, MsgKind kind)
{
    QtMessagePresenter presenter;
    Seen seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        seen = {box->icon(), box->text(), box->windowTitle(), box->standardButtons()};
        box->accept();
    });
    presenter.Present(text, kind);
    return seen;
}

TEST(QtMessagePresenter, ErrorAndInformationBoxesWithOkOnly)
{
    struct BoxRow {
        MsgKind Kind;
        QMessageBox::Icon Icon;
        std::string Text;
    };
    for (const BoxRow& row : {BoxRow{MsgKind::Error, QMessageBox::Critical, "Brak połączenia z RaVUVE Managerem."},
                              BoxRow{MsgKind::Information, QMessageBox::Information, "Pierwsza linia\nDruga: ąćęłńóśźż"}}) {
        SCOPED_TRACE(row.Text);
        const Seen seen = ShowAndClose(row.Text, row.Kind);
        EXPECT_EQ(seen.Icon, row.Icon);
        EXPECT_EQ(seen.Text, QString::fromStdString(row.Text));
        EXPECT_TRUE(seen.Title.isEmpty());
        EXPECT_EQ(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

}  // namespace
