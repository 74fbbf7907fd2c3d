#pragma once
// Every program reads its command line through this one table-driven reader,
// so the same mistake reads the same in each: "unknown option 'X'", "X needs
// a value", "'A' and 'B' cannot be given together".
#include <functional>
#include <set>
#include <span>
#include <string>
#include <utility>

struct Option {
    const char* name;            // "--out"
    const char* alias = nullptr; // "-y", "-h"
    bool takesValue = false;
    // What the option does with its value ("" for one that takes none); false,
    // with `error`, for a value it cannot take.
    std::function<bool(const std::string& value, std::string& error)> take;
};

// Two options that mean nothing together, by name.
using OptionConflict = std::pair<const char*, const char*>;

// Reads argv[1..] in order against `options`; false, with `error`, at the
// first mistake. The names of the options given are left in `given`, for a
// program whose defaults hang on them.
bool readOptions(int argc, const char* const* argv, std::span<const Option> options,
                 std::span<const OptionConflict> conflicts, std::string& error, std::set<std::string>* given = nullptr);

// A flag's action: sets `flag` and takes no value.
std::function<bool(const std::string&, std::string&)> setting(bool& flag, bool value = true);

// Seconds ("95", "95.5") or minutes and seconds ("1:35", "1:35.5"), to the millisecond.
bool parseTime(const std::string& text, double& seconds);

// What a bad time is told.
inline constexpr const char* timeExpected = "seconds (95, 95.5) or minutes and seconds (1:35)";

// A time option's action: the value read by parseTime into `to`.
std::function<bool(const std::string&, std::string&)> moment(const char* option, double& to);
