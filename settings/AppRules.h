// Per-application behaviour: rules in the user profile under
// "Velmar.Apps", one key per window class as the display side names it
// ("x11:XTerm", "wayland:foot", a class of the embedded desktop), or a
// pattern ending in "*" ("x11:XTerm*"). The value is a short list such as
// "scroll=2 page=1 invert=0 move=1": a line command delivered `scroll`
// times (0.1 to 10, fractions carried from one command to the next), a
// page command `page` times, both axes reversed with invert=1, and a
// window refused at the grab with move=0. An exact key wins, then the
// longest pattern; no rule means no change.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

struct AppRule {
    double scroll = 1.0;
    double page = 1.0;
    bool invert = false;
    bool move = true;
    bool operator==(const AppRule&) const = default;
};

class AppRules {
public:
    static constexpr const char* Application = "Velmar.Apps";

    static AppRules& shared();

    // Reads the rules from the user profile; a malformed value gets one
    // warning on standard error naming key and value, and no rule.
    void load();
    // The rules as given (tests, halvix apps).
    void set(std::map<std::string, AppRule> rules);
    std::map<std::string, AppRule> all() const;

    // The rule for a window class: the exact key, else the longest pattern
    // that matches; none when nothing does.
    std::optional<AppRule> find(const std::string& windowClass) const;

    // One value; false with what is wrong in `problem`.
    static bool parse(const std::string& value, AppRule& rule, std::string& problem);
    // The value that parse() reads back as `rule`.
    static std::string format(const AppRule& rule);

private:
    mutable std::mutex m_lock;
    std::map<std::string, AppRule> m_rules;
};
