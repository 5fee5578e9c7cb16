/*
 * Generates a troff man page and a bash completion script from the CLI11 command tree, so both
 * follow whatever commands and options are registered. Both walk the subcommands recursively. The
 * man page describes only leaf commands, each with its full path, options and footer. The
 * completion script maps each command path to the subcommand names and long options that may
 * follow it. Options without a group are treated as hidden and left out of both.
 */
#include "cli/cli_docs.h"

#include <functional>
#include <sstream>

namespace cs::cli {
namespace {

// Options as listed in help, hidden ones (no group) left out.
std::vector<const CLI::Option*> shownOptions(const CLI::App& app) {
    std::vector<const CLI::Option*> out;
    for (const auto* o : app.get_options()) {
        if (!o->get_group().empty()) out.push_back(o);
    }
    return out;
}

std::vector<const CLI::App*> commandsOf(const CLI::App& app) {
    // The predicate accepts every subcommand, so all of them are returned.
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// A backslash or a leading dot or quote would be read by troff as its own markup.
std::string troffText(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // Putting \& before a leading dot or apostrophe stops troff from reading the line as a
        // request.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::string optionName(const CLI::Option& o) {
    if (o.get_positional()) return o.get_name();
    std::string name = o.get_name(false, true);
    return name;
}

void manOptions(std::ostringstream& out, const CLI::App& app) {
    for (const auto* o : shownOptions(app)) {
        // --help is skipped in every listing, and an option without a name has nothing to show.
        if (o->get_name() == "--help" || o->get_name().empty()) continue;
        out << ".TP\n.B " << troffText(optionName(*o)) << "\n"
            << troffText(o->get_description()) << "\n";
    }
}

void manCommand(std::ostringstream& out, const CLI::App& cmd, const std::string& path) {
    const auto subs = commandsOf(cmd);
    // Commands that have subcommands get no section of their own. Only leaves are described, each
    // under its full path such as "kld dump".
    if (!subs.empty()) {
        for (const auto* s : subs) manCommand(out, *s, path + " " + s->get_name());
        return;
    }
    out << ".SS " << troffText(path) << "\n" << troffText(cmd.get_description()) << "\n";
    manOptions(out, cmd);
    // The .nf and .fi requests keep the footer's example and key lines unfilled, as typed.
    if (!cmd.get_footer().empty()) out << ".PP\n.nf\n" << troffText(cmd.get_footer()) << "\n.fi\n";
}

// Every command path ("kld dump") with the words it accepts next.
void completionCases(std::ostringstream& out, const CLI::App& cmd, const std::string& path) {
    std::string words;
    for (const auto* s : commandsOf(cmd)) words += s->get_name() + " ";
    for (const auto* o : shownOptions(cmd)) {
        for (const auto& l : o->get_lnames()) words += "--" + l + " ";
    }
    // Emits one case arm of the bash words function. The root uses the empty path, which matches
    // when no command word has been seen yet.
    out << "        \"" << path << "\") words=\"" << words << "\" ;;\n";
    for (const auto* s : commandsOf(cmd))
        completionCases(out, *s, path.empty() ? s->get_name() : path + " " + s->get_name());
}

}  // namespace

std::string manPageOf(const CLI::App& app, const std::string& version) {
    std::string summary = app.get_description();
    const std::string prefix = "calstation-cli: ";
    // Strips the program-name prefix, which the NAME line already prints.
    if (summary.rfind(prefix, 0) == 0) summary.erase(0, prefix.size());
    std::ostringstream out;
    out << ".TH CALSTATION-CLI 1 \"\" \"calstation " << version << "\" \"User Commands\"\n"
        << ".SH NAME\ncalstation\\-cli \\- " << troffText(summary) << "\n"
        << ".SH SYNOPSIS\n.B calstation\\-cli\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR "
           "[\\fICOMMAND OPTIONS\\fR]\n"
        << ".SH DESCRIPTION\nExit status: 0 success, 1 the operation failed (the JSON still "
           "says why), 2 usage error. Every failure prints one line on standard error, the same "
           "text as the JSON key error.\n"
        << ".SH OPTIONS\n";
    manOptions(out, app);
    out << ".SH COMMANDS\n";
    for (const auto* c : commandsOf(app)) manCommand(out, *c, c->get_name());
    out << ".SH ENVIRONMENT\n.TP\n.B CALSTATION_PORT\nport used when a command is given no "
           "\\-\\-port (before [Ports] Default of calstation.ini)\n";
    return out.str();
}

std::string bashCompletionOf(const CLI::App& app) {
    std::ostringstream out;
    // The generated function rebuilds the command path from the words typed so far. It skips
    // options and adds a word only when it is a valid next command for the path. When nothing
    // matches, it falls back to file names.
    out << "# bash completion for calstation-cli\n"
        << "_calstation_cli() {\n"
        << "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" path=\"\" w words\n"
        << "    for w in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
        << "        case \"$w\" in -*) ;; *) case \" $(_calstation_cli_words \"$path\") \" in\n"
        << "            *\" $w \"*) path=\"${path:+$path }$w\" ;; esac ;; esac\n"
        << "    done\n"
        << "    COMPREPLY=($(compgen -W \"$(_calstation_cli_words \"$path\")\" -- \"$cur\"))\n"
        << "    [[ ${#COMPREPLY[@]} -eq 0 ]] && COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        << "}\n"
        << "_calstation_cli_words() {\n"
        << "    local words=\"\"\n"
        << "    case \"$1\" in\n";
    // The case arms come from the tree; the fixed text around them wraps them in
    // _calstation_cli_words.
    completionCases(out, app, "");
    out << "    esac\n    echo \"$words\"\n}\n"
        << "complete -F _calstation_cli calstation-cli\n";
    return out.str();
}

}  // namespace cs::cli
