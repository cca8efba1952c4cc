/*
 * Turns the rules stored in the user profile into a map from window class or pattern to AppRule,
 * and answers lookups from it. load() lists the keys, parses each value and collects the good ones
 * before set() swaps the finished map in under the lock. A find() on another thread therefore sees
 * the old rules or the new ones, not a mixture. Lookups hand out copies, so a caller keeps nothing
 * that a reload could change.
 */
#include "settings/AppRules.h"

#include <halvix/host/WarningText.h>
#include <halvix/profile.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

AppRules& AppRules::shared()
{
    // Deliberately not deleted: the object stays usable by code that runs during static
    // destruction.
    static AppRules* rules = new AppRules;
    return *rules;
}

namespace {

bool factor(const std::string& text, double& out)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test, as strtod then stops at the terminator as if it had read a
    // number. The range is written as a negation so that NaN fails too.
    if (text.empty() || *end != '\0' || !(value >= 0.1 && value <= 10.0))
        return false;
    out = value;
    return true;
}

bool flag(const std::string& text, bool& out)
{
    if (text != "0" && text != "1")
        return false;
    out = text == "1";
    return true;
}

std::vector<std::string> profileKeys()
{
    // A null key name asks for the names of the keys instead of a value.
    ULONG size = 0;
    if (!PrfQueryProfileSize(HINI_USERPROFILE, AppRules::Application, nullptr, &size) || size == 0)
        return {};
    std::string list(size, '\0');
    PrfQueryProfileString(HINI_USERPROFILE, AppRules::Application, nullptr, "", list.data(), size);
    std::vector<std::string> keys;
    // Each name ends in a null and an empty name ends the list: "a\0bc\0\0" gives "a" at 0 and
    // "bc" at 2, then stops at 5.
    for (std::size_t at = 0; at < list.size() && list[at] != '\0';) {
        std::size_t end = list.find('\0', at);
        keys.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return keys;
}

std::string profileValue(const std::string& key)
{
    ULONG size = 0;
    if (!PrfQueryProfileSize(HINI_USERPROFILE, AppRules::Application, key.c_str(), &size))
        return {};
    std::string value(size + 1, '\0');
    ULONG got = PrfQueryProfileString(HINI_USERPROFILE, AppRules::Application, key.c_str(), "", value.data(), size + 1);
    // The count may include the terminating null, which is dropped here; c_str() below then cuts
    // at an embedded one.
    value.resize(got > 0 && value[got - 1] == '\0' ? got - 1 : got);
    return value.c_str();
}

} // namespace

bool AppRules::parse(const std::string& value, AppRule& rule, std::string& problem)
{
    // Filled apart from `rule`, so a refused value leaves the caller's rule untouched. Words left
    // out keep their defaults, and a repeated word takes its last value.
    AppRule made;
    std::istringstream words(value);
    std::string word;
    bool any = false;
    while (words >> word) {
        any = true;
        std::size_t eq = word.find('=');
        std::string name = word.substr(0, eq);
        std::string text = eq == std::string::npos ? "" : word.substr(eq + 1);
        bool ok = eq != std::string::npos
            && ((name == "scroll" && factor(text, made.scroll)) || (name == "page" && factor(text, made.page))
                || (name == "invert" && flag(text, made.invert)) || (name == "move" && flag(text, made.move)));
        if (!ok) {
            problem = "\"" + word + "\" is not scroll=0.1..10, page=0.1..10, invert=0|1 or move=0|1";
            return false;
        }
    }
    if (!any) {
        problem = "no rule in it";
        return false;
    }
    rule = made;
    return true;
}

std::string AppRules::format(const AppRule& rule)
{
    char text[96];
    std::snprintf(text, sizeof text, "scroll=%g page=%g invert=%d move=%d", rule.scroll, rule.page, rule.invert ? 1 : 0,
        rule.move ? 1 : 0);
    return text;
}

void AppRules::load()
{
    // Starting from an empty map makes rules deleted from the profile disappear on a reload.
    std::map<std::string, AppRule> rules;
    for (const std::string& key : profileKeys()) {
        std::string value = profileValue(key);
        AppRule rule;
        std::string problem;
        if (parse(value, rule, problem))
            rules[key] = rule;
        else
            // Key and value are anyone's who could write the profile: quoted,
            // so that neither can drive the terminal.
            std::fprintf(stderr, "velmar: %s %s=\"%s\": %s; the rule is ignored\n", Application,
                hx::printableText(key).c_str(), hx::printableText(value).c_str(), hx::printableText(problem).c_str());
    }
    std::fflush(stderr);
    set(std::move(rules));
}

void AppRules::set(std::map<std::string, AppRule> rules)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_rules = std::move(rules);
}

std::map<std::string, AppRule> AppRules::all() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rules;
}

std::optional<AppRule> AppRules::find(const std::string& windowClass) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A class name that itself ends in "*" can hit a pattern's key here; it is left to the pattern
    // search.
    if (auto exact = m_rules.find(windowClass);
        exact != m_rules.end() && (exact->first.empty() || exact->first.back() != '*'))
        return exact->second;
    const std::pair<const std::string, AppRule>* best = nullptr;
    for (const auto& entry : m_rules) {
        const std::string& key = entry.first;
        if (key.empty() || key.back() != '*')
            continue;
        std::string prefix = key.substr(0, key.size() - 1);
        // The key "*" has an empty prefix and matches every class, but loses to a longer pattern.
        if (windowClass.compare(0, prefix.size(), prefix) == 0 && (!best || key.size() > best->first.size()))
            best = &entry;
    }
    if (best)
        return best->second;
    return std::nullopt;
}
