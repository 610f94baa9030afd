#pragma once
// Dongles on pseudo-terminals that answer the main window's port probe, each
// under a label of its own (model word "@" serial number): what "Refresh"
// beside the serial-number combo finds.  Only the probe talks to them; the
// window talks to the chosen one through the pipeline it was given (a
// scripted pipeline opens any port name).
//
//     ProbedDongles probed;
//     probed.list(*presenter->model(), {"Zolten@SN0001", "Zirel@SN0002"});
//     QTest::mouseClick(view->get_sn_refresh_btn(), Qt::LeftButton);

#include "dongle_simulator.h"

#include "common/serial/serial_port_list.h"
#include "models/home/home_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace tessara::test {

class ProbedDongles {
public:
    /// One dongle per label, listed by `model`'s port lister in place of
    /// those listed before; the i-th answers the probe i x `stagger_ms` late
    /// (less than the probe's read time-out), so that the probe finds them in
    /// this order.  The dongles listed before stay until this object goes.
    void list(HomeModel& model, const QStringList& labels, int stagger_ms = 0)
    {
        QList<SerialPortInfo> ports;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const QString& label = labels[i];
            auto sim = std::make_unique<sim::DongleSimulator>(sim::DongleKind::Zolten);
            sim->on(QStringLiteral(">SYS_INFO_GET=?"),
                    {QStringLiteral(">SYS_INFO_GET=Quorlix %1 FirmwareV3.1.2-7")
                         .arg(label.section(QLatin1Char('@'), 0, 0))},
                    static_cast<int>(i) * stagger_ms);
            sim->on(QStringLiteral(">SN_INFO_GET=?"),
                    {QStringLiteral(">SN_INFO_GET=") + label.section(QLatin1Char('@'), 1)});
            sim->start();
            ports.append({sim->port_path(), {}, QStringLiteral("Extra serial port"), sim->port_path()});
            dongles_.emplace_back(label, std::move(sim));
        }
        model.set_port_lister([ports] { return ports; });
    }

    /// The port of the dongle listed last under `label`; empty for none.
    QString port_of(const QString& label) const
    {
        for (auto it = dongles_.rbegin(); it != dongles_.rend(); ++it) {
            if (it->first == label) {
                return it->second->port_path();
            }
        }
        return {};
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<sim::DongleSimulator>>> dongles_;
};

}  // namespace tessara::test
