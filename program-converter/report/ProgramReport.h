#pragma once

// The report of one converted program: its remarks, grouped by layer.

#include <string>
#include <vector>

namespace programConverter
{
struct SLayerReport
{
    explicit SLayerReport(std::string name_) : name(std::move(name_)) {}

    auto begin() const { return messages.begin(); }
    auto end() const { return messages.end(); }
    size_t size() const { return messages.size(); }

    std::string name;  // compared byte for byte
    std::vector<std::string> messages;
};

struct SProgramReport
{
    explicit SProgramReport(std::string name_) : name(std::move(name_)) {}

    // The first layer of that name, appended empty when there is none. The
    // reference stays valid until the next layer is appended.
    SLayerReport& get(std::string layer);

    auto begin() const { return layers.begin(); }
    auto end() const { return layers.end(); }
    size_t size() const { return layers.size(); }

    std::string name;
    int result = 0;  // an EConversionResult
    std::vector<SLayerReport> layers;
};

// Gives every report a layer for each name that holds a message in any report,
// and removes every other layer.
void UnifyLayers(std::vector<SProgramReport>& reports);

// The number of reports whose result is not 0.
int GetIssueCount(std::vector<SProgramReport>& reports);
}  // namespace programConverter
