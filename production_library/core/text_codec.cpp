#include "core/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace brennock {

bool Utf8ToGbk(std::string_view utf8, std::string& gbk)
{
    gbk.clear();
    if (utf8.empty()) return true;
    iconv_t cd = ::iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::vector<char> in(utf8.begin(), utf8.end());
    // A GBK character never takes more bytes than its UTF-8 form.
    std::vector<char> out(utf8.size() + 16);
    char* ip = in.data();
    std::size_t il = in.size();
    char* op = out.data();
    std::size_t ol = out.size();
    const std::size_t rc = ::iconv(cd, &ip, &il, &op, &ol);
    ::iconv_close(cd);
    gbk.assign(out.data(), out.size() - ol);
    return rc != static_cast<std::size_t>(-1) && il == 0;
}

}  // namespace brennock
