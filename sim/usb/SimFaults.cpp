/*
 * Holds the armed rules in the order they were added; Take merges all that match a request into
 * one result and wears them down.
 */
#include "sim/usb/SimFaults.h"

#include <algorithm>

void SimFaultPlan::Add(Rule rule)
{
    if (rule.Times != 0)
        Rules.push_back(std::move(rule));
}

void SimFaultPlan::Inject(SimFault fault, uint8_t letter, int times) { Add(Rule{letter, times, fault, std::nullopt}); }

void SimFaultPlan::Refuse(uint8_t letter, uint8_t status, int times)
{
    Add(Rule{letter, times, std::nullopt, std::vector<uint8_t>{status}});
}

void SimFaultPlan::ReplaceReply(uint8_t letter, std::vector<uint8_t> payload, int times)
{
    Add(Rule{letter, times, std::nullopt, std::move(payload)});
}

SimFaultPlan::Hits SimFaultPlan::Take(uint8_t letter)
{
    Hits hits;
    for (Rule& rule : Rules) {
        if (rule.Letter != kAnyLetter && rule.Letter != letter)
            continue;
        if (rule.Fault)
            hits.Faults |= Bit(*rule.Fault);
        // The earliest matching payload wins, yet later ones are worn by the same request.
        if (rule.Payload && !hits.Payload)
            hits.Payload = rule.Payload;
        // The negative kAlways is not counted down, so it never reaches the 0 that erases a rule.
        if (rule.Times > 0)
            --rule.Times;
    }
    std::erase_if(Rules, [](const Rule& rule) { return rule.Times == 0; });
    return hits;
}
