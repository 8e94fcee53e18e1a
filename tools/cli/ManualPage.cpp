#include "ManualPage.h"

#include "CliCommandLine.h"
#include "CliExit.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <sstream>
#include <vector>

namespace {

constexpr const char* kReferenceLine = "@COMMAND_LINE_REFERENCE@";
// Where a check's list of accepted values follows an option's type name in --help.
constexpr const char* kValuesMark = ":{";

// `text` as roff prints it: a backslash as itself, a hyphen as the minus sign of an option.
std::string Roff(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A line that begins with a dot or an apostrophe would be read as a request.
    if (!out.empty() && (out.front() == '.' || out.front() == '\''))
        out.insert(0, "\\&");
    return out;
}

// A sentence of --help as the page's: it ends with a full stop.
std::string Sentence(const std::string& text)
{
    return Roff(text) + (text.empty() || text.back() == '.' ? "" : ".");
}

bool Shown(const CLI::Option* option, const CLI::App& command)
{
    return option != command.get_help_ptr() && option != command.get_help_all_ptr() && !option->get_group().empty();
}

// The type name of an option as --help gives it, and the accepted values its check lists, if any.
struct TypeName {
    std::string Name;
    std::string Values;
};
TypeName TypeOf(const CLI::Option* option)
{
    const std::string full = option->get_type_name();
    const size_t mark = full.find(kValuesMark);
    if (mark == std::string::npos)
        return {full, {}};
    return {full.substr(0, mark), full.substr(mark + 1)};
}

std::string Describe(const CLI::Option* option)
{
    std::string text = Sentence(option->get_description());
    const TypeName type = TypeOf(option);
    if (!type.Values.empty())
        text += " One of " + Roff(type.Values) + ".";
    return text + "\n";
}

// One option or argument as a tagged paragraph.
void WriteItem(std::ostringstream& out, const CLI::Option* option)
{
    out << ".TP\n";
    if (option->get_positional()) {
        out << ".I " << Roff(option->get_name(true)) << "\n";
    } else {
        const std::string names = Roff(option->get_name(false, true));
        const TypeName type = TypeOf(option);
        if (type.Name.empty())
            out << ".B " << names << "\n";
        else
            out << ".BI " << names << " \" " << Roff(type.Name) << "\"\n";
    }
    out << Describe(option);
}

// "watch [--count N] [--seconds S]": a command's synopsis in its heading.
std::string Synopsis(const std::string& path, const CLI::App& command)
{
    std::string text = path;
    for (const CLI::Option* option : command.get_options())
        if (Shown(option, command) && !option->get_positional()) {
            const TypeName type = TypeOf(option);
            text += " [" + option->get_name() + (type.Name.empty() ? "" : " " + type.Name) + "]";
        }
    for (const CLI::Option* option : command.get_options())
        if (option->get_positional())
            text += option->get_required() ? " " + option->get_name(true) : " [" + option->get_name(true) + "]";
    return text;
}

std::vector<const CLI::App*> Commands(const CLI::App& app)
{
    return app.get_subcommands([](const CLI::App*) { return true; });
}

void WriteCommand(std::ostringstream& out, const std::string& path, const CLI::App& command)
{
    const std::vector<const CLI::App*> subcommands = Commands(command);
    if (!subcommands.empty()) {
        for (const CLI::App* sub : subcommands)
            WriteCommand(out, path + " " + sub->get_name(), *sub);
        return;
    }
    out << ".SS \"" << Roff(Synopsis(path, command)) << "\"\n" << Sentence(command.get_description()) << "\n";
    for (const CLI::Option* option : command.get_options())
        if (option->get_positional())
            WriteItem(out, option);
    for (const CLI::Option* option : command.get_options())
        if (Shown(option, command) && !option->get_positional())
            WriteItem(out, option);
}

}  // namespace

std::string CommandLineReference()
{
    std::ostringstream out;
    DescribeCommandLine([&out](const CLI::App& app) {
        out << ".SH OPTIONS\n"
               "The global options may stand before or after the command.\n";
        for (const CLI::Option* option : app.get_options())
            if (!option->get_group().empty())
                WriteItem(out, option);
        out << ".SH COMMANDS\n"
               "Each command has its own\n.BR \\-h \", \" \\-\\-help .\n";
        for (const CLI::App* command : Commands(app))
            WriteCommand(out, command->get_name(), *command);
    });
    out << ".SH EXIT STATUS\n";
    for (const ExitCodeEntry& entry : ExitCodes()) {
        std::string meaning = entry.Meaning;
        meaning.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning.front())));
        out << ".TP\n.B " << static_cast<int>(entry.Exit) << "\n" << Sentence(meaning) << "\n";
    }
    std::string kinds;
    for (const ExitCodeEntry& entry : ExitCodes())
        if (entry.Exit != CliExit::Success)
            kinds += (kinds.empty() ? "" : ", ") + Roff(entry.Kind);
    out << ".PP\nEach failure writes one line on standard error, and with\n.B \\-\\-json\n"
           "an error object on standard output, whose member\n.B kind\nnames the exit: "
        << kinds << ".\n";
    return out.str();
}

std::string FillManualPage(const std::string& page)
{
    std::istringstream lines(page);
    std::string filled;
    for (std::string line; std::getline(lines, line);)
        filled += line == kReferenceLine ? CommandLineReference() : line + "\n";
    return filled;
}
