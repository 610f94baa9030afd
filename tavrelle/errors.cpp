/*
 * Gets a carried error's text by rethrowing and catching it.
 */
#include "tavrelle/errors.h"

namespace tavrelle {

std::string error_text(const std::exception_ptr& error)
{
    // Null yields empty text; rethrowing a null pointer is undefined behaviour.
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace tavrelle
