#pragma once
// The main window's classic search worker: reports every classic device the
// dongle's search puts in the console log.  Not the BLE tool's scan worker
// of the same class name (ble_model::SearchBlueThread, in
// models/ble_scan/search_ble_blue_thread.h).
//
//     auto* worker = new home_model::SearchBlueThread(api, "quick", owner);
//     connect(worker, &home_model::SearchBlueThread::blue_found_signal, owner, ...);
//     worker->start();
//     ...
//     worker->force_stop();   // GUI thread

#include "cores/vo/blue_vo.h"
#include "models/home/search_thread_base.h"

#include <QList>

namespace tessara::home_model {

class SearchBlueThread : public SearchThreadBase {
    Q_OBJECT
public:
    explicit SearchBlueThread(std::shared_ptr<ZoltenQAPI> api, QString mode = QStringLiteral("normal"),
                              QObject* parent = nullptr, Message* message_log = nullptr);

signals:
    /// Every device found so far, in the order found.
    void blue_found_signal(const QList<tessara::BlueVO>& devices);

protected:
    bool take_device_(const QString& text, QString* address, QString* name) override;

private:
    QList<BlueVO> found_;
};

}  // namespace tessara::home_model
