#include "ReplayView.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 600;
const QColor kStandingColour(255, 255, 160);

}  // namespace

ReplayView::ReplayView(const QString& path, const QStringList& lines) : LineCount(static_cast<size_t>(lines.size()))
{
    setObjectName(QStringLiteral("ReplayView"));
    setWindowTitle(QStringLiteral("ravuve-bench: replay of %1").arg(path));
    auto* layout = new QVBoxLayout(this);
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("ReplayStatus"));
    Lines = new QPlainTextEdit(this);
    Lines->setObjectName(QStringLiteral("ReplayLines"));
    Lines->setReadOnly(true);
    Lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    Lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Lines->setPlainText(lines.join(QLatin1Char('\n')));
    Differences = new QListWidget(this);
    Differences->setObjectName(QStringLiteral("ReplayDifferences"));
    layout->addWidget(StatusLine);
    layout->addWidget(Lines, 3);
    layout->addWidget(new QLabel(QStringLiteral("Differences (line, recorded, sent):"), this));
    layout->addWidget(Differences, 1);
    QObject::connect(Differences, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        Mark(item->data(Qt::UserRole).toULongLong());
    });
    resize(kWidth, kHeight);
    StandAt(0);
}

int ReplayView::DifferenceCount() const { return Differences->count(); }

QString ReplayView::Status() const { return StatusLine->text(); }

void ReplayView::Mark(size_t lineNumber)
{
    if (lineNumber == 0 || lineNumber > LineCount)
        return;
    const QTextBlock block = Lines->document()->findBlockByNumber(static_cast<int>(lineNumber - 1));
    QTextCursor cursor(block);
    QTextEdit::ExtraSelection standing;
    standing.cursor = cursor;
    standing.format.setBackground(kStandingColour);
    standing.format.setProperty(QTextFormat::FullWidthSelection, true);
    Lines->setExtraSelections({standing});
    Lines->setTextCursor(cursor);
    Lines->ensureCursorVisible();
}

void ReplayView::StandAt(size_t lineNumber)
{
    if (lineNumber == Standing && !StatusLine->text().isEmpty())
        return;
    Standing = lineNumber;
    Mark(lineNumber);
    StatusLine->setText(QStringLiteral("line %1 of %2%3, %4 difference(s)")
                            .arg(lineNumber)
                            .arg(LineCount)
                            .arg(Through ? QStringLiteral(", played through") : QString())
                            .arg(Differences->count()));
}

void ReplayView::AddDifference(const ReplayDifference& difference)
{
    auto* item = new QListWidgetItem(QString::fromStdString(difference.Text()), Differences);
    item->setData(Qt::UserRole, static_cast<qulonglong>(difference.LineNumber));
    const size_t standing = Standing;
    Standing = 0;
    StandAt(standing);
}

void ReplayView::PlayedThrough()
{
    if (Through)
        return;
    Through = true;
    const size_t standing = Standing;
    Standing = 0;
    StandAt(standing);
}
