// An opaque control over its backdrop looks as the same control does when Qt paints its
// parent and ancestors behind it, after the look of what lies behind has changed too.
#include "support/OnScreen.h"
#include "ui/Backdrop.h"
#include "ui/OpaqueControl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include <functional>
#include <ostream>

namespace {

// Two boxes alike in a titled box, each with a line edit and a label: those of the first
// painted as Qt paints them, those of the second opaque over the second box's backdrop.
struct TwoBoxes {
    TwoBoxes()
    {
        window.resize(420, 200);
        outer.setGeometry(10, 10, 400, 180);
        for (QGroupBox* box : {&plainBox, &opaqueBox})
            box->setTitle(QStringLiteral(" Zdarzenia "));
        plainBox.setGeometry(10, 20, 180, 150);
        opaqueBox.setGeometry(200, 20, 180, 150);
        auto* under = new Backdrop(&opaqueBox);
        QLineEdit* edits[] = {new QLineEdit(&plainBox), new OpaqueControl<QLineEdit>(&opaqueBox, *under)};
        QLabel* labels[] = {new QLabel(&plainBox), new OpaqueControl<QLabel>(&opaqueBox, *under)};
        for (int i = 0; i < 2; ++i) {
            edit[i] = edits[i];
            label[i] = labels[i];
            edit[i]->setGeometry(16, 40, 17, 21);
            edit[i]->setReadOnly(true);
            // As the form's cells: no focus frame on the first of them when the window shows.
            edit[i]->setFocusPolicy(Qt::ClickFocus);
            label[i]->setGeometry(16, 80, 120, 20);
        }
        window.show();
        QCoreApplication::processEvents();
    }

    // What the screen shows of the two boxes.
    bool BoxesAlike()
    {
        const QImage screen = OnScreen(window);
        return screen.copy(InWindow(&plainBox)) == screen.copy(InWindow(&opaqueBox));
    }

    template <class Change>
    void ToBoth(Change change)
    {
        for (int i = 0; i < 2; ++i)
            change(i);
        QCoreApplication::processEvents();
    }

    QWidget window;
    QGroupBox outer{QStringLiteral("Czytniki"), &window};
    QGroupBox plainBox{&outer};
    QGroupBox opaqueBox{&outer};
    QLineEdit* edit[2] = {};
    QLabel* label[2] = {};
};

struct Case {
    const char* What;
    std::function<void(TwoBoxes&, int)> Change;
};

void PrintTo(const Case& change, std::ostream* out) { *out << change.What; }

class OpaqueControlLook : public ::testing::TestWithParam<Case> {};

TEST_P(OpaqueControlLook, IsThatOfTheControlOverItsParent)
{
    TwoBoxes boxes;
    ASSERT_TRUE(boxes.BoxesAlike()) << "first painting";
    boxes.ToBoth([&](int i) { GetParam().Change(boxes, i); });
    EXPECT_TRUE(boxes.BoxesAlike()) << GetParam().What;
    EXPECT_TRUE(ShownAsItIs(boxes.window, &boxes.opaqueBox)) << GetParam().What;
}

QPalette WithButton(const QColor& colour)
{
    QPalette palette;
    palette.setColor(QPalette::Button, colour);
    palette.setColor(QPalette::Window, colour.lighter());
    return palette;
}

const Case kCases[] = {
    {"the controls' texts and colours",
     [](TwoBoxes& b, int i) {
         b.edit[i]->setText(QString(QChar(0x2714)));
         b.label[i]->setText(QStringLiteral("0123456789ABCDEF"));
         QPalette palette = b.edit[i]->palette();
         palette.setColor(b.edit[i]->backgroundRole(), QColor(0, 255, 0));
         b.edit[i]->setPalette(palette);
     }},
    {"the boxes disabled", [](TwoBoxes& b, int i) { (i == 0 ? b.plainBox : b.opaqueBox).setEnabled(false); }},
    {"the ancestors' palette", [](TwoBoxes& b, int i) {
         if (i == 0)
             b.window.setPalette(WithButton(QColor(200, 120, 40)));
     }},
    {"a control moved", [](TwoBoxes& b, int i) {
         b.edit[i]->move(60, 90);
         b.label[i]->move(10, 20);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, OpaqueControlLook, ::testing::ValuesIn(kCases));

}  // namespace
