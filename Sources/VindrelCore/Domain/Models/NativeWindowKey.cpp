/*
 * Gives window keys their JSON form and their hash, so they can be stored and used in hashed
 * containers.
 */
#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

Json NativeWindowKey::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding).set("processInstanceID", processInstanceID).set("windowNumber", windowNumber).take();
}

NativeWindowKey NativeWindowKey::fromJson(const JsonDecoder& decoder) {
    NativeWindowKey key;
    key.processInstanceID = decoder.required<ProcessInstanceID>("processInstanceID");
    key.windowNumber = decoder.required<std::int64_t>("windowNumber");
    return key;
}

}  // namespace vindrel

std::size_t std::hash<vindrel::NativeWindowKey>::operator()(const vindrel::NativeWindowKey& key) const noexcept {
    // Takes in both fields that equality compares; the process part brings its own hash, which
    // must agree with its own equality.
    return vindrel::hashValues(key.processInstanceID, key.windowNumber);
}
