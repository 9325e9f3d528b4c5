/*
 * Swaps ICU's process-wide default locale; the initialiser saves the former name before change
 * replaces it, and the destructor sets it again.
 */
#include "Support/PinnedLocale.hpp"

#include <unicode/locid.h>

namespace vindrel::test_support {

PinnedLocale::PinnedLocale(const std::string& name) : saved_(icu::Locale::getDefault().getName()) { change(name); }

PinnedLocale::~PinnedLocale() { change(saved_); }

void PinnedLocale::change(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name.c_str()), status);
}

}  // namespace vindrel::test_support
