#pragma once
// Constants that never change while the program runs.

#include "cores/types.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tessara {

/// Shown when an operation needs the dongle and no port is open.
inline const QString NoEquipmentConnectErrorMessage = QStringLiteral("Please select a COM port first.");
/// Shown when an operation needs a connected headset and none is.
inline const QString NoBlueConnectErrorMessage = QStringLiteral("Please connect to the Bluetooth device first.");
/// Shown when the dongle on `port` has gone away (unplugged) and its window
/// has returned to "unconnected".
inline QString EquipmentLostErrorMessage(const QString& port)
{
    return QStringLiteral("The dongle on ") + port +
           QStringLiteral(" is gone (unplugged?). The window is back to \"unconnected\": plug the dongle in, "
                          "press \"Refresh\" and choose it again.");
}

/// The baud rate a Zolten-family dongle's port is opened at unless another
/// is given (the main window and the windows opened from it).
inline constexpr qint32 ZOLTEN_DEFAULT_BAUDRATE = 921600;
/// The baud rate of the Zarvo BLE dongle's port (the BLE tool).
inline constexpr qint32 ZARVO_DEFAULT_BAUDRATE = 230400;

/// AVRCP versions; the position of an entry is the version code sent to the dongle.
inline const QList<double> AVRCP_VERSIONS{1.6, 1.5, 1.4, 1.3};

/// A codec option tree: codec name to its option labels, in order.  The key
/// "Channel Modes" holds the channel modes of SBC.
using CodecTree = QList<QPair<QString, QStringList>>;

const CodecTree& ZoltenTree();
const CodecTree& ZirelTree();

/// Initial codec tables, per dongle model.
const QList<CodecTypeDict>& ZoltenA2DPDefaultCodec();
const QList<CodecTypeDict>& ZirelA2DPCodec();
const QList<CodecTypeDict>& ZuvrelA2DPCodec();

}  // namespace tessara
