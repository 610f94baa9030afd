/*
 * Looks up a text's format by its enum value and fills it printf-style; the included table must
 * list its entries in enum order.
 */
#include "core/gbk_texts.h"

#include <cstdarg>

#include "core/c_locale.h"

namespace calderix {
namespace {

constexpr const char* kTexts[] = {
#include "gbk_texts_gbk.inc"
};

}  // namespace

const char* GbkFormat(GbkTextId id)
{
    return kTexts[static_cast<int>(id)];
}

std::string GbkText(GbkTextId id, ...)
{
    va_list args;
    va_start(args, id);
    std::string text = VFormatCString(GbkFormat(id), args);
    va_end(args);
    return text;
}

}  // namespace calderix
