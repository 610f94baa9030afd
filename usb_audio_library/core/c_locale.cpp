/*
 * Formats and parses numbers with a dot as the decimal point, whatever locale the process runs in.
 * Formatting switches the calling thread to a shared "C" locale object around vsnprintf and then
 * puts the old one back; FormatC and VFormatCString funnel into VFormatC for this. ParseDouble
 * needs no switch, as std::from_chars ignores locales.
 */
#include "core/c_locale.h"

#include <locale.h>

#include <charconv>
#include <cstdio>
#include <vector>

namespace calderix {
namespace {

class CLocale {
public:
    CLocale() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {}
    ~CLocale()
    {
        if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;
    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

locale_t TheCLocale()
{
    // Built once on first use and kept until exit; get() is null if newlocale failed, and
    // formatting then runs in the thread's current locale.
    static const CLocale c;
    return c.get();
}

// Switches the calling thread to the "C" locale for one scope.
class ThreadCLocale {
public:
    ThreadCLocale()
    {
        const locale_t c = TheCLocale();
        previous_ = c != static_cast<locale_t>(nullptr) ? uselocale(c) : static_cast<locale_t>(nullptr);
    }
    ~ThreadCLocale()
    {
        if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
    }
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;

private:
    locale_t previous_;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int VFormatC(char* buffer, std::size_t size, const char* format, va_list args)
{
    ThreadCLocale scope;
    return std::vsnprintf(buffer, size, format, args);
}

std::string VFormatCString(const char* format, va_list args)
{
    char small[1024];
    va_list again;
    // The first pass uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int n = VFormatC(small, sizeof small, format, args);
    std::string result;
    // Up to 1023 characters fit beside the terminator; longer text is formatted again at its exact
    // size, and a negative n gives an empty string.
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        result.assign(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        VFormatC(big.data(), big.size(), format, again);
        result.assign(big.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
    return result;
}

std::string FormatC(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormatCString(format, args);
    va_end(args);
    return result;
}

double ParseDouble(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // A second sign, as in "+-5", gives 0; from_chars would accept a minus by itself.
    if (first == last || *first == '-' || *first == '+') return 0.0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // Trailing text is ignored: "2.5x" gives 2.5 and "2,5" gives 2.
    if (end == first) return 0.0;
    if (ec == std::errc::result_out_of_range) return 0.0;  // no setting of ours comes near
    return negative ? -value : value;
}

}  // namespace calderix
