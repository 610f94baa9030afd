/*
 * Holds the frames as text constants, one namespace per vendor, so that the same member name can
 * stand for different frames. Most are used directly by name; only the Realtek and BES microphone
 * frames can also be picked by number, through select_mic and switch_mic. The constants are inline
 * variables, so the whole program shares one object of each, and the lookup tables can keep their
 * addresses. Whether a reply tells which request it answers differs by vendor: some have one reply
 * text for several requests, so the sender has to remember what it sent.
 */
#pragma once
// Command frames of the ENC tool: the headset chip vendors' own control
// frames that switch microphones and noise cancelling.  A member ending in
// _SEND is sent as it is, with no terminator; one ending in _RETURN is the
// text the decoded reply must equal.

#include <QString>

#include <optional>

namespace tessara::ENCCommand {

namespace AIROHA {
inline const QString ENC_ON_SEND = QStringLiteral("055A03000D0E01");
// Identical to ENC_OFF_RETURN: the reply confirms that a switch was accepted but not which one. It
// differs from the request in the second byte, 5B for 5A, and ends in 00 whatever was sent.
inline const QString ENC_ON_RETURN = QStringLiteral("055B03000D0E00");
inline const QString ENC_OFF_SEND = QStringLiteral("055A03000D0E00");
inline const QString ENC_OFF_RETURN = QStringLiteral("055B03000D0E00");
inline const QString MAIN_MIC_SEND = QStringLiteral("055A03000C0E00");
// The three microphone replies are the same text too, although the requests end in 00, 01 and 02.
inline const QString MAIN_MIC_RETURN = QStringLiteral("055B03000C0E00");
inline const QString FF_MIC_SEND = QStringLiteral("055A03000C0E01");
inline const QString FF_MIC_RETURN = QStringLiteral("055B03000C0E00");
inline const QString FB_MIC_SEND = QStringLiteral("055A03000C0E02");
inline const QString FB_MIC_RETURN = QStringLiteral("055B03000C0E00");
}  // namespace AIROHA

namespace AUDIOWISE {
// The three requests differ in two bytes only: main has 01 in the later one, aux has 01 in both,
// and dual has 00 in both.
inline const QString MAIN_MIC_SEND = QStringLiteral("504104001126000000030B0000000000000001000000");
// Unlike the AIROHA replies, these three differ from each other, in the fifth and sixth bytes, so
// a reply can be matched to its own request.
inline const QString MAIN_MIC_RETURN = QStringLiteral("504901C0E84707000600048000000000");
inline const QString AUX_MIC_SEND = QStringLiteral("504104001126000000030B0000000100000001000000");
inline const QString AUX_MIC_RETURN = QStringLiteral("504901C0E65D07000600048000000000");
inline const QString DUAL_MIC_SEND = QStringLiteral("504104001126000000030B0000000000000000000000");
inline const QString DUAL_MIC_RETURN = QStringLiteral("504901C0516F07000600048000000000");
}  // namespace AUDIOWISE

namespace BLUETRUM {
inline const QString TALK_MIC_SEND = QStringLiteral("454E432342313200000000000000FFFF");
// The second byte tells the replies apart: 31 for talk, 32 for aux, 33 for dual.
inline const QString TALK_MIC_RETURN = QStringLiteral("593100FF");
inline const QString AUX_MIC_SEND = QStringLiteral("454E432342323200000000000000FFFF");
inline const QString AUX_MIC_RETURN = QStringLiteral("593200FF");
inline const QString DUAL_MIC_SEND = QStringLiteral("454E432342333100000000000000FFFF");
inline const QString DUAL_MIC_RETURN = QStringLiteral("593300FF");
// The name spells the second and third bytes of the text. The second byte is that of the matching
// success reply, so the 31 codes go with TALK_MIC_RETURN, 32 with AUX_MIC_RETURN and 33 with
// DUAL_MIC_RETURN; the first byte is 4E where success has 59.
inline const QString ERROR_CODE_31_01 = QStringLiteral("4E3101FF");
inline const QString ERROR_CODE_31_02 = QStringLiteral("4E3102FF");
inline const QString ERROR_CODE_31_03 = QStringLiteral("4E3103FF");
inline const QString ERROR_CODE_32_01 = QStringLiteral("4E3201FF");
inline const QString ERROR_CODE_32_02 = QStringLiteral("4E3202FF");
inline const QString ERROR_CODE_32_03 = QStringLiteral("4E3203FF");
inline const QString ERROR_CODE_33_01 = QStringLiteral("4E3301FF");
inline const QString ERROR_CODE_33_02 = QStringLiteral("4E3302FF");
inline const QString ERROR_CODE_33_03 = QStringLiteral("4E3303FF");
}  // namespace BLUETRUM

namespace JIELI {
inline const QString ONLY_TALK_MIC_ON_SEND = QStringLiteral("0A0B01BB55211000000001");
// The same text as the request, and also the success reply of the other two JIELI requests, so a
// match does not tell which of the three was answered.
inline const QString ONLY_TALK_MIC_ON_RETURN = QStringLiteral("0A0B01BB55211000000001");
inline const QString ONLY_ASSISTANT_MIC_ON_SEND = QStringLiteral("0A0B01BB55422000000002");
inline const QString ONLY_ASSISTANT_MIC_ON_RETURN = QStringLiteral("0A0B01BB55211000000001");
inline const QString ENC_ON_SEND = QStringLiteral("0A0B01BB55633000000003");
inline const QString ENC_ON_RETURN = QStringLiteral("0A0B01BB55211000000001");
// The same text as ONLY_ASSISTANT_MIC_ON_SEND. Only the direction tells them apart: received it
// means an error, sent it is a request.
inline const QString ERROR_RETURN = QStringLiteral("0A0B01BB55422000000002");
}  // namespace JIELI

namespace WUQIMICRO {
// The five hex replies of this vendor all differ, so each one confirms one particular request.
inline const QString ENC_ON_SEND =
    QStringLiteral("D0D2C5C2002000030400005923230800FFFFD400000004000100FFFFFFFF4040DE14A6E3");
inline const QString ENC_ON_RETURN = QStringLiteral("D0D2C5C2001C0003040000C9232308000000D4000200000010004040B819AC47");
inline const QString ENC_OFF_SEND =
    QStringLiteral("D0D2C5C20020000304000059232308001CDFD4000000040002000000000040407EA7A5E7");
inline const QString ENC_OFF_RETURN =
    QStringLiteral("D0D2C5C2001C0003040000C9232308000000D4000200000011004040DD7E10FF");
inline const QString TALK_MIC_SEND =
    QStringLiteral("D0D2C5C2001F00030400009023230800C84EFA000000030003000003044040E893DF40");
inline const QString TALK_MIC_RETURN =
    QStringLiteral("D0D2C5C2001D0003040000FE2323080002D2FA000200010012000040402CDDD1DA");
inline const QString FF_MIC_SEND =
    QStringLiteral("D0D2C5C2001F000304000090232308004FA2FA0000000300040003040040409449DBA8");
inline const QString FF_MIC_RETURN =
    QStringLiteral("D0D2C5C2001D0003040000FE2323080002D2FA000200010013000040409CF4B1E7");
inline const QString FB_MIC_SEND =
    QStringLiteral("D0D2C5C2001F000304000090232308007420FA0000000300090004000340402AF14686");
inline const QString FB_MIC_RETURN =
    QStringLiteral("D0D2C5C2001D0003040000FE2323080002D2FA00020001003700004040587DF0D3");
/// A plain dongle command, not hex.
inline const QString SPP_CH_SET_SEND = QStringLiteral(">SPP_CH_SET=-3,04,7033");
// Plain text like its command. A reply turned into hex first would read 4F4B and never match.
inline const QString SPP_CH_SET_RETURN = QStringLiteral("OK");
}  // namespace WUQIMICRO

/// Sent without waiting for a reply.
namespace Realtek {
// On and off differ in the last byte only, 01 against 03; off is not 00.
inline const QString ENC_ON_SEND = QStringLiteral("AA0103000E0301");
inline const QString ENC_OFF_SEND = QStringLiteral("AA0103000E0303");
/// SELECT_MIC_<microphone>_<type>: microphone 0 to 5 selected as type 0 or 1.
inline const QString SELECT_MIC_00_00 = QStringLiteral("AA010500070A010000");
// The last two bytes are the microphone and the type, as in the name: SELECT_MIC_03_01 ends in
// 0301.
inline const QString SELECT_MIC_00_01 = QStringLiteral("AA010500070A010001");
inline const QString SELECT_MIC_01_00 = QStringLiteral("AA010500070A010100");
inline const QString SELECT_MIC_01_01 = QStringLiteral("AA010500070A010101");
inline const QString SELECT_MIC_02_00 = QStringLiteral("AA010500070A010200");
inline const QString SELECT_MIC_02_01 = QStringLiteral("AA010500070A010201");
inline const QString SELECT_MIC_03_00 = QStringLiteral("AA010500070A010300");
inline const QString SELECT_MIC_03_01 = QStringLiteral("AA010500070A010301");
inline const QString SELECT_MIC_04_00 = QStringLiteral("AA010500070A010400");
inline const QString SELECT_MIC_04_01 = QStringLiteral("AA010500070A010401");
inline const QString SELECT_MIC_05_00 = QStringLiteral("AA010500070A010500");
inline const QString SELECT_MIC_05_01 = QStringLiteral("AA010500070A010501");
/// The selection frame for (microphone 0-5, type 0-1); nothing outside that range.
std::optional<QString> select_mic(int microphone, int type);
}  // namespace Realtek

namespace BES {
inline const QString HANDSHARK_SEND = QStringLiteral("06800A004245535400000002BECA");
/// 17 characters: an odd number of hex digits.
inline const QString HANDSHARK_RETURN = QStringLiteral("68005000000010000");
// The switch frames differ only in the byte before the last. Its values combine as bits: 01, 02
// and 04 for the single microphones, 03 (01 with 02) for dual and 07 (01, 02 and 04) for three.
inline const QString SWITCH_MIC1_SEND = QStringLiteral("06800A0042455354100000020100");
inline const QString SWITCH_MIC2_SEND = QStringLiteral("06800A0042455354100000020200");
inline const QString SWITCH_DUAL_MIC_SEND = QStringLiteral("06800A0042455354100000020300");
inline const QString SWITCH_MIC3_SEND = QStringLiteral("06800A0042455354100000020400");
inline const QString SWITCH_THREE_MIC_SEND = QStringLiteral("06800A0042455354100000020700");
// One reply serves all five switch frames, so it does not say which microphone is now on.
inline const QString SWITCH_MIC_RETURN = QStringLiteral("06800200AAAA");
/// The microphone choices, numbered in the order of the switch frames.
inline constexpr int MIC1_CHOICE = 0;
// These numbers index the table in switch_mic and are not the byte in the frame: MIC3_CHOICE is 3
// but its frame carries 04. Renumbering one means reordering that table as well.
inline constexpr int MIC2_CHOICE = 1;
inline constexpr int DUAL_MIC_CHOICE = 2;
inline constexpr int MIC3_CHOICE = 3;
inline constexpr int THREE_MIC_CHOICE = 4;
/// The switch frame for choice 0 to 4, in table order.
std::optional<QString> switch_mic(int choice);
}  // namespace BES

}  // namespace tessara::ENCCommand
