// The parsed contents of one profile file: applications and keys in file
// order, with an index so that a query costs a hash lookup, not a scan.
// Lines that cannot be read (and comments) are kept where they stand, so a
// rewrite loses nothing a person put there.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hx {

class ProfileData {
public:
    // Called once per line that cannot be read: 1-based line number, line.
    using Warning = std::function<void(std::size_t, std::string_view)>;

    static ProfileData parse(std::string_view text, const Warning& warn);
    std::string serialize() const;

    const std::string* find(const std::string& app, const std::string& key) const;
    bool hasApplication(const std::string& app) const;
    // Names as a list of NUL-terminated names ended by a second NUL; an
    // empty list is a single NUL.
    std::string applicationList() const;
    std::string keyList(const std::string& app) const;

    // Each returns whether the contents changed.
    bool set(const std::string& app, const std::string& key, const std::string& value);
    bool removeKey(const std::string& app, const std::string& key);
    bool removeApplication(const std::string& app);

private:
    struct Line {
        bool isKey = false;
        std::string key;
        std::string value; // the key's bytes, or the raw text of a kept line
    };
    struct Application {
        std::string name;
        std::vector<Line> lines;
        std::unordered_map<std::string, std::size_t> keys;
        void reindex();
    };

    Application& application(const std::string& name);
    void reindex();

    std::vector<std::string> m_preamble;
    std::vector<Application> m_applications;
    std::unordered_map<std::string, std::size_t> m_index;
};

} // namespace hx
