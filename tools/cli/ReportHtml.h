#pragma once

#include "CliCommandLine.h"
#include "DeviceFacts.h"

#include <string>

// Text made safe to stand in HTML, as element content and as a quoted attribute value: & < > "
// and ' as character references, control characters other than tab and line breaks dropped,
// bytes that are no valid UTF-8 as U+FFFD. Everything a device, the command line or the system
// gives passes through it.
std::string HtmlEscaped(const std::string& text);

// The commissioning report (ReportCommand's document) as one self-contained HTML page: its
// styles inline, its chart inline SVG, nothing fetched from anywhere, laid out for A4.
std::string ReportHtml(const Json& report, ReportLanguage language);

// The chart of every reader's supply voltage and ripple against the limits, as an inline SVG
// element.
std::string SupplyChartSvg(const Json& readers, const Json& limits, ReportLanguage language);
