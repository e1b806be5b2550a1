/*
 * Parses fileprobe's arguments through a table of options. Each OptionSpec gives a long and a
 * short spelling, whether a value follows, an optional check of that value, and a function that
 * stores the value in CommandLine. Parser walks the arguments once, handling "--name",
 * "--name=value", grouped short options such as "-qj4", "--" and paths, and it stops at the first
 * problem with a message and no CommandLine. programMode then picks what the program does from the
 * parsed line, and the help texts describe the same options.
 */
#include "tools/fileprobe/command_line/command_line.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tools/fileprobe/command_line/program_texts.h"

namespace vorlin::fileprobe {
namespace {

// Empty when `value` is a usable number of jobs.
std::string jobsProblem(std::string_view value) {
    // from_chars must consume the whole text, so "4x", "" and "-1" are refused, as is any number
    // that overflows unsigned. "0", or a number above kMaxJobs, parses but fails the range check.
    // "8" gives an empty result.
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (error == std::errc() && end == value.data() + value.size() && jobs >= 1 &&
        jobs <= kMaxJobs) {
        return {};
    }
    return "invalid number of jobs '" + std::string(value) + "': give a whole number from 1 to " +
           std::to_string(kMaxJobs);
}

// A count or a size for the archive limits: a whole number, a size with K, M or G after it
// (binary multiples, as clamscan takes them). nullopt when it is neither.
std::optional<std::uint64_t> limitValue(std::string_view value, bool size) {
    std::uint64_t multiple = 1;
    if (size && !value.empty()) {
        // OR-ing 0x20 lowercases an ASCII letter, so 'K' and 'k' both mean 2^10. A trailing digit
        // is unchanged and matches no unit, so the whole text is parsed as the number. Example:
        // "2M" gives multiple 1 << 20 and value "2", and so 2097152. Counts skip this step, so
        // "5K" for a count is refused.
        const char unit = static_cast<char>(value.back() | 0x20);
        const int shift = unit == 'k' ? 10 : unit == 'm' ? 20 : unit == 'g' ? 30 : 0;
        if (shift != 0) {
            multiple = std::uint64_t{1} << shift;
            value.remove_suffix(1);
        }
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // A bare "K" leaves an empty text and is refused. number > UINT64_MAX / multiple keeps the
    // product from overflowing: with G (2^30), any number above 17179869183 is refused.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        number > UINT64_MAX / multiple) {
        return std::nullopt;
    }
    return number * multiple;
}

// These checks only parse to validate. The table's apply functions parse the text again to store
// it, using the same size flag as the matching check.
std::string sizeProblem(std::string_view value) {
    return limitValue(value, true) ? std::string()
                                   : "invalid size '" + std::string(value) +
                                         "': give a whole number, K, M or G after it for units";
}

std::string countProblem(std::string_view value) {
    return limitValue(value, false)
               ? std::string()
               : "invalid number '" + std::string(value) + "': give a whole number";
}

// One row of the option table. apply takes the value by copy so that strings can be moved into
// CommandLine; options without a value receive an empty string.
struct OptionSpec {
    std::string_view longName;  // without "--"
    char shortName;             // 0 when there is none
    bool takesValue;
    std::string_view valueName;  // in "needs ...", for options that take a value
    void (*apply)(CommandLine& line, std::string value);
    // For options whose value must be checked first: why `value` is refused, or "".
    std::string (*problem)(std::string_view value) = nullptr;
};

// Lambdas without captures convert to the function pointers a row needs, which lets the table be
// constexpr. optionSpellings follows the table's order, and findLong and findShort return the
// first matching row, so a repeated name would only ever reach its first row.
constexpr OptionSpec kOptions[] = {
    {"super", 0, false, {}, [](CommandLine& l, std::string) { l.superDetective = true; }},
    {"all", 0, false, {}, [](CommandLine& l, std::string) { l.reportClean = true; }},
    {"help", 'h', false, {}, [](CommandLine& l, std::string) { l.help = true; }},
    {"version", 'V', false, {}, [](CommandLine& l, std::string) { l.version = true; }},
    {"quiet", 'q', false, {}, [](CommandLine& l, std::string) { l.quiet = true; }},
    {"json", 0, false, {}, [](CommandLine& l, std::string) { l.json = true; }},
    {"null", '0', false, {}, [](CommandLine& l, std::string) { l.nullSeparated = true; }},
    {"window", 0, false, {}, [](CommandLine& l, std::string) { l.window = true; }},
    {"no-cache", 0, false, {}, [](CommandLine& l, std::string) { l.noCache = true; }},
    {"watch", 0, false, {}, [](CommandLine& l, std::string) { l.watch = true; }},
    {"notify", 0, false, {}, [](CommandLine& l, std::string) { l.notify = true; }},
    {"database", 0, true, "a file",
     [](CommandLine& l, std::string v) { l.database = std::move(v); }},
    {"cache-dir", 0, true, "a folder",
     [](CommandLine& l, std::string v) { l.cacheDir = std::move(v); }},
    {"files-from", 'f', true, "a file",
     [](CommandLine& l, std::string v) { l.filesFrom = std::move(v); }},
    {"log", 0, true, "a file", [](CommandLine& l, std::string v) { l.log = std::move(v); }},
    {"image", 0, true, "a disk image",
     [](CommandLine& l, std::string v) { l.image = std::move(v); }},
    {"jobs", 'j', true, "a number",
     [](CommandLine& l, std::string v) {
         // Setting l.jobs to 0 first gives it a value that *l.jobs can write into. jobsProblem has
         // already accepted v, so from_chars stores a number from 1 to kMaxJobs.
         l.jobs = 0;
         std::from_chars(v.data(), v.data() + v.size(), *l.jobs);
     },
     jobsProblem},
    {"exclude", 0, true, "a pattern",
     [](CommandLine& l, std::string v) { l.excludes.push_back(std::move(v)); }},
    {"exclude-dir", 0, true, "a pattern",
     [](CommandLine& l, std::string v) { l.excludeFolders.push_back(std::move(v)); }},
    {"no-archives", 0, false, {}, [](CommandLine& l, std::string) { l.noArchives = true; }},
    {"max-scansize", 0, true, "a size",
     [](CommandLine& l, std::string v) { l.maxScanSize = limitValue(v, true); }, sizeProblem},
    {"max-filesize", 0, true, "a size",
     [](CommandLine& l, std::string v) { l.maxFileSize = limitValue(v, true); }, sizeProblem},
    {"max-files", 0, true, "a number",
     [](CommandLine& l, std::string v) { l.maxFiles = limitValue(v, false); }, countProblem},
    {"max-recursion", 0, true, "a number",
     [](CommandLine& l, std::string v) { l.maxRecursion = limitValue(v, false); }, countProblem},
};

// Names are compared exactly, so abbreviations such as "--sup" are unknown options.
const OptionSpec* findLong(std::string_view name) {
    for (const OptionSpec& option : kOptions) {
        if (option.longName == name) {
            return &option;
        }
    }
    return nullptr;
}

const OptionSpec* findShort(char name) {
    for (const OptionSpec& option : kOptions) {
        // shortName 0 means the row has no short form. This check keeps a NUL character inside an
        // argument from matching such rows.
        if (option.shortName != 0 && option.shortName == name) {
            return &option;
        }
    }
    return nullptr;
}

// next_ is the position in arguments_. Both parse and applyWithNextValue advance it, the latter
// when an option takes the following argument as its value. The first failure stores its message
// in error_, and every step returns false up to parse.
class Parser {
  public:
    explicit Parser(std::span<const std::string> arguments) : arguments_(arguments) {}

