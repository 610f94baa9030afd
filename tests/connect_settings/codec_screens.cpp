// Shows the default codec table standing alone, or one codec's option
// dialog, for a screenshot.
//
//   codec_screens table|sbc|lhdc
//
// Prints "READY" once the window is shown; it stays until it is closed.

#include "components/a2dp_codec_table.h"
#include "cores/constants.h"
#include "dialog/codec_dialog_factory.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace tessara;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString kind = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("table");
    std::unique_ptr<QWidget> window;
    if (kind == QLatin1String("table")) {
        auto table = std::make_unique<A2DPCodecTable>();
        table->resize(720, 340);
        table->loads(ZoltenA2DPDefaultCodec());
        table->selectRow(2);
        window = std::move(table);
    } else if (kind == QLatin1String("sbc") || kind == QLatin1String("lhdc")) {
        auto dialog = _CodecDialogFactory::create_dialog(kind);
        if (kind == QLatin1String("lhdc")) {
            dialog->loads({QStringLiteral("48kHz"), QStringLiteral("400kbps")});
        } else {
            dialog->loads({QStringLiteral("44.1kHz"), QStringLiteral("48kHz"), QStringLiteral("Joint Stereo"),
                           QStringLiteral("Stereo")});
        }
        window = std::move(dialog);
    } else {
        std::fprintf(stderr, "usage: codec_screens table|sbc|lhdc\n");
        return 2;
    }
    window->show();
    QTimer::singleShot(200, window.get(), [] {
        std::printf("READY\n");
        std::fflush(stdout);
    });
    return app.exec();
}
