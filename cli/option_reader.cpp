// The one command-line reader of segtrace-render and segtrace-view: getopt_long, with messages of its own.
#include "cli/option_reader.h"

#include <getopt.h>

#include <algorithm>

namespace {

constexpr size_t HELP_WIDTH = 80;
constexpr size_t HELP_TEXT_COLUMN = 26;   // where every option's text starts

// Null when no entry has the id. Ids lie above 255, so a short option's character from getopt
// matches nothing here.
const OptionSpec* optionWithId(const std::vector<OptionSpec>& options, int id) {
    for (const OptionSpec& entry : options) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// For an argument "--NAME[=VALUE]" getopt did not take: the message naming
// the options NAME abbreviates when there are several, else "unknown option".
std::string unrecognised(const std::vector<OptionSpec>& options, const char* argument) {
    const std::string text(argument);
    if (text.compare(0, 2, "--") == 0) {
        // For "--s=3", equals is 3 and the prefix is "s"; with options size and seed the message
        // lists both names.
        const size_t equals = text.find('=');
        const std::string prefix = text.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        std::string candidates;
        int count = 0;
        for (const OptionSpec& entry : options) {
            // An empty prefix, as in "--=3", would match every name, so it is kept out of the
            // search.
            if (!prefix.empty() && std::string(entry.name).compare(0, prefix.size(), prefix) == 0) {
                candidates += std::string(count++ ? ", --" : "--") + entry.name;
            }
        }
        if (count > 1) return "option '--" + prefix + "' is ambiguous: " + candidates;
    }
    return "unknown option '" + text + "'";
}

}  // namespace

bool readCommandLine(int argc, char** argv, const std::vector<OptionSpec>& options, const OptionTaken& take,
                     size_t maxOperands, std::vector<std::string>& operands, std::string& error) {
    std::vector<option> table;
    for (const OptionSpec& entry : options) {
        // With a null flag, getopt_long returns the entry's id itself, which is then passed to
        // take.
        table.push_back(option{entry.name, entry.value ? required_argument : no_argument, nullptr, entry.id});
    }
    table.push_back(option{nullptr, 0, nullptr, 0});
    opterr = 0;   // the messages below replace getopt's own
    optind = 0;   // a fresh start, whatever an earlier reading left
    for (;;) {
        const int previous = std::max(optind, 1);
        // No short options are declared. The leading colon makes getopt answer ':' for a missing
        // value, which keeps it apart from the mistakes under '?'.
        const int id = getopt_long(argc, argv, ":", table.data(), nullptr);
        if (id == -1) break;
        // The element getopt just looked at, for messages about it.
        const char* seen = argv[(optind > previous) ? optind - 1 : previous];
        if (id == ':') {
            error = std::string(seen) + ": a value is missing";
            return false;
        }
        if (id == '?') {
            // For a value given to an option that takes none, getopt leaves that option's id in
            // optopt; for an unknown or ambiguous long name it leaves 0.
            const OptionSpec* entry = optopt ? optionWithId(options, optopt) : nullptr;
            error = entry ? std::string("--") + entry->name + " takes no value" : unrecognised(options, seen);
            return false;
        }
        // Options before a mistake have already reached take when it is found, whereas operands is
        // written only on success.
        if (!take(id, optarg, error)) return false;
    }
    // getopt has moved the operands behind the options.
    if (static_cast<size_t>(argc - optind) > maxOperands) {
        // The first operand past the limit: with maxOperands 1 and operands a and b, argv[optind +
        // 1] is b.
        error = std::string("unexpected argument '") + argv[optind + maxOperands] + "'";
        return false;
    }
    operands.assign(argv + optind, argv + argc);
    return true;
}

std::string helpText(const char* head, const std::vector<const char*>& groupTitles,
                     const std::vector<OptionSpec>& options, const char* tail) {
    std::string text = head;
    for (size_t group = 0; group < groupTitles.size(); ++group) {
        text += std::string("\n") + groupTitles[group] + "\n";
        for (const OptionSpec& entry : options) {
            if (entry.group != static_cast<int>(group)) continue;
            std::string line = std::string("  --") + entry.name + (entry.value ? std::string(" ") + entry.value : "");
            // "  --seed N" has 10 characters and gets 16 blanks; a label over 24 characters gets
            // two, and its text starts further right.
            line += std::string(line.size() + 2 > HELP_TEXT_COLUMN ? 2 : HELP_TEXT_COLUMN - line.size(), ' ');
            const std::string words = entry.help;
            size_t at = 0;
            while (at < words.size()) {
                size_t end = words.size();
                if (line.size() + (end - at) > HELP_WIDTH) {
                    // The blank at a break is dropped, so it may stand just past the last column:
                    // after the 26-character indent, 54 characters of text fit.
                    end = words.rfind(' ', at + (HELP_WIDTH - line.size()));
                    // A word too long for the room left is not split; the line runs on to the next
                    // blank or the end of the text.
                    if (end == std::string::npos || end <= at) end = words.find(' ', at);
                    if (end == std::string::npos) end = words.size();
                }
                text += line + words.substr(at, end - at) + "\n";
                line = std::string(HELP_TEXT_COLUMN, ' ');
                at = end < words.size() ? end + 1 : end;
            }
        }
    }
    return text + "\n" + tail;
}