    ParsedCommandLine parse() {
        // Without arguments fileprobe is the window, as the program and the file manager start it.
        line_.window = arguments_.empty();
        bool optionsEnded = false;
        // next_ is advanced before the argument is handled, so an option that consumes the next
        // argument as its value moves next_ past it, and the loop never treats that value as a
        // path.
        for (next_ = 0; next_ < arguments_.size();) {
            const std::string& argument = arguments_[next_++];
            // A lone "-" is a path, as in most tools.
            if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
                line_.paths.push_back(argument);
            } else if (argument == "--") {
                optionsEnded = true;
            } else if (argument.starts_with("--")) {
                // Both "--name" and "--name=value" arrive here without the two dashes.
                if (!longOption(std::string_view(argument).substr(2))) {
                    return {std::nullopt, std::move(error_)};
                }
            } else if (!shortOptions(std::string_view(argument).substr(1))) {
                return {std::nullopt, std::move(error_)};
            }
        }
        // A CommandLine is returned only when no argument failed. Options without any path still
        // parse, and window stays false unless --window was given, since it starts true only for
        // an empty argument list.
        return {std::move(line_), {}};
    }

  private:
    bool longOption(std::string_view text) {
        // The text is split at the first '=', so "--log=a=b" stores "a=b". Without an '=', the
        // name is the whole text.
        const std::size_t equals = text.find('=');
        const std::string_view name = text.substr(0, equals);
        const OptionSpec* option = findLong(name);
        if (option == nullptr) {
            // The message shows the whole text, including any "=value".
            return fail("unknown option '--" + std::string(text) + "'");
        }
        if (equals != std::string_view::npos) {
            // "--all=yes" is refused rather than having its value ignored.
            if (!option->takesValue) {
                return fail("option '--" + std::string(name) + "' takes no value");
            }
            return applyValue(*option, std::string(text.substr(equals + 1)));
        }
        // applyWithNextValue applies a flag at once and takes the next argument only when the
        // option needs a value.
        return applyWithNextValue(*option, "'--" + std::string(name) + "'");
    }

