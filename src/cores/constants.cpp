/*
 * Builds the codec trees and codec tables as function-local statics: each is made on the first
 * call, and later calls return a reference to that same object. They take labels from the lists at
 * the top, which are globals, so the first call must come after those are constructed, not from
 * another global's initialiser. A tree keeps the channel modes as an entry of their own, while a
 * table appends them to the labels of its SBC entry.
 */
#include "cores/constants.h"

namespace tessara {
namespace {
const QStringList kSbcRates{QStringLiteral("16kHz"), QStringLiteral("32kHz"), QStringLiteral("44.1kHz"),
                            QStringLiteral("48kHz")};
const QStringList kChannelModes{QStringLiteral("Joint Stereo"), QStringLiteral("Stereo"),
                                QStringLiteral("Dual Channel"), QStringLiteral("Mono")};
const QStringList k44_48{QStringLiteral("44.1kHz"), QStringLiteral("48kHz")};
// The rates of k44_48 in reverse. The order of labels is kept in the tables, so the two lists are
// not interchangeable.
const QStringList k48_44{QStringLiteral("48kHz"), QStringLiteral("44.1kHz")};
const QStringList k44_48_96{QStringLiteral("44.1kHz"), QStringLiteral("48kHz"), QStringLiteral("96kHz")};
const QStringList k48_96{QStringLiteral("48kHz"), QStringLiteral("96kHz")};
}  // namespace

const CodecTree& ZoltenTree()
{
    static const CodecTree tree{
        {QStringLiteral("SBC"), kSbcRates},
        {QStringLiteral("Channel Modes"), kChannelModes},
        {QStringLiteral("AAC"), k44_48},
        {QStringLiteral("aptX"), k44_48},
        {QStringLiteral("aptX Adaptive"), k44_48_96},
        {QStringLiteral("aptX HD"), k44_48},
        {QStringLiteral("LDAC"), k48_96},
        {QStringLiteral("LHDC"), k48_96},
    };
    return tree;
}

const CodecTree& ZirelTree()
{
    static const CodecTree tree{
        {QStringLiteral("SBC"), kSbcRates},
        {QStringLiteral("Channel Modes"), kChannelModes},
        {QStringLiteral("aptX"), k44_48},
        {QStringLiteral("aptX LL"), {QStringLiteral("16kHz"), QStringLiteral("48kHz")}},
        {QStringLiteral("aptX HD"), k44_48},
    };
    return tree;
}

const QList<CodecTypeDict>& ZoltenA2DPDefaultCodec()
{
    // Runs in the reverse order of ZoltenTree, and SBC alone has true as its first member. The +
    // makes a new list and leaves k48_96 as it is: LHDC gets 48kHz, 96kHz, 400kbps.
    static const QList<CodecTypeDict> table{
        {false, QStringLiteral("LHDC"), k48_96 + QStringList{QStringLiteral("400kbps")}},
        {false, QStringLiteral("LDAC"), k48_96 + QStringList{QStringLiteral("330kbps")}},
        {false, QStringLiteral("aptX HD"), k44_48},
        {false, QStringLiteral("aptX Adaptive"), k44_48_96},
        {false, QStringLiteral("aptX"), k44_48},
        {false, QStringLiteral("AAC"), k44_48},
        {true, QStringLiteral("SBC"), kSbcRates + kChannelModes},
    };
    return table;
}

const QList<CodecTypeDict>& ZirelA2DPCodec()
{
    static const QList<CodecTypeDict> table{
        {true, QStringLiteral("SBC"), kSbcRates + kChannelModes},
        {true, QStringLiteral("aptX"), k44_48},
        {true, QStringLiteral("aptX LL"), {QStringLiteral("16kHz"), QStringLiteral("48kHz")}},
        {true, QStringLiteral("aptX HD"), k44_48},
    };
    return table;
}

const QList<CodecTypeDict>& ZuvrelA2DPCodec()
{
    // Rates run from high to low in this table, so SBC spells out its own list instead of using
    // kSbcRates. It ends up with eight labels: four rates, then four channel modes.
    static const QList<CodecTypeDict> table{
        {true, QStringLiteral("SBC"),
         QStringList{QStringLiteral("48kHz"), QStringLiteral("44.1kHz"), QStringLiteral("32kHz"),
                     QStringLiteral("16kHz")} +
             kChannelModes},
        {true, QStringLiteral("AAC"), k48_44},
        {true, QStringLiteral("aptX"), k48_44},
        {true,
         QStringLiteral("aptX Adaptive"),
         {QStringLiteral("96kHz"), QStringLiteral("48kHz"), QStringLiteral("44.1kHz")}},
        {true, QStringLiteral("aptX HD"), k48_44},
    };
    return table;
}

}  // namespace tessara
