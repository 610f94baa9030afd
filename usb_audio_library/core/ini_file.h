#pragma once
// A configuration file in the Windows private-profile layout:
//
//   [Section]
//   Key=Value
//
// Section and key names are matched without regard to case; values are read
// with the blanks around them removed (and one pair of enclosing quotes);
// CR LF and LF line ends are both read.  A write changes or adds one line and
// keeps every other line, its order and its line end.

#include <string>
#include <string_view>

namespace calderix {

class IniFile {
public:
    /// The longest value a read returns (a 256-byte buffer with its zero).
    static constexpr std::size_t kMaxValueBytes = 255;

    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    /// The value of `key` in `section`, or `fallback` when the file, the
    /// section or the key is missing.  Cut to kMaxValueBytes.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;

    /// ReadString read as a number, locale-independently (see ParseDouble).
    double ReadDouble(std::string_view section, std::string_view key, std::string_view fallback) const;

    /// Sets `key` in `section` to `value`, creating the file, the section or
    /// the key as needed.  The file is replaced whole (written beside it and
    /// renamed), so a failed write leaves the old file; behind a symbolic
    /// link the linked file is replaced and the link stays.  False when it
    /// cannot be written, or when the file is there but cannot be read.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string path_;
};

}  // namespace calderix
