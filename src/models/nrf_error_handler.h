#pragma once
// The Zarvo dongle's NRF error codes with their names and descriptions, one
// constant table for the program.
//
//   NRFErrorHandler::instance().get_error_description("0x0008")
//       // "Invalid state, operation disallowed in this state"

#include <QString>

#include <map>

namespace tessara {

class NRFErrorHandler {
public:
    struct ErrorCode {
        QString description;
        QString name;
    };

    static const NRFErrorHandler& instance();

    const std::map<int, ErrorCode>& error_codes() const { return error_codes_; }

    /// The table's description, or "Unknown error code: 0x" and the code in
    /// upper-case hex (at least two digits).
    QString get_error_description(int error_code) const;
    /// A text beginning "0x" or "0X" is hexadecimal, any other decimal;
    /// throws InvalidValueError for a text that is not a number.
    QString get_error_description(const QString& error_code) const;
    /// The table's name, or "UNKNOWN_ERROR".
    QString get_error_name(int error_code) const;
    QString get_error_name(const QString& error_code) const;
    /// Writes the table to the log (debug level), one code a line.
    void list_all_errors() const;

    /// The number an error code text stands for (see above).
    static int read_code(const QString& error_code);

private:
    NRFErrorHandler();
    std::map<int, ErrorCode> error_codes_;
};

}  // namespace tessara
