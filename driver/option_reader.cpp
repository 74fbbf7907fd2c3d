/*
 * Reads a program's arguments against a table of options, each with its own action, and parses the
 * times that time options share. readOptions walks argv once. It matches each argument to an
 * option by name or alias, records the name, checks conflicts, then hands the option's value to
 * its action. setting and moment build such actions.
 */
#include "driver/option_reader.h"

bool readOptions(int argc, const char* const* argv, std::span<const Option> options,
                 std::span<const OptionConflict> conflicts, std::string& error, std::set<std::string>* names)
{
    std::set<std::string> own;
    std::set<std::string>& given = names != nullptr ? *names : own;
    // Each argument is matched against the whole table, and with duplicate names the later entry
    // wins. A value is taken by skipping i, so a value may itself look like an option: '--out
    // --force' sets out to '--force'.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const Option* option = nullptr;
        for (const Option& o : options)
            if (arg == o.name || (o.alias != nullptr && arg == o.alias))
                option = &o;
        if (option == nullptr) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        // Conflicts are checked after every option, so the error comes at the second of the pair,
        // whichever order they were given in.
        given.insert(option->name);
        for (const auto& [a, b] : conflicts)
            if (given.count(a) > 0 && given.count(b) > 0) {
                error = std::string("'") + a + "' and '" + b + "' cannot be given together";
                return false;
            }
        if (option->takesValue && i + 1 >= argc) {
            error = std::string(option->name) + " needs a value";
            return false;
        }
        // An option without a value gets an empty string.
        if (!option->take(option->takesValue ? argv[++i] : "", error))
            return false;
    }
    return true;
}

std::function<bool(const std::string&, std::string&)> setting(bool& flag, bool value)
{
    return [&flag, value](const std::string&, std::string&) {
        flag = value;
        return true;
    };
}

// Example: '1:35.5' gives minutes 1, whole '35' and fraction '5' padded to '500', so 95500 ms or
// 95.5 s. '95' gives 95 s. With a colon the seconds must be two digits below 60, so '1:5' and
// '1:75' fail. '95.' fails on its empty fraction.
bool parseTime(const std::string& text, double& seconds)
{
    const std::size_t colon = text.find(':');
    const std::string minutes = colon == std::string::npos ? "0" : text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? text : text.substr(colon + 1);
    const std::size_t dot = rest.find('.');
    const std::string whole = rest.substr(0, dot), fraction = dot == std::string::npos ? "" : rest.substr(dot + 1);
    const auto digits = [](const std::string& t, std::size_t most) {
        return t.size() <= most && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (minutes.empty() || whole.empty() || !digits(minutes, 4) || !digits(whole, 5) || !digits(fraction, 3) ||
        (dot != std::string::npos && fraction.empty()) || (colon != std::string::npos && whole.size() != 2) ||
        (colon != std::string::npos && std::stoi(whole) >= 60))
        return false;
    // Milliseconds are summed as integers and divided once. The digit limits keep the total below
    // about 6e8, which fits a 32-bit long.
    const long ms = (std::stol(minutes) * 60 + std::stol(whole)) * 1000 +
                    (fraction.empty() ? 0 : std::stol((fraction + "00").substr(0, 3)));
    seconds = static_cast<double>(ms) / 1000.0;
    return true;
}

// The option's name is kept only as a pointer, so it must outlive the returned action, as a string
// literal does.
std::function<bool(const std::string&, std::string&)> moment(const char* option, double& to)
{
    return [option, &to](const std::string& value, std::string& why) {
        if (parseTime(value, to))
            return true;
        why = std::string(option) + " '" + value + "': expected " + timeExpected;
        return false;
    };
}
