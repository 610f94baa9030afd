#pragma once
// Answers the next modal dialog: once a dialog of type D is the active modal
// widget, `act` runs on it (and should close it).  Arm it before the call
// that opens the dialog.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace tessara::test {

template <typename D = QDialog>
void answer_next_modal(std::function<void(D*)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start(10);
}

}  // namespace tessara::test