    // Walks a group letter by letter. Flags apply at once, and the first letter that takes a value
    // consumes the rest of the group ("-j4" gives 4), or the next argument when it is the last
    // letter. Example: "-q0f list.txt" sets quiet and null and reads list.txt for --files-from.
    // Letters after a value-taking letter are never read as options.
    bool shortOptions(std::string_view group) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            const OptionSpec* option = findShort(group[i]);
            if (option == nullptr) {
                return fail("unknown option '-" + std::string(1, group[i]) + "'");
            }
            if (!option->takesValue) {
                option->apply(line_, {});
            } else if (i + 1 < group.size()) {
                return applyValue(*option, std::string(group.substr(i + 1)));
            } else {
                return applyWithNextValue(*option, "'-" + std::string(1, group[i]) + "'");
            }
        }
        return true;
    }

    bool applyWithNextValue(const OptionSpec& option, const std::string& shownName) {
        if (!option.takesValue) {
            option.apply(line_, {});
            return true;
        }
        // The value is the next argument whatever it looks like, so "--log --all" logs to a file
        // named "--all".
        if (next_ == arguments_.size()) {
            return fail("option " + shownName + " needs " + std::string(option.valueName));
        }
        return applyValue(option, arguments_[next_++]);
    }

    bool applyValue(const OptionSpec& option, std::string value) {
        // The check runs before apply, so a refused value is never stored, and the error then ends
        // parsing.
        if (option.problem != nullptr) {
            std::string problem = option.problem(value);
            if (!problem.empty()) {
                return fail(std::move(problem));
            }
        }
        option.apply(line_, std::move(value));
        return true;
    }

    // Always returns false, so callers can return fail(...) directly.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    std::span<const std::string> arguments_;
    std::size_t next_ = 0;
    CommandLine line_;
    std::string error_;
};

}  // namespace

// A fresh Parser for each call, so separate parses share no state.
ParsedCommandLine parseCommandLine(std::span<const std::string> arguments) {
    return Parser(arguments).parse();
}

// The order of checks decides between options given together: --help beats --version, which beats
// --watch, and window only matters when none of those is set. Example: "--watch --help" gives
// Help.
ProgramMode programMode(const CommandLine& line) {
    if (line.help) {
        return ProgramMode::Help;
    }
    if (line.version) {
        return ProgramMode::Version;
    }
    if (line.watch) {
        return ProgramMode::Watch;
    }
    return line.window ? ProgramMode::Window : ProgramMode::Search;
}

