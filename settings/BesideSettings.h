// What velmar reads beside its settings record, at the same moments: when
// it starts and whenever a settings change is posted on the driver's event
// semaphore. The record's own reads stay as they are; this reads the
// per-application rules (AppRules.h) and keeps the count of loads that the
// notices said once per load go by.
#pragma once

class BesideSettings {
public:
    // Call beside every load of the settings record.
    static void load();
    // The loads so far.
    static unsigned loads();
};
