#pragma once
// What an item view shows of its texts, for the tests of the windows that
// show the photographer's names in lists and trees: every cell and header
// section reads either whole or as its start ending in "…", and then the
// pointer over it shows the whole text.
#include "support/TextRecorder.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>
#include <functional>

namespace FxTest {
// The tool tip that AWidget shows for the pointer at APos.
inline QString ToolTipAt(QWidget* AWidget, const QPoint& APos)
{
    QToolTip::hideText();
    QHelpEvent Help(QEvent::ToolTip, APos, AWidget->mapToGlobal(APos));
    QApplication::sendEvent(AWidget, &Help);
    const QString Tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return Tip;
}

// The first line of text drawn inside ARect of what ARuns recorded (a
// cell's name; lines below it are the cell's further texts).
inline QString DrawnIn(const std::vector<TDrawnRun>& ARuns, const QRect& ARect)
{
    QString Text;
    int Line = -1;
    for (const TDrawnRun& R : ARuns) {
        if (!ARect.contains(QPoint(int(R.Left + 1), R.Baseline - 2)) || R.Right > ARect.right() + 2)
            continue;
        if (Line >= 0 && R.Baseline != Line)
            break;
        Line = R.Baseline;
        Text += R.Text;
    }
    return Text;
}

// AText as its place shows it: whole (inside what the place draws round
// it, as "x 2" for a count), or its start with "…" and the whole as tip.
inline void ExpectWholeOrMarked(const QString& AText, const QString& ADrawn, const QString& ATip, const QString& AWhere)
{
    SCOPED_TRACE(AWhere.toStdString());
    const QChar Ellipsis(0x2026);
    if (ADrawn.contains(AText.trimmed()))
        return;
    ASSERT_TRUE(ADrawn.endsWith(Ellipsis)) << "cut without a mark: \"" << ADrawn.toStdString() << "\" for \""
                                           << AText.toStdString() << "\"";
    EXPECT_TRUE(AText.startsWith(ADrawn.chopped(1).trimmed())) << ADrawn.toStdString();
    EXPECT_TRUE(ATip.contains(AText.trimmed())) << "tip \"" << ATip.toStdString() << "\" for \"" << AText.toStdString()
                                                << "\"";
}

// Every visible cell of AView and every section of its visible headers;
// the number of texts that were shortened (so a test can tell that its
// names were long enough to be).
inline int ExpectCellsWholeOrMarked(QAbstractItemView* AView)
{
    int Cut = 0;
    QAbstractItemModel* Model = AView->model();
    QWidget* Port = AView->viewport();
    TTextRecorder Drawn(Port);
    Port->render(&Drawn);
    const std::vector<TDrawnRun> Runs = Drawn.Runs();
    std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& AParent) {
        for (int Row = 0; Row < Model->rowCount(AParent); ++Row) {
            for (int Col = 0; Col < Model->columnCount(AParent); ++Col) {
                const QModelIndex I = Model->index(Row, Col, AParent);
                const QRect R = AView->visualRect(I);
                const QString Text = I.data(Qt::DisplayRole).toString();
                if (Text.trimmed().isEmpty() || !R.isValid() || !Port->rect().intersects(R))
                    continue;
                const QString In = DrawnIn(Runs, R);
                if (!In.contains(Text.trimmed()))
                    ++Cut;
                ExpectWholeOrMarked(Text, In, In.contains(Text.trimmed()) ? QString() : ToolTipAt(Port, R.center()),
                                    QStringLiteral("cell %1,%2 \"%3\"").arg(Row).arg(Col).arg(Text));
            }
            const QModelIndex First = Model->index(Row, 0, AParent);
            if (auto* Tree = qobject_cast<QTreeView*>(AView); !Tree || Tree->isExpanded(First))
                Walk(First);
        }
    };
    Walk(QModelIndex());
    QHeaderView* Headers[2] = {nullptr, nullptr};
    if (auto* Tree = qobject_cast<QTreeView*>(AView))
        Headers[0] = Tree->header();
    if (auto* Table = qobject_cast<QTableView*>(AView)) {
        Headers[0] = Table->horizontalHeader();
        Headers[1] = Table->verticalHeader();
    }
    for (QHeaderView* H : Headers) {
        if (!H || !H->isVisible())
            continue;
        TTextRecorder HeadDrawn(H->viewport());
        H->viewport()->render(&HeadDrawn);
        const std::vector<TDrawnRun> HeadRuns = HeadDrawn.Runs();
        for (int S = 0; S < H->count(); ++S) {
            if (H->isSectionHidden(S))
                continue;
            const int Pos = H->sectionViewportPosition(S);
            const QRect R = H->orientation() == Qt::Horizontal ? QRect(Pos, 0, H->sectionSize(S), H->height())
                                                              : QRect(0, Pos, H->width(), H->sectionSize(S));
            const QString Text = Model->headerData(S, H->orientation(), Qt::DisplayRole).toString();
            if (Text.trimmed().isEmpty() || !H->viewport()->rect().intersects(R))
                continue;
            const QString In = DrawnIn(HeadRuns, R);
            if (!In.contains(Text.trimmed()))
                ++Cut;
            ExpectWholeOrMarked(Text, In, In.contains(Text.trimmed()) ? QString() : ToolTipAt(H->viewport(), R.center()),
                                QStringLiteral("header section %1 \"%2\"").arg(S).arg(Text));
        }
    }
    return Cut;
}
}   // namespace FxTest
