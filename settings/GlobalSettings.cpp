#include "settings/Settings.h"

// Constructed before main; nothing is read until main loads it.
Settings g_settings;
