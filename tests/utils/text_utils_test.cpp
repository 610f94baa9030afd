/*
 * Pins the results and the exact error messages of the text helpers: the model word in an
 * equipment name, conversions between hex, binary, decimal and text, identifier case styles and
 * the detection of Chinese characters. Most tests compare a call with a literal or walk a table of
 * cases. Where the wording of an error matters, the call goes through error_text, which turns the
 * exception into a string that can be compared like a result.
 */
#include "cores/errors.h"
#include "utils/equipment_utils.h"
#include "utils/hex2bin_utils.h"
#include "utils/hex2dec_utils.h"
#include "utils/hex2text_utils.h"
#include "utils/text_utils.h"

#include <gtest/gtest.h>

using namespace tessara;

// Only InvalidArgumentError is turned into text; another exception passes through and fails the
// test. A call that does not throw yields the marker, which matches none of the expected messages.
template <typename F>
QString error_text(F&& f)
{
    try {
        f();
    } catch (const InvalidArgumentError& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

TEST(EquipmentUtils, ModelWordIsTheFirstPieceBeginningWithZ)
{
    EXPECT_EQ(EquipmentUtils::get_equipment_type(""), "");
    EXPECT_EQ(EquipmentUtils::get_equipment_type("Quorlix Zolten FirmwareV3.1.2-7"), "Zolten");
    // The double blank leaves an empty piece between the words, which must be passed over.
    EXPECT_EQ(EquipmentUtils::get_equipment_type("Quorlix  Zirel V1"), "Zirel");
    EXPECT_EQ(EquipmentUtils::get_equipment_type("Quorlix zolten V1"), "zolten");
    // A name without such a word is an error, whereas the empty name above simply gives an empty
    // result.
    EXPECT_THROW(EquipmentUtils::get_equipment_type("Quorlix Dongle V1"), LookupError);
}

TEST(Hex2Bin, DigitsAndErrors)
{
    EXPECT_EQ(Hex2BinUtils::hex_to_binary_4bit("A"), "1010");
    EXPECT_EQ(Hex2BinUtils::hex_to_binary_4bit("f"), "1111");
    EXPECT_EQ(Hex2BinUtils::hex_to_binary_4bit("0"), "0000");
    EXPECT_EQ(Hex2BinUtils::binary_4bit_to_hex("1010"), "A");
    EXPECT_EQ(Hex2BinUtils::binary_4bit_to_hex("0001"), "1");
    // Both characters are valid hex digits, so this shows that the length is judged before the
    // digits.
    EXPECT_EQ(error_text([] { Hex2BinUtils::hex_to_binary_4bit("AB"); }), "输入必须是单个十六进制字符,当前为:AB");
    EXPECT_EQ(error_text([] { Hex2BinUtils::hex_to_binary_4bit("G"); }), "输入必须是有效的十六进制字符,当前为:G");
    EXPECT_EQ(error_text([] { Hex2BinUtils::hex_to_binary_4bit("+"); }), "输入必须是有效的十六进制字符,当前为:+");
    EXPECT_EQ(error_text([] { Hex2BinUtils::binary_4bit_to_hex("101"); }), "输入必须是4位二进制字符串, 当前为:101");
    // Four characters long, so it gets past the length rule and fails on the 2.
    EXPECT_EQ(error_text([] { Hex2BinUtils::binary_4bit_to_hex("1021"); }), "输入必须只包含0和1, 当前为:1021");
}

TEST(Hex2Dec, ConversionsAndErrors)
{
    EXPECT_EQ(Hex2Dec::dec2hex(0), "00");
    EXPECT_EQ(Hex2Dec::dec2hex(9), "09");
    EXPECT_EQ(Hex2Dec::dec2hex(255), "FF");
    EXPECT_EQ(error_text([] { Hex2Dec::dec2hex(256); }), "输入整数必须在 0 到 255 之间才能转换为两位的十六进制数.");
    EXPECT_EQ(error_text([] { Hex2Dec::dec2hex(-1); }), "输入整数必须在 0 到 255 之间才能转换为两位的十六进制数.");
    EXPECT_EQ(Hex2Dec::hex2dec("ff"), 255);
    EXPECT_EQ(Hex2Dec::hex2dec("0A"), 10);
    EXPECT_EQ(Hex2Dec::hex2dec(" f"), 15);  // read as the language's integer parser reads it
    EXPECT_EQ(error_text([] { Hex2Dec::hex2dec("abc"); }), "输入必须是一个两位的十六进制字符串.");
    // Two characters, so the length rule is met and the second message, which quotes the input, is
    // expected.
    EXPECT_EQ(error_text([] { Hex2Dec::hex2dec("zz"); }), "无法将 'zz' 转换为十进制数,请确保它是有效的十六进制表示.");
    EXPECT_EQ(error_text([] { Hex2Dec::hex2dec("0x"); }), "无法将 '0x' 转换为十进制数,请确保它是有效的十六进制表示.");
    EXPECT_EQ(Hex2Dec::single_hex2dec("c"), 12);
    EXPECT_EQ(error_text([] { Hex2Dec::single_hex2dec(""); }), "输入必须是一个单个的十六进制字符.");
    EXPECT_EQ(Hex2Dec::single_dec2hex(15), "F");
    EXPECT_EQ(error_text([] { Hex2Dec::single_dec2hex(16); }),
              "输入整数必须在 0 到 15 之间才能转换为单个的十六进制字符.");
}

TEST(Hex2Text, CodePointsNotUtf8)
{
    EXPECT_EQ(Hex2TextUtils::text2hex(""), "");
    // text2hex writes the code point itself, U+00E9 as e9, and not its UTF-8 bytes c3 a9. A value
    // below 16 is padded to two digits, as \r to 0d.
    EXPECT_EQ(Hex2TextUtils::text2hex(QString::fromUtf8("é")), "e9");
    EXPECT_EQ(Hex2TextUtils::text2hex(QString::fromUtf8("中")), "4e2d");
    EXPECT_EQ(Hex2TextUtils::text2hex("\r\n"), "0d0a");
    EXPECT_EQ(Hex2TextUtils::text2hex(QString::fromUtf8("😀")), "1f600");  // one code point, not two UTF-16 units
    EXPECT_THROW(Hex2TextUtils::hex2text("e9"), InvalidArgumentError);    // not UTF-8
    // hex2text reads UTF-8 bytes, so the two functions undo each other for ASCII but not for é,
    // which goes out as e9 and comes in as c3a9.
    EXPECT_EQ(Hex2TextUtils::hex2text("c3a9"), QString::fromUtf8("é"));
    const QString ascii = ">SYS_INFO_GET=?";
    EXPECT_EQ(Hex2TextUtils::hex2text(Hex2TextUtils::text2hex(ascii)), ascii);
    EXPECT_EQ(Hex2TextUtils::hex2text("48 65 6C"), "Hel");
    EXPECT_EQ(Hex2TextUtils::hex2text(""), "");
    // Every decoded character is kept, a leading byte-order mark too, so a
    // received hex line converts back to the digits it came as.
    EXPECT_EQ(Hex2TextUtils::hex2text("efbbbf41"), QString(QChar(0xFEFF)) + "A");
    // The three bytes EF BB BF decode to the single code point U+FEFF, which is written as feff.
    EXPECT_EQ(Hex2TextUtils::text2hex(Hex2TextUtils::hex2text("efbbbf41")), "feff41");
    // Decoded by bit pattern alone, the first three would give U+D800, U+0000 spread over two
    // bytes, and U+110000; the last lacks its third byte.
    for (const char* invalid : {"eda080", "c080", "f4908080", "e282"}) {  // surrogate, overlong, too high, cut off
        EXPECT_THROW(Hex2TextUtils::hex2text(invalid), InvalidArgumentError) << invalid;
    }
    // The length is given because the leading zero byte would otherwise end the literal and leave
    // the array empty.
    EXPECT_EQ(Hex2TextUtils::hex2bytes("00ff"), QByteArray("\x00\xff", 2));
    EXPECT_TRUE(Hex2TextUtils::hex2bytes("").isEmpty());
}

TEST(Hex2Text, IsHexReadsPairs)
{
    // Blanks may stand between pairs but not inside one: "4 8" has two digits and still fails.
    // Empty text is not hex here, although hex2text accepts it.
    const struct {
        const char* text;
        bool hex;
    } cases[] = {{"48 65", true}, {"4865", true}, {"4 8", false},     {"486", false}, {"", false},
                 {"e9", true},    {"zz", false},  {" 48\t65 ", true}, {"0x48", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Hex2TextUtils::is_hex(c.text), c.hex) << c.text;
    }
}

TEST(TextUtils, SnakeCaseRules)
{
    // A break falls between a small and a capital letter (apt|X) and before the last capital of a
    // run that leads into small letters (XML|Parser). A run of separators gives one underscore,
    // and a leading blank keeps its own.
    const struct {
        const char* in;
        const char* snake;
        const char* screaming;
    } cases[] = {
        {"ThisIsName", "this_is_name", "THIS_IS_NAME"},
        {"thisIsName", "this_is_name", "THIS_IS_NAME"},
        {"XMLParser", "xml_parser", "XML_PARSER"},
        {"aptX HD", "apt_x_hd", "APT_X_HD"},
        {"APTX HD", "aptx_hd", "APTX_HD"},
        {"aptX Adaptive", "apt_x_adaptive", "APT_X_ADAPTIVE"},
        {"a--b", "a_b", "A_B"},
        {" lead", "_lead", "_LEAD"},
        {"SBC", "sbc", "SBC"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextUtils::to_snake_case(c.in), c.snake) << c.in;
        EXPECT_EQ(TextUtils::to_screaming_snake_case(c.in), c.screaming) << c.in;
    }
    EXPECT_EQ(TextUtils::to_pascal_case("this_is name"), "ThisIsName");
    // The blank is dropped, not replaced by an underscore as in the screaming snake form.
    EXPECT_EQ(TextUtils::to_constant_case("aptX HD"), "APTXHD");
    EXPECT_TRUE(TextUtils::is_equal_ignore_case(QString("AbC"), QString("aBc")));
    EXPECT_FALSE(TextUtils::is_equal_ignore_case(std::nullopt, QString("a")));
}

TEST(TextUtils, ChineseRanges)
{
    EXPECT_TRUE(TextUtils::contains_chinese(QString::fromUtf8("USB 串行设备")));
    EXPECT_TRUE(TextUtils::contains_chinese(QString(QChar(0xF900))));
    // U+3400 opens the CJK Extension A block and U+F900 the compatibility ideographs; U+3000 below
    // is the ideographic space, which does not count as Chinese.
    EXPECT_TRUE(TextUtils::contains_chinese(QString(QChar(0x3400))));
    EXPECT_FALSE(TextUtils::contains_chinese(QString(QChar(0x3000))));
    EXPECT_FALSE(TextUtils::contains_chinese(""));
    EXPECT_FALSE(TextUtils::contains_chinese("USB Serial Device"));
}
