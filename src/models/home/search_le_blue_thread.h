#pragma once
// The main window's LE Audio search worker: reports every LE Audio device
// the dongle's search puts in the console log (lines that begin "LE ").

#include "cores/vo/le_blue_vo.h"
#include "models/home/search_thread_base.h"

#include <QList>

namespace tessara {

class SearchLEBlueThread : public SearchThreadBase {
    Q_OBJECT
public:
    explicit SearchLEBlueThread(std::shared_ptr<ZoltenQAPI> api, QString mode = QStringLiteral("normal"),
                                QObject* parent = nullptr, Message* message_log = nullptr);

signals:
    /// Every device found so far, in the order found.
    void le_blue_found_signal(const QList<tessara::LEBlueVO>& devices);

protected:
    bool take_device_(const QString& text, QString* address, QString* name) override;

private:
    QList<LEBlueVO> found_;
};

}  // namespace tessara
