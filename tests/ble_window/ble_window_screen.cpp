// Shows the BLE tool window and saves a picture of it: ble_window_screen out.png
#include "views/ble_view.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("ble_window.png");
    tessara::BLEView view;
    view.show();
    QTimer::singleShot(1500, &view, [&] {
        view.grab().save(out);
        app.quit();
    });
    return app.exec();
}
