// Runs the program's start-up with the BLE tool's presenter as the shell,
// answering the boxes it shows and printing them ("BOX|title|text"):
//   start   the presenter is built from the program root and the window
//           shown; the program then ends by itself
//   scan    as start, then a scan from a simulated Zarvo dongle; the program
//           is ended while the scan runs (prints SCANNING first)
#include "app/application.h"
#include "dongle_simulator.h"
#include "modal_helper.h"

#include "components/search_blue_table/search_ble_blue_table.h"
#include "models/ble_model.h"
#include "presenters/ble_presenter.h"
#include "views/ble_view.h"
#include "widgets/toggle_button.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void answer_boxes()
{
    auto* modal = new tessara::testing::ModalHelper;
    modal->setParent(qApp);
    modal->set_observer([](const tessara::testing::ModalSeen& seen) {
        std::printf("BOX|%s|%s\n", seen.title.toUtf8().constData(), seen.text.toUtf8().constData());
        std::fflush(stdout);
    });
    modal->arm(tessara::testing::modal::press(QMessageBox::Ok));
}

class BleShell final : public tessara::Shell {
public:
    explicit BleShell(bool scan) : scan_(scan) {}
    void show() override
    {
        presenter_.show();
        std::printf("SHOWN\n");
        std::fflush(stdout);
        if (!scan_) {
            QTimer::singleShot(100, qApp, [] { QApplication::exit(0); });
            return;
        }
        dongle_ = std::make_unique<tessara::sim::DongleSimulator>(tessara::sim::DongleKind::Zarvo);
        dongle_->install_default_rules();
        dongle_->start();
        tessara::BLEView* v = presenter_.view();
        v->get_sn_select_cb()->addItem(dongle_->port_path() + "@V2.0.1", dongle_->port_path());
        v->get_sn_select_cb()->setCurrentIndex(1);
        v->get_search_blue_btn()->click();
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, qApp, [this, poll] {
            if (presenter_.model()->is_search_running() && presenter_.view()->get_search_blue_table()->rowCount() > 1) {
                poll->stop();
                std::printf("SCANNING\n");
                std::fflush(stdout);
                QApplication::exit(0);
            }
        });
        poll->start(20);
    }
    ~BleShell() override { presenter_.shutdown(); }

private:
    bool scan_;
    tessara::BLEPresenter presenter_;
    std::unique_ptr<tessara::sim::DongleSimulator> dongle_;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool scan = argc > 1 && std::strcmp(argv[1], "scan") == 0;
    return tessara::run_application(argv[0], [scan]() -> std::unique_ptr<tessara::Shell> {
        answer_boxes();
        return std::make_unique<BleShell>(scan);
    });
}
