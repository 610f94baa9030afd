#pragma once
// The program's binding of the Calderix library: loaded by path from the
// dependences folder, its functions resolved by name and typed from the
// library's own header, and the one rule by which every result is checked.
//
//   CalderixBinding calderix;                  // throws LibraryLoadError
//   int count = 0;
//   if (calderix.check_error(calderix.GetUsbDeviceCount(&count), "GetUsbDeviceCount")) { ... }
//
// The library is mapped once per process; every binding shares its device
// tables.  It is never unloaded.

#include "cores/errors.h"

#include "calderix.h"

#include <QString>

namespace tessara {

/// The library, or one of the functions the program needs, cannot be loaded.
class LibraryLoadError : public TessaraError {
public:
    using TessaraError::TessaraError;
};

class CalderixBinding {
public:
    /// Loads `path` (default: `dll_path()`) and resolves the functions.  A
    /// missing file or function raises LibraryLoadError with the loader's
    /// text; without ParseErrCode the error texts fall back to the code.
    explicit CalderixBinding(const QString& path = dll_path());

    /// Where the library is loaded from: dependences/ under the program root.
    static QString dll_path();

    /// The error rule.  A result of 0 or more is success: a DEBUG line (unless
    /// `log_success` is false) and true.  A negative result is an error: its
    /// text from the library, in the language `device_id` selects, an ERROR
    /// line and false.  `error_line`, when given, receives the ERROR line's
    /// text.
    bool check_error(int result, const QString& check_name, int device_id = 0, bool log_success = true,
                     QString* error_line = nullptr) const;

    /// The library's text of `code` (selector: 1 English, otherwise Chinese),
    /// decoded on the calling thread.  "未知错误码: " + code when there is none.
    QString error_text(int language, int code) const;

    decltype(&::GetUsbDeviceCount) GetUsbDeviceCount = nullptr;
    decltype(&::GetUsbDeviceName) GetUsbDeviceName = nullptr;
    decltype(&::Create_AO_Channel) Create_AO_Channel = nullptr;
    decltype(&::AO_Channels) AO_Channels = nullptr;
    decltype(&::Create_AI_Channel) Create_AI_Channel = nullptr;
    decltype(&::AI_Channels) AI_Channels = nullptr;
    decltype(&::DAQ_Timing) DAQ_Timing = nullptr;
    decltype(&::StartAO) StartAO = nullptr;
    decltype(&::WriteDoubleData) WriteDoubleData = nullptr;
    decltype(&::StopAO) StopAO = nullptr;
    /// May be missing: a playback then stops without letting the output drain.
    decltype(&::WaitAODone) WaitAODone = nullptr;
    decltype(&::StartAI) StartAI = nullptr;
    decltype(&::ReadDoubleData) ReadDoubleData = nullptr;
    decltype(&::StopAI) StopAI = nullptr;
    /// May be missing.
    decltype(&::ParseErrCode) ParseErrCode = nullptr;

private:
    void* handle_ = nullptr;
};

/// Bytes of a library text as the program reads them: GBK, with the
/// replacement characters of undecodable bytes removed.
QString decode_gbk_dropping_invalid(const char* text);

}  // namespace tessara
