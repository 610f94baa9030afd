#pragma once
// Which audio devices the program can play to and record from: the Pellion
// units the Calderix library finds, and the PC's sound devices of the
// configured host API (setting audio/host_api).  Also the input channel count
// of a unit.
//
// Lists of sound devices are read anew on every call; the list of units is
// read once per handler.  The handler holds no lock of its own: the library
// serialises its work per unit, and the sound-device layer its own calls.

#include "common/audio/calderix_binding.h"

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace tessara {

/// A Pellion unit: its DeviceID and name.
struct EquipmentEntry {
    int device_id = -1;
    QString name;
    bool operator==(const EquipmentEntry&) const = default;
};

/// A sound device: its global index, name and channel count of the listed kind.
struct SoundDeviceEntry {
    int index = -1;
    QString name;
    int channels = 0;
    bool operator==(const SoundDeviceEntry&) const = default;
};

class EquipmentHandler {
public:
    /// Loads the library (LibraryLoadError when it cannot be loaded).
    EquipmentHandler();

    static QString dll_path() { return CalderixBinding::dll_path(); }

    /// The units in DeviceID order, read at the first call and kept.  A unit
    /// whose name cannot be read is left out; the others keep their DeviceIDs.
    const std::vector<EquipmentEntry>& available_equipment();

    /// Creates the unit's input channels (which opens the unit) and gives its
    /// input channel count, or -1 when the creation fails.
    int get_ai_channel_num(int device_id);

    /// Sound devices with at least one output (input) channel, in index order.
    std::vector<SoundDeviceEntry> get_wdm_output_devices();
    std::vector<SoundDeviceEntry> get_wdm_input_devices();

    /// The device's channel count of `kind` ("input" or "output"), or -1 (and
    /// an ERROR line) for an unknown index, no such channels or another kind.
    static int get_wdm_device_channel_num(int device_id, const QString& kind = QStringLiteral("input"));

    /// Index of the first host API whose name contains the configured name.
    static std::optional<int> _get_wasapi_index();
    /// The error rule of the binding, with this handler's library.
    bool _check_error(int result, const QString& name, int device_id = 0);

private:
    std::vector<SoundDeviceEntry> wdm_devices_(bool output);
    std::vector<EquipmentEntry> read_units_();

    CalderixBinding calderix_;
    std::once_flag units_once_;
    std::vector<EquipmentEntry> available_equipment_;
};

}  // namespace tessara
