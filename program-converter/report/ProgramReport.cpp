/*
 * Finds or appends layers in a conversion report and evens out the layers of a batch: UnifyLayers
 * gathers the names, marks those holding a message while adding absent layers, then erases the
 * rest.
 */
#include "program-converter/report/ProgramReport.h"

#include <algorithm>

namespace programConverter
{
SLayerReport& SProgramReport::get(std::string layer)
{
    for (SLayerReport& existing : layers)
        if (existing.name == layer)
            return existing;
    return layers.emplace_back(std::move(layer));
}

void UnifyLayers(std::vector<SProgramReport>& reports)
{
    struct SName
    {
        std::string name;
        bool hasMessages = false;
    };
    std::vector<SName> names;
    for (const SProgramReport& report : reports)
        for (const SLayerReport& layer : report.layers)
            if (std::none_of(names.begin(), names.end(), [&](const SName& n) { return n.name == layer.name; }))
                names.push_back({layer.name});

    // The get call here also appends a missing layer, empty, so each report now holds each
    // gathered name.
    for (SProgramReport& report : reports)
        for (SName& n : names)
            if (report.get(n.name).size() > 0)
                n.hasMessages = true;

    // Erasing waits for the full scan, since a layer empty here may have a message in a later
    // report.
    for (SProgramReport& report : reports)
        std::erase_if(report.layers, [&](const SLayerReport& layer) {
            const auto it =
                std::find_if(names.begin(), names.end(), [&](const SName& n) { return n.name == layer.name; });
            return it == names.end() || !it->hasMessages;
        });
}

int GetIssueCount(std::vector<SProgramReport>& reports)
{
    // Result 1, converted with remarks, counts too.
    return int(std::count_if(reports.begin(), reports.end(), [](const SProgramReport& r) { return r.result != 0; }));
}
}  // namespace programConverter
