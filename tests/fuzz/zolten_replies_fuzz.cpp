// Every reader of Zolten-family replies on any reply.  The input becomes the
// reply as the command interface hands it on: its lines trimmed, blank ones
// dropped.

#include "fuzz_support.h"

#include "apis/zolten_api.h"
#include "apis/zolten_replies.h"
#include "cores/errors.h"

#include <QSet>
#include <QStringList>

using namespace tessara;
namespace reply = tessara::zolten_reply;

namespace {

// Turns the input into one list of reply lines and hands that same list to each reader in turn.
// Readers called bare must cope with any reply without throwing; those inside allow_reply_errors
// may refuse it with one of three error types. The codec order values are read once and then
// passed on to the readers that turn them into an order.
QStringList as_reply(const QString& text)
{
    QStringList lines;
    // A line ending in CR LF keeps its CR after this split, and trimmed() takes it off.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) {
            lines.append(t);
        }
    }
    return lines;
}

// An exception outside these three types escapes and stops the run, and so does a failed
// FUZZ_CHECK inside f, because it aborts.
template <typename F>
void allow_reply_errors(F&& f)
{
    try {
        f();
    } catch (const ReplyFormatError&) {
    } catch (const InvalidValueError&) {
    } catch (const LookupError&) {}
}

// Size and set are both needed. For the names A, B, C the order A, B, B has the right size but
// lacks C, and A, B, C, C has the right set but one entry too many.
void order_by_position(const QStringList& values, const QStringList& names, const QString& dongle)
{
    allow_reply_errors([&] {
        const QStringList order = reply::codec_order_by_position(values, names, dongle);
        // A reading is the fixed list in another order, or nothing.
        FUZZ_CHECK(order.isEmpty() || (order.size() == names.size() && QSet<QString>(order.begin(), order.end()) ==
                                                                           QSet<QString>(names.begin(), names.end())));
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList r = as_reply(tessara::fuzz::text_of(data, size));

    (void)reply::sys_info(r);
    (void)reply::sn_info(r);
    (void)reply::baud_rate(r);
    (void)reply::mode(r);
    (void)reply::cod(r);
    (void)reply::profile_status(r);
    (void)reply::connected_info(r);
    allow_reply_errors([&] { (void)reply::link_key(r); });
    (void)reply::rssi_upload(r);
    (void)reply::battery(r);
    (void)reply::a2dp_audio_reset(r);
    (void)reply::sample_rate(r);
    allow_reply_errors([&] { (void)reply::a2dp_codec(r); });
    allow_reply_errors([&] { (void)reply::hfp_codec(r); });
    (void)reply::avrcp_version(r);
    allow_reply_errors([&] { (void)reply::spp_channel(r); });
    (void)reply::spp_data(r);

    (void)reply::codec_enabled(r);
    (void)reply::codec_sample(r);
    const QStringList values = reply::codec_order_values(r);
    for (const QString& v : values) {
        FUZZ_CHECK(!v.isEmpty() && v == v.trimmed());
    }
    // A value the reader can't use must raise an error, not vanish: three values give three
    // entries or a refusal.
    allow_reply_errors([&] {
        const QStringList order = reply::codec_order_by_number(values);
        FUZZ_CHECK(order.size() == values.size());
    });
    // The same values go against both name lists, so they also meet a list they were not written
    // for.
    order_by_position(values, ZoltenQAPI::ZOLTEN_CODEC_ORDER_NAMES(), QStringLiteral("Zolten"));
    order_by_position(values, ZoltenQAPI::ZIREL_CODEC_ORDER_NAMES(), QStringLiteral("Zirel"));
    (void)reply::bit_rate(r);

    allow_reply_errors([&] { (void)reply::broadcast_id(r); });
    allow_reply_errors([&] { (void)reply::advertisement_id(r); });
    (void)reply::pbp_mode(r);
    (void)reply::broadcast_password(r);
    return 0;
}
