#include "driver/option_reader.h"

bool readOptions(int argc, const char* const* argv, std::span<const Option> options,
                 std::span<const OptionConflict> conflicts, std::string& error, std::set<std::string>* names)
{
    std::set<std::string> own;
    std::set<std::string>& given = names != nullptr ? *names : own;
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
