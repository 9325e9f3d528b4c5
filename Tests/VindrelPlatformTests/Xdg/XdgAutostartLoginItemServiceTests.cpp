/*
 * Checks the login item service against real autostart files in a temporary configuration folder:
 * the status read from each kind of entry, the Exec line written for awkward paths, and what
 * remains after a failed write or a removal. The Exec line is not compared as text but decoded by
 * a small reader of the test's own, so any quoting that yields the right argument passes. Most
 * tests write the entry file directly between calls to put the service in front of a state it did
 * not create.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Support/FileInspection.hpp"
#include "Support/ScopedFileSizeLimit.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelPlatform/Xdg/DesktopEntry.hpp"
#include "VindrelPlatform/Xdg/XdgAutostartLoginItemService.hpp"

using namespace vindrel;
using test_support::contentOf;
using test_support::modeOf;
using test_support::TemporaryDirectory;
using test_support::writeText;

namespace {

// The Exec key as a launcher reads it: the string escapes, then the quoting of arguments, then field codes.
std::vector<std::string> launcherArguments(const std::string& value) {
    // The passes must run in this order, as each undoes one layer. Four backslashes in the file
    // become two here and one in the quoted pass, so a literal backslash in a path takes four. A
    // backslash before any other character, or at the end, is kept.
    std::string unescaped;
    for (std::size_t index = 0; index < value.size(); ++index) {
        const char next = index + 1 < value.size() ? value[index + 1] : '\0';
        if (value[index] == '\\' && std::string("sntr\\").find(next) != std::string::npos && next != '\0') {
            ++index;
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : '\\';
        } else {
            unescaped += value[index];
        }
    }
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    // Tells an empty quoted argument, which counts, from a run of spaces, which adds none.
    bool hasArgument = false;
    for (std::size_t index = 0; index < unescaped.size(); ++index) {
        const char c = unescaped[index];
        if (inQuotes) {
            // Inside quotes a backslash escapes only a quote, a backtick, a dollar sign or another
            // backslash; before anything else it stands for itself.
            if (c == '\\' && index + 1 < unescaped.size() && std::string("\"`$\\").find(unescaped[index + 1]) != std::string::npos) {
                current += unescaped[++index];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            // A quote opens or continues an argument but does not end one: a"b c"d is read as the
            // single argument ab cd.
            inQuotes = hasArgument = true;
        } else if (c == ' ') {
            if (hasArgument) arguments.push_back(current);
            current.clear();
            hasArgument = false;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    if (hasArgument) arguments.push_back(current);
    for (auto& argument : arguments) {
        std::string expanded;
        for (std::size_t index = 0; index < argument.size(); ++index) {
            expanded += argument[index];
            // Skips the second of two percent signs, so 100%% is read as 100%. A single percent
            // sign stays with the letter after it, so an unexpanded field code would show up in
            // the comparison.
            if (argument[index] == '%' && index + 1 < argument.size() && argument[index + 1] == '%') ++index;
        }
        argument = expanded;
    }
    return arguments;
}

class XdgAutostartLoginItemServiceTests : public ::testing::Test {
protected:
    XdgAutostartLoginItemService::Configuration configuration(const std::string& executable = "/usr/bin/vindrel") {
        return {config_.path(), "dev.vindrel.test", std::filesystem::path(executable), "Vindrel"};
    }
    std::filesystem::path entry() const { return config_ / "autostart" / "dev.vindrel.test.desktop"; }

    TemporaryDirectory config_;
};

TEST_F(XdgAutostartLoginItemServiceTests, StatusOfEachKindOfEntry) {
    XdgAutostartLoginItemService service(configuration());
    EXPECT_EQ(service.status(), LoginItemServiceStatus::notRegistered);
    service.registerItem();
    EXPECT_EQ(service.status(), LoginItemServiceStatus::enabled);
    EXPECT_EQ(modeOf(entry()), 0644u);
    EXPECT_EQ(modeOf(config_ / "autostart"), 0700u);

    // The file is rewritten under the same service object, so each status has to come from the
    // disk and not from the earlier registration.
    writeText(entry(), "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
    EXPECT_EQ(service.status(), LoginItemServiceStatus::notRegistered);
    writeText(entry(), "[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(service.status(), LoginItemServiceStatus::notRegistered);
    // Keys of another group say nothing about the entry.
    writeText(entry(), "[Desktop Entry]\nType=Application\nExec=x\n[Desktop Action a]\nHidden=true\n");
    EXPECT_EQ(service.status(), LoginItemServiceStatus::enabled);
    // One byte over the limit.
    writeText(entry(), std::string(XdgAutostartLoginItemService::maximumEntryBytes + 1, '#'));
    EXPECT_EQ(service.status(), LoginItemServiceStatus::unreadable);
    std::filesystem::remove(entry());
    // Something other than a file at the entry's path is unreadable, not merely unregistered.
    std::filesystem::create_directory(entry());
    EXPECT_EQ(service.status(), LoginItemServiceStatus::unreadable);

    // Without a configuration folder or an executable there is nothing to register: the status
    // says so quietly, while registering throws.
    EXPECT_EQ(XdgAutostartLoginItemService({std::nullopt, "dev.vindrel.test", "/usr/bin/vindrel", "Vindrel"}).status(),
              LoginItemServiceStatus::notFound);
    EXPECT_EQ(XdgAutostartLoginItemService({config_.path(), "dev.vindrel.test", std::nullopt, "Vindrel"}).status(),
              LoginItemServiceStatus::notFound);
    EXPECT_THROW(XdgAutostartLoginItemService({std::nullopt, "dev.vindrel.test", "/usr/bin/vindrel", "Vindrel"}).registerItem(),
                 LoginItemServiceError);
}

TEST_F(XdgAutostartLoginItemServiceTests, ExecLineRunsExactlyThisProgram) {
    // Holds the characters that quoting, escapes or field codes give a meaning: space, double
    // quote, backtick, dollar, percent and backslash. The whole path must come back as one
    // argument.
    const std::string path = "/opt/my apps/\"q\" `x` $HOME 100% back\\slash/vindrel";
    XdgAutostartLoginItemService service(configuration(path));
    service.registerItem();
    const auto keys = DesktopEntry::mainGroup(contentOf(entry()));
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Vindrel");
    EXPECT_EQ(launcherArguments(keys.at("Exec")), std::vector<std::string>{path});

    // A path no Exec line can carry is refused, and the entry stays as it was.
    const std::string before = contentOf(entry());
    // A newline, a tab, and a byte that never occurs in UTF-8.
    for (const std::string& refused : {std::string("/opt/a\nb/vindrel"), std::string("/opt/a\tb"), std::string("/opt/\xff")}) {
        EXPECT_THROW(XdgAutostartLoginItemService(configuration(refused)).registerItem(), LoginItemServiceError);
    }
    EXPECT_EQ(contentOf(entry()), before);
}

TEST_F(XdgAutostartLoginItemServiceTests, AFailedWriteKeepsTheOldEntry) {
    // The 200 letters push the new entry past the 64 bytes allowed below, so the write fails
    // partway, while the old entry of 28 bytes fits. Writing straight over the old file would lose
    // it.
    XdgAutostartLoginItemService service(configuration("/usr/bin/" + std::string(200, 'v')));
    std::filesystem::create_directories(config_ / "autostart");
    const std::string disabled = "[Desktop Entry]\nHidden=true\n";
    writeText(entry(), disabled);
    {
        test_support::ScopedFileSizeLimit limit(64);
        try {
            service.registerItem();
            ADD_FAILURE() << "the write should fail";
        } catch (const LoginItemServiceError& error) {
            EXPECT_EQ(error.path(), entry());
            EXPECT_FALSE(error.reason().empty());
        }
    }
    EXPECT_EQ(contentOf(entry()), disabled);
}

TEST_F(XdgAutostartLoginItemServiceTests, UnregisterRemovesOnlyAnEntryFile) {
    XdgAutostartLoginItemService service(configuration());
    // Nothing is registered yet; removing a missing entry must not throw.
    service.unregisterItem();
    service.registerItem();
    service.unregisterItem();
    EXPECT_FALSE(std::filesystem::exists(entry()));
    // The folder is empty, so a plain std::filesystem::remove would delete it; the service has to
    // refuse it by its kind.
    std::filesystem::create_directory(entry());
    EXPECT_THROW(service.unregisterItem(), LoginItemServiceError);
    EXPECT_TRUE(std::filesystem::is_directory(entry()));
}

}  // namespace
