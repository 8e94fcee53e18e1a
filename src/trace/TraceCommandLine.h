#pragma once

#include "trace/TraceOptions.h"

#include <CLI/CLI.hpp>

#include <string>

// How a trace file is kept, on the command line of a program that writes one: --trace-limit MB
// --trace-empty-reads and --trace-credentials, each only beside `trace`, the program's --trace
// option.
inline void AddTraceOptions(CLI::App& commandLine, CLI::Option* trace, TraceOptions& options)
{
    commandLine
        .add_option_function<std::string>(
            "--trace-limit", [&options](const std::string& text) { options.LimitBytes = *TraceLimitOfText(text); },
            "Begin FILE anew before it passes MB megabytes, keeping the one before as FILE.1 (default " +
                std::to_string(TraceOptions::kDefaultLimitMegabytes) + ")")
        ->type_name("MB")
        ->check(CLI::Validator(
            [](std::string& text) { return TraceLimitOfText(text) ? std::string() : TraceLimitRule(); }, ""))
        ->needs(trace);
    commandLine
        .add_flag("--trace-empty-reads", options.EmptyReads,
                  "Write also the reads that brought nothing while no reply was awaited")
        ->needs(trace);
    commandLine
        .add_flag("--trace-credentials", options.Credentials,
                  "Write the card and phone numbers and PIN characters the readers report as they are read "
                  "(by default they are written as **); such a file holds the site's secrets")
        ->needs(trace);
}
