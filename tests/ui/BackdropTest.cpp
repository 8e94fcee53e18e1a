// Controls over a backdrop look as they do when Qt paints their parent and its ancestors
// behind them, after the look of what lies behind has changed too.
#include "support/OnScreen.h"
#include "ui/Backdrop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include <functional>
#include <ostream>

namespace {

// Two boxes alike in a titled box, each with a line edit and a label, those of the second
// over a backdrop.
struct TwoBoxes {
    TwoBoxes()
    {
        window.resize(420, 200);
        outer.setGeometry(10, 10, 400, 180);
        QGroupBox* boxes[] = {&plainBox, &backedBox};
        for (int i = 0; i < 2; ++i) {
            boxes[i]->setTitle(QStringLiteral(" Zdarzenia "));
            boxes[i]->setGeometry(10 + 190 * i, 20, 180, 150);
            edit[i] = new QLineEdit(boxes[i]);
            edit[i]->setGeometry(16, 40, 17, 21);
            edit[i]->setReadOnly(true);
            // As the form's cells: no focus frame on the first of them when the window shows.
            edit[i]->setFocusPolicy(Qt::ClickFocus);
            label[i] = new QLabel(boxes[i]);
            label[i]->setGeometry(16, 80, 120, 20);
        }
        backdrop = new Backdrop(&backedBox);
        backdrop->Cover(*edit[1]);
        backdrop->Cover(*label[1]);
        window.show();
        // The first painting, and the pass after it where the backdrop turns opaque.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // What the screen shows of the two boxes.
    bool BoxesAlike()
    {
        const QImage screen = OnScreen(window);
        return screen.copy(InWindow(&plainBox)) == screen.copy(InWindow(&backedBox));
    }

    QWidget window;
    QGroupBox outer{QStringLiteral("Czytniki"), &window};
    QGroupBox plainBox{&outer};
    QGroupBox backedBox{&outer};
    QLineEdit* edit[2] = {};
    QLabel* label[2] = {};
    Backdrop* backdrop = nullptr;
};

struct Case {
    const char* What;
    // Changes box `i` of the two.
    std::function<void(TwoBoxes&, int)> Change;
};

void PrintTo(const Case& change, std::ostream* out) { *out << change.What; }

class BackdropLook : public ::testing::TestWithParam<Case> {};

TEST_P(BackdropLook, IsThatOfTheParentBehindTheControls)
{
    TwoBoxes boxes;
    ASSERT_TRUE(boxes.backdrop->testAttribute(Qt::WA_OpaquePaintEvent));
    ASSERT_TRUE(boxes.BoxesAlike()) << "first painting";
    for (int i = 0; i < 2; ++i)
        GetParam().Change(boxes, i);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.BoxesAlike());
    EXPECT_TRUE(ShownAsItIs(boxes.window, &boxes.backedBox));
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
    {"the boxes disabled", [](TwoBoxes& b, int i) { (i == 0 ? b.plainBox : b.backedBox).setEnabled(false); }},
    {"the ancestors' palette",
     [](TwoBoxes& b, int i) {
         if (i == 0)
             b.window.setPalette(WithButton(QColor(200, 120, 40)));
     }},
    {"a control moved and the backdrop spread under it",
     [](TwoBoxes& b, int i) {
         b.edit[i]->move(60, 100);
         if (i == 1)
             b.backdrop->Cover(*b.edit[i]);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, BackdropLook, ::testing::ValuesIn(kCases));

}  // namespace
