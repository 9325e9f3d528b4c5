#pragma once

#include "VindrelCore/Domain/Settings/AppSettings.hpp"

namespace vindrel {

// The settings window's edit buffer: the saved settings an edit started from and the edited value.
struct SettingsDraft {
    AppSettings saved;
    AppSettings value;

    explicit SettingsDraft(const AppSettings& savedSettings) : saved(savedSettings), value(savedSettings) {}

    bool isDirty() const { return value != saved; }
    void update(const AppSettings& settings) { value = settings; }
    // Discards the edits.
    void reload(const AppSettings& settings) {
        saved = settings;
        value = settings;
    }
    const AppSettings& revert() {
        value = saved;
        return value;
    }
    void commit() { saved = value; }
    // The defaults, keeping the onboarding state the window never shows; `saved` is left alone.
    const AppSettings& stageDefaults();

    // Carries the user's edits (`edited` against `older`) over onto `newer` saved settings: an edited
    // field wins, every other field follows `newer`.
    static AppSettings merging(const AppSettings& edited, const AppSettings& older, const AppSettings& newer);

    bool operator==(const SettingsDraft&) const = default;
};

namespace SettingsDefaults {

// The defaults with the onboarding flag of `settings`; every other field is the default's.
AppSettings staged(const AppSettings& settings);

}  // namespace SettingsDefaults

}  // namespace vindrel
