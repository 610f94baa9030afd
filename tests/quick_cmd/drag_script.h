#pragma once
// A drag run for CMDBtnTable that does what the platform's drag loop would:
// it sends synthesized enter, move, leave and drop events to the table's
// viewport while the table's row drag is in progress, and records what the
// drag carried.

#include "widgets/cmd_btn_table.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPixmap>

#include <functional>
#include <memory>

namespace tessara::testing {

struct DragStep {
    enum Kind { Enter, Move, Leave, Drop } kind;
    QPoint pos;  ///< viewport coordinates
};

class DragScript {
public:
    QList<DragStep> steps;
    /// Run after each step, with the step's index (a picture mid-drag, say).
    std::function<void(int)> after_step;
    /// Sent instead of the table's own drag data, when set.
    std::function<QMimeData*()> foreign_data;

    // What the last run saw.
    int runs = 0;
    QString text;
    QPixmap pixmap;
    QPoint hot_spot;
    QList<bool> accepted;  ///< per step
    Qt::DropAction result = Qt::IgnoreAction;

    CMDBtnTable::DragRunner runner(CMDBtnTable& table)
    {
        return [this, &table](QDrag* drag) {
            ++runs;
            text = drag->mimeData()->text();
            pixmap = drag->pixmap();
            hot_spot = drag->hotSpot();
            accepted.clear();
            result = Qt::IgnoreAction;
            std::unique_ptr<QMimeData> foreign(foreign_data ? foreign_data() : nullptr);
            const QMimeData* data = foreign ? foreign.get() : drag->mimeData();
            for (int i = 0; i < steps.size(); ++i) {
                accepted << send(table.viewport(), steps[i], data);
                if (steps[i].kind == DragStep::Drop && accepted.last()) {
                    result = Qt::MoveAction;
                }
                if (after_step) after_step(i);
            }
            return result;
        };
    }

    /// Sends one step to `viewport`; whether the table accepted it.
    static bool send(QWidget* viewport, const DragStep& step, const QMimeData* data)
    {
        switch (step.kind) {
        case DragStep::Enter: {
            QDragEnterEvent e(step.pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
            return e.isAccepted();
        }
        case DragStep::Move: {
            QDragMoveEvent e(step.pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
            return e.isAccepted();
        }
        case DragStep::Leave: {
            QDragLeaveEvent e;
            QApplication::sendEvent(viewport, &e);
            return e.isAccepted();
        }
        case DragStep::Drop: {
            QDropEvent e(QPointF(step.pos), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
            return e.isAccepted();
        }
        }
        return false;
    }
};

/// Points on a row, in viewport coordinates.
inline QPoint upper_half(const QTableWidget& table, int row)
{
    return {30, table.rowViewportPosition(row) + 2};
}
inline QPoint lower_half(const QTableWidget& table, int row)
{
    return {30, table.rowViewportPosition(row) + table.rowHeight(row) - 3};
}
inline QPoint below_last_row(const QTableWidget& table)
{
    const int last = table.rowCount() - 1;
    return {30, table.rowViewportPosition(last) + table.rowHeight(last) + 10};
}

}  // namespace tessara::testing
