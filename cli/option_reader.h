// The one command-line reader of segtrace-render and segtrace-view: long options by name or unique abbreviation, every mistake in one line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One option of a program's table, its id above 255 (getopt answers with
// characters below).  `name` is written without its dashes;
// `value` names the option's value in the help (and tells bash completion
// what to offer), nullptr for an option that takes none; `group` indexes the
// program's group titles.
struct OptionSpec {
    int id;
    int group;
    const char* name;
    const char* value;
    const char* help;
};

// Called for each option in command-line order with its value (nullptr for
// one that takes none).  Returning false, with `error` set, stops the reading.
using OptionTaken = std::function<bool(int id, const char* value, std::string& error)>;

// Reads argv[1..]: "--NAME VALUE", "--NAME=VALUE" or "--NAME" for each
// option of `options`, NAME written whole or as any abbreviation that only
// one option's name starts with; every other word, and every word after
// "--", is an operand, at most `maxOperands` of them, kept in `operands`.
// Options are taken in order; operands are judged after the last option.
// False at the first mistake, with `error` one line (without the program's
// name): an unknown or ambiguous name, a value missing or given to an option
// that takes none, a value `take` refuses, or an operand too many.
bool readCommandLine(int argc, char** argv, const std::vector<OptionSpec>& options, const OptionTaken& take,
                     size_t maxOperands, std::vector<std::string>& operands, std::string& error);

// The help: `head`, then under each of `groupTitles` its options, one to a
// line and their texts wrapped into one column within 80 characters, then a
// blank line and `tail`.
std::string helpText(const char* head, const std::vector<const char*>& groupTitles,
                     const std::vector<OptionSpec>& options, const char* tail);
