/*
 * Holds the one writable Settings object behind a const reference, so that readers see each change
 * the functions below make.
 */
#include "records/settings.h"

namespace plax {

namespace {
Settings settings_record;
}  // namespace

const Settings& settings = settings_record;

void set_settings(const Settings& changed) {
    settings_record = changed;
}

void change_setting(int16_t Settings::*field, int16_t value) {
    settings_record.*field = value;
}

void reset_settings() {
    settings_record = Settings{};
}

}  // namespace plax
