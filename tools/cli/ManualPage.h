#pragma once

#include <string>

// The part of ravuve-cli's manual page that the program itself describes: the global options and
// every command with its arguments and options, made from the command line that --help shows
// (DescribeCommandLine), and the exit codes (ExitCodes), in roff (man(7)), so that the page and
// the program cannot tell different stories.
std::string CommandLineReference();

// `page` with its line "@COMMAND_LINE_REFERENCE@" replaced by CommandLineReference(); the rest
// of the page (what the command line does not describe) is its own text.
std::string FillManualPage(const std::string& page);