// Each long spelling is followed by its short form, if any, in table order: "--super", "--all",
// "--help", "-h", "--version", "-V", and so on.
std::vector<std::string> optionSpellings() {
    std::vector<std::string> spellings;
    for (const OptionSpec& option : kOptions) {
        spellings.push_back("--" + std::string(option.longName));
        if (option.shortName != 0) {
            spellings.push_back(std::string("-") + option.shortName);
        }
    }
    return spellings;
}

// usageText begins with these same lines.
std::string synopsisText() {
    return "Usage: fileprobe [OPTION]... PATH...\n"
           "  or:  fileprobe [OPTION]... --files-from LIST [PATH]...\n"
           "  or:  fileprobe [OPTION]... --image IMAGE [WINDOWS-PATH]...\n"
           "  or:  fileprobe [OPTION]... --watch [FOLDER]...\n"
           "  or:  fileprobe [--window [FILE]...]\n";
}

std::string tryHelpText() {
    return "Try 'fileprobe --help' for more information.\n";
}

// After the synopsis, describes every option of kOptions, grouped into what to search and what to
// print.
std::string usageText() {
    return synopsisText() +
           "Search files for the spy programs of Vorlin's signature database.\n"
           "Folders are searched recursively; links to folders are not followed.\n"
           "Without arguments, or with --window, opens the Scan Single File window.\n"
           "\n"
           "What to search:\n"
           "  -f, --files-from LIST  also search the paths listed in LIST, one a line\n"
           "                         (\"-\": standard input)\n"
           "  -0, --null             names in LIST end in NUL, as find -print0 writes them\n"
           "      --image IMAGE      search the files inside the disk image IMAGE (FAT or NTFS,\n"
           "                         raw, VHD, VMDK, E01, ISO; IMAGE@N: its Nth file system);\n"
           "                         the PATHs and LIST then name Windows paths inside it\n"
           "                         (all of it when none is given), shown as IMAGE\\PATH\n"
           "      --exclude GLOB     leave out files whose name matches GLOB (repeatable)\n"
           "      --exclude-dir GLOB leave out folders whose name matches GLOB (repeatable)\n"
           "      --super            Super-Detective: also look for each signature as 16-bit\n"
           "                         text and for the generic monitoring words\n"
           "      --database FILE    use FILE instead of Vorlin.dat in fileprobe's own folder\n"
           "  -j, --jobs N           search N files at a time (default: one per processor);\n"
           "                         the output is the same for every N\n"
           "      --watch            watch the FOLDERs and everything below them, and search\n"
           "                         each file written, moved in or linked there, until\n"
           "                         interrupted (default: the Wine prefix's drive C and\n"
           "                         the download folder)\n"
           "      --notify           with --watch: a desktop notification for each finding\n"
           "      --no-archives      search archives' own bytes only, not their members\n"
           "      --max-scansize N   expand at most N bytes of one archive (default 1G)\n"
           "      --max-filesize N   search members of at most N bytes (default 256M)\n"
           "      --max-files N      search at most N members of one archive (default 100000)\n"
           "      --max-recursion N  open archives inside archives N deep (default 8)\n"
           "\n"
           "What to print:\n"
           "      --all              also print \"PATH: OK\" for every file without findings\n"
           "  -q, --quiet            only the findings and real errors: no notes, no summary\n"
           "      --json             one JSON object per line for each file, then a summary\n"
           "      --log FILE         also append the findings and the summary to FILE\n"
           "      --window           show the reports of the FILEs in the window\n"
           "      --no-cache         compile the signatures even when a compiled copy is kept\n"
           "      --cache-dir DIR    keep the compiled signatures in DIR (made when missing)\n"
           "                         instead of $XDG_CACHE_HOME/vorlin or ~/.cache/vorlin\n"
           "  -h, --help             show this help and exit\n"
           "  -V, --version          show the version and exit\n"
           "\n"
           "Output: \"PATH: Found SIGNATURE\" once per program and file, \"PATH: Suspicious "
           "WORD\"\n"
           "once per generic word and file (--super), on standard output; unreadable files,\n"
           "skipped entries and a summary on standard error.\n"
           "Exit status: 0 nothing found, 1 something found, 2 an error (also when something\n"
           "was found; with --watch only an error that stopped the watch).\n";
}

}  // namespace vorlin::fileprobe
