#ifndef TOLVARINE_SETTINGS_DEFAULT_SETTINGS_TEMPLATE_H_
#define TOLVARINE_SETTINGS_DEFAULT_SETTINGS_TEMPLATE_H_

// The commented settings file written when none exists.

#include <string>
#include <string_view>

#include "settings/app_settings.h"

namespace tolvarine {

// The template with the placeholders "{MIN}", "{MAX}", "{ERR}" and "{PROB}".
extern const std::u16string_view kDefaultSettingsTemplate;

// The template with every placeholder replaced from `settings`: the delays in
// plain decimal, the switch as true or false, the probability with two
// decimals.
std::u16string FillDefaultSettingsTemplate(const AppSettings& settings);

}  // namespace tolvarine

#endif  // TOLVARINE_SETTINGS_DEFAULT_SETTINGS_TEMPLATE_H_
