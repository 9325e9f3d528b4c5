#include "VindrelCore/Domain/Search/SearchFieldFocusShortcut.hpp"

#include "VindrelCore/Domain/Search/SearchFieldKeyCodes.hpp"

namespace vindrel {

namespace keys = search_field_key_codes;

bool SearchFieldFocusShortcut::shouldFocusField(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                                bool optionPressed, bool shiftPressed) {
    const bool commandAlone = commandPressed && !controlPressed && !optionPressed && !shiftPressed;
    return commandAlone && (keyCode == keys::f || keyCode == keys::l);
}

bool SearchFieldFocusShortcut::shouldSelectFieldText(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                                     bool optionPressed, bool shiftPressed) {
    return commandPressed && !controlPressed && !optionPressed && !shiftPressed && keyCode == keys::a;
}

}  // namespace vindrel
