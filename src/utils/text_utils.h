#pragma once
#include <QString>

#include <optional>

namespace tessara {

class TextUtils {
public:
    /// "ThisIsName" and "thisIsName" give "this_is_name", "XMLParser" gives
    /// "xml_parser", "aptX HD" gives "apt_x_hd", "a--b" gives "a_b".
    static QString to_snake_case(const QString& text);
    static QString to_screaming_snake_case(const QString& text);
    static QString to_pascal_case(const QString& text);
    static QString to_constant_case(const QString& text);
    /// False when either is missing; otherwise the lower-case forms compared.
    static bool is_equal_ignore_case(const std::optional<QString>& a, const std::optional<QString>& b);
    /// True when the text holds a character of U+4E00-U+9FFF, U+3400-U+4DBF or U+F900-U+FAFF.
    static bool contains_chinese(const QString& text);
};

}  // namespace tessara
