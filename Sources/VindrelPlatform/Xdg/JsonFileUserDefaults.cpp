/*
 * Keeps string settings in one JSON object that is read from the file again on each call, so no
 * copy stays in memory between calls. Setting and removing both go through change(), which reads
 * the object, alters one key and writes the whole object back. Exceptions derived from
 * std::exception end in the log: a failed read gives no value, and a failed change returns
 * normally.
 */
#include "VindrelPlatform/Xdg/JsonFileUserDefaults.hpp"

#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {
namespace {
const Logger& logger() {
    static const Logger instance("UserDefaults");
    return instance;
}
}  // namespace

JsonFileUserDefaults::JsonFileUserDefaults(const ApplicationPaths& paths)
    : file_(paths.baseDirectory, paths.userDefaultsFile()) {}

std::shared_ptr<JsonFileUserDefaults> JsonFileUserDefaults::standard() {
    return std::make_shared<JsonFileUserDefaults>(ApplicationPaths::standard());
}

// No document gives an empty object, so a first run is no error. Valid JSON of another kind, such
// as [1], throws.
Json JsonFileUserDefaults::readObject() const {
    auto document = file_.readDocument();
    if (!document) return Json::object();
    if (!document->is_object()) throw JsonDecodeError({}, "the user defaults are not a JSON object");
    return std::move(*document);
}

std::optional<std::string> JsonFileUserDefaults::string(const std::string& key) {
    try {
        const Json object = readObject();
        const auto found = object.find(key);
        // A key that holds a number or another non-string reads as absent.
        if (found == object.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    } catch (const std::exception& error) {
        logger().error(std::string("Could not read the user defaults: ") + error.what());
        return std::nullopt;
    }
}

void JsonFileUserDefaults::setString(const std::string& key, const std::string& value) { change(key, value); }

void JsonFileUserDefaults::removeObject(const std::string& key) { change(key, std::nullopt); }

void JsonFileUserDefaults::change(const std::string& key, const std::optional<std::string>& value) {
    try {
        Json object = Json::object();
        bool readable = true;
        try {
            object = readObject();
        } catch (const FileSystemError&) {
            readable = false;
        } catch (const JsonDecodeError&) {
            readable = false;
        }
        if (value) {
            // Storing the value already there writes nothing. After a failed read there is nothing
            // to compare with, so the write goes ahead.
            if (readable && object.contains(key) && object[key] == *value) return;
            object[key] = *value;
        } else if (readable && object.erase(key) == 0) {
            return;
        }
        // Must come before the write. Passing readObject() makes valid JSON that is no object
        // count as unreadable too.
        file_.preserveIfUnreadable([this] { (void)readObject(); });
        file_.writeDocument(object);
    } catch (const std::exception& error) {
        logger().error(std::string("Could not save the user defaults: ") + error.what());
    }
}

}  // namespace vindrel
